#!/usr/bin/env bash
# Renders the dialogs to PNG files, on Qt's offscreen platform and on a real X server
# (Xvfb), with the sample driver loaded and shown as where a user would keep it, on a boot
# medium (the build folder stays out of the pictures), and made-up devices in the picker:
#   bash tools/screenshot.sh [output folder]    (default: build/screenshots)
# docs/setup-dialog.png and docs/device-picker.png are the offscreen pictures; with --docs
# they are copied there.
set -euo pipefail
cd "$(dirname "$0")/.."
docs=false
if [ "${1:-}" = --docs ]; then
    docs=true
    shift
fi
out=${1:-build/screenshots}
cmake --preset default >/dev/null
cmake --build --preset default --target morvex_ui_screenshots morvex_sample_driver
shots=build/tools/screenshots/morvex_ui_screenshots
sample=build/examples/KESTRIN.SYS
shown=/media/boot/KESTRIN.SYS
# A floppy image holding the sample driver twice, for the chooser.
image=$out/boot.img
imageShown=/home/me/86box/boot.img
mkdir -p "$out"
rm -f "$image"
PATH="$PATH:/usr/sbin:/sbin" mkfs.fat -C "$image" 1440 >/dev/null
MTOOLS_SKIP_CHECK=1 mmd -i "$image" ::/DRIVERS
MTOOLS_SKIP_CHECK=1 mcopy -i "$image" "$sample" ::/KESTRIN.SYS
MTOOLS_SKIP_CHECK=1 mcopy -i "$image" "$sample" ::/DRIVERS/KESTRIN.SYS

mkdir -p "$out/offscreen" "$out/xvfb"
QT_QPA_PLATFORM=offscreen "$shots" "$out/offscreen" "$sample" "$shown" "$image" "$imageShown"
# The same pictures through the xcb platform on a virtual X server, plus the whole screen.
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
    QT_QPA_PLATFORM=xcb "$1" "$2" "$3" "$4" "$5" "$6"
' _ "$shots" "$out/xvfb" "$sample" "$shown" "$image" "$imageShown"
ls -l "$out"/offscreen/*.png "$out"/xvfb/*.png
if $docs; then
    cp "$out/offscreen/setup-dialog.png" "$out/offscreen/device-picker.png" \
        "$out/offscreen/driver-chooser.png" docs/
fi

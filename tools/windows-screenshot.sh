#!/usr/bin/env bash
# A picture of the Win32 setup dialog (the 64-bit build under Wine, on Xvfb) with the sample
# driver loaded and shown as on a boot floppy (A:\KESTRIN.SYS), taken of the whole screen
# with ImageMagick's import:
#   bash tools/windows-screenshot.sh [picture]    (default: docs/win32-setup-dialog.png)
# With --image, a floppy image holding the sample driver twice is opened instead: the chooser
# and the dialog with the second driver loaded (PICTURE-chooser.png and PICTURE-image.png,
# default build-win64/screenshots/win32).
set -euo pipefail
cd "$(dirname "$0")/.."
image=false
if [ "${1:-}" = --image ]; then
    image=true
    shift
fi
if $image; then
    base=$(realpath -m "${1:-build-win64/screenshots/win32}")
    picture=$base-image.png
else
    picture=$(realpath -m "${1:-docs/win32-setup-dialog.png}")
fi
for tool in xvfb-run import; do
    command -v "$tool" >/dev/null || { echo "windows-screenshot.sh: $tool is missing" >&2; exit 1; }
done
# The sample driver comes from the native build; the dialog from the Windows one.
cmake --preset default >/dev/null
cmake --build --preset default --target morvex_sample_driver
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target morvex_win32_screenshot

prefix=build-win64/wineprefix
stage="$prefix/drive_c/KESTRIN"
mkdir -p "$stage" "$(dirname "$picture")"
rm -f "$stage/ready" "$stage/done" "$stage/ready.chooser" "$stage/done.chooser"
cp build/examples/KESTRIN.SYS "$stage/KESTRIN.SYS"
file='C:\KESTRIN\KESTRIN.SYS' shown='A:\KESTRIN.SYS' mode=
if $image; then
    rm -f "$stage/boot.img"
    PATH="$PATH:/usr/sbin:/sbin" mkfs.fat -C "$stage/boot.img" 1440 >/dev/null
    MTOOLS_SKIP_CHECK=1 mmd -i "$stage/boot.img" ::/DRIVERS
    MTOOLS_SKIP_CHECK=1 mcopy -i "$stage/boot.img" "$stage/KESTRIN.SYS" ::/KESTRIN.SYS
    MTOOLS_SKIP_CHECK=1 mcopy -i "$stage/boot.img" "$stage/KESTRIN.SYS" ::/DRIVERS/KESTRIN.SYS
    file='C:\KESTRIN\boot.img' shown='C:\86Box\boot.img' mode=--image
fi

xvfb-run -a -s "-screen 0 640x400x24" bash tools/wine-run.sh build-win64 bash -c '
    stage=$1 picture=$2 file=$3 shown=$4 mode=$5
    /usr/lib/wine/wine64 build-win64/tools/screenshots/morvex_win32_screenshot.exe \
        "$file" "C:\KESTRIN\ready" "C:\KESTRIN\done" "$shown" $mode &
    shown=$!
    if [ -n "$mode" ]; then
        for _ in $(seq 1 300); do
            [ -f "$stage/ready.chooser" ] && break
            sleep 0.1
        done
        [ -f "$stage/ready.chooser" ] || { echo "the chooser did not come up" >&2; kill "$shown"; exit 1; }
        sleep 0.5
        import -window root "${picture%-image.png}-chooser.png"
        touch "$stage/done.chooser"
    fi
    for _ in $(seq 1 300); do
        [ -f "$stage/ready" ] && break
        sleep 0.1
    done
    [ -f "$stage/ready" ] || { echo "the dialog did not come up" >&2; kill "$shown"; exit 1; }
    sleep 0.5
    import -window root "$picture"
    touch "$stage/done"
    wait "$shown"
' _ "$stage" "$picture" "$file" "$shown" "$mode"
echo "$picture"

#!/usr/bin/env bash
# Builds and checks what MORVEX ships, as tools/test.sh's last step:
#   the Debian package: built twice with the same bytes, lintian clean, Depends naming Qt 6,
#   installed with apt-get, both programs run from /usr/bin, purged without a trace;
#   the Windows bundle: its programs' imports, PE versions and size, and the zip's contents.
# Run it as root or as a user who may sudo (it installs and purges the package).
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
step() { echo "== package-check: $*"; }
fail() {
    echo "package-check: $*" >&2
    exit 1
}

# --- The Debian package, built twice in the same place: the same SHA-256 both times. The
# second build compiles everything again (no compiler cache), so the check covers the
# compiler's output, not only the packing.
step "Debian package, first build"
cmake --workflow --preset deb
debs=(build-deb/morvex_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one build-deb/morvex_*_amd64.deb"
deb=${debs[0]}
first=$(sha256sum <"$deb" | cut -d' ' -f1)
step "Debian package, second build from a clean folder"
rm -rf build-deb
cmake --preset deb -DCMAKE_CXX_COMPILER_LAUNCHER= >/dev/null
cmake --build --preset deb
cpack --preset deb
second=$(sha256sum <"$deb" | cut -d' ' -f1)
[ "$first" = "$second" ] || fail "two builds gave different packages: $first, then $second"
echo "reproducible: $(basename "$deb") $second"

step "lintian"
lintian_output=$(lintian --pedantic --display-info --display-experimental \
    --fail-on error,warning,info,pedantic,experimental "$deb" 2>&1) && lintian_status=0 ||
    lintian_status=$?
grep -v 'running with root privileges' <<<"$lintian_output" || true
[ "$lintian_status" -eq 0 ] || fail "lintian found tags in $deb (status $lintian_status)"
echo "lintian --pedantic: no tags beyond packaging/morvex.lintian-overrides"

step "Depends and Recommends"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
depended=$(sed -E 's/ \([^)]*\)//g; s/, /\n/g' <<<"$depends")
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    grep -qxF "$library" <<<"$depended" || fail "Depends does not name $library"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = "usb.ids, fonts-wine" ] ||
    fail "Recommends is \"$(dpkg-deb -f "$deb" Recommends)\""

# --- Installed: the package's own files, for the check after the purge.
mapfile -t paths < <(dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' | grep -v '/$')
own_folders=(/usr/share/morvex /usr/share/doc/morvex)
if dpkg-query -W -f='${Status}' morvex 2>/dev/null | grep -q 'install ok installed'; then
    fail "morvex is installed already: purge it first (apt-get purge morvex)"
fi
purge() {
    if dpkg-query -W morvex >/dev/null 2>&1; then
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq morvex >/dev/null
    fi
}
trap purge EXIT
step "apt-get install ./$deb"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null

step "the installed programs"
version=$(/usr/bin/morvex-cli --version)
[ "$version" = "morvex-cli $(dpkg-deb -f "$deb" Version | sed 's/-[^-]*$//')" ] ||
    fail "morvex-cli --version printed \"$version\""
echo "$version"
# Scripts start morvex-cli once per driver: it carries its C++ runtime rather than load it.
needed=$(readelf -d /usr/bin/morvex-cli | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
grep -qE '^lib(stdc\+\+|gcc_s)\.' <<<"$needed" &&
    fail "/usr/bin/morvex-cli loads the shared C++ runtime: $(tr '\n' ' ' <<<"$needed")"
echo "morvex-cli needs only: $(tr '\n' ' ' <<<"$needed")"
sample=build-deb/examples/KESTRIN.SYS
listing=$(/usr/bin/morvex-cli list "$sample") || fail "the installed morvex-cli could not list $sample"
echo "$listing"
grep -qx 'Count:    4' <<<"$listing" || fail "the installed morvex-cli did not list the sample driver"
for page in morvex morvex-cli; do
    gzip -t "/usr/share/man/man1/$page.1.gz" 2>/dev/null || fail "no manual page $page(1)"
done
# The dialog on Qt's offscreen platform: still running after three seconds, then ended.
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$(mktemp -d) /usr/bin/morvex >/dev/null 2>&1 &
dialog=$!
sleep 3
kill -0 "$dialog" 2>/dev/null || {
    wait "$dialog" && status=0 || status=$?
    fail "the installed morvex ended by itself (status $status) instead of showing its dialog"
}
kill "$dialog"
wait "$dialog" 2>/dev/null || true
echo "morvex ran offscreen until it was ended"

step "apt-get purge morvex"
purge
trap - EXIT
left=()
for path in "${paths[@]}" "${own_folders[@]}"; do
    [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
done
[ ${#left[@]} -eq 0 ] || fail "left after the purge: ${left[*]}"
echo "purged: none of the package's ${#paths[@]} files remain"

# --- The Windows bundle: the programs built with the XP toolchain, their checks (imports,
# PE versions, MORVEX.EXE's size) and the zip's contents, all in the win32 preset's tests.
step "Windows bundle"
cmake --workflow --preset win32
ls -l build-win32/MORVEX-*-win32.zip

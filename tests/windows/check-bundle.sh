#!/usr/bin/env bash
# Checks the Windows bundle as a user unpacks it: exactly the files the README lists, the
# programs as built, the USB ID database as bytes (not a link), texts with CR LF line ends.
#   check-bundle.sh <cmake> <bundle.zip> <MORVEX.EXE> <morvex-cli.exe>
set -uo pipefail
cmake=$1 zip=$(realpath "$2") gui=$3 cli=$4
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT

fail=0
finding() {
    echo "$(basename "$zip"): $1" >&2
    fail=1
}

(cd "$unpacked" && "$cmake" -E tar xf "$zip") || { finding "does not unpack"; exit 1; }
expected="LICENSE.txt MORVEX.EXE README.txt morvex-cli.exe morvex.html usb.ids usb.ids-LICENSE.txt"
found=$(cd "$unpacked" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | xargs)
[ "$found" = "$expected" ] || finding "holds \"$found\", not \"$expected\""

for pair in "MORVEX.EXE|$gui" "morvex-cli.exe|$cli"; do
    name=${pair%%|*} built=${pair#*|}
    cmp -s "$unpacked/$name" "$built" || finding "$name differs from the built $built"
done

ids="$unpacked/usb.ids"
if [ -L "$ids" ] || [ ! -f "$ids" ] || [ "$(stat -c %s "$ids")" -lt 100000 ]; then
    finding "usb.ids is not the database's bytes"
elif ! grep -qE '^[0-9a-f]{4}  ' "$ids"; then
    finding "usb.ids holds no vendor lines"
fi

for text in LICENSE.txt README.txt usb.ids-LICENSE.txt; do
    file="$unpacked/$text"
    [ -s "$file" ] || { finding "$text is missing or empty"; continue; }
    lines=$(wc -l <"$file")
    crlf=$(grep -c $'\r$' "$file")
    [ "$lines" -eq "$crlf" ] || finding "$text: $((lines - crlf)) of $lines lines end without CR LF"
done
for phrase in "Version: " "3-clause BSD License" "Redistribution and use in source and binary forms" \
    "SUCH DAMAGE."; do
    grep -qF "$phrase" "$unpacked/usb.ids-LICENSE.txt" ||
        finding "usb.ids-LICENSE.txt lacks \"$phrase\""
done
for phrase in "MIT License" "Copyright (c) 2026 The MORVEX authors"; do
    grep -qF "$phrase" "$unpacked/LICENSE.txt" || finding "LICENSE.txt lacks \"$phrase\""
done
for name in LICENSE.txt MORVEX.EXE morvex-cli.exe morvex.html usb.ids; do
    grep -qF "$name" "$unpacked/README.txt" || finding "README.txt does not name $name"
done

[ "$fail" -eq 0 ] && echo "$(basename "$zip"): as a user unpacks it"
exit "$fail"

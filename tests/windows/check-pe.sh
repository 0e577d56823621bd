#!/usr/bin/env bash
# Checks shipped Windows programs from the outside, with binutils' objdump on the build machine:
#   check-pe.sh imports  <objdump> <allowed list> <program.exe>...   every import is listed
#   check-pe.sh versions <objdump> <max major.minor> <program.exe>... PE header asks no newer OS
#   check-pe.sh size     <max bytes> <program.exe>...                 the file fits
# Each finding is one line naming the program and what is wrong; the status is 1 if any.
set -euo pipefail

fail=0
finding() {
    echo "$1" >&2
    fail=1
}

# DLL!Function of every import, DLL names upper-cased (the linker keeps the import library's
# spelling, which varies: GDI32.dll, COMDLG32.DLL); imports by ordinal as DLL!#ordinal.
imports_of() {
    "$1" -p "$2" | awk '
        /^\tDLL Name: / { dll = toupper($3); next }
        /^$/ { if (dll != "" && seen) dll = ""; seen = 0; next }
        dll != "" && /^\t[0-9a-f]+\t/ {
            seen = 1
            if (NF >= 3) print dll "!" $3; else print dll "!#" $2
        }' | sort -u
}

# The list without comments and blanks: "DLL!Function", DLL part upper-cased.
allowed_from() {
    sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e 's/^[[:space:]]*//' "$1" |
        awk -F'!' 'NF == 2 { print toupper($1) "!" $2 }' | sort -u
}

header_value() {
    # Reads objdump's whole output: an early exit would end objdump with SIGPIPE.
    "$1" -p "$2" | awk -v key="$3" '$1 == key && !done { print $2; done = 1 }'
}

mode=${1:-}
shift || true
case "$mode" in
imports)
    objdump=$1 list=$2
    shift 2
    allowed=$(allowed_from "$list")
    for program in "$@"; do
        found=$(imports_of "$objdump" "$program" 2>/dev/null) || found=""
        if [ -z "$found" ]; then
            finding "$(basename "$program"): no import table found (not a PE program?)"
            continue
        fi
        while IFS= read -r import; do
            finding "$(basename "$program"): imports $import, which $(basename "$list") does not list: check that Windows XP SP3 has it, then add it"
        done < <(comm -23 <(echo "$found") <(echo "$allowed"))
    done
    ;;
versions)
    objdump=$1 limit=$2
    shift 2
    max_major=${limit%.*} max_minor=${limit#*.}
    for program in "$@"; do
        name=$(basename "$program")
        if ! "$objdump" -p "$program" >/dev/null 2>&1; then
            finding "$name: objdump cannot read it as a PE program"
            continue
        fi
        magic=$(header_value "$objdump" "$program" Magic)
        [ "$magic" = "010b" ] || finding "$name: not a 32-bit PE program (Magic ${magic:-missing})"
        for field in OSystem Subsystem; do
            label=subsystem
            [ "$field" = OSystem ] && label=OS
            major=$(header_value "$objdump" "$program" "Major${field}Version")
            minor=$(header_value "$objdump" "$program" "Minor${field}Version")
            if [ -z "$major" ] || [ -z "$minor" ]; then
                finding "$name: no ${label} version in the PE header"
            elif [ "$major" -gt "$max_major" ] ||
                { [ "$major" -eq "$max_major" ] && [ "$minor" -gt "$max_minor" ]; }; then
                finding "$name: the PE header's ${label} version is $major.$minor, above $limit"
            fi
        done
    done
    ;;
size)
    limit=$1
    shift
    for program in "$@"; do
        bytes=$(stat -c %s "$program")
        if [ "$bytes" -gt "$limit" ]; then
            finding "$(basename "$program"): $bytes bytes, $((bytes - limit)) above $limit"
        else
            echo "$(basename "$program"): $bytes bytes ($((limit - bytes)) to spare below $limit)"
        fi
    done
    ;;
*)
    echo "usage: check-pe.sh imports|versions|size ..." >&2
    exit 2
    ;;
esac
exit "$fail"

#!/usr/bin/env bash
# Shows that check-pe.sh refuses what it must: each case runs it and expects a status and a
# line naming the fault, so a checker that passes everything fails here.
#   check-pe-test.sh <objdump> <allowed list> <newer-than-XP fixture> <MORVEX.EXE> <morvex-cli.exe>
set -uo pipefail
objdump=$1 list=$2 fixture=$3 gui=$4 cli=$5
check="$(dirname "$0")/check-pe.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The list without the dialog program's file-open import.
grep -v '^COMDLG32.DLL!GetOpenFileNameW' "$list" >"$scratch/short-list.txt"
gui_bytes=$(stat -c %s "$gui")

failures=0
expect() { # <status> <pattern or -> <check-pe.sh arguments...>
    local want=$1 pattern=$2
    shift 2
    local output status
    output=$(bash "$check" "$@" 2>&1)
    status=$?
    if [ "$status" -ne "$want" ]; then
        echo "FAIL: check-pe.sh $* ended with $status, not $want:"$'\n'"$output"
        failures=$((failures + 1))
    elif [ "$pattern" != - ] && ! grep -qF -- "$pattern" <<<"$output"; then
        echo "FAIL: check-pe.sh $* did not say \"$pattern\":"$'\n'"$output"
        failures=$((failures + 1))
    fi
}

# Imports: the shipped programs pass; a Vista import and an unlisted one are named.
expect 0 - imports "$objdump" "$list" "$gui" "$cli"
expect 1 "imports KERNEL32.DLL!GetTickCount64" imports "$objdump" "$list" "$fixture"
expect 1 "MORVEX.EXE: imports COMDLG32.DLL!GetOpenFileNameW" \
    imports "$objdump" "$scratch/short-list.txt" "$gui" "$cli"
expect 1 "no import table" imports "$objdump" "$list" "$list"
expect 1 "objdump cannot read it as a PE program" versions "$objdump" 5.1 "$list"
# PE header: 5.1 passes for the shipped programs and fails for 5.0; a 6.0 header is named.
expect 0 - versions "$objdump" 5.1 "$gui" "$cli"
expect 1 "MORVEX.EXE: the PE header's OS version is 5.1, above 5.0" versions "$objdump" 5.0 "$gui"
expect 1 "the PE header's subsystem version is 6.0, above 5.1" versions "$objdump" 5.1 "$fixture"
expect 1 "the PE header's OS version is 6.0, above 5.1" versions "$objdump" 5.1 "$fixture"
# Size: the limit is inclusive.
expect 0 - size "$gui_bytes" "$gui"
expect 1 "MORVEX.EXE: $gui_bytes bytes, 1 above $((gui_bytes - 1))" size "$((gui_bytes - 1))" "$gui"

[ "$failures" -eq 0 ] && echo "check-pe.sh: every case as expected"
exit $((failures > 0))

#!/usr/bin/env bash
# Installs Debian packages (as root); quick when all are there.
#   install-deps.sh run    what building and running the programs needs
#   install-deps.sh        that and what the tests need (both lists)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here/debian-packages-run.txt")
case "${1:-all}" in
run) ;;
all) lists+=("$here/debian-packages.txt") ;;
*)
    echo "usage: install-deps.sh [run]" >&2
    exit 2
    ;;
esac
mapfile -t packages < <(cat "${lists[@]}" | grep -vE '^\s*(#|$)')
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs what the programs need (not the tests' tools), builds the programs and the sample
# driver in build-run/ without the tests, and starts the setup dialog.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh run
cmake --preset run
cmake --build --preset run
exec build-run/src/app/morvex "$@"

#!/usr/bin/env bash
# Builds and runs every test: the debug build, the whole suite again under ASan + UBSan, then a
# clang build that replays the fuzz corpus and fuzzes each target for a minute; the Windows
# programs' 64-bit build with its tests under Wine; last what ships (tools/package-check.sh): the
# Debian package, built, installed, run and purged, and the 32-bit Windows bundle, checked.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --workflow --preset default
cmake --workflow --preset sanitize
cmake --workflow --preset fuzz
cmake --workflow --preset win64
xvfb-run -a -s "-screen 0 1024x768x24" bash tools/wine-run.sh build-win64 ctest --preset win64
bash tools/package-check.sh

#!/usr/bin/env bash
# Builds and runs the tests.
#   bash tools/test.sh          the full run (CI): formatting, the debug build, the whole suite
#                               again under ASan + UBSan, a clang build that replays the fuzz
#                               corpus and fuzzes each target for half a minute, the Windows
#                               programs' 64-bit build with its tests under Wine, last what
#                               ships (tools/package-check.sh): the Debian package built,
#                               installed, run and purged, and the 32-bit Windows bundle
#                               built and checked.
#   bash tools/test.sh quick    the everyday loop: formatting, the debug build and its tests.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every tracked C++ file as the root .clang-format writes it.
check_format() {
    if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        echo "test.sh: the formatting check needs a git checkout (it reads the tracked files)" >&2
        exit 1
    fi
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
}

mode=${1:-full}
case "$mode" in
    quick)
        bash tools/install-deps.sh
        check_format
        cmake --workflow --preset default
        ;;
    full)
        bash tools/install-deps.sh
        check_format
        cmake --workflow --preset default
        cmake --workflow --preset sanitize
        cmake --workflow --preset fuzz
        cmake --workflow --preset win64
        xvfb-run -a -s "-screen 0 1024x768x24" bash tools/wine-run.sh build-win64 ctest --preset win64
        bash tools/package-check.sh
        ;;
    *)
        echo "usage: bash tools/test.sh [quick]" >&2
        exit 2
        ;;
esac

#!/usr/bin/env bash
# Configures (when needed) and builds one build folder, showing the build's
# progress on standard error; the folder's path is the one line on standard
# output.
#   scripts/build.sh [--sanitize address|thread] [--no-bench] [--editor]
# Folders: build/ (plain), build-asan/, build-tsan/.
# --editor builds only the editor, its engine and the sample units.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

SANITIZE=""
BENCH=ON
TARGET=all
while [ $# -gt 0 ]; do
    case "$1" in
        --sanitize) SANITIZE="$2"; shift 2 ;;
        --no-bench) BENCH=OFF; shift ;;
        --editor) TARGET=editor; shift ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done

GUI_TESTS=ON
case "$SANITIZE" in
    "") DIR="$ROOT/build"; TYPE=RelWithDebInfo ;;
    address) DIR="$ROOT/build-asan"; TYPE=Debug ;;
    # Only the programs without GUI run under ThreadSanitizer.
    thread) DIR="$ROOT/build-tsan"; TYPE=Debug; GUI_TESTS=OFF ;;
    *) echo "--sanitize takes address or thread" >&2; exit 2 ;;
esac

OPTIONS=(-DCMAKE_BUILD_TYPE="$TYPE" -DKV_SANITIZE="$SANITIZE")
# The editor alone needs neither benchmarks nor tests: it leaves a folder's
# choice of them as it is, so that starting the editor never reconfigures
# what the tests configured.
if [ "$TARGET" != editor ] || [ ! -f "$DIR/CMakeCache.txt" ]; then
    OPTIONS+=(-DKV_BUILD_BENCH="$BENCH" -DKV_GUI_TESTS="$GUI_TESTS")
fi

# True when the folder is configured with every option as asked.
configured() {
    [ -f "$DIR/CMakeCache.txt" ] || return 1
    local option name value
    for option in "${OPTIONS[@]}"; do
        option="${option#-D}"
        name="${option%%=*}"
        value="${option#*=}"
        grep -qx "$name:[A-Z]*=$value" "$DIR/CMakeCache.txt" || return 1
    done
}

# A build that has nothing to do prints nothing but these lines: left out.
quiet_build() {
    sed -u -e '/^\[ *[0-9]*%\] Built target /d' \
        -e '/^Consolidate compiler generated dependencies of target /d'
}

if ! configured; then
    echo "== configuring $DIR" >&2
    cmake -S "$ROOT" -B "$DIR" "${OPTIONS[@]}" | sed -u -n -e '/^-- \(Configuring\|Generating\|Build files\)/p' >&2
elif [ -f "$DIR/Makefile" ]; then
    # Every build regenerates its build files when a CMakeLists.txt changed,
    # but only after looking the target up: done first, a target added since
    # the last configure is found.
    make -s -C "$DIR" cmake_check_build_system | sed -u -n -e '/^-- \(Configuring\|Generating\)/p' >&2
fi
echo "== building $([ "$TARGET" = editor ] && echo "the editor, its engine and the sample units" || echo everything) in $DIR" >&2
cmake --build "$DIR" -j "$(nproc)" --target "$TARGET" 2>&1 | quiet_build >&2
echo "$DIR"

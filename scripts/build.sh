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

# A folder configured with another generator (Makefiles, before Ninja) is
# configured afresh: CMake refuses to switch the generator of a cache.
if [ -f "$DIR/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$DIR/CMakeCache.txt"; then
    echo "== $DIR was configured with another generator: configuring it afresh" >&2
    rm -rf "$DIR/CMakeCache.txt" "$DIR/CMakeFiles" "$DIR/Makefile" "$DIR/cmake_install.cmake"
    find "$DIR" -mindepth 2 \( -name Makefile -o -name cmake_install.cmake -o -name CMakeFiles \) -prune -exec rm -rf {} +
    # Its choice of tests and benchmarks went with its cache.
    if [ "$TARGET" = editor ]; then
        OPTIONS+=(-DKV_BUILD_BENCH="$BENCH" -DKV_GUI_TESTS="$GUI_TESTS")
    fi
fi

# True when the folder is configured with every option as asked (read with
# shell builtins: every start asks).
configured() {
    [ -f "$DIR/CMakeCache.txt" ] || return 1
    local line option
    local -A cached=()
    while IFS= read -r line; do
        case "$line" in
            KV_*:*=* | CMAKE_BUILD_TYPE:*=*) cached["${line%%:*}"]="${line#*=}" ;;
        esac
    done <"$DIR/CMakeCache.txt"
    for option in "${OPTIONS[@]}"; do
        option="${option#-D}"
        [ "${cached[${option%%=*}]-unset}" = "${option#*=}" ] || return 1
    done
}

# A build that has nothing to do prints nothing but these lines: left out.
quiet_build() {
    sed -u -e '/^ninja: no work to do\.$/d' -e '/^ninja: Entering directory /d' \
        -e '/^\[0\/[0-9]*\] Re-checking globbed directories\.\.\.$/d'
}

# Ninja regenerates its build files itself, before it looks up the target,
# when a CMakeLists.txt or a globbed folder changed.
if ! configured; then
    echo "== configuring $DIR" >&2
    cmake -S "$ROOT" -B "$DIR" -G Ninja "${OPTIONS[@]}" | sed -u -n -e '/^-- \(Configuring\|Generating\|Build files\)/p' >&2
fi
echo "== building $([ "$TARGET" = editor ] && echo "the editor, its engine and the sample units" || echo everything) in $DIR" >&2
# Ninja itself, not through cmake --build: a process less on every start.
ninja -C "$DIR" -j "$(nproc)" "$TARGET" 2>&1 | quiet_build >&2
echo "$DIR"

#!/usr/bin/env bash
# Configures and builds one build folder.
#   scripts/build.sh [--sanitize address|thread] [--no-bench]
# Folders: build/ (plain), build-asan/, build-tsan/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

SANITIZE=""
BENCH=ON
EXTRA=""
while [ $# -gt 0 ]; do
    case "$1" in
        --sanitize) SANITIZE="$2"; shift 2 ;;
        --no-bench) BENCH=OFF; shift ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done

case "$SANITIZE" in
    "") DIR="$ROOT/build"; TYPE=RelWithDebInfo ;;
    address) DIR="$ROOT/build-asan"; TYPE=Debug ;;
    # Only the programs without GUI run under ThreadSanitizer.
    thread) DIR="$ROOT/build-tsan"; TYPE=Debug; EXTRA="-DKV_GUI_TESTS=OFF" ;;
    *) echo "--sanitize takes address or thread" >&2; exit 2 ;;
esac

JOBS="$(nproc)"
cmake -S "$ROOT" -B "$DIR" -DCMAKE_BUILD_TYPE="$TYPE" -DKV_SANITIZE="$SANITIZE" -DKV_BUILD_BENCH="$BENCH" $EXTRA >/dev/null
cmake --build "$DIR" -j "$JOBS"
echo "$DIR"

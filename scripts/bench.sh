#!/usr/bin/env bash
# Builds the plain (optimised) build and runs every benchmark program; the
# ones that paint need a display and run under a virtual X server.
#   scripts/bench.sh [benchmark arguments...]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh"
DIR="$("$ROOT/scripts/build.sh" | tail -n 1)"
export GDK_BACKEND=x11
export NO_AT_BRIDGE=1
for bench in "$DIR"/bin/bench_*; do
    [ -x "$bench" ] || continue
    echo "== $(basename "$bench")"
    xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" "$bench" "$@"
done

#!/usr/bin/env bash
# Builds the plain (optimised) build and runs the benchmark programs
# (bench/bench_*.cpp); the ones that paint need a display and run under a
# virtual X server.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

usage() {
    cat <<'USAGE'
usage: scripts/bench.sh [program] [benchmark arguments...]
  program     one of the programs below, run alone; without it every one runs
  arguments   passed to each program run, e.g. --benchmark_filter=REGEX
USAGE
    echo "programs: $(cd "$ROOT/bench" && ls bench_*.cpp | sed 's/\.cpp$//' | tr '\n' ' ')"
}

PROGRAMS=()
case "${1:-}" in
    --help | -h) usage; exit 0 ;;
    -* | "") ;;
    *)
        if [ ! -f "$ROOT/bench/$1.cpp" ]; then
            echo "no benchmark program $1" >&2
            usage >&2
            exit 2
        fi
        PROGRAMS=("$1")
        shift
        ;;
esac

"$ROOT/scripts/setup.sh"
DIR="$("$ROOT/scripts/build.sh" | tail -n 1)"
if [ ${#PROGRAMS[@]} -eq 0 ]; then
    for bench in "$DIR"/bin/bench_*; do
        [ -x "$bench" ] && PROGRAMS+=("$(basename "$bench")")
    done
fi
export GDK_BACKEND=x11
export NO_AT_BRIDGE=1
for program in "${PROGRAMS[@]}"; do
    echo "== $program"
    xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" "$DIR/bin/$program" "$@"
done

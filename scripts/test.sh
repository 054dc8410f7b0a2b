#!/usr/bin/env bash
# Sets up this machine, builds everything and runs every test; GUI tests run
# under a virtual X server.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

usage() {
    cat <<'USAGE'
usage: scripts/test.sh [--sanitize address|thread]
  (none)               plain build, all tests
  --sanitize address   AddressSanitizer + UBSan, all tests
  --sanitize thread    ThreadSanitizer, the tests without GUI only
USAGE
}

# Anything else is refused: a mistyped mode must not pass for a plain run.
SANITIZE=""
case "$#:${1:-}:${2:-}" in
    0::) ;;
    2:--sanitize:address | 2:--sanitize:thread) SANITIZE="$2" ;;
    1:--help: | 1:-h:) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
esac

MODE="${SANITIZE:-plain}"
"$ROOT/scripts/setup.sh"
# The build shows its progress on standard error; its last line of standard
# output names the folder.
if [ -n "$SANITIZE" ]; then
    DIR="$("$ROOT/scripts/build.sh" --sanitize "$SANITIZE" --no-bench | tail -n 1)"
else
    DIR="$("$ROOT/scripts/build.sh" | tail -n 1)"
fi

export GDK_BACKEND=x11
export NO_AT_BRIDGE=1
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
JOBS="$(nproc)"
cd "$DIR"

run_ctest() {
    # run_ctest <label> [xvfb]
    local label="$1" display="${2:-}"
    echo "== $MODE: $([ "$display" = xvfb ] && echo "GUI tests under a virtual X server" || echo "tests without display")"
    if [ "$display" = xvfb ]; then
        # Without -noreset the server resets whenever its last client
        # leaves, and a test program connecting just then is refused.
        xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp -noreset" \
            ctest --output-on-failure --no-tests=ignore -j "$JOBS" -L "$label"
    else
        ctest --output-on-failure --no-tests=ignore -j "$JOBS" -L "$label"
    fi
}

case "$SANITIZE" in
    "")
        run_ctest "^nogui$"
        run_ctest "^gui$" xvfb
        ;;
    address)
        ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" run_ctest "^nogui$"
        # The toolkit keeps process-lifetime allocations: leaks are not
        # reported for GUI programs, every other error is.
        ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" run_ctest "^gui$" xvfb
        ;;
    thread)
        TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" run_ctest "^nogui$"
        ;;
esac
echo "all tests passed ($MODE)"

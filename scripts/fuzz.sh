#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/fuzz_*.cpp) as libFuzzer programs with clang,
# AddressSanitizer and UBSan in build-fuzz/, and runs each for the given time
# over its corpus. New inputs are kept in build-fuzz/corpus/<target>/;
# --merge folds the ones that reach new coverage, minimised, into the
# project's corpus (fuzz/corpus/<target>/), which CI replays.
#   scripts/fuzz.sh [seconds]            default 60 s per target, at least 1
#   scripts/fuzz.sh --merge              after a run
# Environment: FUZZ_WORKERS (processes per target, default 2),
# FUZZ_TARGETS (space-separated names, default all).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DIR="$ROOT/build-fuzz"

MERGE=0
SECONDS_PER_TARGET=60
# libFuzzer takes a time of 0 for no limit: a run is at least a second.
case "${1:-}" in
    --merge) MERGE=1 ;;
    "") ;;
    *[!0-9]* | 0*) echo "usage: scripts/fuzz.sh [seconds] | --merge  (seconds: 1 or more)" >&2; exit 2 ;;
    *) SECONDS_PER_TARGET="$1" ;;
esac
WORKERS="${FUZZ_WORKERS:-2}"

# The build's own packages, and clang with its sanitizer and fuzzer runtimes.
"$ROOT/scripts/setup.sh" clang libclang-rt-dev

TARGETS="${FUZZ_TARGETS:-$(cd "$ROOT/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//' | tr '\n' ' ')}"

# Every library and unit is instrumented for coverage; only the targets
# link the fuzzer's driver.
cmake -S "$ROOT" -B "$DIR" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE=address -DKV_FUZZ=ON -DKV_BUILD_BENCH=OFF \
    -DKV_GUI_TESTS=OFF -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
# shellcheck disable=SC2086
cmake --build "$DIR" -j "$(nproc)" --target $TARGETS

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"

# Inputs are at most 4 KiB, and no allocation may be larger than 16 MiB,
# four thousand times the largest input: a size taken from the input
# unchecked shows as an out-of-memory crash. An input that takes 10 s fails.
LIMITS=(-max_len=4096 -malloc_limit_mb=16 -rss_limit_mb=2048 -timeout=10)
failed=0
for target in $TARGETS; do
    seeds="$ROOT/fuzz/corpus/$target"
    found="$DIR/corpus/$target"
    mkdir -p "$seeds" "$found" "$DIR/artifacts/$target"
    if [ "$MERGE" = 1 ]; then
        # Only what reaches code the seeds do not is copied in (edges, not
        # hit counts, so that the corpus stays small), each input the
        # smallest that reaches it.
        "$DIR/bin/$target" -merge=1 -use_counters=0 "${LIMITS[@]}" "$seeds" "$found" 2>&1 |
            grep -E "MERGE-OUTER: [0-9]+ new files" || true
        continue
    fi
    OWN=()
    # The load target keeps one engine for a run of inputs; the engine keeps
    # the pins of removed units until it goes, and libFuzzer takes every
    # such input for a possible leak and scans all memory after it. Leaks
    # are then left to the sanitizer's check when each worker ends.
    [ "$target" = fuzz_load ] && OWN=(-detect_leaks=0)
    echo "== $target: ${SECONDS_PER_TARGET} s, $WORKERS workers"
    if ! (cd "$DIR" && "$DIR/bin/$target" -fork="$WORKERS" -ignore_crashes=0 -max_total_time="$SECONDS_PER_TARGET" \
        "${LIMITS[@]}" "${OWN[@]}" -artifact_prefix="$DIR/artifacts/$target/" "$found" "$seeds" \
        >"$DIR/$target.log" 2>&1); then
        failed=1
        echo "$target FAILED: see $DIR/$target.log and $DIR/artifacts/$target/"
    fi
    # The last progress line: executions, coverage (cov: edges, ft: features).
    grep -E "^#[0-9]+:" "$DIR/$target.log" | tail -n 1
done
exit "$failed"

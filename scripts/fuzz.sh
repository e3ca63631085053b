#!/usr/bin/env bash
# Fuzzes the saved-state reader (setStateInformation) and the parameter
# text readers with libFuzzer, on a clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer over the whole engine.
#
#   scripts/fuzz.sh --ci        25 s per target (what CI runs)
#   scripts/fuzz.sh SECONDS     SECONDS per target, e.g. scripts/fuzz.sh 3600
#   scripts/fuzz.sh             600 s per target
#
# MARROWLIGHT_FUZZ_BUILD_DIR (default build-fuzz) holds the build, the seeds
# and a working corpus that grows from run to run; FUZZ_JOBS=N runs N
# processes per target (libFuzzer's -fork). A finding is written to
# <build>/fuzz-artifacts/ and makes the script fail; replay it with
#   <build>/fuzz/marrowlight_fuzz_state <file>   (or marrowlight_fuzz_texts).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

seconds=600
case "${1:-}" in
    --ci) seconds=25 ;;
    "") ;;
    *[!0-9]*) echo "usage: $0 [--ci | SECONDS]" >&2; exit 2 ;;
    *) seconds="$1" ;;
esac

"$root/scripts/setup.sh"
build="${MARROWLIGHT_FUZZ_BUILD_DIR:-$root/build-fuzz}"
mkdir -p "$build"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DMARROWLIGHT_SANITIZE=fuzzer -DMARROWLIGHT_FUZZ=ON -DBUILD_TESTING=OFF -DMARROWLIGHT_BENCHMARKS=OFF \
    > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
# The build's own output goes to build.log; a progress line every 30 s
# shows it moving.
"$root/scripts/logged-build.sh" "fuzz: building" "$build/build.log" \
    cmake --build "$build" -j"$(nproc)" --target marrowlight_fuzz_state marrowlight_fuzz_texts marrowlight_fuzz_seeds \
    || { tail -n 50 "$build/build.log"; exit 1; }
echo "fuzz: built"

# Findings abort at once; UBSan's reports count as findings too.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/fuzz/ubsan.supp${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

seeds="$build/fuzz-seeds"
rm -rf "$seeds"
"$build/fuzz/marrowlight_fuzz_seeds" "$seeds/state" "$seeds/texts"
mkdir -p "$build/fuzz-corpus/state" "$build/fuzz-corpus/texts" "$build/fuzz-artifacts"

fork=()
if [[ -n "${FUZZ_JOBS:-}" ]]; then fork=(-fork="$FUZZ_JOBS" -ignore_crashes=0); fi

passed=0
failed=0
for target in state texts; do
    log="$build/fuzz-$target.log"
    echo "fuzz: $target for ${seconds}s"
    if "$build/fuzz/marrowlight_fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
           -max_len=8192 -dict="$root/fuzz/$target.dict" -print_final_stats=1 "${fork[@]}" \
           -artifact_prefix="$build/fuzz-artifacts/$target-" \
           "$build/fuzz-corpus/$target" "$seeds/$target" > "$log" 2>&1; then
        # One process prints its statistics at the end, -fork its progress.
        runs=$({ grep -o '^stat::number_of_executed_units: *[0-9]*' "$log" || grep -o '^#[0-9]*' "$log"; } \
                   | grep -o '[0-9]*$' | tail -n 1 || true)
        echo "fuzz: $target passed (${runs:-?} runs, corpus $(ls "$build/fuzz-corpus/$target" | wc -l))"
        passed=$((passed + 1))
    else
        echo "fuzz: $target FAILED; the end of $log:"
        tail -n 60 "$log"
        failed=$((failed + 1))
    fi
done

echo "fuzz: $passed passed, $failed failed"
((failed == 0))

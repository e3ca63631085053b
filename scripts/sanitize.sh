#!/usr/bin/env bash
# Builds the tests with clang under sanitizers and runs them.
#
#   scripts/sanitize.sh asan   every test program (the Windows comparison
#                              aside) with AddressSanitizer and
#                              UndefinedBehaviorSanitizer, ctest in build-asan
#   scripts/sanitize.sh tsan   the waveform FIFO under two threads and the
#                              editor opened and closed while audio runs,
#                              with ThreadSanitizer, in build-tsan
#   scripts/sanitize.sh all    both (the default)
#
# Any sanitizer report fails the run. The suppressions (fuzz/*.supp) list
# only reports inside JUCE that are known to be harmless.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-all}"
case "$mode" in
    asan|tsan|all) ;;
    *) echo "usage: $0 [asan|tsan|all]" >&2; exit 2 ;;
esac

"$root/scripts/setup.sh"
jobs="$(nproc)"

configure() {
    local build="$1" sanitize="$2"
    mkdir -p "$build"
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
        -DMARROWLIGHT_SANITIZE="$sanitize" -DMARROWLIGHT_BENCHMARKS=OFF \
        > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
}

# The build's own output goes to build.log; a progress line every 30 s
# shows it moving.
build_targets() {
    local label="$1" build="$2"; shift 2
    "$root/scripts/logged-build.sh" "sanitize: $label: building" "$build/build.log" \
        cmake --build "$build" -j"$jobs" --target "$@" \
        || { grep -E "error|Error" "$build/build.log" | head -n 40; tail -n 20 "$build/build.log"; exit 1; }
}

elapsed() { echo "$(( $(date +%s) - $1 ))s"; }

# A private X server for the editors: without one JUCE falls back to ":0",
# and whatever server happens to be there (or goes away) decides the run.
run_tests() { xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; }

# The test build discovers its cases by running each program, so the
# sanitizer settings apply while building too.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/fuzz/ubsan.supp"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/fuzz/tsan.supp"

if [[ "$mode" == asan || "$mode" == all ]]; then
    start=$(date +%s)
    build="${MARROWLIGHT_ASAN_BUILD_DIR:-$root/build-asan}"
    # Every test program but two: the Windows comparison (Wine runs a build
    # that carries no sanitizer, and without the cross build it only skips)
    # and the allocation count, which replaces the global allocation
    # functions that AddressSanitizer itself must own.
    skipped='windows_tests|marrowlight-alloc-tests'
    mapfile -t programs < <(sed -n 's/^[[:space:]]*marrowlight_add_test_program([[:space:]]*\([A-Za-z0-9_-]*\).*/\1/p' \
                                "$root"/tests/*/CMakeLists.txt | grep -vxE "$skipped" | sort -u)
    configure "$build" address
    build_targets asan "$build" "${programs[@]}"
    echo "sanitize: asan: built ${#programs[@]} test programs in $(elapsed "$start")"
    run_tests ctest --test-dir "$build" --output-on-failure -j"$jobs" -E "^($skipped)_NOT_BUILT\$"
    echo "sanitize: asan: done in $(elapsed "$start")"
fi

if [[ "$mode" == tsan || "$mode" == all ]]; then
    start=$(date +%s)
    build="${MARROWLIGHT_TSAN_BUILD_DIR:-$root/build-tsan}"
    configure "$build" thread
    build_targets tsan "$build" fifo_concurrency_tests threading_tests
    echo "sanitize: tsan: built in $(elapsed "$start")"
    run_tests ctest --test-dir "$build" --output-on-failure -j"$jobs" -R '^(FifoConcurrency|EditorWhileProcessing)\.'
    echo "sanitize: tsan: done in $(elapsed "$start")"
fi

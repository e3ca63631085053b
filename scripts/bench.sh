#!/usr/bin/env bash
# Builds and runs the model benchmarks: reference against the plug-in's
# model side by side (medians of interleaved repetitions), whole
# processBlock calls, the tick loop's floors, and callgrind instruction
# counts per tick for both models. See benchmarks/README.md.
#   scripts/bench.sh                 everything
#   scripts/bench.sh --no-callgrind  timings only
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MARROWLIGHT_BUILD_DIR:-$root/build}"
repetitions="${BENCH_REPETITIONS:-7}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target marrowlight-benchmarks > "$build.configure.log" 2>&1 || { tail -50 "$build.configure.log"; exit 1; }
bench="$build/benchmarks/marrowlight-benchmarks"

grep -o -w -E 'avx2|avx512f' /proc/cpuinfo | sort -u | tr '\n' ' ' | sed 's/^/CPU features used by the model: /; s/$/\n/'

"$bench" --benchmark_repetitions="$repetitions" --benchmark_min_time=0.2 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

if [[ "${1:-}" == "--no-callgrind" ]]; then
    exit 0
fi

# Instructions per tick, a figure that does not depend on the machine's
# load: the counted part is only the blocks after the warm-up.
echo
echo "callgrind, stereo instance at 48 kHz, instructions per channel tick:"
out="$(mktemp -d)"
for case in "32 0.5 2" "16 10 8" "1 100 16"; do
    read -r factor rpin6 blocks <<< "$case"
    for model in reference model; do
        ticks="$(valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no \
            --callgrind-out-file="$out/cg.$model" "$bench" --workload="$model" \
            --factor="$factor" --rpin6="$rpin6" --blocks="$blocks" 2> "$out/log.$model" | awk '/^ticks/ { print $2 }')"
        ir="$(awk '/^totals:/ { print $2; exit }' "$out/cg.$model")"
        printf '  %-9s %2sx, %4s kOhm: %14s instructions / %10s ticks = %7.2f per tick\n' \
            "$model" "$factor" "$rpin6" "$ir" "$ticks" "$(awk -v a="$ir" -v b="$ticks" 'BEGIN { print a / b }')"
    done
done
rm -rf "$out"

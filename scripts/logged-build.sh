#!/usr/bin/env bash
# Runs a long build with its output in a log, and meanwhile prints the
# build's newest progress line every 30 s, so that it is seen moving.
#
#   scripts/logged-build.sh LABEL LOG COMMAND...
#
# Exits with the command's status; the log holds all it printed, and the
# compiler's warnings are shown at the end (a clean build has none).
set -euo pipefail
label="$1" log="$2"
shift 2
start=$(date +%s)

"$@" > "$log" 2>&1 &
build=$!

# The sleep is stopped with the loop, so that nothing holds the output
# open after the build.
(
    trap 'kill "$nap" 2>/dev/null; exit 0' TERM
    while :; do
        sleep "${MARROWLIGHT_PROGRESS_SECONDS:-30}" & nap=$!
        wait "$nap"
        # "[ 42%] Building CXX object .../juce_gui_basics.cpp.o" (make) or
        # "[210/530] ..." (ninja), shown as "42% juce_gui_basics.cpp.o".
        step=$(tail -n 200 "$log" | sed -n 's|^\[ *\([0-9]*%\)\] .*[ /]\([^ /]*\)$|\1 \2|p; s|^\[\([0-9]*/[0-9]*\)\] .*[ /]\([^ /]*\)$|\1 \2|p' | tail -n 1)
        echo "$label: $(( $(date +%s) - start ))s${step:+, at $step}"
    done
) &
ticker=$!

status=0
wait "$build" || status=$?
kill "$ticker" 2>/dev/null || true
wait "$ticker" 2>/dev/null || true

warnings=$(grep -c 'warning:' "$log" || true)
if ((warnings > 0)); then
    echo "$label: $warnings compiler warnings (all in $log):"
    grep 'warning:' "$log" | head -n 20
fi
exit "$status"

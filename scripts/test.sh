#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite:
# the tests and the host's conformance run on the Linux build, the
# sanitizer builds, a short fuzzing run, and the Windows build under Wine.
#
#   MARROWLIGHT_QUICK=1 scripts/test.sh   only the Linux build and its tests
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="${MARROWLIGHT_BUILD_DIR:-$root/build}"
export MARROWLIGHT_BUILD_DIR="$build"

stage() { echo; echo "=== $1 ($(date -u +%H:%M:%S))"; }

stage "Linux build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMARROWLIGHT_SANITIZE= > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j"$(nproc)"

# The editor tests and the host's windows need an X server; a private
# virtual one keeps them off any display another program runs.
stage "tests"
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

if [[ "${MARROWLIGHT_QUICK:-0}" == 1 ]]; then
    exit 0
fi

stage "sanitizers"
"$root/scripts/sanitize.sh" all

stage "fuzzing"
"$root/scripts/fuzz.sh" --ci

stage "Windows build under Wine"
"$root/scripts/windows.sh"

stage "done"

#!/usr/bin/env bash
# Builds MARROWLIGHT.vst3 and marrowlight-host for Windows x86-64 with
# MinGW-w64, then checks them under Wine against the Linux build: imports and
# exports of the module, identity, parameters and texts, saved state, renders.
#
#   scripts/windows.sh
#
# Directories (override with the variables): the Windows build in
# MARROWLIGHT_WINDOWS_BUILD_DIR (build-win; its Wine prefix lives inside),
# the static MinGW libraries in MARROWLIGHT_WINDOWS_DEPS_DIR (build-win-deps),
# and the Linux build to compare with in MARROWLIGHT_BUILD_DIR (build).
#
# MARROWLIGHT_SAME_FLOAT_MATHS=1 makes both builds (in build-win-same-maths
# and build-win-same-maths-linux) take their float maths from the double
# functions (platform/windows/same-float-maths.c); the renders must then
# agree bit for bit, which shows that the C runtimes' float maths are all
# that differs between the two platforms.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

variant=() suffix=""
if [[ ${MARROWLIGHT_SAME_FLOAT_MATHS:-0} == 1 ]]; then
    variant=(-DCMAKE_PROJECT_INCLUDE="$root/platform/windows/same-float-maths.cmake")
    suffix="-same-maths"
fi
win="${MARROWLIGHT_WINDOWS_BUILD_DIR:-$root/build-win$suffix}"
deps="${MARROWLIGHT_WINDOWS_DEPS_DIR:-$root/build-win-deps}"
linux="${MARROWLIGHT_BUILD_DIR:-$root/build${suffix:+-win$suffix-linux}}"
jobs="${MARROWLIGHT_JOBS:-$(nproc)}"

"$root/platform/windows/deps.sh" "$deps"

# The toolchain's flags seed a new cache only: a changed toolchain file
# starts the cache afresh.
mkdir -p "$win"
toolchain_hash="$(sha256sum "$root/platform/windows/mingw-w64-x86_64.cmake" | cut -d' ' -f1)"
if [[ ! -f $win/.toolchain-hash || "$(cat "$win/.toolchain-hash")" != "$toolchain_hash" ]]; then
    rm -f "$win/CMakeCache.txt"
    echo "$toolchain_hash" > "$win/.toolchain-hash"
fi
cmake -S "$root" -B "$win" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/platform/windows/mingw-w64-x86_64.cmake" \
    -DMARROWLIGHT_WIN_DEPS="$deps/prefix" \
    -DBUILD_TESTING=OFF -DMARROWLIGHT_BENCHMARKS=OFF "${variant[@]}" > "$win.configure.log" 2>&1 ||
    { cat "$win.configure.log"; exit 1; }
cmake --build "$win" -j"$jobs" --target Marrowlight_VST3 marrowlight-host
echo "== Windows bundle: $win/Marrowlight_artefacts/Release/VST3/MARROWLIGHT.vst3"

"$root/platform/windows/wine-prefix.sh" "$win/wine-prefix"

mkdir -p "$linux"
cmake -S "$root" -B "$linux" -DCMAKE_BUILD_TYPE=Release \
    -DMARROWLIGHT_WINDOWS_BUILD_DIR="$win" "${variant[@]}" > "$linux.configure.log" 2>&1 ||
    { cat "$linux.configure.log"; exit 1; }
cmake --build "$linux" -j"$jobs" --target windows_tests

# A virtual display, so that windows the host opens have somewhere to go.
report="$win/wine-checks/report.txt"
log="$win/wine-checks.log"
rm -f "$report"
status=0
MARROWLIGHT_WINE_CHECKS=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$linux" -R '^WindowsBuild\.' --output-on-failure -j4 > "$log" 2>&1 || status=$?
echo "== Wine checks (outputs in $win/wine-checks)"
cat "$report" 2>/dev/null || true
# CTest's own account comes last: in full when something failed.
if [[ $status -ne 0 ]]; then
    cat "$log"
else
    sed -n '/tests passed/,$p' "$log"
fi
exit "$status"

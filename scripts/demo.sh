#!/usr/bin/env bash
# Sets up the machine, builds the plug-in, installs it in ~/.vst3 and runs
# it in the project's own host.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="${MARROWLIGHT_BUILD_DIR:-$root/build}"
out="${MARROWLIGHT_DEMO_DIR:-$root/demo-output}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j"$(nproc)" --target Marrowlight_VST3 marrowlight-host
bundle="$build/Marrowlight_artefacts/Release/VST3/MARROWLIGHT.vst3"
mkdir -p "$HOME/.vst3" "$out"
rm -rf "$HOME/.vst3/MARROWLIGHT.vst3"
cp -r "$bundle" "$HOME/.vst3/"
installed="$HOME/.vst3/MARROWLIGHT.vst3"
host="$build/host/marrowlight-host"
echo "== plug-in installed at $installed"
"$host" info "$installed"
"$host" params "$installed"
"$host" state-save "$installed" "$out/state.bin" --set RPIN6=40 --set FEEDBACK=0.6 --set OVERSAMPLE=2
"$host" state-load "$installed" "$out/state.bin"
echo "== results in $out"

#!/usr/bin/env bash
# Sets up the machine, builds the plug-in and the project's host, installs
# the bundle in ~/.vst3, shows it in the host (identity, parameters, a state
# saved and restored) and renders a demo: a dry plucked phrase made by the
# host, through three settings, each as a WAV with a picture of the input
# and output waveforms and the output's spectrogram, and a screenshot of the
# plug-in's editor opened by the host while audio runs through it.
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

echo "== info"
"$host" info "$installed"
echo "== parameters"
"$host" params "$installed"
echo "== state saved after changes, restored into a fresh instance"
"$host" state-save "$installed" "$out/state.bin" --set RPIN6=40 --set FEEDBACK=0.6 --set OVERSAMPLE=2 > /dev/null
"$host" state-load "$installed" "$out/state.bin"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Channel 1 of one of the host's 32-bit float WAVs as "seconds min max" per
# 2 ms, for a filled envelope. The samples are read as floats (od) because
# sox clips values beyond full scale when it reads them.
envelope() {
    local file="$1" rate channels offset
    rate="$(sox --i -V1 -r "$file")"
    channels="$(sox --i -V1 -c "$file")"
    offset="$(grep -obUa data "$file" | head -n 1 | cut -d: -f1)"
    od -An -v -f -w"$((4 * channels))" -j "$((offset + 8))" "$file" | awk -v n="$((rate / 500))" -v rate="$rate" '
        { if (c == 0) { t = i / rate; lo = $1; hi = $1 }
          if ($1 < lo) lo = $1; if ($1 > hi) hi = $1
          i++
          if (++c == n) { print t, lo, hi; c = 0 } }
        END { if (c > 0) print t, lo, hi }'
}

# picture <title> <input.wav> <output.wav> <picture.png>
picture() {
    local title="$1" input="$2" output="$3" png="$4"
    envelope "$input" > "$work/in.dat"
    envelope "$output" > "$work/out.dat"
    local seconds
    seconds="$(sox --i -V1 -D "$output")"
    gnuplot <<EOF
set terminal pngcairo size 1200,560 font "DejaVu Sans,11"
set output "$work/waves.png"
set multiplot layout 2,1 title "MARROWLIGHT: $title"
set xrange [0:$seconds]
set xlabel "seconds"
set ylabel "amplitude"
set grid
stats "$work/out.dat" using 3 nooutput
top = STATS_max
stats "$work/out.dat" using 2 nooutput
top = (abs(STATS_min) > top ? abs(STATS_min) : top)
top = (top < 1.0 ? 1.0 : 1.1 * top)
set yrange [-top:top]
set title "input: the host's dry plucked phrase (left channel)"
plot "$work/in.dat" using 1:2:3 with filledcurves lc rgb "#2f5f9f" notitle
set title "output (left channel)"
plot "$work/out.dat" using 1:2:3 with filledcurves lc rgb "#a0302f" notitle
unset multiplot
EOF
    sox -V1 "$output" -n remix 1 spectrogram -x 1056 -y 257 -z 100 \
        -t "output spectrogram: $title" -c "marrowlight-host render" -o "$work/spectrogram.png"
    montage "$work/waves.png" "$work/spectrogram.png" -tile 1x2 -geometry +0+8 -background white "$png"
}

echo "== demo renders"
settings=(
    "01-default|default settings (144.3 ms, no feedback)|"
    "02-long-delay-high-feedback|long delay, high feedback (RPIN6 40 = 488.1 ms, FEEDBACK 0.8)|--set RPIN6=40 --set FEEDBACK=0.8"
    "03-self-oscillation|self-oscillating (FEEDBACK 1.3, BOOST on)|--set FEEDBACK=1.3 --set BOOST_ACTIVATED=1"
)

for entry in "${settings[@]}"; do
    IFS='|' read -r name title options <<< "$entry"
    echo "-- $name: $title"
    # shellcheck disable=SC2086  # the options are words on purpose
    "$host" render "$installed" --signal pluck --tail 4 --out "$out/$name.wav" --input-out "$out/00-dry-pluck.wav" $options \
        | grep -E "^(set|output|input peak|input rms|output peak|output rms|realtime factor)"
    picture "$title" "$out/00-dry-pluck.wav" "$out/$name.wav" "$out/$name.png"
done

echo "== the editor, opened by the host while the pluck plays through it (long delay, high feedback)"
# A private virtual display (Xvfb) holds the window, so the picture is the
# same with or without a desktop.
"$host" screenshot "$installed" "$out/editor.png" --xvfb --signal pluck --render-seconds 2 \
    --set RPIN6=30 --set FEEDBACK=0.7 | grep -E "^(set|editor|audio|screenshot)"

echo "== results in $out"
for file in "$out"/*; do echo "   $file"; done

#!/usr/bin/env bash
# Rebuilds the soundtrack from its score, byte for byte:
#   tools/synth/tumblecrew.score -> data/morvane-alt3b.mp3 and data/soundtrack.cues
# Builds kovra-synth (Release, in build/soundtrack), renders a 16-bit WAV,
# encodes it with fixed lame options (VBR -V2 with the LAME tag, so decoders
# that honour it play the exact length) and checks the decoded peak.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/soundtrack
score=tools/synth/tumblecrew.score
mp3=data/morvane-alt3b.mp3
cues=data/soundtrack.cues

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j 2 --target kovra-synth >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p data
"$build/tools/synth/kovra-synth" "$score" --wav "$work/tumblecrew.wav" --cues "$work/soundtrack.cues"
lame --quiet --noreplaygain -V 2 -q 2 --tt "Tumblecrew" --ta "Zentra" --ty 2025 \
    "$work/tumblecrew.wav" "$work/tumblecrew.mp3"
mv "$work/tumblecrew.mp3" "$mp3"
mv "$work/soundtrack.cues" "$cues"

# What a listener's decoder gets must stay under -1 dBFS.
peak=$(sox "$mp3" -n stats 2>&1 | awk '/^Pk lev dB/ {print $4}')
echo "$mp3: decoded peak $peak dBFS"
awk -v p="$peak" 'BEGIN { exit !(p <= -1.0) }' || { echo "the decoded peak is above -1 dBFS" >&2; exit 1; }
sha256sum "$mp3" "$cues"

#!/usr/bin/env bash
# Examines the soundtrack section by section, from a fresh render of its score:
#   LUFS     integrated loudness of the section (EBU R128)
#   peak     sample peak, dBFS
#   crest    peak over RMS, dB (under about 8 dB sounds squashed)
#   corr     stereo correlation of the section (1 mono, 0 unrelated, below 0
#            cancels in mono): from the levels of the sum and the difference
#   overlap  how much kick and bass share the low end (below 150 Hz) at the
#            same moment: the energy both hold at once over the energy either
#            holds, dB (0: always together; under -10: they take turns)
# then the whole soundtrack as it ships (the MP3, decoded): integrated
# loudness, sample and true peak; and clicks: jumps in the melodic
# instruments' waveform far sharper than their surroundings, by row.
#   scripts/examine-soundtrack.sh [SPECTROGRAM-FOLDER]
# With a folder, writes one spectrogram (log frequency) a section there.
# Builds kovra-synth (Release, in build/soundtrack); takes about two minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/soundtrack
score=tools/synth/tumblecrew.score
mp3=data/morvane-alt3b.mp3
rows_per_second=34.8
pictures=${1:-}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j 2 --target kovra-synth >/dev/null
synth="$build/tools/synth/kovra-synth"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
melodic=$(awk '$1 == "instrument" && $3 == "synth" { printf "%s%s", sep, $2; sep = "," }' "$score")
"$synth" "$score" --wav "$work/mix.wav" --cues "$work/cues" >/dev/null
"$synth" "$score" --wav "$work/kick.wav" --only kick >/dev/null
"$synth" "$score" --wav "$work/bass.wav" --only bass >/dev/null
"$synth" "$score" --wav "$work/melodic.wav" --only "$melodic" >/dev/null

# Sections: name, first row, end row (the next section, or the last sound).
awk '$2 == "section" { if (n++) print name, from, $1; name = $3; from = $1 }
     $2 == "last-audible" { last = $1 }
     END { print name, from, last + 1 }' "$work/cues" >"$work/sections"

# Low end, 10 ms a line: kick and bass energy below 150 Hz.
low() { sox "$1" -t dat -c 1 -r 1000 - sinc -150 | awk '!/^;/ { e += $2 * $2; if (++n == 10) { print e; e = n = 0 } }'; }
paste <(low "$work/kick.wav") <(low "$work/bass.wav") >"$work/low"

seconds() { awk -v r="$1" -v rate="$rows_per_second" 'BEGIN { printf "%.4f", r / rate }'; }
level() { sox "$work/mix.wav" -n trim "$1" "$2" ${3:+remix $3} stats 2>&1 | awk -v k="$4" '$0 ~ "^" k { print (NF >= 6 ? $(NF - 2) : $NF) }'; }

printf "%-10s %6s %6s %7s %7s %6s %8s %7s\n" section from to LUFS peak crest corr overlap
while read -r name from to; do
    start=$(seconds "$from")
    length=$(awk -v a="$from" -v b="$to" -v rate="$rows_per_second" 'BEGIN { printf "%.4f", (b - a) / rate }')
    lufs=$(ffmpeg -nostdin -nostats -ss "$start" -t "$length" -i "$work/mix.wav" -af ebur128 -f null - 2>&1 |
        awk '/^ *I:/ { value = $2 } END { print value }')
    peak=$(level "$start" "$length" "" "Pk lev dB")
    rms=$(level "$start" "$length" "" "RMS lev dB")
    sum=$(level "$start" "$length" "1v0.5,2v0.5" "RMS lev dB")
    difference=$(level "$start" "$length" "1v0.5,2v-0.5" "RMS lev dB")
    overlap=$(awk -v a="$start" -v b="$length" 'NR > a * 100 && NR <= (a + b) * 100 {
            both += ($1 < $2 ? $1 : $2); either += ($1 > $2 ? $1 : $2) }
        END { if (both > 0) printf "%.1f", 10 * log(both / either) / log(10); else print "-" }' "$work/low")
    awk -v n="$name" -v a="$from" -v b="$to" -v l="$lufs" -v p="$peak" -v r="$rms" -v m="$sum" -v s="$difference" \
        -v o="$overlap" 'BEGIN { M = 10 ^ (m / 10); S = 10 ^ (s / 10)
            printf "%-10s %6d %6d %7.1f %7.1f %6.1f %8.2f %7s\n", n, a, b, l, p, p - r, (M - S) / (M + S), o }'
    if [ -n "$pictures" ]; then
        mkdir -p "$pictures"
        ffmpeg -nostdin -v error -y -ss "$start" -t "$length" -i "$work/mix.wav" \
            -lavfi "showspectrumpic=s=800x400:fscale=log:mode=combined:color=magma:drange=90" "$pictures/$name.png"
    fi
done <"$work/sections"

echo
ffmpeg -nostdin -nostats -i "$mp3" -af ebur128=peak=true+sample -f null - 2>&1 | awk -v f="$mp3" '
    /^ *I:/ { i = $2 } /Sample peak:/ { s = 1 } /True peak:/ { t = 1 }
    /^ *Peak:/ { if (t) tp = $2; else if (s) sp = $2 }
    END { printf "%s: %s LUFS integrated, sample peak %s dBFS, true peak %s dBTP\n", f, i, sp, tp }'

# Clicks: 5 ms windows of the melodic instruments whose sharpest sample-to-
# sample bend is 6 times the sharpest within 25 ms either side (drums are
# left out: their attacks are meant to be sharp). A saw's own edges repeat
# within that span unless its note is under 40 Hz, where they tick anyway.
sox "$work/melodic.wav" -t dat -c 1 - | awk -v rate="$rows_per_second" '
    !/^;/ { x = $2; d = x - 2 * p1 + p2; if (d < 0) d = -d; if (d > m) m = d; p2 = p1; p1 = x
            if (++n == 220) { w[k++] = m; m = n = 0 } }
    END {
        for (i = 5; i < k - 5; ++i) {
            near = 0; for (j = i - 5; j <= i + 5; ++j) if (j != i && w[j] > near) near = w[j]
            if (w[i] > 0.01 && w[i] > 6 * near) { list = list sprintf(" %.1f", i * 220 / 44100 * rate); c++ }
        }
        printf "clicks in the melodic instruments: %d%s\n", c, c ? " at rows" list : ""
    }'

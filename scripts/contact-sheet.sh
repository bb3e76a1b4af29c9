#!/usr/bin/env bash
# One PNG to review the whole show at a glance: stills spread evenly over
# every phrase (512 rows), each on the last beat of its bar (between the
# flashes on the kicks), rendered offline in step with the music. At 10 fps
# the feedback ticks once a frame, so trails look longer than at 60.
#   scripts/contact-sheet.sh [OUT.png] [STILLS-PER-PHRASE] [WxH] [PHRASES]
# Defaults: contact-sheet.png, 2 stills a phrase, 320x180 frames at 10 fps,
# all ten phrases (9 gives the README's 3 x 3 strip: the tenth is the tail).
# Builds kovra-track and tumblecrew-capture (Release, in build/release) and
# needs an X display: run it under xvfb-run -a -s '-screen 0 1280x720x24'.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-contact-sheet.png}
per=${2:-2}
size=${3:-320x180}
build=build/release
timeline=show/tumblecrew.timeline
phrase=512
phrases=${4:-10}

[[ "$per" =~ ^[1-9][0-9]?$ ]] || { echo "stills a phrase: a number from 1 to 99, not '$per'" >&2; exit 2; }
[[ "$phrases" =~ ^([1-9]|10)$ ]] || { echo "phrases: a number from 1 to 10, not '$phrases'" >&2; exit 2; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j 2 --target kovra-track tumblecrew-capture >/dev/null

# Where "e" ends the show: no still after it.
end=$("$build/tools/track/kovra-track" check "$timeline" | sed -n 's/.*the show ends at row \([0-9.]*\).*/\1/p')
end=${end:-$((phrase * phrases))}

rows=$(awk -v per="$per" -v phrase="$phrase" -v phrases="$phrases" -v end="$end" 'BEGIN {
    for (p = 0; p < phrases; ++p)
        for (k = 0; k < per; ++k) {
            row = p * phrase + int((k + 0.5) * phrase / per / 32) * 32 + 24
            if (row < end) list = list (list == "" ? "" : ",") row "r"
        }
    print list
}')
echo "stills at rows ${rows//r/}"
"$build/tools/capture/tumblecrew-capture" --size "$size" --fps 10 --stills-at "$rows" --out "$out"

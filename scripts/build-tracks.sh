#!/usr/bin/env bash
# Rebuilds the sync track files from the show's timeline, byte for byte:
#   show/tumblecrew.timeline -> data/science/sync_*.track
# Builds kovra-track (Release, in build/tracks), checks the timeline (unknown
# or missing tracks, keys out of order, a camera that would stop the show,
# where "e" ends it) and its accents against the soundtrack's cue sheet, then
# writes the files that changed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/tracks
timeline=show/tumblecrew.timeline
cues=data/soundtrack.cues
out=data/science

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j 2 --target kovra-track >/dev/null
tool="$build/tools/track/kovra-track"

"$tool" check "$timeline"
if ! sync=$("$tool" cues "$timeline" "$cues"); then
    echo "$sync" >&2
    exit 1
fi
echo "$sync" | tail -n 1
mkdir -p "$out"
"$tool" build "$timeline" -o "$out"

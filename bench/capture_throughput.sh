#!/usr/bin/env bash
# The headless preview's speed: the capture tool timed from outside, start-up
# included, over ten seconds of the first drop and ten of the variation at
# 640x360, 30 fps, to MP4 (what `make run` does without a display), against
# the length of the span it renders: 1.0x real time or better is the goal.
# Then three seconds at 1280x720 for the render / read-back / encode split.
# Run from the repository with a release build.
set -euo pipefail
build=${1:-build/release}
capture="$build/tools/capture/tumblecrew-capture"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One capture, timed from outside; prints the tool's summary and returns the
# wall seconds in $elapsed.
run() {
    local size=$1 from=$2 to=$3 name=$4
    local start end
    start=$(date +%s.%N)
    "$capture" --size "$size" --fps 30 --from "$from" --to "$to" --out "$out/$name.mp4" 2>/dev/null |
        grep -v -E '^(DEBUG|WARNING)' | sed 's/^/  /'
    end=$(date +%s.%N)
    elapsed=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
}

worst=1000
for span in "drop 1:1024r:1372r" "variation:3584r:3932r"; do
    IFS=: read -r name from to <<<"$span"
    echo "== preview 640x360, $name ($from to $to, 10 s of show), start-up included"
    run 640x360 "$from" "$to" "preview"
    speed=$(awk -v e="$elapsed" 'BEGIN { printf "%.2f", 10.0 / e }')
    echo "  $elapsed s for 10.0 s of show: ${speed}x real time"
    worst=$(awk -v a="$worst" -v b="$speed" 'BEGIN { print (b < a ? b : a) }')
done
echo "== capture 1280x720, 3 s of the first drop"
run 1280x720 1024r 33 "large"
verdict=$(awk -v s="$worst" 'BEGIN { print (s >= 1.0 ? "ok" : "under") }')
echo "goal 1: headless preview 640x360 30 fps, start-up included: ${worst}x real time at worst (yardstick: the show's own length; goal >= 1.0x): $verdict"

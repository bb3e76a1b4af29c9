#!/usr/bin/env bash
# The show's frame-cost table (data/tumblecrew.costs), which a split capture
# cuts its span by: every second of the show, what a 4K frame costs to draw
# (milliseconds of drawing and read-back a frame, llvmpipe on 5 threads, as
# each process of --jobs 3 draws on 15 cores), from 30 frames drawn cold
# there. Three such captures run at a time, as under --jobs. Only the ratios
# matter: a table measured on another machine cuts the same span alike.
# Run from the repository with a release build, under a display:
#   xvfb-run -a -s '-screen 0 1920x1080x24' bench/frame_costs.sh build/release > data/tumblecrew.costs
set -euo pipefail
build=${1:-build/release}
capture=$(realpath "$build/tools/capture/tumblecrew-capture")
size=${COSTS_SIZE:-3840x2160}
threads=${COSTS_THREADS:-5}
side=${COSTS_SIDE_BY_SIDE:-3}
end=$(ffprobe -v error -show_entries format=duration -of csv=p=0 data/morvane-alt3b.mp3)
seconds=$(seq 0 1 "${end%.*}")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
measure() {
    LP_NUM_THREADS=$threads "$capture" --size "$size" --fps 60 --from "$1" --to "$(echo "$1 + 0.5" | bc)" \
        --warmup 0 --segment 0/1 --out - 2>&1 >/dev/null |
        sed -n 's/.*per frame: render \([0-9.]*\) ms, read-back \([0-9.]*\) ms.*/\1 \2/p' >"$out/$1"
}
export -f measure
export capture size threads out
printf '%s\n' $seconds | xargs -P "$side" -I{} bash -c 'measure {}'
echo "# What a frame costs to draw, a figure a second (bench/frame_costs.sh: $size, milliseconds a frame"
echo "# on $threads llvmpipe threads, $side captures side by side). A split capture cuts its span by it."
for s in $seconds; do
    # Past the show's end a capture draws nothing: no figure.
    [ -s "$out/$s" ] || continue
    read -r render readback <"$out/$s"
    printf '%s %.0f\n' "$s" "$(echo "$render + $readback" | bc)"
done

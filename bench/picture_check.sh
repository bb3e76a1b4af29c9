#!/usr/bin/env bash
# The picture as a number: a dozen frames spread over the show, each the last of
# a one-second capture (so the feedback history is built the same way every
# time), written as PNGs; given a folder of earlier ones, the PSNR of each
# against it and the lowest. A speed change must keep every frame at 38 dB or
# more: different to the meter, the same to the eye.
#   bench/picture_check.sh BUILD OUT [REFERENCE] [SIZE]
# Run from the repository with a release build, under a display (xvfb-run).
set -euo pipefail
build=$1
out=$2
reference=${3:-}
size=${SIZE:-${4:-640x360}}
floor=38
# Seconds: intro, build, drop 1 (two), glitch (two), breakdown, build 2, drop 2,
# variation (the spectrum view), outro credits, tail.
times=(8 22 31 40 48 56 66 80 94 108 124 136)
capture="$build/tools/capture/tumblecrew-capture"
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for t in "${times[@]}"; do
    from=$(awk -v t="$t" 'BEGIN { printf "%.3f", t - 1 }')
    "$capture" --size "$size" --fps 30 --from "$from" --to "$t" --out "$scratch/$t" >/dev/null 2>&1
    last=$(ls "$scratch/$t" | sort | tail -n 1)
    cp "$scratch/$t/$last" "$out/t$(printf %03d "$t").png"
done
[ -n "$reference" ] || exit 0

lowest=1000
for t in "${times[@]}"; do
    name=t$(printf %03d "$t").png
    # PSNR over the colour channels; identical pictures come out as "inf".
    psnr=$(ffmpeg -hide_banner -nostdin -i "$out/$name" -i "$reference/$name" \
               -lavfi "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr" -f null - 2>&1 |
           sed -n 's/.*average:\([0-9.inf]*\).*/\1/p' | tail -n 1)
    [ "$psnr" = inf ] && psnr=99
    printf '%s  %6.2f dB\n' "$name" "$psnr"
    lowest=$(awk -v a="$lowest" -v b="$psnr" 'BEGIN { print (b < a ? b : a) }')
done
printf 'lowest %.2f dB (floor %d dB)\n' "$lowest" "$floor"
awk -v a="$lowest" -v f="$floor" 'BEGIN { exit !(a >= f) }'

#!/usr/bin/env bash
# The whole show frame by frame, as numbers: every frame at 320x180 and 30 fps
# written as PNGs; given a folder of earlier ones, the PSNR of each against it,
# the lowest and where it is. A speed change must keep every frame at 38 dB or
# more (bench/picture_check.sh does the same for a dozen frames at 640x360).
#   bench/show_picture_check.sh BUILD OUT [REFERENCE]
# Run from the repository with a release build, under a display (xvfb-run).
set -euo pipefail
build=$1
out=$2
reference=${3:-}
floor=38
"$build/tools/capture/tumblecrew-capture" --size 320x180 --fps 30 --out "$out" >/dev/null 2>&1
[ -n "$reference" ] || exit 0

frames=$(ls "$out" | wc -l)
[ "$(ls "$reference" | wc -l)" = "$frames" ] || { echo "frame counts differ: $frames here, $(ls "$reference" | wc -l) in $reference"; exit 1; }
stats=$(mktemp)
names=$(mktemp)
trap 'rm -f "$stats" "$names"' EXIT
ls "$out" | sort >"$names"
# Per-frame PSNR over the colour channels; identical frames come out as "inf".
ffmpeg -hide_banner -nostdin -loglevel error -pattern_type glob -i "$out/frame_*.png" \
    -pattern_type glob -i "$reference/frame_*.png" \
    -lavfi "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr=stats_file=$stats" -f null -
awk -v floor="$floor" -v frames="$frames" '
    NR == FNR { name[FNR] = $1; next }
    { for (i = 1; i <= NF; ++i) if ($i ~ /^psnr_avg:/) { v = substr($i, 10); if (v == "inf") v = 99; v += 0 }
      ++count; if (count == 1 || v < low) { low = v; at = count } }
    END { printf "%d frames, lowest %.2f dB in %s (floor %d dB)\n", count, low, name[at], floor
          exit !(count == frames && low >= floor) }' "$names" "$stats"

#!/usr/bin/env bash
# Measures how the whole show uses the screen and moves with the music, from
# frames rendered offline at 30 fps and 160x90 (the first and last 4 s left
# out):
#   weight   where the eye is pulled: the centroid of the pixels brighter than
#            their frame's mean luma, weighted by how much brighter. Reported:
#            the share of frames whose centroid lies within 8% of the centre
#            (goal: at most 40%) and its spread, the standard deviation as a
#            share of the width and of the height (goal: 7% or more each).
#   dark     frames whose mean luma (BT.709 weights on the displayed values,
#            0..1) is under 0.03 (goal: at most 5%).
#   still    tracks the show reads that never move (goal: none).
# Then the same figures phrase by phrase, and how the picture answers the
# music (scripts/show-motion.py says how each figure is taken):
#   accents  per kind of cue in data/soundtrack.cues, the picture's change at
#            the cue over its change half a beat later (goals: kick 2.5,
#            snare, clap and glitch 2, impact 4 or more).
#   onsets   the correlation of the picture's change with the soundtrack's
#            onset strength, frame by frame (goal: 0.30 or more at lag 0, and
#            higher there than a beat either way).
# At 30 fps the feedback ticks once a frame, so trails look longer than at 60.
#   scripts/measure-show.sh [FRAMES-FOLDER]
# Keeps the frames in FRAMES-FOLDER when given. Builds kovra-track and
# tumblecrew-capture (Release, in build/release) and needs an X display: run it
# under xvfb-run -a -s '-screen 0 1280x720x24'. Exits 1 when a goal is missed.
set -euo pipefail
cd "$(dirname "$0")/.."

python=/usr/bin/python3 # Debian's, with python3-numpy and python3-pil
"$python" -c 'import numpy, PIL' 2>/dev/null ||
    { echo "measure-show: needs $python with numpy and PIL (python3-numpy, python3-pil)" >&2; exit 2; }

build=build/release
timeline=show/tumblecrew.timeline
width=160
height=90
fps=30
margin=4

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j 2 --target kovra-track tumblecrew-capture >/dev/null

check=$("$build/tools/track/kovra-track" check "$timeline")
end=$(echo "$check" | sed -n 's/.*the show ends at row \([0-9.]*\).*/\1/p')
[ -n "$end" ] || { echo "the timeline never ends the show" >&2; exit 1; }
still=$(echo "$check" | sed -n 's/.*still all show: //p')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=${1:-$work/frames}
mkdir -p "$frames"
rm -f "$frames"/frame_*.png
# From the start, so the trails of the first measured frame are the show's own.
"$build/tools/capture/tumblecrew-capture" --size "${width}x${height}" --fps "$fps" --to "${end}r" \
    --out "$frames/" >/dev/null

# One line per frame row of pixels, then per frame: its time, mean luma and
# weight centroid (0..1, y down).
ffmpeg -v error -pattern_type glob -i "$frames/frame_*.png" -f rawvideo -pix_fmt rgb24 - |
    od -An -v -tu1 -w$((width * 3)) |
    awk -v w="$width" -v h="$height" -v fps="$fps" '
        {
            for (i = 0; i < w; ++i) {
                y = (0.2126 * $(3 * i + 1) + 0.7152 * $(3 * i + 2) + 0.0722 * $(3 * i + 3)) / 255
                luma[line * w + i] = y
                sum += y
            }
            if (++line < h)
                next
            mean = sum / (w * h)
            total = cx = cy = 0
            for (p = 0; p < w * h; ++p) {
                d = luma[p] - mean
                if (d <= 0)
                    continue
                total += d
                cx += d * ((p % w) + 0.5) / w
                cy += d * (int(p / w) + 0.5) / h
            }
            if (total > 0) { cx /= total; cy /= total } else { cx = cy = 0.5 }
            printf "%.3f %.4f %.4f %.4f\n", frame / fps, mean, cx, cy
            ++frame; line = 0; sum = 0
        }' >"$work/frames.txt"

end_seconds=$(awk -v r="$end" 'BEGIN { print r / 34.8 }')
awk -v from="$margin" -v to="$end_seconds" -v margin="$margin" -v still="$still" '
    function report(label, n, centre, dark, sx, sxx, sy, syy, luma) {
        sdx = sqrt(sxx / n - (sx / n) ^ 2); sdy = sqrt(syy / n - (sy / n) ^ 2)
        printf "%-10s %6d %9.1f%% %7.1f%% %7.1f%% %6.1f%% %8.3f\n", label, n, 100 * centre / n,
            100 * sdx, 100 * sdy, 100 * dark / n, luma / n
    }
    $1 >= from && $1 < to - margin {
        dx = $3 - 0.5; dy = $4 - 0.5
        centred = sqrt(dx * dx + dy * dy) < 0.08
        dark = $2 < 0.03
        n++; c += centred; k += dark; sx += $3; sxx += $3 * $3; sy += $4; syy += $4 * $4; l += $2
        p = int($1 * 34.8 / 512)
        pn[p]++; pc[p] += centred; pk[p] += dark; psx[p] += $3; psxx[p] += $3 * $3
        psy[p] += $4; psyy[p] += $4 * $4; pl[p] += $2
    }
    END {
        printf "%-10s %6s %10s %8s %8s %7s %8s\n", "phrase", "frames", "centred", "sd x", "sd y", "dark", "luma"
        for (p = 0; p < 10; ++p)
            if (pn[p]) report(p ":0", pn[p], pc[p], pk[p], psx[p], psxx[p], psy[p], psyy[p], pl[p])
        report("show", n, c, k, sx, sxx, sy, syy, l)
        sdx = sqrt(sxx / n - (sx / n) ^ 2); sdy = sqrt(syy / n - (sy / n) ^ 2)
        ok = 1
        printf "\nweight near the centre: %.1f%% of frames (goal <= 40%%)\n", 100 * c / n
        if (c / n > 0.40) ok = 0
        printf "weight spread: sd %.1f%% of the width, %.1f%% of the height (goal >= 7%% each)\n", 100 * sdx, 100 * sdy
        if (sdx < 0.07 || sdy < 0.07) ok = 0
        printf "dark frames: %.1f%% (goal <= 5%%)\n", 100 * k / n
        if (k / n > 0.05) ok = 0
        printf "tracks that never move: %s\n", still == "" ? "none" : still
        if (still != "") ok = 0
        exit !ok
    }' "$work/frames.txt" || framing=missed

echo
"$python" scripts/show-motion.py "$frames" "$fps" data/soundtrack.cues data/morvane-alt3b.mp3 "$end" "$margin" \
    >"$work/motion.txt"
awk '
    $1 == "cue" { count[$2] = $3; ratio[$2] = $4; kinds[++n] = $2 }
    $1 == "onset" { onset[$2 + 0] = $3 }
    END {
        goal["kick"] = 2.5; goal["snare"] = 2; goal["clap"] = 2; goal["glitch"] = 2; goal["impact"] = 4
        ok = 1
        printf "%-15s %6s %8s %6s\n", "cue", "count", "at/later", "goal"
        for (i = 1; i <= n; ++i) {
            k = kinds[i]
            mark = ""
            if (k in goal) {
                mark = sprintf(">= %g", goal[k])
                if (ratio[k] < goal[k]) { ok = 0; mark = mark "  missed" }
            }
            printf "%-15s %6d %8.2f %s\n", k, count[k], ratio[k], mark
        }
        for (k in goal)
            if (!(k in ratio)) { ok = 0; printf "%-15s no cue of this kind\n", k }
        printf "\nonset correlation: %.2f at lag 0, %.2f a beat later, %.2f a beat earlier (goal >= 0.30, and highest at 0)\n",
            onset[0], onset[7], onset[-7]
        if (onset[0] < 0.30 || onset[0] <= onset[7] || onset[0] <= onset[-7]) ok = 0
        exit !ok
    }' "$work/motion.txt" || motion=missed

[ -z "${framing:-}${motion:-}" ] && { echo "all goals met"; exit 0; }
echo "goals missed"
exit 1

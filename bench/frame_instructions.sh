#!/usr/bin/env bash
# A 1280x720 frame's instructions, step by step: callgrind with the rasterizer
# on the main thread (LP_NUM_THREADS=0), so the count is the frame's whole
# work and repeats from run to run, whatever the machine's load. The dozen
# positions of show_bench's table (FRAMES fewer, for a quick look), the mean
# per frame, beside the figure main had before the shaders got a program per
# mode (goal: 55% of it or less).
#   bench/frame_instructions.sh [BUILD] [SIZE]
set -euo pipefail
build=${1:-build/release}
size=${2:-1280x720}
frames=${FRAMES:-12}
# Millions of instructions per 1280x720 frame of main before one program per
# mode, the dozen frames: 2093.8 at b6458f7 (1999.5 at 3e4a70f, before the
# show's accents drew more of the model).
baseline=2094
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(cd "$build" && pwd)/bench/frame_instructions
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
wrap=()
[ -n "${DISPLAY:-}" ] || wrap=(xvfb-run -a -s '-screen 0 1920x1080x24')
LP_NUM_THREADS=0 "${wrap[@]}" valgrind --tool=callgrind --collect-atstart=no --instr-atstart=no --callgrind-out-file="$out/frame" \
    "$program" "$root" "${size%x*}" "${size#*x}" "$frames" >"$out/log" 2>&1 || { tail -n 20 "$out/log"; exit 1; }
# Each dump names its step ("step NAME", the show's frame steps) and its total.
for dump in $(ls -v "$out"/frame.*); do
    step=$(sed -n 's/^desc: Trigger: Client Request: step //p' "$dump")
    total=$(sed -n 's/^totals: *//p; s/^summary: *//p' "$dump" | head -n 1)
    [ -n "$step" ] && [ -n "$total" ] && echo "$step $total"
done | awk -v frames="$frames" -v size="$size" -v baseline="$baseline" '
    { if (!($1 in sum)) order[n++] = $1; sum[$1] += $2; all += $2 }
    END {
        printf "millions of instructions per %s frame, mean of %d (callgrind, LP_NUM_THREADS=0)\n", size, frames
        for (i = 0; i < n; ++i) printf "  %-11s %8.1f\n", order[i], sum[order[i]] / frames / 1e6
        m = all / frames / 1e6
        printf "  %-11s %8.1f\n", "frame", m
        if (size == "1280x720" && frames == 12)
            printf "goal 6: a 1280x720 frame %.0f M instructions = %.1f%% of main'"'"'s %d M (goal <= 55%%): %s\n",
                   m, 100 * m / baseline, baseline, (m <= 0.55 * baseline ? "ok" : "over")
    }'

#!/usr/bin/env bash
# The split capture's figures: a span in one process against --jobs on this
# machine, and K "machines" simulated as K processes each pinned to its own
# share of the processors (taskset), against one such machine rendering the
# whole span alone (warm-up included in both). Then the joined video against
# the one-process video: the same frame count, every frame's PSNR.
#
# The full figures are for the whole show at 4K:
#   SPLIT_SIZE=3840x2160 SPLIT_FPS=60 SPLIT_FROM=0 SPLIT_TO= \
#   SPLIT_PINNED_FROM=50 SPLIT_PINNED_TO=65 bench/split_export.sh build/release
# (a quarter of an hour each for one process and --jobs on 15 cores; the
# pinned machines on a shorter span, SPLIT_PINNED_FROM/TO, since one machine
# alone takes K times as long: 50 s to 65 s puts one boundary outside the
# smudged stretch and one inside). By default it runs a reduced span and size.
# The pinned segments are coded as SPLIT_LOSSLESS says (default
# utvideo-yuv420p, the quickest; ffv1 is the smallest).
# Run from the repository with a release build, under a display (run-bench.sh
# gives it one).
set -euo pipefail
build=${1:-build/release}
capture=$(realpath "$build/tools/capture/tumblecrew-capture")
size=${SPLIT_SIZE:-640x360}
fps=${SPLIT_FPS:-60}
from=${SPLIT_FROM:-1024r}
to=${SPLIT_TO-1372r}
jobs=${SPLIT_JOBS:-3}
machines=${SPLIT_MACHINES:-3}
# SPLIT_OUT=FOLDER keeps the videos there, to compare with other runs.
if [ -n "${SPLIT_OUT:-}" ]; then
    out=$SPLIT_OUT
    mkdir -p "$out"
else
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
fi
pinned_from=${SPLIT_PINNED_FROM:-$from}
pinned_to=${SPLIT_PINNED_TO-$to}
lossless=${SPLIT_LOSSLESS:-utvideo-yuv420p}
span=(--size "$size" --fps "$fps" --from "$from")
[ -n "$to" ] && span+=(--to "$to")
pinned=(--size "$size" --fps "$fps" --from "$pinned_from")
[ -n "$pinned_to" ] && pinned+=(--to "$pinned_to")
. tests/support/video_compare.sh

# Seconds of wall time of a command, in $elapsed.
timed() {
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    elapsed=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
}
quiet() { "$@" 2>&1 | grep -E '^(Wrote|Joined|Rendering|[0-9.]+ frames a second)' | sed 's/^/  /'; return "${PIPESTATUS[0]}"; }

read -r -a cpus < <(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0)))')
ncpu=${#cpus[@]}
echo "== split capture: ${size} at ${fps} fps from ${from} to ${to:-the end}; $ncpu processors; load $(cut -d' ' -f1-3 /proc/loadavg)"

# SPLIT_PINNED_ONLY=1: only the pinned machines (the whole show's take an
# hour and a quarter; the one-process and --jobs figures are of their own run).
if [ "${SPLIT_PINNED_ONLY:-0}" = 1 ]; then
    one=- frames=- jobs_time=- speedup=- lowest=-
else
echo "== one process, every processor"
timed quiet "$capture" "${span[@]}" --out "$out/one.mp4"
one=$elapsed
frames=$(frame_count "$out/one.mp4")
echo "  $one s for $frames frames"

echo "== --jobs $jobs"
timed quiet "$capture" "${span[@]}" --jobs "$jobs" --out "$out/jobs.mp4"
jobs_time=$elapsed
speedup=$(awk -v a="$one" -v b="$jobs_time" 'BEGIN { printf "%.2f", a / b }')
echo "  $jobs_time s: ${speedup}x one process (load $(cut -d' ' -f1-3 /proc/loadavg))"

echo "== the --jobs video against one process"
compare_frames "$out/jobs.mp4" "$out/one.mp4" 50 >"$out/jobs-psnr.txt" || true
grep -v 'PSNR per frame' "$out/jobs-psnr.txt" | sed 's/^/  /'
lowest=$(sed -n 's/^lowest \([0-9.]*\) dB.*/\1/p' "$out/jobs-psnr.txt")

rm -f "$out/jobs.mp4"
fi
# K machines of ncpu/K processors each, over the pinned span.
share=$((ncpu / machines))
[ "$share" -ge 1 ] || { echo "fewer processors than machines"; exit 1; }
cores_of() { local m=$1; local list=("${cpus[@]:$((m * share)):$share}"); local IFS=,; echo "${list[*]}"; }
echo "== one machine alone ($share processors: $(cores_of 0)), from ${pinned_from} to ${pinned_to:-the end}"
timed quiet /usr/bin/time -f "%U %S" -o "$out/alone.cpu" env LP_NUM_THREADS=$share taskset -c "$(cores_of 0)" \
    "$capture" "${pinned[@]}" --out "$out/alone.mp4"
alone=$elapsed
alone_cpu=$(awk '{ printf "%.1f", $1 + $2 }' "$out/alone.cpu")
echo "  $alone s, $alone_cpu s of processor time"
echo "== $machines machines side by side, one segment each, warm-up included"
start=$(date +%s.%N)
pids=()
for ((m = 0; m < machines; m++)); do
    LP_NUM_THREADS=$share /usr/bin/time -f "%U %S" -o "$out/part-$m.cpu" taskset -c "$(cores_of "$m")" \
        "$capture" "${pinned[@]}" --segment "$m/$machines" --lossless "$lossless" --out "$out/part-$m.mkv" \
        >"$out/part-$m.log" 2>&1 &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
end=$(date +%s.%N)
split=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
parts=()
for ((m = 0; m < machines; m++)); do parts+=("$out/part-$m.mkv"); done
warmups=$(sed -n 's/.*after \([0-9]*\) warm-up frames.*/\1/p' "$out"/part-*.log | tr '\n' ' ')
echo "  warm-up frames of the segments: ${warmups:-?}"
timed quiet "$capture" --join "${parts[@]}" --out "$out/joined.mp4"
join=$elapsed
efficiency=$(awk -v a="$alone" -v s="$split" -v k="$machines" 'BEGIN { printf "%.0f", 100 * a / s / k }')
# The same from processor time, which other work on the machine hardly moves:
# what the split costs beyond the one machine's run (start-ups, warm-ups).
split_cpu=$(cat "$out"/part-*.cpu | awk '{ t += $1 + $2 } END { printf "%.1f", t }')
cpu_efficiency=$(awk -v a="$alone_cpu" -v s="$split_cpu" 'BEGIN { printf "%.0f", 100 * a / s }')
joined_efficiency=$(awk -v a="$alone" -v s="$split" -v j="$join" -v k="$machines" 'BEGIN { printf "%.0f", 100 * a / (s + j) / k }')
echo "  segments $split s, join $join s: $(awk -v a="$alone" -v s="$split" 'BEGIN { printf "%.2f", a / s }')x one machine, ${efficiency}% of ${machines}x (${joined_efficiency}% with the join)"
echo "  processor time: $split_cpu s for the segments against $alone_cpu s alone: ${cpu_efficiency}% of ${machines}x when each machine is its own"
compare_frames "$out/joined.mp4" "$out/alone.mp4" 50 >"$out/joined-psnr.txt" || true
joined_lowest=$(sed -n 's/^lowest \([0-9.]*\) dB.*/\1/p' "$out/joined-psnr.txt")

load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "goal split-1: ${size}/${fps} fps, $frames frames: one process $one s, --jobs $jobs $jobs_time s (${speedup}x; the 4K whole-show goal: <= 15 min on 15 cores) at load $load"
echo "goal split-2: $machines pinned machines of $share processors ($lossless parts, from $pinned_from to ${pinned_to:-the end}): ${efficiency}% of ${machines}x one machine by the clock (${joined_efficiency}% with the join), ${cpu_efficiency}% by processor time, warm-up included (goal >= 85%; join $join s more) at load $load"
echo "goal split-3: the --jobs video against one process ($frames frames) and the $machines machines' against one machine alone: lowest PSNR ${lowest:-?} and ${joined_lowest:-?} dB (goal: every frame >= 50 dB)"

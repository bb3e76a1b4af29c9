#!/usr/bin/env bash
# Start-up to the first frame against the least a GL program does: a one-frame
# capture at 640x360 (start-up, the frame, its PNG, teardown) beside bare_gl
# (GLFW's hidden window, a clear, a swap), five of each taken in turn so both
# see the same load; the medians and their ratio (goal: 2.5x or less).
# Run from the repository with a release build.
set -euo pipefail
build=${1:-build/release}
runs=${RUNS:-5}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

bare=()
show=()
for ((i = 0; i < runs; ++i)); do
    bare+=("$(seconds "$build/bench/bare_gl")")
    rm -rf "$out/frame"
    # No warm-up: start-up to the first frame, not the feedback's history before it.
    show+=("$(seconds "$build/tools/capture/tumblecrew-capture" --size 640x360 --fps 30 --from 20 --to 20.03 --warmup 0 \
        --out "$out/frame")")
done
bareMedian=$(printf '%s\n' "${bare[@]}" | median)
showMedian=$(printf '%s\n' "${show[@]}" | median)
ratio=$(awk -v s="$showMedian" -v b="$bareMedian" 'BEGIN { printf "%.2f", s / b }')
echo "bare GL program:     ${bare[*]} s (median $bareMedian s)"
echo "one-frame capture:   ${show[*]} s (median $showMedian s)"
verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 2.5 ? "ok" : "over") }')
echo "goal 3: start-up to the first frame ${showMedian} s = ${ratio}x the bare GL program's ${bareMedian} s (goal <= 2.5x): $verdict"

#!/usr/bin/env bash
# Runs every benchmark of a build (GL ones under a virtual display if needed),
# then the preview and start-up measurements, and ends with the goals side by
# side with their yardsticks.
set -euo pipefail
build=${1:-build/release}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
cd "$(dirname "$0")/.."
wrap=()
[ -n "${DISPLAY:-}" ] || wrap=(xvfb-run -a -s '-screen 0 1920x1080x24')
log=$(mktemp)
trap 'rm -f "$log"' EXIT
{
    echo "== machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
    for bench in "$build"/bench/*_bench; do
        [ -x "$bench" ] || continue
        echo "== $bench"
        "${wrap[@]}" "$bench" 2>&1 | grep -v -E '^(DEBUG|WARNING) - '
    done
    echo "== capture throughput"
    "${wrap[@]}" bench/capture_throughput.sh "$build"
    echo "== split capture (reduced: bench/split_export.sh says how to run it at 4K)"
    "${wrap[@]}" bench/split_export.sh "$build"
    echo "== a 1280x720 frame's instructions (callgrind, several minutes)"
    "${wrap[@]}" bench/frame_instructions.sh "$build"
    echo "== start-up"
    "${wrap[@]}" bench/startup.sh "$build"
    echo "== A/V sync on a PulseAudio null sink"
    bench/avsync_offsets.sh "$build"
} 2>&1 | tee "$log"
echo
echo "== Goals, each beside its yardstick (load now $(cut -d' ' -f1-3 /proc/loadavg))"
grep '^goal' "$log" | sort -s -k2,2

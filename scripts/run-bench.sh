#!/usr/bin/env bash
# Runs every benchmark binary of a build; GL ones under a virtual display if needed.
set -euo pipefail
build=${1:-build/release}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
cd "$(dirname "$0")/.."
wrap=()
[ -n "${DISPLAY:-}" ] || wrap=(xvfb-run -a -s '-screen 0 1920x1080x24')
for bench in "$build"/bench/*_bench; do
    [ -x "$bench" ] || continue
    echo "== $bench"
    "${wrap[@]}" "$bench"
done
echo "== capture throughput"
"${wrap[@]}" bench/capture_throughput.sh "$build"
echo "== A/V sync on a PulseAudio null sink"
bench/avsync_offsets.sh "$build"

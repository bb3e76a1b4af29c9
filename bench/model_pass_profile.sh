#!/usr/bin/env bash
# The model pass's instructions split between vertex work, set-up and binning,
# coverage and fragment shading, by callgrind (counts repeat from run to run,
# unlike times on a shared machine). Two runs of the dozen frames of
# show_bench's table at SIZE: one with the rasterizer on its own threads,
# counting the main thread alone, one with the whole pass on the main thread.
# Slow (minutes per run): not part of make bench.
#   bench/model_pass_profile.sh [BUILD] [SIZE]
set -euo pipefail
build=${1:-build/release}
size=${2:-640x360}
root=$(cd "$(dirname "$0")/.." && pwd)
profile=$(cd "$build" && pwd)/bench/model_pass_profile
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
wrap=()
[ -n "${DISPLAY:-}" ] || wrap=(xvfb-run -a -s '-screen 0 1920x1080x24')
for run in main:2 all:0; do
    IFS=: read -r name threads <<<"$run"
    LP_NUM_THREADS=$threads "${wrap[@]}" valgrind --tool=callgrind --collect-atstart=no \
        --callgrind-out-file="$out/$name" "$profile" "$root" "${size%x*}" "${size#*x}" >"$out/$name.log" 2>&1 ||
        { tail -n 20 "$out/$name.log"; exit 1; }
done
python3 "$root/bench/model_pass_split.py" "$out/main" "$out/all" 12

#!/usr/bin/env bash
# Capture throughput: three seconds of the first drop at 640x360 and 1280x720,
# 30 fps, to MP4; the tool's summary splits the time per frame into render,
# read-back and encode. Run from the repository with a release build.
set -euo pipefail
build=${1:-build/release}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for size in 640x360 1280x720; do
    echo "== capture $size"
    "$build/tools/capture/tumblecrew-capture" --size "$size" --fps 30 --from 1024r --to 33 \
        --out "$out/$size.mp4" 2>/dev/null | grep -v '^DEBUG'
done

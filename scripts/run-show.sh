#!/usr/bin/env bash
# Runs the show from the repository, where its data folder is. A machine with
# no display cannot show it, so it gets a video capture instead.
set -euo pipefail
build=${1:-build/release}
cd "$(dirname "$0")/.."
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$build/app/tumblecrew"
fi
mkdir -p out
preview=out/tumblecrew-preview.mp4
echo "No display here: capturing a 640x360 preview with sound to $preview instead."
xvfb-run -a -s '-screen 0 1280x720x24' \
    "$build/tools/capture/tumblecrew-capture" --size 640x360 --fps 30 --encode share --out "$preview" >/dev/null
echo "Preview written: $(pwd)/$preview"

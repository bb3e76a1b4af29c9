#!/usr/bin/env bash
# Rebuilds the menu icon from a frame of the show: the supershape of the
# variation section (row 3720, square, centred on the shape), scaled to the
# sizes the desktop's icon theme asks for:
#   tools/package/icons/tumblecrew-{48,128,256}.png
# Builds tumblecrew-capture (Release, in build/release) and needs an X display: run it under
# xvfb-run -a -s '-screen 0 1280x720x24'.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
icons=tools/package/icons

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j 2 --target tumblecrew-capture >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Half a second of feedback before the frame that is kept.
SDL_AUDIODRIVER=dummy "$build/tools/capture/tumblecrew-capture" --size 512x512 --fps 10 --from 3700r --to 3720r \
    --out "$work/frames" >/dev/null
frame=$(ls "$work/frames"/*.png | tail -n 1)
mkdir -p "$icons"
for size in 48 128 256; do
    ffmpeg -v error -y -i "$frame" -vf "crop=340:340:(iw-340)/2+14:(ih-340)/2,scale=$size:$size:flags=lanczos" \
        -frames:v 1 -update 1 "$icons/tumblecrew-$size.png"
    echo "$icons/tumblecrew-$size.png"
done

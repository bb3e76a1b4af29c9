#!/usr/bin/env bash
# Runs the test suite; without a display, under a virtual one. No sound card is
# needed: SDL plays into its silent "dummy" driver in real time.
set -euo pipefail
build=${1:-build/debug}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
cd "$build"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s '-screen 0 1920x1080x24' ctest --output-on-failure -j 2
fi
exec ctest --output-on-failure -j 2

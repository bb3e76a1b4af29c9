#!/usr/bin/env bash
# Runs the test suite; without a display, under a virtual one. No sound card is
# needed: SDL plays into its silent "dummy" driver in real time.
set -euo pipefail
build=${1:-build/debug}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# Sanitizer builds: the GL driver's compiler frees with the wrong call and
# system libraries keep caches until exit; neither is ours to fix.
suppressions=$(cd "$(dirname "$0")/.." && pwd)/tests/support/lsan.supp
export ASAN_OPTIONS=${ASAN_OPTIONS:-alloc_dealloc_mismatch=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$suppressions:print_suppressions=0}
cd "$build"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s '-screen 0 1920x1080x24' ctest --output-on-failure -j 2
fi
exec ctest --output-on-failure -j 2

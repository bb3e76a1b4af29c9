#!/usr/bin/env bash
# Runs the test suite; without a display, under a virtual one. No sound card is
# needed: SDL plays into its silent "dummy" driver in real time.
# Arguments after the build folder go to ctest (make check: -LE 'web|win64');
# TEST_JOBS tests run at once (default 2, as on CI).
set -euo pipefail
build=${1:-build/debug}
shift $(($# > 0 ? 1 : 0))
jobs=${TEST_JOBS:-2}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# Sanitizer builds: the GL driver's compiler frees with the wrong call, and the
# software renderer's generated code leaks blocks whose stacks cannot be walked
# (so no suppression can name them): leak checking is off by default there;
# set ASAN_OPTIONS yourself to turn it on for a run without GL.
suppressions=$(cd "$(dirname "$0")/.." && pwd)/tests/support/lsan.supp
export ASAN_OPTIONS=${ASAN_OPTIONS:-alloc_dealloc_mismatch=0:detect_leaks=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$suppressions:print_suppressions=0}
cd "$build"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s '-screen 0 1920x1080x24' ctest --output-on-failure -j "$jobs" "$@"
fi
exec ctest --output-on-failure -j "$jobs" "$@"

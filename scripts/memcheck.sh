#!/usr/bin/env bash
# valgrind's memcheck over a short capture (a few frames at a small size). What
# belongs to the GL driver (Mesa, llvmpipe and its LLVM), zstd, zlib and the
# dynamic loader is suppressed (tests/support/valgrind.supp); any other error,
# or a definite leak, fails the run. Prints the figures either way.
#   scripts/memcheck.sh BUILD
set -uo pipefail
build=${1:-build/debug}
root=$(cd "$(dirname "$0")/.." && pwd)
capture=$(cd "$build" && pwd)/tools/capture/tumblecrew-capture
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# One rendering thread: valgrind runs threads one at a time anyway. No shader
# cache on disk: a run leaves nothing behind and compiles what it checks.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0} MESA_SHADER_CACHE_DISABLE=true
. "$root/tests/support/show_dir.sh"
# The show's data with a three-second soundtrack: decoding the whole one under
# valgrind would take most of the run and check nothing more.
work=$(make_show_dir "$root" 3) && make_soundtrack "$work" 3 || { echo "memcheck: cannot prepare the data folder"; exit 1; }
trap 'rm -rf "$work"' EXIT
log=$work/memcheck.log

wrap=()
[ -n "${DISPLAY:-}" ] || wrap=(xvfb-run -a -s '-screen 0 1920x1080x24')
cd "$work"
# The driver is unloaded before the leak check: keep its names for the suppressions.
"${wrap[@]}" valgrind --tool=memcheck --error-exitcode=99 --num-callers=40 --keep-debuginfo=yes \
    --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
    --suppressions="$root/tests/support/valgrind.supp" --log-file="$log" \
    "$capture" --size 96x54 --fps 10 --from 0.5 --to 0.8 --out "$work/frames/" >"$work/capture.log" 2>&1
status=$?

errors=$(sed -n 's/^==[0-9]*== ERROR SUMMARY: \([0-9]*\) errors.*suppressed: \([0-9]*\).*/\1 \2/p' "$log" | tail -n 1)
definite=$(sed -n 's/^==[0-9]*==    definitely lost: \(.*\)/\1/p' "$log" | tail -n 1)
frames=$(ls "$work/frames" 2>/dev/null | wc -l)
echo "memcheck: ${frames} frames captured; errors of ours: ${errors%% *}, suppressed in system libraries: ${errors##* }; definitely lost (after suppressions): ${definite:-0 bytes}"
if [ $status -ne 0 ]; then
    echo "memcheck: FAILED (status $status); the report:"
    grep -v '^==[0-9]*== *$' "$log" | sed -n '/ERROR SUMMARY/q;p' | tail -n 200
    tail -n 5 "$work/capture.log"
    exit 1
fi

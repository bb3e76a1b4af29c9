#!/usr/bin/env bash
# The Windows music clock against what the PulseAudio server plays: the
# Windows build's click player runs under Wine, its sound through Wine's
# PulseAudio driver into a server of the test's own, and kovra-avsync records
# the server's monitor here and sets each click against the clock's row then.
# Every click must be heard and most measured; the figures are printed, not
# judged (bench/avsync_offsets.sh holds the goals).
set -u
avsync=$1     # the Linux kovra-avsync
player=$2     # the Windows kovra-avsync-player.exe
source_dir=$3
. "$source_dir/tests/win64/wine_env.sh"
wine_setup || exit 1
[ -f "$player" ] || { echo "no $player: the Windows build lacks the click player"; exit 1; }
out=$("$source_dir/scripts/with-pulse-server.sh" "$avsync" --player wine "$player" 2>&1)
status=$?
echo "$out" | grep -E '^(click|offset)'
[ "$status" -eq 0 ] || { echo "$out" | grep -v '^DEBUG' | tail -20; echo "kovra-avsync failed"; exit 1; }
echo "$out" | grep -Eq '^offset mean [-+][0-9.]+ ms, max [-+][0-9.]+ ms over [0-9]+ clicks \(driver wasapi\)$' ||
    { echo "no summary from the WASAPI output"; exit 1; }

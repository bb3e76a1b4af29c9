#!/usr/bin/env bash
# With no "e" track the show never ends by itself, not even after the music has
# played out: it runs until Escape, then exits with status 0.
set -u
program=$1
source_dir=$2
. "$source_dir/tests/support/show_dir.sh"
dir=$(make_show_dir "$source_dir" 1) || { echo "cannot prepare the data folder"; exit 1; }
log=$dir/log
trap 'kill "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
make_soundtrack "$dir" 1 || { echo "cannot make the soundtrack"; exit 1; }
rm -f "$dir/data/science/sync_e.track"

(cd "$dir" && exec "$program") >"$log" 2>&1 &
pid=$!
pass_setup_dialog || { echo "no setup dialog"; cat "$log"; exit 1; }
wait_for_show_window || { echo "no window named Kovra"; cat "$log"; exit 1; }
sleep 3 # the one-second soundtrack is over
kill -0 "$pid" 2>/dev/null || { echo "program ended without Escape"; cat "$log"; exit 1; }
grep -q 'WARNING - The track "e" has no keys (./data/science/sync_e.track is missing or empty): the show does not end by itself.' "$log" ||
    { echo "the missing end track is not said"; cat "$log"; exit 1; }
escape_ends_show "$pid" "$log" || exit 1

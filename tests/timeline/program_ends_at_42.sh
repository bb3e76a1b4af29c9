#!/usr/bin/env bash
# The show ends by itself, with status 0, once the track "e" rounds to 42: here
# at row 70, two seconds into the music.
set -u
program=$1
source_dir=$2
. "$source_dir/tests/support/show_dir.sh"
dir=$(make_show_dir "$source_dir" 6) || { echo "cannot prepare the data folder"; exit 1; }
log=$dir/log
trap 'kill "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
make_soundtrack "$dir" 6 || { echo "cannot make the soundtrack"; exit 1; }
# Two keys, 8-byte count: (row 0, 0.0, step), (row 70, 42.0, step).
printf '\x02\x00\x00\x00\x00\x00\x00\x00' >"$dir/data/science/sync_e.track"
printf '\x00\x00\x00\x00\x00\x00\x00\x00\x00' >>"$dir/data/science/sync_e.track"
printf '\x46\x00\x00\x00\x00\x00\x28\x42\x00' >>"$dir/data/science/sync_e.track"

start=$(date +%s%N)
(cd "$dir" && exec "$program") >"$log" 2>&1 &
pid=$!
pass_setup_dialog || { echo "no setup dialog"; cat "$log"; exit 1; }
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "the show did not end by itself"; cat "$log"; exit 1; fi
wait "$pid"
status=$?
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
cat "$log"
[ "$status" -eq 0 ] || { echo "expected exit status 0, got $status"; exit 1; }
# Row 70 is 2.01 seconds into the music; the start-up comes on top.
[ "$elapsed_ms" -ge 2000 ] || { echo "ended after $elapsed_ms ms, before the music got there"; exit 1; }
echo "ended after $elapsed_ms ms"

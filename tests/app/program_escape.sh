#!/usr/bin/env bash
# Past the setup dialog (Enter), the program opens a window titled "Kovra",
# keeps presenting frames and ends with status 0 when Escape is pressed.
set -u
program=$1
source_dir=$2
. "$source_dir/tests/support/show_dir.sh"
dir=$(make_show_dir "$source_dir" 10) || { echo "cannot prepare the data folder"; exit 1; }
log=$dir/log
trap 'kill "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
(cd "$dir" && exec "$program") >"$log" 2>&1 &
pid=$!
pass_setup_dialog || { echo "no setup dialog"; cat "$log"; exit 1; }
wait_for_show_window || { echo "no window named Kovra"; cat "$log"; exit 1; }
sleep 2
kill -0 "$pid" 2>/dev/null || { echo "program ended early"; cat "$log"; exit 1; }
escape_ends_show "$pid" "$log" || exit 1

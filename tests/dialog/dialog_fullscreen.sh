#!/usr/bin/env bash
# On a display that offers no mode of the record's size (its one mode is
# 1920x1080, the record asks for 1280x720), Enter starts the show fullscreen
# and the show fills the whole screen, not the 1280x720 corner it asked for.
# Run on a display of its own.
set -u
program=$1
helper=$2
source "$(dirname "$0")/dialog_common.sh"
log=$(mktemp)
# SDL turns SIGTERM into a quit request the show does not read: a program left
# running after a failure is killed outright.
trap 'rm -f "$log"; kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; [ -z "$show_dir" ] || rm -rf "$show_dir"' EXIT
fail() { echo "$1"; cat "$log"; exit 1; }

start_program "$program" "$log"
find_dialog || fail "dialog"
dialog_keys Return || fail "Enter"
wait_for_show || fail "show window"
size=$(xdotool getwindowgeometry "$show" | sed -n 's/^ *Geometry: //p')
[ "$size" = 1920x1080 ] || fail "expected a 1920x1080 fullscreen window, got '$size'"

# Every cell of an 8 x 8 grid over the screen gets picture within a minute
# (the software renderer is slow at this size; the intro fades in from black).
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ]; do
    cells=$("$helper" lit-cells 8x8) || fail "cannot read the screen"
    case $cells in *.*) ;; *) break ;; esac
    kill -0 "$pid" 2>/dev/null || fail "the program ended early"
    sleep 0.5
done
case $cells in *.*) fail "parts of the screen stay black ('.'):"$'\n'"$cells" ;; esac
echo "$cells"

show_keys Escape || fail "Escape"
wait_for_exit || fail "Escape"
[ "$status" -eq 0 ] || fail "expected exit status 0, got $status"
echo "the show fills the 1920x1080 screen"

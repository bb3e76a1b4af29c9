#!/usr/bin/env bash
# The resolution list offers the display's 16:9 modes in the display's order.
# A helper adds 1366x768, 1360x768 and 1600x900 to the display; choosing with
# the keyboard and starting windowed opens the show at the chosen size. Run on
# a display of its own whose one mode is 1920x1080.
set -u
program=$1
helper=$2
source "$(dirname "$0")/dialog_common.sh"
log=$(mktemp)
fifo=$(mktemp -u)
mkfifo "$fifo"
trap 'exec 3>&-; rm -f "$log" "$fifo"; kill "$pid" 2>/dev/null; wait; [ -z "$show_dir" ] || rm -rf "$show_dir"' EXIT

# The helper holds the modes while its standard input stays open.
"$helper" add-modes 1366x768 1360x768 1600x900 <"$fifo" >"$log.helper" &
exec 3>"$fifo"
for _ in $(seq 50); do grep -q ready "$log.helper" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$log.helper" || { echo "the helper could not add modes"; cat "$log.helper"; exit 1; }
rm -f "$log.helper"

# $1: keys that choose the item once the list has the focus; $2: expected size.
check_choice() {
    start_program "$program" "$log"
    find_dialog || { cat "$log"; exit 1; }
    # Focus goes Demo, Die, the list, Fullscreen, and round to Demo again.
    dialog_keys Tab Tab $1 Tab space Tab Return || { cat "$log"; exit 1; }
    wait_for_show || { cat "$log"; exit 1; }
    sleep 0.5
    size=$(xdotool getwindowgeometry "$show" | sed -n 's/^ *Geometry: //p')
    show_keys Escape || { cat "$log"; exit 1; }
    wait_for_exit || { cat "$log"; exit 1; }
    [ "$size" = "$2" ] || { echo "keys '$1': expected a $2 window, got '$size'"; cat "$log"; exit 1; }
    [ "$status" -eq 0 ] || { echo "expected exit status 0, got $status"; cat "$log"; exit 1; }
    echo "keys '$1': a $2 window"
}

# Items: 1920 x 1080 (the screen's own mode), 1366 x 768, 1600 x 900;
# 1360 x 768 is not 16:9 and is left out.
check_choice End 1600x900
check_choice "End Up" 1366x768
check_choice "Home" 1920x1080

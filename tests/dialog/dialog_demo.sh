#!/usr/bin/env bash
# Enter in the dialog starts the show: the dialog is gone when the window
# "Kovra" opens, and Escape then ends the show with status 0.
set -u
program=$1
source "$(dirname "$0")/dialog_common.sh"
log=$(mktemp)
trap 'rm -f "$log"; kill "$pid" 2>/dev/null; [ -z "$show_dir" ] || rm -rf "$show_dir"' EXIT
fail() { echo "$1"; cat "$log"; exit 1; }

start_program "$program" "$log"
find_dialog || fail "dialog"
dialog_keys Return || fail "Enter"
wait_for_show || fail "show window"
if xdotool search --onlyvisible --name '^Zentra selektor$' >/dev/null; then
    fail "the dialog is still shown beside the show"
fi
sleep 1
kill -0 "$pid" 2>/dev/null || fail "program ended early"
show_keys Escape || fail "Escape"
wait_for_exit || fail "Escape"
cat "$log"
[ "$status" -eq 0 ] || { echo "expected exit status 0, got $status"; exit 1; }

#!/usr/bin/env bash
# Escape, or the close box, in the dialog ends the program with status 255
# (-1) before any window or audio device opens. Runs where there is no data
# folder, so nothing past the dialog could succeed quietly either.
set -u
program=$(realpath "$1")
helper=$(realpath "$2")
source "$(dirname "$0")/dialog_common.sh"
run_here=1 # no data folder: the Die path must not depend on one
work=$(mktemp -d)
trap 'rm -rf "$work"; kill "$pid" 2>/dev/null' EXIT
cd "$work"
# SDL's disk driver writes whatever is played to this file: it appears as
# soon as an audio device opens.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"

check_die() { # $1: how the dialog is dismissed
    start_program "$program" "$work/log" "$work/errors"
    find_dialog || { cat "$work/log" "$work/errors"; exit 1; }
    case $1 in
        escape) dialog_keys Escape || exit 1 ;;
        closebox) "$helper" close "$dialog" ;;
    esac
    for _ in $(seq 150); do
        kill -0 "$pid" 2>/dev/null || break
        if xdotool search --onlyvisible --name '^Kovra$' >/dev/null; then
            echo "$1: a window named Kovra opened"; exit 1
        fi
        sleep 0.2
    done
    wait_for_exit || exit 1
    [ "$status" -eq 255 ] || { echo "$1: expected exit status 255, got $status"; cat "$work/log" "$work/errors"; exit 1; }
    # Not one log line: nothing past the dialog ran. (The toolkit may talk on
    # standard error about its environment; that is not the program's.)
    [ ! -s "$work/log" ] || { echo "$1: unexpected log lines:"; cat "$work/log"; exit 1; }
    [ ! -e "$work/audio.raw" ] || { echo "$1: an audio device was opened"; exit 1; }
    echo "$1: status 255, no window, no audio"
}

check_die escape
check_die closebox

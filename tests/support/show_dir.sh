# Sourced by the program's end-to-end scripts: a scratch working folder for the
# program, holding a copy of the repository's data folder (when there is one)
# and, where the data has none, a short generated soundtrack.

# make_show_dir SOURCE_DIR SECONDS: prints the new folder's path.
make_show_dir() {
    local source=$1 seconds=$2 dir
    dir=$(mktemp -d)
    if [ -d "$source/data" ]; then
        cp -r "$source/data" "$dir/"
    fi
    mkdir -p "$dir/data/science"
    if [ ! -f "$dir/data/morvane-alt3b.mp3" ]; then
        make_soundtrack "$dir" "$seconds" || return 1
    fi
    echo "$dir"
}

# make_soundtrack DIR SECONDS: a quiet tone as DIR/data/morvane-alt3b.mp3.
make_soundtrack() {
    local dir=$1 seconds=$2
    sox -q -D -r 44100 -c 2 -n -r 44100 -c 2 -b 16 "$dir/tone.wav" synth "$seconds" sine 220 gain -12 &&
        lame --quiet -b 128 "$dir/tone.wav" "$dir/data/morvane-alt3b.mp3" &&
        rm -f "$dir/tone.wav"
}

# find_window SECONDS NAME: waits up to SECONDS for a visible window whose name
# matches NAME and prints its id. xdotool walks the whole window tree and dies
# on an X error when a window vanishes under it ("BadWindow"), as the dialog's
# does when the show starts: such a try is repeated, not taken as an answer.
find_window() {
    local deadline=$((SECONDS + $1)) name=$2 id
    while [ $SECONDS -lt $deadline ]; do
        id=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n 1)
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        sleep 0.1
    done
    return 1
}

# window_shown ID NAME: window ID is still there and still named NAME. Window
# ids are handed out again as soon as a program ends (the next program's dialog
# gets the same id as the last one's), so an id alone says little.
window_shown() {
    [ "$(xdotool getwindowname "$1" 2>/dev/null)" = "$2" ]
}

# send_keys ID NAME KEY...: presses each KEY in window ID (named NAME) and
# nowhere else. Keys go to whichever window has the focus, or, with none, to
# the one under the pointer: each key is pressed only once ID is seen to hold
# the focus, with the pointer over it too. Fails, pressing nothing more, once
# the window is gone or does not take the focus within 30 s.
send_keys() {
    local id=$1 name=$2 key deadline
    shift 2
    for key in "$@"; do
        deadline=$((SECONDS + 30))
        while :; do
            window_shown "$id" "$name" || return 1
            [ $SECONDS -lt $deadline ] || return 1
            xdotool mousemove --window "$id" 1 1 2>/dev/null
            timeout 5 xdotool windowfocus --sync "$id" 2>/dev/null
            [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ] && break
            sleep 0.1
        done
        xdotool key "$key" 2>/dev/null
    done
}

# pass_setup_dialog: waits for the setup dialog and confirms it with Enter. A
# dialog that is gone once Enter was on its way counts as confirmed, however
# quickly it went; while it stays, Enter is pressed again in it (a dialog still
# loading may miss the first), never in another window.
pass_setup_dialog() {
    local dialog name='Zentra selektor' deadline=$((SECONDS + 60))
    dialog=$(find_window 30 "^$name\$") || return 1
    while [ $SECONDS -lt $deadline ]; do
        send_keys "$dialog" "$name" Return
        for _ in $(seq 100); do
            window_shown "$dialog" "$name" || return 0
            sleep 0.1
        done
    done
    return 1
}

# wait_for_show_window: waits for the show's window "Kovra".
wait_for_show_window() {
    find_window 60 '^Kovra$' >/dev/null
}

# escape_ends_show PID LOG: presses Escape and expects PID to end with status 0.
escape_ends_show() {
    local pid=$1 log=$2 status show deadline=$((SECONDS + 60))
    show=$(find_window 10 '^Kovra$') && send_keys "$show" Kovra Escape ||
        { echo "the show's window does not take Escape"; cat "$log"; return 1; }
    # The window opens before the show is built, and the key is read only
    # after the building, which under load can take half a minute.
    while [ $SECONDS -lt $deadline ]; do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then echo "Escape did not end the show"; cat "$log"; return 1; fi
    wait "$pid"
    status=$?
    cat "$log"
    [ "$status" -eq 0 ] || { echo "expected exit status 0, got $status"; return 1; }
}

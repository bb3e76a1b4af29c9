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

# focus_window ID: gives the window the keyboard, trying again through X errors.
focus_window() {
    local deadline=$((SECONDS + 30))
    while [ $SECONDS -lt $deadline ]; do
        timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# window_exists ID: the window is still there.
window_exists() {
    xdotool getwindowname "$1" >/dev/null 2>&1
}

# pass_setup_dialog: waits for the setup dialog and confirms it with Enter.
# Enter destroys the dialog, and xdotool may die on an X error as it vanishes
# under it, so success is judged by the dialog being gone, not by xdotool's
# status; a key the loaded dialog missed is pressed again after a while.
pass_setup_dialog() {
    local dialog deadline=$((SECONDS + 60))
    dialog=$(find_window 30 '^Zentra selektor$') && focus_window "$dialog" || return 1
    while [ $SECONDS -lt $deadline ]; do
        xdotool key Return 2>/dev/null
        for _ in $(seq 100); do
            window_exists "$dialog" || return 0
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
    show=$(find_window 10 '^Kovra$') && focus_window "$show"
    xdotool key Escape
    # The window opens before the show is built, and the key is read only
    # after the building, which under load can take half a minute.
    while [ $SECONDS -lt $deadline ]; do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then echo "Escape did not end the show"; cat "$log"; return 1; fi
    wait "$pid"
    status=$?
    cat "$log"
    [ "$status" -eq 0 ] || { echo "expected exit status 0, got $status"; return 1; }
}

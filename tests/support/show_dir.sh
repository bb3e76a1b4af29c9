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

# pass_setup_dialog: waits for the setup dialog and confirms it with Enter.
pass_setup_dialog() {
    timeout 30 xdotool search --sync --onlyvisible --name '^Zentra selektor$' windowfocus --sync >/dev/null &&
        xdotool key Return
}

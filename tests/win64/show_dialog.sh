#!/usr/bin/env bash
# The Windows show under Wine, started from another folder than its own: the
# setup dialog offers the display's 16:9 modes, "Die" ends the program with
# 255, the mode chosen with the keyboard opens the show's window at that size,
# which draws the show (not black) in the first drop, and Escape ends it with
# 0. The sound plays into a PulseAudio server of the test's own, through Wine's
# driver. Keys go to the window meant, by id. Run on a display of its own,
# whose one mode is 1920x1080: the test adds modes to it.
set -u
zip=$1
source_dir=$2
helper=$3     # adds display modes (tests/dialog/x_modes_helper)
. "$source_dir/tests/win64/wine_env.sh"
. "$source_dir/tests/support/show_dir.sh"
log=""
pid=""
fail() { echo "$1"; [ -n "$log" ] && tail -30 "$log"; exit 1; }
wine_setup || exit 1
fifo=$WINE_TMP/modes
trap 'exec 3>&-; [ -n "$pid" ] && kill "$pid" 2>/dev/null; wine_teardown' EXIT

# The helper holds the modes while its standard input stays open.
mkfifo "$fifo"
"$helper" add-modes 1366x768 1360x768 1600x900 <"$fifo" >"$WINE_TMP/helper.log" 2>&1 &
exec 3>"$fifo"
for _ in $(seq 50); do grep -q ready "$WINE_TMP/helper.log" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$WINE_TMP/helper.log" || fail "the helper could not add modes"

unzip -q "$zip" -d "$WINE_TMP/unpacked" || fail "cannot unpack $zip"
program=$WINE_TMP/unpacked/tumblecrew-win64/tumblecrew.exe
[ -f "$program" ] || fail "the release lacks tumblecrew.exe"
mkdir -p "$WINE_TMP/elsewhere" && cd "$WINE_TMP/elsewhere" || fail "no scratch folder"

start() {
    log=$WINE_TMP/$1.log
    "$source_dir/scripts/with-pulse-server.sh" wine "$program" >"$log" 2>&1 &
    pid=$!
}
# Waits up to 60 s for the program to end; its status in $status.
wait_for_end() {
    for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$pid" 2>/dev/null && return 1
    wait "$pid"
    status=$?
    pid=""
}
# The mean brightness (0..255) of a window's picture: grabbed from the
# display, shrunk, averaged.
brightness() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    ffmpeg -loglevel error -f x11grab -video_size "${WIDTH}x$HEIGHT" -i "$DISPLAY+$X,$Y" -frames:v 1 -vf scale=64:36 \
        -f rawvideo -pix_fmt gray - 2>/dev/null | od -An -v -tu1 | awk '{ for (i = 1; i <= NF; i++) { s += $i; n++ } }
        END { if (n) printf "%.1f", s / n; else print 0 }'
}

# "Die", the dialog's second button: focus moves to it with Tab.
start die
dialog=$(find_window 60 '^Zentra selektor$') || fail "no dialog named Zentra selektor"
xdotool key --window "$dialog" Tab space 2>/dev/null
wait_for_end || fail "Die did not end the program"
[ "$status" -eq 255 ] || fail "Die: expected exit status 255, got $status"
echo "ok: Die ends with 255"

# The items: 1366 x 768, 1600 x 900 and 1920 x 1080 (1360 x 768 is not 16:9).
# Focus goes Demo, Die, the list, Fullscreen: the next to last item, windowed.
start show
dialog=$(find_window 60 '^Zentra selektor$') || fail "no dialog named Zentra selektor"
xdotool key --window "$dialog" Tab Tab End Up Tab space Tab Return 2>/dev/null
show=$(find_window 120 '^Kovra$') || fail "no window named Kovra"
geometry=$(xdotool getwindowgeometry "$show" | sed -n 's/^ *Geometry: //p')
[ "$geometry" = 1600x900 ] || fail "the show's window is $geometry, not the chosen 1600x900"
echo "ok: the display's modes offered, the chosen 1600 x 900 in a window"
# The first drop starts at row 1024, 29.4 s into the music: from then on the
# picture is the drop's, whatever the machine's pace.
shown=$SECONDS
level=0
while [ $((SECONDS - shown)) -lt 120 ]; do
    kill -0 "$pid" 2>/dev/null || fail "the show ended early"
    if [ $((SECONDS - shown)) -ge 32 ]; then
        level=$(brightness "$show")
        awk -v l="${level:-0}" 'BEGIN { exit !(l > 20) }' && break
    fi
    sleep 1
done
awk -v l="${level:-0}" 'BEGIN { exit !(l > 20) }' || fail "the show's window stays black (brightness $level)"
echo "ok: the first drop drawn, brightness $level of 255"
xdotool key --window "$show" Escape 2>/dev/null
wait_for_end || fail "Escape did not end the show"
[ "$status" -eq 0 ] || fail "Escape: expected exit status 0, got $status"
grep -q "Cannot open the audio output" "$log" && fail "no sound output under Wine"
echo "ok: Escape ends with 0"

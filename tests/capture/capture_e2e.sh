#!/usr/bin/env bash
# The capture tool end to end on the real show: two seconds at a small size make
# an MP4 with a video and an audio stream of that length; the same span captured
# twice gives identical frames, and the frames are not all alike.
set -u
capture=$1
source_dir=$2
. "$source_dir/tests/support/show_dir.sh"
dir=$(make_show_dir "$source_dir" 40) || { echo "cannot prepare the data folder"; exit 1; }
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "$1"; exit 1; }

# The options and their errors.
"$capture" --help | grep -q -- '--stills N' || fail "--help does not list the options"
"$capture" --size 15x9 2>err; [ $? -eq 2 ] && grep -q 'even numbers' err || fail "an odd size is not refused"
"$capture" --bogus 2>err; [ $? -eq 2 ] && grep -q "unknown option '--bogus'" err || fail "an unknown option is not refused"

# A video of two seconds from the first drop, with its soundtrack.
"$capture" --size 160x90 --fps 15 --from 1024r --to 31.4 --out clip.mp4 >log 2>&1 || { cat log; fail "capture failed"; }
[ -f clip.mp4 ] && [ ! -e clip.mp4.partial.mp4 ] || fail "no finished clip.mp4"
video=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height,nb_frames -of csv=p=0 clip.mp4)
audio=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,duration -of csv=p=0 clip.mp4)
echo "video: $video"
echo "audio: $audio"
[ "$video" = "h264,160,90,30" ] || fail "expected 30 H.264 frames of 160x90"
awk -F, -v d="${audio#*,}" 'BEGIN { exit !(d > 1.9 && d < 2.1) }' || fail "the audio is not two seconds long"
[ "${audio%%,*}" = "aac" ] || fail "the audio is not AAC"

# Stopped part way (SIGTERM, as a scheduler or a session's end sends it; SIGINT
# for Ctrl+C): the capture ends between frames, waits for its encoder and leaves
# no file, partial or finished.
for signal in TERM INT; do
    "$capture" --size 160x90 --fps 15 --from 1024r --to 100 --out stopped.mp4 >log 2>&1 &
    capturing=$!
    for _ in $(seq 600); do grep -q 'frames' log 2>/dev/null && break; sleep 0.1; done
    kill -"$signal" "$capturing"
    wait "$capturing" && fail "a capture stopped by SIG$signal exited 0"
    grep -q "stopped .*nothing was written" log || { cat log; fail "a capture stopped by SIG$signal does not say so"; }
    sleep 0.5 # an encoder left behind would still be writing
    ls -a | grep -q '^stopped' && { ls -a; fail "a capture stopped by SIG$signal left files"; }
    echo "stopped by SIG$signal: $(grep -o 'stopped .*' log | head -n 1)"
done

# The same span twice: identical frames, and more than one picture in them.
for run in a b; do
    "$capture" --size 160x90 --fps 15 --from 1024r --to 31.4 --out "frames-$run" >log 2>&1 || { cat log; fail "PNG capture failed"; }
done
[ "$(ls frames-a | wc -l)" -eq 30 ] || fail "expected 30 PNG frames"
diff <(cd frames-a && md5sum *) <(cd frames-b && md5sum *) >/dev/null || fail "two captures of one span differ"
distinct=$(cd frames-a && md5sum * | cut -d' ' -f1 | sort -u | wc -l)
echo "distinct frames: $distinct of 30"
[ "$distinct" -ge 10 ] || fail "the frames hardly change"

# In the smudged breakdown: a span started later holds the same frames as one
# started earlier (each warms its trails up first); a cold start does not.
frame_sums() { (cd "$1" && for f in $(ls | sed -n "$2,\$p"); do md5sum < "$f"; done); }
for start in 66.0 66.4; do
    "$capture" --size 160x90 --fps 15 --from "$start" --to 67 --out "late-$start" >log 2>&1 || { cat log; fail "capture from $start failed"; }
done
grep -q "after [1-9][0-9]* warm-up frames" log || { cat log; fail "no warm-up told"; }
"$capture" --size 160x90 --fps 15 --from 66.4 --to 67 --warmup 0 --out cold >log 2>&1 || { cat log; fail "cold capture failed"; }
grep -q "after 0 warm-up frames" log || { cat log; fail "--warmup 0 still warmed up"; }
[ "$(frame_sums late-66.0 7)" = "$(frame_sums late-66.4 1)" ] || fail "a span started later differs from the same frames started earlier"
[ "$(frame_sums cold 1)" != "$(frame_sums late-66.4 1)" ] || fail "a cold start draws the warmed-up frames"

# A failed capture leaves nothing that looks complete.
"$capture" --size 160x90 --fps 15 --to 1 --out /nonexistent/clip.mp4 >log 2>&1 && fail "writing into a missing folder succeeded"
grep -q "ERROR - cannot write into '/nonexistent'" log || { cat log; fail "no clear error for an unwritable output"; }
# Spans and stills out of range are refused before a frame is drawn; the
# smallest size is said.
for args in "--stills-at 1e308 --out s.png" "--stills-at 1000 --out s.png" "--to 1000 --out far" "--size 2x2 --to 1 --out tiny"; do
    timeout 60 "$capture" --fps 15 $args >log 2>&1; status=$?
    [ $status -ne 0 ] && [ $status -ne 124 ] || { cat log; fail "$args: status $status"; }
    grep -q "later than any show\|outside the captured span\|after the soundtrack's end\|from 4 to 8192" log || { cat log; fail "$args: no reason"; }
    ! grep -q "frames \|Wrote" log || { cat log; fail "$args: frames were drawn"; }
done
[ ! -e s.png ] && [ ! -e far ] && [ ! -e tiny ] || fail "a refused capture left output"
echo "capture end to end: ok"

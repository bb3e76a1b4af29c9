#!/usr/bin/env bash
# A span split into segments, rendered in separate processes and joined, is
# the span rendered by one process: the same frame count, every frame within
# 50 dB, the soundtrack once. Parts that do not make the whole span in order
# are refused in words, leaving nothing; a failing process of --jobs stops
# the others and leaves nothing.
set -u
capture=$1
source_dir=$2
. "$source_dir/tests/support/show_dir.sh"
. "$source_dir/tests/support/video_compare.sh"
dir=$(make_show_dir "$source_dir" 40) || { echo "cannot prepare the data folder"; exit 1; }
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "FAIL: $1"; exit 1; }
span=(--size 160x90 --fps 30 --from 1024r --to 31.4)

"$capture" "${span[@]}" --out one.mp4 >log 2>&1 || { cat log; fail "the one-process capture failed"; }
for i in 0 1 2; do
    "$capture" "${span[@]}" --segment "$i/3" --out "part$i.mkv" >log 2>&1 || { cat log; fail "segment $i/3 failed"; }
done
tags=$(ffprobe -v error -show_entries format_tags -of default=nw=1 part1.mkv)
echo "$tags" | grep -q 'TAG:KOVRA_SEGMENT_INDEX=1' && echo "$tags" | grep -q 'TAG:KOVRA_SEGMENT_COUNT=3' &&
    echo "$tags" | grep -q 'TAG:KOVRA_SPAN_FRAMES=60' || { echo "$tags"; fail "part1.mkv does not record its part"; }
[ "$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 part1.mkv)" = ffv1 ] ||
    fail "a part is not FFV1"

"$capture" --join part0.mkv part1.mkv part2.mkv --out joined.mp4 >log 2>&1 || { cat log; fail "the join failed"; }
echo "joined against one process:"
compare_frames joined.mp4 one.mp4 50 || fail "the joined video is not the one-process video"
audio=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 joined.mp4)
echo "joined audio: $audio s"
awk -v d="$audio" 'BEGIN { exit !(d > 1.95 && d < 2.05) }' || fail "the joined audio is not the span's two seconds"
# The soundtrack is cut once for the span: sample for sample the one-process
# video's, across the joins (at 0.667 s and 1.333 s).
ffmpeg -v error -i joined.mp4 -vn -t 1.9 -f s16le - >joined.pcm && ffmpeg -v error -i one.mp4 -vn -t 1.9 -f s16le - >one.pcm
cmp -s joined.pcm one.pcm || fail "the joined soundtrack differs from the one-process one"

# Parts in Ut Video, RGBA or in the video's colours, join into the same
# video as FFV1 parts.
for coding in utvideo:gbrap utvideo-yuv420p:yuv420p; do
    lossless=${coding%%:*} pixels=${coding#*:}
    for i in 0 1 2; do
        "$capture" "${span[@]}" --segment "$i/3" --lossless "$lossless" --out "$lossless-$i.mkv" >log 2>&1 ||
            { cat log; fail "$lossless segment $i/3 failed"; }
    done
    [ "$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,pix_fmt -of csv=p=0 "$lossless-1.mkv")" = "utvideo,$pixels" ] ||
        fail "--lossless $lossless did not write Ut Video in $pixels"
    "$capture" --join "$lossless"-{0,1,2}.mkv --out "joined-$lossless.mp4" >log 2>&1 || { cat log; fail "the join of $lossless parts failed"; }
    same_pictures "joined-$lossless.mp4" joined.mp4 || fail "the join of $lossless parts is another video than of FFV1 parts"
done
# --out -: the segment's raw frames on the standard output, nothing else
# among them (the show prints its log to the standard output otherwise).
"$capture" "${span[@]}" --segment 0/3 --out - >part0.rgba 2>log || { cat log; fail "a segment to the standard output failed"; }
ffmpeg -v error -i part0.mkv -f rawvideo -pix_fmt rgba - | cmp -s - part0.rgba ||
    fail "the raw frames on the standard output are not the part's frames ($(stat -c %s part0.rgba) bytes)"
grep -q "Wrote -: segment 0/3" log || { cat log; fail "a segment to the standard output does not report on the standard error"; }

# --jobs: the same split as processes of the tool, joined; the first segment
# streams into the video's encoder and the others are decoded into it after.
"$capture" "${span[@]}" --jobs 3 --out jobs.mp4 >log 2>&1 || { cat log; fail "--jobs 3 failed"; }
grep -q "Rendering 3 segments side by side" log || { cat log; fail "--jobs did not say what it runs"; }
echo "--jobs 3 against one process:"
compare_frames jobs.mp4 one.mp4 50 || fail "the --jobs video is not the one-process video"
same_pictures jobs.mp4 one.mp4 || fail "the --jobs video's pictures are not the one-process video's"
same_pictures jobs.mp4 joined.mp4 || fail "the --jobs video's pictures are not the plain join's"
audio=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 jobs.mp4)
awk -v d="$audio" 'BEGIN { exit !(d > 1.95 && d < 2.05) }' || fail "the --jobs audio is $audio s, not the span's two seconds"
ls -a | grep -q 'jobs.mp4.parts' && fail "--jobs left its parts folder"

# Refusals: each in words, non-zero, and no video left behind.
"$capture" "${span[@]/31.4/31.0}" --segment 1/3 --out other1.mkv >log 2>&1 || { cat log; fail "a segment of another span failed"; }
head -c 3000 part1.mkv >short1.mkv
refuse() {
    local expected=$1
    shift
    rm -f refused.mp4
    "$capture" --join "$@" --out refused.mp4 >log 2>&1 && fail "joined $*"
    grep -q -- "$expected" log || { cat log; fail "joining $* does not say: $expected"; }
    [ ! -e refused.mp4 ] || fail "joining $* left refused.mp4"
    ls -a | grep -q 'refused.mp4.join-' && fail "joining $* left its scratch folder"
    echo "refused $*: $(grep -o -- "$expected.*" log | head -n 1)"
}
refuse "are out of order" part0.mkv part2.mkv part1.mkv
refuse "part 2 of 3 is missing" part0.mkv part1.mkv
refuse "part 1 of 3 is given twice" part0.mkv part1.mkv part1.mkv part2.mkv
refuse "are parts of different spans" part0.mkv other1.mkv part2.mkv
refuse "is not a part of a split capture" part0.mkv one.mp4 part2.mkv
refuse "there is no part 'gone.mkv'" part0.mkv gone.mkv part2.mkv
refuse "are coded differently (utvideo against ffv1)" part0.mkv utvideo-1.mkv part2.mkv
refuse "are coded differently (utvideo-yuv420p against utvideo)" utvideo-0.mkv utvideo-yuv420p-1.mkv utvideo-2.mkv
# The span is cut where its parts cost alike: a segment cut by another cost
# table (another version of the program) does not fit between the others.
mv data/tumblecrew.costs costs.kept
printf '0 1\n30.5 20\n' >data/tumblecrew.costs
"$capture" "${span[@]}" --segment 1/3 --out cut1.mkv >log 2>&1 || { cat log; fail "a segment cut otherwise failed"; }
mv costs.kept data/tumblecrew.costs
refuse "the parts were split otherwise" part0.mkv cut1.mkv part2.mkv
"$capture" --join part0.mkv short1.mkv part2.mkv --out refused.mp4 >log 2>&1 && fail "joined a part cut short"
[ ! -e refused.mp4 ] || fail "a part cut short left refused.mp4"
echo "refused a part cut short: $(grep ERROR log | head -n 1)"

# A process of --jobs that fails: a span of two frames has no frame for the first of three.
"$capture" --size 160x90 --fps 30 --from 1024r --to 1026r --jobs 3 --out failed.mp4 >log 2>&1 && fail "--jobs with a failing segment succeeded"
grep -q "segment 0/3 failed" log && grep -q "too few for 3 parts" log || { cat log; fail "--jobs does not say which segment failed and why"; }
[ ! -e failed.mp4 ] && ! ls -a | grep -q 'failed.mp4.parts' || fail "a failed --jobs left files"
# --jobs told to stop (SIGTERM, as a scheduler or a session's end sends it): its
# processes go with it and nothing is left.
"$capture" --size 160x90 --fps 30 --from 1024r --to 40 --jobs 3 --out stopped.mp4 >log 2>&1 &
parent=$!
for _ in $(seq 300); do [ "$(pgrep -c -P "$parent")" -ge 3 ] && break; sleep 0.1; done
children=$(pgrep -P "$parent" | tr '\n' ' ')
[ -n "$children" ] || { cat log; fail "--jobs started no processes"; }
sleep 1
kill -TERM "$parent"
wait "$parent" && fail "a stopped --jobs exited 0"
grep -q "stopped: the segments were ended and nothing was written" log || { cat log; fail "a stopped --jobs does not say so"; }
for child in $children; do kill -0 "$child" 2>/dev/null && fail "segment process $child outlived its --jobs"; done
[ ! -e stopped.mp4 ] && ! ls -a | grep -q 'stopped.mp4.parts' || fail "a stopped --jobs left files"
echo "a stopped --jobs ends its processes and leaves nothing"
echo "split end to end: ok"

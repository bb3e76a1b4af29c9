# Sourced by end-to-end scripts that compare two renderings of one span.

# frame_count VIDEO: the frames of its video stream, counted by decoding.
frame_count() {
    ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"
}

# compare_frames A B MIN_DB: the same number of frames, each within MIN_DB dB
# PSNR of the other (identical frames count as 99 dB). Prints every frame's
# figure on one line and the lowest; fails saying which frames fall short.
compare_frames() {
    local a=$1 b=$2 least=$3 stats count_a count_b
    count_a=$(frame_count "$a") count_b=$(frame_count "$b")
    if [ "$count_a" != "$count_b" ]; then
        echo "$a has $count_a frames, $b has $count_b"
        return 1
    fi
    stats=$(mktemp)
    ffmpeg -v error -i "$a" -i "$b" -lavfi "psnr=stats_file=$stats" -f null - || { rm -f "$stats"; return 1; }
    awk -v least="$least" -v frames="$count_a" '
        { for (i = 1; i <= NF; i++) if ($i ~ /^psnr_avg:/) { v = substr($i, 10); if (v == "inf") v = 99; } }
        { n++; line = line sprintf(" %.1f", v); if (n == 1 || v < lowest) lowest = v; if (v < least) bad = bad " " n - 1 }
        END {
            printf "%d frames, PSNR per frame (dB):%s\n", n, line
            printf "lowest %.1f dB (wanted >= %s)\n", lowest, least
            if (n != frames) { print "the comparison saw " n " of " frames " frames"; exit 1 }
            if (bad != "") { print "frames below " least " dB:" bad; exit 1 }
        }' "$stats"
    local status=$?
    rm -f "$stats"
    return $status
}

# same_pictures A B: every decoded picture of A's video is B's, bit for bit
# (the same encoder given the same frames).
same_pictures() {
    local a b
    a=$(ffmpeg -v error -i "$1" -map 0:v:0 -f framemd5 - | grep -v '^#' | cut -d, -f6)
    b=$(ffmpeg -v error -i "$2" -map 0:v:0 -f framemd5 - | grep -v '^#' | cut -d, -f6)
    [ -n "$a" ] && [ "$a" = "$b" ] || { echo "$1 and $2 differ in their pictures"; return 1; }
}

#!/usr/bin/env bash
# The Windows capture tool, run under Wine from the unpacked release, draws what
# the Linux one draws: a frame a second over the whole show at 320x180, each at
# 40 dB PSNR or better against the Linux frame. Both render on Mesa's software
# rasteriser, so only rounding in the two builds' maths may differ, never the picture.
set -u
native=$1      # the Linux tumblecrew-capture
zip=$2         # tumblecrew-win64.zip
source_dir=$3
. "$source_dir/tests/win64/wine_env.sh"
fail() { echo "$1"; exit 1; }
wine_setup || exit 1

unzip -q "$zip" -d "$WINE_TMP/unpacked" || fail "cannot unpack $zip"
cd "$WINE_TMP/unpacked/tumblecrew-win64" || fail "the zip has no tumblecrew-win64 folder"
[ -f tumblecrew-capture.exe ] && [ -d data ] || fail "the release lacks tumblecrew-capture.exe or data"

# One frame a second from the first to the 141st of the 147 s show: quiet parts,
# drops and the credits, in one run of each program (starting one is the slow part).
options=(--size 320x180 --fps 1 --from 1 --to 141)
"$native" "${options[@]}" --out linux >linux.log 2>&1 || { tail -20 linux.log; fail "the Linux capture failed"; }
wine_run tumblecrew-capture.exe "${options[@]}" --out win >win.log 2>&1 ||
    { tail -20 win.log; fail "the Windows capture failed"; }
# A fault at exit is a fault, even after the last frame was written.
! grep -q "Unhandled page fault\|Unhandled exception" win.log || { tail -5 win.log; fail "the Windows capture faulted"; }
frames=$(ls linux | wc -l)
[ "$frames" -eq 140 ] || fail "the Linux capture made $frames frames, not 140"
diff <(ls linux) <(ls win) >/dev/null || fail "the Windows capture did not make the same frames: $(ls win | wc -l) of 140"

# ffmpeg's PSNR over the three colour planes, frame by frame ("inf" for identical frames).
ffmpeg -hide_banner -nostats -loglevel error -i linux/frame_%06d.png -i win/frame_%06d.png \
    -lavfi psnr=stats_file=psnr.log -f null - || fail "ffmpeg cannot compare the frames"
[ "$(wc -l <psnr.log)" -eq 140 ] || fail "ffmpeg compared $(wc -l <psnr.log) frames, not 140"
# Every frame counts; a dozen spread over the show are shown, and the lowest.
awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^psnr_avg:/) { v = substr($i, 10); break }
       n = NR - 1; t = n + 1; p = (v == "inf") ? 1000 : v + 0
       if (n % 12 == 0) printf "frame at %3d s: PSNR %s dB\n", t, v
       if (NR == 1 || p < low) { low = p; lowv = v; lowt = t }
       if (p < 40) { printf "frame at %d s: PSNR %s dB, under 40\n", t, v; bad++ } }
     END { printf "lowest PSNR: %s dB, the frame at %d s\n", lowv, lowt; exit bad > 0 }' psnr.log ||
    fail "Windows frames differ from the Linux ones"

#!/usr/bin/env bash
# kovra-track.exe under Wine plays every track of the show as the Linux tool
# does: for each track in data/science, its values at a spread of rows (whole,
# fractional, between and past the keys, before the start) are the Linux
# tool's to the last digit. Windows writes text lines ending in CR LF; the
# line ends aside, the output is compared byte for byte.
set -u
native=$1      # the Linux kovra-track
zip=$2         # tumblecrew-win64.zip
source_dir=$3
. "$source_dir/tests/win64/wine_env.sh"
fail() { echo "$1"; exit 1; }
wine_setup || exit 1

unzip -q "$zip" -d "$WINE_TMP/unpacked" || fail "cannot unpack $zip"
cd "$WINE_TMP/unpacked/tumblecrew-win64" || fail "the zip has no tumblecrew-win64 folder"
tracks=(data/science/*.track)
[ -f "${tracks[0]}" ] || fail "the release has no tracks in data/science"

rows="-3 0 0.5 1 7.25 63.999 64 100.125 255.5 256 511.75 777.3333333333333 1024 1500.0625 2047.9 2048 2500.5 2750 3100 100000"
mkdir linux win
# One Wine start for all the tracks: a batch file runs the tool once per track.
printf '@echo off\r\n' >eval.bat
for track in "${tracks[@]}"; do
    name=$(basename "$track" .track)
    # shellcheck disable=SC2086
    "$native" eval "$track" $rows >"linux/$name.txt" || fail "the Linux tool failed on $track"
    printf 'kovra-track.exe eval data\\science\\%s.track %s > win\\%s.txt\r\nif errorlevel 1 echo failed: %s\r\n' \
        "$name" "$rows" "$name" "$name"
done >>eval.bat
wine_run cmd /c eval.bat >wine.log 2>&1 || { cat wine.log; fail "the batch of evaluations did not run"; }
# Under load Wine's cmd now and then cannot find a program it ran a moment
# before ("Can't recognize 'kovra-track.exe ...' as an internal or external
# command"): such a track is evaluated again, by the tool alone.
for name in $(grep -a '^failed: ' wine.log | tr -d '\r' | cut -d' ' -f2); do
    # shellcheck disable=SC2086
    wine_run kovra-track.exe eval "data\\science\\$name.track" $rows >"win/$name.txt" 2>>wine.log ||
        { cat wine.log; fail "kovra-track.exe failed on $name"; }
    echo "$name: evaluated again, alone, after: $(grep -a -m1 "$name" wine.log | tr -d '\r')"
done

compared=0
for track in "${tracks[@]}"; do
    name=$(basename "$track" .track)
    [ -s "win/$name.txt" ] || fail "no output from kovra-track.exe for $name"
    if ! cmp -s "linux/$name.txt" <(tr -d '\r' <"win/$name.txt"); then
        echo "$name: rows $rows"; diff "linux/$name.txt" <(tr -d '\r' <"win/$name.txt")
        fail "kovra-track.exe gives other values than the Linux tool for $name"
    fi
    compared=$((compared + 1))
done
echo "tracks evaluated alike on Linux and Windows: $compared, at $(wc -w <<<"$rows") rows each"

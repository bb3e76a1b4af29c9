#!/usr/bin/env bash
# kovra-synth refuses a broken score with its line and status 1, and renders a
# small one into a WAV and a cue sheet.
set -u
synth=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "$@"; exit 1; }

printf 'length 64\ninstrument k kick\npattern p 16\n  k /4 x.?.\nend\n' >"$dir/bad.score"
"$synth" "$dir/bad.score" --wav "$dir/bad.wav" 2>"$dir/err"
status=$?
[ "$status" -eq 1 ] || fail "bad score: expected status 1, got $status"
grep -q "bad.score:4: '?' is not a hit" "$dir/err" || fail "bad score: unexpected message: $(cat "$dir/err")"
[ ! -e "$dir/bad.wav" ] || fail "bad score: a WAV was written anyway"

"$synth" "$dir/missing.score" 2>"$dir/err"
[ $? -eq 1 ] || fail "missing score: expected status 1"
grep -q "cannot read the score" "$dir/err" || fail "missing score: unexpected message: $(cat "$dir/err")"

# A FIFO under the score's name: refused at once, never waited on.
mkfifo "$dir/fifo.score"
timeout 10 "$synth" "$dir/fifo.score" 2>"$dir/err"
[ $? -eq 1 ] || fail "FIFO score: expected status 1"
grep -q "fifo.score: cannot read the score: not a regular file" "$dir/err" || fail "FIFO score: $(cat "$dir/err")"

"$synth" 2>/dev/null
[ $? -eq 2 ] || fail "no arguments: expected status 2"

printf 'length 64\ninstrument k kick cue=kick\npattern p 16\n  k /4 x...\nend\nplay p 0 64\n' >"$dir/good.score"
"$synth" "$dir/good.score" --wav "$dir/good.wav" --cues "$dir/good.cues" >"$dir/out" || fail "good score failed: $(cat "$dir/out")"
[ "$(head -c 4 "$dir/good.wav")" = RIFF ] || fail "no WAV written"
# 64 rows at 34.8 a second: 81103 frames of 4 bytes after the 44-byte header
[ "$(stat -c %s "$dir/good.wav")" -eq $((44 + 81103 * 4)) ] || fail "unexpected WAV size $(stat -c %s "$dir/good.wav")"
[ "$(grep -c ' kick ' "$dir/good.cues")" -eq 4 ] || fail "expected four kicks in the cues: $(cat "$dir/good.cues")"
exit 0

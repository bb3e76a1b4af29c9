#!/usr/bin/env bash
# kovra-track cues: a clean timeline passes, an off-beat accent fails with its
# row named, a broken cue sheet fails with its line named.
set -u
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

printf '16 kick 1.00\n22 glitch 0.78\n' >"$dir/cues"
printf 'track Post-brightness\n  0 0 step\n  16 1 linear\n  22 0 step\n  24 1 step\n  32 0 step\n' >"$dir/clean"
printf 'track dist-seed\n  0 0 step\n  13 1 step\n' >"$dir/late"

out=$("$tool" cues "$dir/clean" "$dir/cues") || fail "clean timeline exited $?: $out"
grep -q '3 accents: 1 on kick, 2 on the beat only' <<<"$out" || fail "clean summary: $out"

out=$("$tool" cues "$dir/late" "$dir/cues"); status=$?
[ $status -eq 1 ] || fail "off-beat accent: status $status"
grep -q 'dist-seed: row 13 (0:0:1:5) 0 -> 1 lands on no beat and no cue' <<<"$out" || fail "off-beat: $out"

printf '16 kick\nsnare 24\n' >"$dir/bad"
"$tool" cues "$dir/clean" "$dir/bad" >/dev/null 2>"$dir/err"; status=$?
[ $status -eq 1 ] || fail "bad cue sheet: status $status"
grep -q "line 2: 'snare' is not a row" "$dir/err" || fail "bad cue sheet: $(cat "$dir/err")"

"$tool" cues "$dir/clean" >/dev/null 2>&1; status=$?
[ $status -eq 2 ] || fail "missing cue sheet argument: status $status"
echo PASS

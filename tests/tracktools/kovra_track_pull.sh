#!/usr/bin/env bash
# kovra-track pull on the show's own timeline and track files: nothing to do
# after a plain build; one track's keys edited in its file come back into that
# track's lines alone, and building the timeline again gives the same bytes;
# a damaged file changes nothing and says why.
set -u
tool=$1
source_dir=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

timeline="$dir/tumblecrew.timeline"
cp "$source_dir/show/tumblecrew.timeline" "$timeline"
mkdir "$dir/science"
"$tool" build "$timeline" -o "$dir/science" >/dev/null || fail "build of the show's timeline"

out=$("$tool" pull "$timeline" "$dir/science") || fail "pull with nothing saved exited $?: $out"
grep -q 'every track already holds the keys saved' <<<"$out" || fail "nothing to pull: $out"
cmp -s "$timeline" "$source_dir/show/tumblecrew.timeline" || fail "an idle pull changed the timeline"

# A live session saves one track with one value changed and a key added.
# The key edited is the show's first commented key from row 1024 on with a
# free row after it, wherever the timeline has it: its row, its line and the
# track it belongs to.
read -r track row < <(awk '
    /^track / { name = $2; held = 0; next }
    /^  [0-9]/ && $1 ~ /^[0-9:]+$/ {
        n = split($1, part, ":"); r = 0; unit[1] = 512; unit[2] = 32; unit[3] = 8; unit[4] = 1
        for (i = 1; i <= n; ++i) r += part[i] * unit[i]
        if (held && r - heldRow >= 2) { print name, heldRow; exit }
        held = name != "e" && r >= 1024 && index($0, "#") > 0; heldRow = r
    }' "$timeline")
[ -n "${track:-}" ] || fail "no commented key from row 1024 on with a free row after it"
original=$(awk -v t="$track" -v r="$row" '
    /^track / { name = $2; next }
    name == t && /^  [0-9]/ {
        n = split($1, part, ":"); k = 0; unit[1] = 512; unit[2] = 32; unit[3] = 8; unit[4] = 1
        for (i = 1; i <= n; ++i) k += part[i] * unit[i]
        if (k == r) { print; exit }
    }' "$timeline")
added=$((row + 1))
{
    echo "track $track"
    "$tool" dump "$dir/science/sync_$track.track" |
        awk -v r="$row" -v a="$added" '$1 == r { $2 = 7 } { print } $1 == r { print a " 0.1 smooth" }'
} >"$dir/edit.timeline"
mkdir "$dir/edit"
"$tool" build "$dir/edit.timeline" -o "$dir/edit" >/dev/null || fail "build of the edit"
cp "$dir/edit/sync_$track.track" "$dir/science/"
cp -r "$dir/science" "$dir/saved"

out=$("$tool" pull "$timeline" "$dir/science") || fail "pull exited $?: $out"
grep -q "1 track brought back from .*: $track\$" <<<"$out" || fail "pull summary: $out"
without_track() { awk -v t="$track" '/^track / { skip = ($2 == t) } !skip' "$1"; }
cmp -s <(without_track "$timeline") <(without_track "$source_dir/show/tumblecrew.timeline") ||
    fail "lines outside $track changed: $(diff <(without_track "$source_dir/show/tumblecrew.timeline") <(without_track "$timeline"))"
# The edited line keeps its position, its columns and its comment; only the value changes.
expected=$(awk -v line="$original" 'BEGIN {
    match(line, /^ +[^ ]+ +/); start = RLENGTH; rest = substr(line, start + 1)
    match(rest, /^[^ ]+ +/); width = RLENGTH
    value = "7"; while (length(value) < width) value = value " "
    print substr(line, 1, start) value substr(rest, width + 1) }')
grep -qxF "$expected" "$timeline" || fail "the edited key keeps its position and comment: $(grep -n -A4 "^track $track" "$timeline")"
position=$(awk -v r="$added" 'BEGIN { p = int(r / 512); b = int(r % 512 / 32); t = int(r % 32 / 8); w = r % 8
    s = p ":" b; if (t || w) s = s ":" t; if (w) s = s ":" w; print s }')
grep -qx "$(printf '  %-10s %-6s smooth' "$position" 0.1)" "$timeline" ||
    fail "the added key: $(grep -n -A4 "^track $track" "$timeline")"

out=$("$tool" build "$timeline" -o "$dir/science") || fail "build after pull exited $?: $out"
grep -q '^0 track files written, 73 unchanged' <<<"$out" || fail "build after pull: $out"
diff -r "$dir/saved" "$dir/science" >/dev/null || fail "build after pull changed the saved files"

# A damaged file: nothing is written, and the file is named.
cp "$timeline" "$dir/before"
head -c 20 "$dir/saved/sync_rotz.track" >"$dir/science/sync_camx.track"
"$tool" pull "$timeline" "$dir/science" >/dev/null 2>"$dir/err"; status=$?
[ $status -eq 1 ] || fail "damaged file: status $status"
grep -q "sync_camx.track' is not a track file of whole keys (20 bytes)" "$dir/err" || fail "damaged file: $(cat "$dir/err")"
cmp -s "$timeline" "$dir/before" || fail "a failed pull changed the timeline"

"$tool" pull "$timeline" "$dir/nowhere" >/dev/null 2>"$dir/err"; status=$?
[ $status -eq 1 ] || fail "missing folder: status $status"
grep -q "is not a folder" "$dir/err" || fail "missing folder: $(cat "$dir/err")"

"$tool" pull "$timeline" >/dev/null 2>&1; status=$?
[ $status -eq 2 ] || fail "missing folder argument: status $status"
echo PASS

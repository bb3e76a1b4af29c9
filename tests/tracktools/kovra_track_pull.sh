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

# A live session saves "rotz" with one value changed and a key added.
{
    echo "track rotz"
    "$tool" dump "$dir/science/sync_rotz.track" |
        awk '$1 == 1024 { $2 = -5 } { print } $1 == 1024 { print "1088 0.1 smooth" }'
} >"$dir/edit.timeline"
mkdir "$dir/edit"
"$tool" build "$dir/edit.timeline" -o "$dir/edit" >/dev/null || fail "build of the edit"
cp "$dir/edit/sync_rotz.track" "$dir/science/"
cp -r "$dir/science" "$dir/saved"

out=$("$tool" pull "$timeline" "$dir/science") || fail "pull exited $?: $out"
grep -q '1 track brought back from .*: rotz$' <<<"$out" || fail "pull summary: $out"
without_rotz() { awk '/^track / { skip = ($2 == "rotz") } !skip' "$1"; }
cmp -s <(without_rotz "$timeline") <(without_rotz "$source_dir/show/tumblecrew.timeline") ||
    fail "lines outside rotz changed: $(diff <(without_rotz "$source_dir/show/tumblecrew.timeline") <(without_rotz "$timeline"))"
grep -qx '  2:0        -5     linear    # drop1: a slow roll each four bars, reset on the cut' "$timeline" ||
    fail "the edited key keeps its position and comment: $(grep -n -A4 '^track rotz' "$timeline")"
grep -qx '  2:2        0.1    smooth' "$timeline" || fail "the added key: $(grep -n -A4 '^track rotz' "$timeline")"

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

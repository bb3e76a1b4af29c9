#!/usr/bin/env bash
# kovra-track reads a track file written here byte by byte: eval prints each
# value with full precision, dump lists the keys; bad input fails cleanly.
set -u
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Keys (row 0, 0.0, linear), (row 10, 1.0, smooth), (row 20, 0.1, type -1),
# (row 30, 2.0, step), 8-byte count with junk in its high half.
printf '\x04\x00\x00\x00\xef\xbe\xad\xde' >"$dir/t.track"
printf '\x00\x00\x00\x00\x00\x00\x00\x00\x01' >>"$dir/t.track"
printf '\x0a\x00\x00\x00\x00\x00\x80\x3f\x02' >>"$dir/t.track"
printf '\x14\x00\x00\x00\xcd\xcc\xcc\x3d\xff' >>"$dir/t.track"
printf '\x1e\x00\x00\x00\x00\x00\x00\x40\x00' >>"$dir/t.track"

got=$("$tool" eval "$dir/t.track" -1 2.5 10 15 12.5 25 30 1e9) || fail "eval exited $?"
# 12.5 on the smooth stretch: 1 + (0.1f - 1) * (3 - 2 t) t^2 with t = 0.25, d in single precision.
expected=$'0\n0.25\n1\n0.55000001192092896\n0.8593750037252903\n0\n2\n2'
[ "$got" = "$expected" ] || fail "eval printed"$'\n'"$got"$'\nexpected\n'"$expected"

got=$("$tool" dump "$dir/t.track") || fail "dump exited $?"
expected=$'0 0 linear\n10 1 smooth\n20 0.100000001 other(-1)\n30 2 step'
[ "$got" = "$expected" ] || fail "dump printed"$'\n'"$got"$'\nexpected\n'"$expected"

# The 4-byte count of current GNU Rocket: one key (row 5, 3.5, step).
printf '\x01\x00\x00\x00\x05\x00\x00\x00\x00\x00\x60\x40\x00' >"$dir/short.track"
got=$("$tool" eval "$dir/short.track" 0 99) || fail "eval of the short form exited $?"
[ "$got" = $'3.5\n3.5' ] || fail "short form read as $got"

"$tool" eval "$dir/missing.track" 1 >/dev/null 2>"$dir/err"; status=$?
[ $status -eq 1 ] || fail "missing file: status $status"
grep -q 'cannot read' "$dir/err" || fail "missing file: no message"
# No regular file: refused at once in one line, whatever the command reads.
mkfifo "$dir/fifo"
printf 'track e\n  0 1 step\n' >"$dir/a.timeline"
for args in "eval /dev/zero 1" "dump $dir/fifo" "check $dir/fifo" "check /dev/zero" "cues $dir/a.timeline $dir/fifo" \
            "import $dir/fifo" "export $dir"; do
    timeout 10 "$tool" $args >/dev/null 2>"$dir/err"; status=$?
    [ $status -eq 1 ] || fail "$args: status $status"
    [ "$(wc -l <"$dir/err")" -eq 1 ] && grep -q 'cannot read .*: \(not a regular file\|a folder, not a file\)' "$dir/err" ||
        fail "$args: $(cat "$dir/err")"
done

# Output that cannot be written is a failure: standard output on a full disk,
# a file in a missing folder.
for args in "eval $dir/t.track 1" "dump $dir/t.track" "export $dir/a.timeline" \
            "export $dir/a.timeline -o $dir/missing/out.rocket"; do
    "$tool" $args >/dev/full 2>"$dir/err"; status=$?
    [ $status -eq 1 ] || fail "$args on a full disk: status $status"
    grep -q 'cannot write\|Cannot write' "$dir/err" || fail "$args on a full disk: $(cat "$dir/err")"
done

"$tool" eval "$dir/t.track" twelve >/dev/null 2>&1; status=$?
[ $status -eq 2 ] || fail "bad row: status $status"
"$tool" frobnicate >/dev/null 2>&1; status=$?
[ $status -eq 2 ] || fail "unknown command: status $status"
"$tool" eval "$dir/t.track" >/dev/null 2>&1; status=$?
[ $status -eq 2 ] || fail "no rows: status $status"
echo "ok"

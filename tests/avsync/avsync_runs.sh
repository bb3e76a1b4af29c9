#!/usr/bin/env bash
# kovra-avsync against the PulseAudio server it runs under (see
# scripts/with-pulse-server.sh): at the server's default latency, with
# PULSE_LATENCY_MSEC=150 and with a 4096-frame buffer it hears every click and
# reports each one and the summary. The figures are printed, not judged: they
# are measured by bench/avsync_offsets.sh. Also its command line and its
# message when there is no server.
# Usage: avsync_runs.sh KOVRA_AVSYNC
set -uo pipefail
tool=$1
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

click_line='^click +[0-9]+ row +[0-9]+: (clock row +-?[0-9.]+, offset +[-+][0-9.]+ ms|not measured \(.*\))$'
summary_line='^offset mean [-+][0-9.]+ ms, max [-+][0-9.]+ ms over ([0-9]+) clicks \(driver pulseaudio\)$'

# measure LABEL [ENV=VALUE ...] -- [ARGS ...]
measure() {
    local label=$1
    shift
    local settings=()
    while [ "$1" != "--" ]; do
        settings+=("$1")
        shift
    done
    shift
    local out status clicks measured
    out=$(env "${settings[@]}" "$tool" "$@" 2>&1)
    status=$?
    echo "== $label"
    echo "$out" | tail -n 1
    [ $status -eq 0 ] || { fail "$label: exit $status"; echo "$out"; return; }
    clicks=$(echo "$out" | grep -cE "$click_line")
    if ! echo "$out" | tail -n 1 | grep -qE "$summary_line"; then
        fail "$label: no summary line"
        echo "$out"
        return
    fi
    measured=$(echo "$out" | grep -cE '^click .*offset')
    [ "$clicks" -ge 20 ] || fail "$label: only $clicks click lines"
    echo "$out" | tail -n 1 | grep -qE "over $measured clicks" || fail "$label: the summary counts other clicks than listed"
}

measure "default latency" --
measure "PULSE_LATENCY_MSEC=150" PULSE_LATENCY_MSEC=150 --
measure "--buffer 4096" -- --buffer 4096

# The command line: usage on --help, a clear message and status 2 otherwise.
out=$("$tool" --help) || fail "--help: exit $?"
echo "$out" | grep -q -- "--buffer FRAMES" || fail "--help: no usage"
for bad in "--buffer 0" "--buffer 40000" "--buffer many" "--buffer" "--loud"; do
    # shellcheck disable=SC2086 # the words are the arguments
    err=$("$tool" $bad 2>&1 >/dev/null)
    status=$?
    [ $status -eq 2 ] || fail "'$bad': exit $status, not 2"
    echo "$err" | grep -q '^kovra-avsync: ' || fail "'$bad': no message ($err)"
done

# No server to record from: a message and status 1, at once.
nowhere=$(mktemp -d)
err=$(XDG_RUNTIME_DIR=$nowhere timeout 30 "$tool" 2>&1 >/dev/null)
status=$?
rm -rf "$nowhere"
[ $status -eq 1 ] || fail "no server: exit $status, not 1"
echo "$err" | grep -q 'cannot record' || fail "no server: message '$err'"

[ $failures -eq 0 ] || exit 1
echo "kovra-avsync: all checks passed"

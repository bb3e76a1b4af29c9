#!/usr/bin/env bash
# tumblecrew-live's command line as a user meets it: --help on stdout with
# status 0, and each bad option a one-line reason on stderr with status 2,
# before any window opens (no display is set here).
set -u
program=$1
fail() { echo "FAILED: $*"; exit 1; }

out=$(DISPLAY= "$program" --help) || fail "--help did not end with status 0"
grep -q '^Usage: tumblecrew-live' <<<"$out" || fail "--help printed no usage: $out"
grep -q -- '--port N' <<<"$out" || fail "--help does not list --port"

while IFS='|' read -r args message; do
    err=$(DISPLAY= "$program" $args 2>&1 >/dev/null)
    status=$?
    [ "$status" -eq 2 ] || fail "'$args' ended with status $status, not 2"
    grep -qF -- "tumblecrew-live: $message" <<<"$err" || fail "'$args' said '$err', not '$message'"
done <<'CASES'
--port 0|--port wants a whole number from 1 to 65535, not '0'
--size 640|--size wants WIDTHxHEIGHT, not '640'
--size|--size needs a value
--fullscreen|unknown option '--fullscreen' (see --help)
--host no-such-host.invalid|Cannot find the editor's host "no-such-host.invalid"
CASES
echo "ok"

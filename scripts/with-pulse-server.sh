#!/usr/bin/env bash
# Runs a command against a PulseAudio server of its own, for measuring what
# is heard on machines without a sound card (root is fine): a null sink
# "probe" as the default output, its monitor as the default source, the
# server's socket, cookie and log in a temporary folder removed afterwards.
# Silence plays into the sink all along at a small latency, and the command
# starts once the sink has settled to it: left idle, the null sink renders up
# to two seconds ahead, and a stream that joins it then waits that long before
# it is heard (a sound card's sink does not).
# The command gets XDG_RUNTIME_DIR pointing there and SDL_AUDIODRIVER set to
# "pulseaudio"; its exit status is this script's.
# Usage: scripts/with-pulse-server.sh COMMAND [ARGS...]
set -euo pipefail
if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
fi
if ! command -v pulseaudio >/dev/null; then
    echo "$0: pulseaudio is not installed (see scripts/install-deps.sh)" >&2
    exit 2
fi

runtime=$(mktemp -d)
server=""
silence=""
cleanup() {
    for process in $silence $server; do
        kill "$process" 2>/dev/null || true
        wait "$process" 2>/dev/null || true
    done
    rm -rf "$runtime"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$runtime
unset PULSE_SERVER
# Its own HOME too, so the cookie it makes stays in the temporary folder, and
# the clients read it there rather than make one in the user's home.
export PULSE_COOKIE=$runtime/.config/pulse/cookie
HOME=$runtime pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=file:"$runtime/server.log" \
    -L "module-null-sink sink_name=probe rate=44100" -L module-native-protocol-unix &
server=$!
for _ in $(seq 100); do
    [ -S "$runtime/pulse/native" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
if [ ! -S "$runtime/pulse/native" ]; then
    echo "$0: the server did not start:" >&2
    cat "$runtime/server.log" >&2 || true
    exit 1
fi

pacat --playback --raw --latency-msec=10 </dev/zero >/dev/null 2>&1 &
silence=$!
settled=""
for _ in $(seq 100); do
    latency=$(pactl list sinks 2>/dev/null | sed -n 's/^[[:space:]]*Latency: \([0-9]*\) usec.*/\1/p' | head -n 1)
    playing=$(pactl list short sink-inputs 2>/dev/null | wc -l)
    if [ "$playing" -gt 0 ] && [ -n "$latency" ] && [ "$latency" -lt 50000 ]; then
        settled=yes
        break
    fi
    sleep 0.1
done
if [ -z "$settled" ]; then
    echo "$0: the sink did not settle (latency ${latency:-unknown} usec)" >&2
    exit 1
fi

export SDL_AUDIODRIVER=pulseaudio
status=0
"$@" || status=$?
exit $status

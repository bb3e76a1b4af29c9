#!/usr/bin/env bash
# A/V sync: how far the music clock is from the sound heard, on a PulseAudio
# null sink of its own (no sound card needed), at the server's default
# latency, with PULSE_LATENCY_MSEC=150 and with a 4096-frame buffer, RUNS
# times each (default 3), then through SDL's ALSA driver (the plain path,
# ALSA's pulse plugin in front of the same server) for comparison. Each line
# is kovra-avsync's summary; positive: the picture early. Aim: mean within
# 5 ms and max within 10 ms on the server's paths.
# Usage: bench/avsync_offsets.sh [BUILD [RUNS]]
set -euo pipefail
build=${1:-build/release}
runs=${2:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
tool=$(cd "$build" && pwd)/tools/avsync/kovra-avsync

measure() { # LABEL COMMAND...
    local label=$1
    shift
    for _ in $(seq "$runs"); do
        printf '%-24s ' "$label"
        "$@" 2>&1 | tail -n 1
    done
}

export -f measure
export runs tool
"$here/scripts/with-pulse-server.sh" bash -c '
    measure "default latency" "$tool"
    measure "PULSE_LATENCY_MSEC=150" env PULSE_LATENCY_MSEC=150 "$tool"
    measure "--buffer 4096" "$tool" --buffer 4096
    measure "sdl-alsa (plain)" env SDL_AUDIODRIVER=alsa "$tool"
    measure "sdl-alsa --buffer 4096" env SDL_AUDIODRIVER=alsa "$tool" --buffer 4096
'

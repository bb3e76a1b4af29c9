#!/usr/bin/env bash
# A/V sync: how far the music clock is from the sound heard, on a PulseAudio
# null sink of its own (no sound card needed), at the server's default
# latency, with PULSE_LATENCY_MSEC=150 and with a 4096-frame buffer, RUNS
# times each (default 3), then through SDL's ALSA driver (the plain path,
# ALSA's pulse plugin in front of the same server) for comparison, and the
# Windows build's clock (WASAPI under Wine, through Wine's PulseAudio driver)
# when its click player is built. Each line is kovra-avsync's summary;
# positive: the picture early. Goal on the server's paths and on Windows:
# mean within 5 ms and max within 10 ms in every run.
# Usage: bench/avsync_offsets.sh [BUILD [RUNS [WINDOWS_PLAYER]]]
set -euo pipefail
build=${1:-build/release}
runs=${2:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
tool=$(cd "$build" && pwd)/tools/avsync/kovra-avsync
player=${3:-$here/build/win64/tools/avsync/kovra-avsync-player.exe}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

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
' | tee "$log"

# Wine wants a display even for a console program: the suite's kind of one.
if [ -f "$player" ] && command -v wine >/dev/null; then
    wrap=()
    [ -n "${DISPLAY:-}" ] || wrap=(xvfb-run -a -s '-screen 0 1280x720x24')
    # xvfb-run is a POSIX shell script, which drops exported shell functions.
    "${wrap[@]}" bash -c '
        . "$1/tests/win64/wine_env.sh"
        wine_setup >&2 || exit 1
        for _ in $(seq "$2"); do
            printf "%-24s " "wasapi under wine"
            "$1/scripts/with-pulse-server.sh" "$3" --player wine "$4" 2>&1 | tail -n 1
        done
    ' bash "$here" "$runs" "$tool" "$player" | tee -a "$log"
else
    echo "wasapi under wine        not measured: no $player (make windows builds it)" | tee -a "$log"
fi

# One goal line a path: every run's mean and max within bounds.
judge() { # GOAL_LABEL PATTERN
    awk -v label="$1" -v pattern="$2" '
        index($0, pattern) == 1 && match($0, /offset mean [-+][0-9.]+ ms, max [-+][0-9.]+ ms/) {
            split(substr($0, RSTART, RLENGTH), f, " ")
            mean = f[3] + 0; max = f[6] + 0
            if (mean < 0) mean = -mean
            if (max < 0) max = -max
            n++; if (mean > worstMean) worstMean = mean; if (max > worstMax) worstMax = max
        }
        END {
            if (n == 0) { printf "goal 5: A/V %s: not measured\n", label; exit }
            printf "goal 5: A/V %s: worst |mean| %.1f ms, worst |max| %.1f ms over %d runs (goal <= 5 and <= 10 ms): %s\n",
                label, worstMean, worstMax, n, (worstMean <= 5 && worstMax <= 10) ? "ok" : "over"
        }' "$log"
}
judge "PulseAudio, default latency" "default latency"
judge "Windows (WASAPI under Wine)" "wasapi under wine"

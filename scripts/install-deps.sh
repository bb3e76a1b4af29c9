#!/usr/bin/env bash
# Installs the Debian 12 packages Kovra builds, runs and tests with. Idempotent:
# it asks apt only for what is missing, and uses sudo only when not root.
set -euo pipefail

packages=(
    # build
    cmake g++ make pkg-config
    # window, GL and maths
    libglfw3-dev libglew-dev libglm-dev libgl1-mesa-dri
    # assets: models and images
    libassimp-dev libstb-dev
    # soundtrack: decode, play (SDL2, or a PulseAudio/PipeWire server directly), analyse
    libmpg123-dev libsdl2-dev libpulse-dev libkissfft-dev
    # setup dialog
    libgtk-3-dev libxrandr-dev
    # track tools: the editor's XML documents
    libtinyxml2-dev
    # tests and benchmarks; fuzzing (clang's libFuzzer) and memory checks
    libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev valgrind
    # headless runs: a virtual display and a way to press keys in it
    xvfb xauth xdotool mesa-utils
    # measuring A/V sync without a sound card: a PulseAudio server of the test's own,
    # a reader of its sink, and ALSA's plugin into it for the plain SDL path
    pulseaudio pulseaudio-utils libasound2-plugins
    # the split capture on a cluster (the test starts one of its own) and over machines
    slurm-wlm munge parallel
    # the split benchmark: processor time of each process
    time
    # soundtrack authoring, capture and measuring
    lame ffmpeg sox libsox-fmt-mp3 fonts-dejavu-core zlib1g-dev
    # the Debian package: its dependencies worked out (CPack asks `file` which
    # files are programs), its menu entry checked
    dpkg-dev file desktop-file-utils
    # the Windows release: the cross compiler (posix threads) and its binutils (windres),
    # Debian's source packages of the libraries unpacked (dpkg-dev, above), the zip, and
    # Wine to test it
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 bzip2 xz-utils wine wine64 zip unzip
    # the browser build: the compiler, Debian's sources of its libraries (fetched and
    # checked with curl), and headless Chromium driven through its DevTools protocol
    emscripten curl patch chromium python3-websocket python3-numpy python3-pil
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

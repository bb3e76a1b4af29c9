#!/usr/bin/env bash
# Builds the Windows release in a build folder of its own: the libraries
# (cached outside the clone, so only the first run on a machine builds them),
# then the programs and their zip, as `make windows` does.
set -euo pipefail
source_dir=$1
build=$2
launcher=${3:-}
cd "$source_dir"
prefix=$(./scripts/build-third-party.sh win64)
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DKOVRA_THIRD_PARTY_PREFIX="$prefix" ${launcher:+-DCMAKE_C_COMPILER_LAUNCHER="$launcher"} \
    ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"} >/dev/null
cmake --build "$build" -j 2 --target windows_zip kovra-avsync-player

#!/usr/bin/env bash
# Rebuilds the generated models and images in data/ from tools/assets, byte for
# byte. With --check it writes them to a scratch folder instead and fails if
# any differs from the committed file.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = "--check" ]; then
    check=1
    shift
fi
build=${1:-build/assets}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j 2 --target kovra-assets >/dev/null

if [ $check -eq 0 ]; then
    mkdir -p data/models data/img
    exec "$build/tools/assets/kovra-assets" data
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/models" "$scratch/img"
"$build/tools/assets/kovra-assets" "$scratch" >/dev/null
status=0
for file in models/sphere.obj models/abstract.obj img/env.png img/disp.png img/overlay-mockup.png img/foo.png; do
    if cmp -s "$scratch/$file" "data/$file"; then
        echo "same      data/$file"
    else
        echo "DIFFERENT data/$file"
        status=1
    fi
done
exit $status

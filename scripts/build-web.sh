#!/bin/sh
# Builds the show for browsers into SITE (default build/web): the libraries
# from Debian's sources first (cached), then the program with emcc.
set -eu
site=${1:-build/web}
cd "$(dirname "$0")/.."
jobs=${JOBS:-2}
# emcc runs under node; with a node other than Debian's it needs Debian's modules.
[ -d /usr/share/nodejs ] && export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
prefix=$(scripts/build-third-party.sh web | tail -n 1)
mkdir -p "$site"
site=$(cd "$site" && pwd)
emcmake cmake -S . -B build/web-build -DCMAKE_BUILD_TYPE=Release -DKOVRA_THIRD_PARTY="$prefix" \
    -DKOVRA_WEB_SITE="$site"
cmake --build build/web-build -j "$jobs" --target tumblecrew-web
echo "Built $site: open it through \`make serve\`."

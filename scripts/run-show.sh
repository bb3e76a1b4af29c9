#!/usr/bin/env bash
# Runs the show from the repository, where its data folder is.
set -euo pipefail
build=${1:-build/release}
cd "$(dirname "$0")/.."
exec "$build/app/tumblecrew"

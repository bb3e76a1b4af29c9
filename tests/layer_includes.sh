#!/usr/bin/env bash
# The lower layers stand alone: engine/ and timeline/ include nothing of the
# application (app/) or of the production (show/). Argument: the source root.
set -u
root=${1:?usage: layer_includes.sh SOURCE_ROOT}
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](app|show)/' \
    --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' \
    "$root/engine" "$root/timeline")
if [ -n "$found" ]; then
    echo "engine/ and timeline/ must not include app/ or show/:"
    echo "$found"
    exit 1
fi
echo "ok: engine/ and timeline/ include nothing of app/ or show/"

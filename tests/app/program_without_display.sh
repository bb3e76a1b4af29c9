#!/usr/bin/env bash
# With no display the program says so in one ERROR line and exits 1.
set -u
program=$1
output=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" 2>/dev/null)
status=$?
echo "$output"
[ "$status" -eq 1 ] || { echo "expected exit status 1, got $status"; exit 1; }
echo "$output" | grep -qx 'ERROR - Failed to initialize GLFW.' || { echo "missing the GLFW error line"; exit 1; }

#!/usr/bin/env bash
# The program with one of its data files missing: past the setup dialog it
# logs what is wrong and ends with a non-zero status, never a crash.
set -u
program=$1
source_dir=$2
. "$source_dir/tests/support/show_dir.sh"
failed=0
check() {
    local file=$1 expected=$2 dir log pid status
    dir=$(make_show_dir "$source_dir" 5) || { echo "cannot prepare the data folder"; exit 1; }
    log=$dir/log
    rm -f "$dir/data/$file"
    (cd "$dir" && exec "$program") >"$log" 2>&1 &
    pid=$!
    if ! pass_setup_dialog; then
        echo "$file: no setup dialog"; cat "$log"; kill "$pid" 2>/dev/null; failed=1; rm -rf "$dir"; return
    fi
    for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then
        echo "$file: the program did not end"; kill "$pid"; failed=1
    else
        wait "$pid"
        status=$?
        if [ "$status" -eq 0 ] || [ "$status" -ge 128 ]; then
            echo "$file: expected a failure status, got $status"; failed=1
        fi
        if ! grep -qF -- "$expected" "$log"; then
            echo "$file: no line \"$expected\""; cat "$log"; failed=1
        fi
    fi
    rm -rf "$dir"
}
check models/abstract.obj "ERROR - A model file could not be opened (code 12)."
check img/env.png 'ERROR - Failed to open file "./data/img/env.png"'
check img/foo.png 'ERROR - Failed to open file "./data/img/foo.png"'
check shaders/drdr.fs "ERROR - Failed to build the shader program of ./data/shaders/drdr.fs and ./data/shaders/trivial.vs."
exit $failed

# Shared by the setup dialog's end-to-end tests: run the program, find its
# dialog and its show window under the test run's X display.

. "$(dirname "${BASH_SOURCE[0]}")/../support/show_dir.sh"

pid=""
show_dir=""   # a working folder with the show's data, made on first use
run_here=""   # set to run the program in the current folder instead

# start_program PROGRAM LOG [ERRORS]: runs PROGRAM in the background, pid in
# $pid; standard error goes to LOG too unless ERRORS names another file.
start_program() {
    local dir=.
    if [ -z "$run_here" ]; then
        if [ -z "$show_dir" ]; then
            show_dir=$(make_show_dir "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)" 10) || return 1
        fi
        dir=$show_dir
    fi
    (cd "$dir" && exec "$1") >"$2" 2>"${3:-$2}" &
    pid=$!
}

# Waits for the dialog; its window id in $dialog.
find_dialog() {
    dialog=$(find_window 30 '^Zentra selektor$') || { echo "no dialog named Zentra selektor"; return 1; }
}

# dialog_keys KEY...: presses KEYs in the dialog, and only there.
dialog_keys() {
    send_keys "$dialog" 'Zentra selektor' "$@" || { echo "the dialog is gone or does not take the keyboard"; return 1; }
}

# show_keys KEY...: presses KEYs in the show's window, and only there.
show_keys() {
    send_keys "$show" Kovra "$@" || { echo "the show's window is gone or does not take the keyboard"; return 1; }
}

# Waits up to 30 s for the program to end; its status in $status.
wait_for_exit() {
    for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then echo "the program did not end"; return 1; fi
    wait "$pid"
    status=$?
}

# The show's window, its id in $show.
wait_for_show() {
    show=$(find_window 60 '^Kovra$') || { echo "no window named Kovra"; return 1; }
}

#!/usr/bin/env bash
# Every tool answers --help with its usage on standard output and status 0.
set -u
failed=0
for tool in "$@"; do
    err=$(mktemp)
    out=$("$tool" --help 2>"$err"); status=$?
    name=$(basename "$tool")
    if [ $status -ne 0 ]; then echo "$name --help: status $status"; failed=1; fi
    case $out in [Uu]sage:*"$name"*) ;; *) echo "$name --help printed: $out"; failed=1 ;; esac
    if [ -s "$err" ]; then echo "$name --help wrote to standard error: $(cat "$err")"; failed=1; fi
    rm -f "$err"
done
[ $failed -eq 0 ] && echo "ok: $# tools"
exit $failed

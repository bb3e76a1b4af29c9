#!/usr/bin/env bash
# Runs the libFuzzer harnesses of a fuzz build (KOVRA_FUZZ=ON), each for a set
# time, from its seed corpus in tests/fuzz/corpus/NAME. The seeds are only read:
# what a run discovers goes to a scratch folder. A crash, a leak or a hang
# leaves its input in BUILD/fuzz-artifacts/NAME/ and fails the run; turn it into
# a small regression case of the normal test suite.
#   scripts/run-fuzz.sh BUILD [SECONDS] [NAME...]   (60 seconds, every harness)
set -uo pipefail
build=${1:?usage: run-fuzz.sh BUILD [SECONDS] [NAME...]}
seconds=${2:-60}
shift $(( $# < 2 ? $# : 2 ))
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for harness in "$root"/tests/fuzz/*_fuzz.cpp; do
        name=${harness##*/}
        names+=("${name%_fuzz.cpp}")
    done
fi

failed=0
for name in "${names[@]}"; do
    fuzzer=$build/tests/fuzz/fuzz_$name
    if [ ! -x "$fuzzer" ]; then
        echo "$name: no harness at $fuzzer (build the target 'fuzzers' of a KOVRA_FUZZ build)"
        failed=1
        continue
    fi
    found=$(mktemp -d)
    artifacts=$build/fuzz-artifacts/$name
    mkdir -p "$artifacts"
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536
             -artifact_prefix="$artifacts/" -print_final_stats=1)
    [ -f "$root/tests/fuzz/$name.dict" ] && options+=(-dict="$root/tests/fuzz/$name.dict")
    log=$artifacts/last-run.log
    "$fuzzer" "${options[@]}" "$found" "$root/tests/fuzz/corpus/$name" >"$log" 2>&1
    status=$?
    rm -rf "$found"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    if [ $status -eq 0 ]; then
        echo "$name: ${runs:-?} inputs in ${seconds} s, ${coverage:-cov: ?}, no failure"
    else
        echo "$name: FAILED (status $status) after ${runs:-?} inputs; the input and the log are in $artifacts/"
        grep -m 5 -E 'ERROR|SUMMARY|Test unit written' "$log" | sed 's/^/    /'
        failed=1
    fi
done
exit $failed

#!/usr/bin/env bash
# A long fuzz campaign: scripts/fuzz_long.sh RUNS DIR TARGET... runs each target of build-fuzz/
# (scripts/build.sh fuzz) for RUNS executions, one after the other. Each target keeps its corpus in
# DIR/<target>/corpus, seeded from fuzz/corpus/<target>, so a later campaign goes on from what the
# earlier ones found; crashing inputs land in DIR/<target>/, the log in DIR/<target>/run-<time>.log,
# and one line per finished campaign in DIR/summary.txt. The targets change into a private
# directory of their own, so every path given to them is absolute.
set -uo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 3 ]; then
    echo "usage: scripts/fuzz_long.sh RUNS DIR TARGET..." >&2
    exit 2
fi
runs=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)
shift 2
for target in "$@"; do
    program=$PWD/build-fuzz/fuzz/${target}_fuzz
    if [ ! -x "$program" ]; then
        echo "fuzz_long: no $program (build it with scripts/build.sh fuzz)" >&2
        exit 2
    fi
    mkdir -p "$dir/$target/corpus"
    start=$(date +%s)
    log=$dir/$target/run-$start.log
    # -close_fd_mask=2: the damaged-file diagnostics the targets provoke stay off the terminal;
    # libFuzzer's and the sanitizers' reports still reach the log.
    "$program" -runs="$runs" -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$dir/$target/" \
        "$dir/$target/corpus" "$PWD/fuzz/corpus/${target}_fuzz" >"$log" 2>&1
    status=$?
    echo "$target start=$start end=$(date +%s) status=$status $(grep -E '^Done' "$log")" \
        >>"$dir/summary.txt"
done

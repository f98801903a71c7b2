#!/usr/bin/env bash
# A long fuzz campaign: scripts/fuzz_long.sh [-w WORKERS] RUNS DIR TARGET... runs each target of
# build-fuzz/ (scripts/build.sh fuzz) for RUNS executions in all, one target after the other. With
# -w, WORKERS processes of a target run side by side, each for its share of RUNS, on one corpus
# that each reloads as the others add to it. Each target keeps its corpus in DIR/<target>/corpus,
# seeded from fuzz/corpus/<target>, so a later campaign goes on from what the earlier ones found;
# crashing inputs land in DIR/<target>/, the logs in DIR/<target>/run-<time>-<worker>.log, and one
# line per finished campaign in DIR/summary.txt: its status (the first failing worker's) and the
# executions of all workers together. The targets change into a private directory of their own,
# so every path given to them is absolute.
set -uo pipefail
cd "$(dirname "$0")/.."
workers=1
if [ "${1:-}" = "-w" ]; then
    workers=${2:-}
    shift 2 || true
fi
if [ $# -lt 3 ] || ! [[ "$workers" =~ ^[1-9][0-9]*$ ]] || ! [[ "$1" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/fuzz_long.sh [-w WORKERS] RUNS DIR TARGET..." >&2
    exit 2
fi
runs=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)
shift 2
share=$(((runs + workers - 1) / workers))
for target in "$@"; do
    program=$PWD/build-fuzz/fuzz/${target}_fuzz
    if [ ! -x "$program" ]; then
        echo "fuzz_long: no $program (build it with scripts/build.sh fuzz)" >&2
        exit 2
    fi
    mkdir -p "$dir/$target/corpus"
    start=$(date +%s)
    pids=()
    for ((k = 1; k <= workers; ++k)); do
        # -close_fd_mask=2: the damaged-file diagnostics the targets provoke stay off the
        # terminal; libFuzzer's and the sanitizers' reports still reach the log. -seed differs
        # per worker, so the workers do not all try the same mutations.
        "$program" -runs="$share" -seed="$((start + k))" -close_fd_mask=2 -print_final_stats=1 \
            -artifact_prefix="$dir/$target/" "$dir/$target/corpus" \
            "$PWD/fuzz/corpus/${target}_fuzz" >"$dir/$target/run-$start-$k.log" 2>&1 &
        pids+=($!)
    done
    status=0
    for pid in "${pids[@]}"; do
        wait "$pid"
        code=$?
        [ "$status" -eq 0 ] && status=$code
    done
    done_runs=0
    for ((k = 1; k <= workers; ++k)); do
        n=$(grep -oE '^Done [0-9]+ runs' "$dir/$target/run-$start-$k.log" | grep -oE '[0-9]+')
        done_runs=$((done_runs + ${n:-0}))
    done
    echo "$target start=$start end=$(date +%s) status=$status workers=$workers runs=$done_runs" \
        >>"$dir/summary.txt"
done

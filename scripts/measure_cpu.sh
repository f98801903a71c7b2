#!/usr/bin/env bash
# Measures the CPU time the program uses in a real window under Xvfb: starts build/ironvale, lets
# it settle, then reads the process's user+system time over a window of seconds and prints the
# share of one core. Usage: measure_cpu.sh [seconds=10] [settle=3] [-- program arguments]
# Run it through xvfb-run when there is no display:
#   xvfb-run -a -s "-screen 0 1280x1024x24" scripts/measure_cpu.sh
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
settle="${2:-3}"
shift $(( $# > 2 ? 2 : $# ))
[ "${1:-}" = "--" ] && shift
exe=./build/ironvale
[ -x "$exe" ] || { echo "measure_cpu: build the program first (scripts/build.sh)" >&2; exit 1; }

SDL_AUDIO_DRIVER="${SDL_AUDIO_DRIVER:-dummy}" "$exe" "$@" >/dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
sleep "$settle"
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(cpu_ticks)
start=$(date +%s.%N)
sleep "$seconds"
after=$(cpu_ticks)
end=$(date +%s.%N)
kill -TERM "$pid"
wait "$pid" || true
trap - EXIT
awk -v a="$before" -v b="$after" -v t="$ticks" -v s="$start" -v e="$end" \
  'BEGIN { printf "cpu: %.2f%% of one core over %.1f s\n", 100 * (b - a) / t / (e - s), e - s }'

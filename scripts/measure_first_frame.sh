#!/usr/bin/env bash
# Time from starting the program to its first picture (the logo) in a real window, over several
# runs: prints each run and the median. The watcher (measure_cpu.sh with IRV_MEASURE_FIRST_FRAME)
# is started and ready before the program starts, and it takes the picture from the X server, so
# the time includes loading the program, SDL's start, the window, the logo's file and the first
# presentation. Usage, where there is no display:
#   xvfb-run -a -s "-screen 0 1280x1024x24" scripts/measure_first_frame.sh [runs=7]
# IRV_MEASURE_EXE chooses another build of the program (beside the sample world).
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-7}"
times=()
for _ in $(seq 1 "$runs"); do
  line=$(IRV_MEASURE_PHASE=logo IRV_MEASURE_FIRST_FRAME=1 scripts/measure_cpu.sh 0.2 1 2>/dev/null |
    grep '^first frame' || true)
  echo "${line:-first frame: none}"
  ms=$(sed -n 's/.*picture on it after \([0-9]*\) ms.*/\1/p' <<<"$line")
  [ -n "$ms" ] && times+=("$ms")
done
[ "${#times[@]}" -gt 0 ] || { echo "first frame: no picture seen" >&2; exit 1; }
printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END {
  printf "first frame: median %d ms, fastest %d ms, slowest %d ms over %d runs\n",
         t[int((NR + 1) / 2)], t[1], t[NR], NR }'

#!/usr/bin/env bash
# Measures how fast ironvale-render turns play into video: the game time rendered per second of
# wall time, at scale 3 (the default), for the sample world's attract cycle (its demo) and for the
# stored playthrough recordings of the tests (tests/flow/playthrough), and the size of each video.
# Usage: measure_render.sh [scale=3]   (build first: scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
scale="${1:-3}"
tool=./build/ironvale-render
[ -x "$tool" ] || { echo "measure_render: build the program first (scripts/build.sh)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sample world, with the save the second recording starts from.
mkdir -p "$work/world"
for f in ./build/*; do [ -f "$f" ] && cp "$f" "$work/world/"; done
cp tests/flow/playthrough/to_the_hall.Game1 "$work/world/Game1"

# The playthrough recordings are lists of named keys at ticks; ironvale-render takes sessions as
# IRV_RECORD writes them. Each ends at the tick its stored screens end (screens.txt).
to_session() {
  python3 - "$1" "$2" <<'PY'
import sys
rec, end = sys.argv[1], int(sys.argv[2])
special = {  # SDL3 key code, scan code
    "up": (0x40000052, 82), "down": (0x40000051, 81), "left": (0x40000050, 80),
    "right": (0x4000004F, 79), "home": (0x4000004A, 74), "end": (0x4000004D, 77),
    "pageup": (0x4000004B, 75), "pagedown": (0x4000004E, 78), "enter": (13, 40),
    "space": (32, 44), "escape": (27, 41), "tab": (9, 43), "backspace": (8, 42)}
print("sound_cycles 240")
last = 0
for line in open(rec):
    line = line.split("#")[0].split()
    if len(line) < 2:
        continue
    tick, key = int(line[0]), line[1]
    if key.lower() == "quit":
        print(f"{tick} 0 quit")
        continue
    if key.lower() in special:
        code, scan = special[key.lower()]
        mod = 0
    elif len(key) == 1 and key.isalpha():
        code, scan, mod = ord(key.lower()), 4 + ord(key.lower()) - ord("a"), 1 if key.isupper() else 0
    elif len(key) == 1 and key.isdigit():
        code, scan, mod = ord(key), 30 + (ord(key) - ord("1")) % 10, 0
    else:
        sys.exit(f"measure_render: no key for '{key}' in {rec}")
    print(f"{tick} 0 key {code} {scan} {mod}")
    last = tick
print(f"{max(end, last)} 0 end")
PY
}

echo "ironvale-render at scale $scale (game time / wall time, video size):"
"$tool" --demo "$work/demo.webm" --scale "$scale" --assets "$work/world" | sed 's|.*/||'
while read -r name ticks _; do
  case "$name" in ''|'#'*) continue ;; esac
  to_session "tests/flow/playthrough/$name.rec" "$ticks" > "$work/$name.session"
  "$tool" "$work/$name.session" "$work/$name.webm" --scale "$scale" --assets "$work/world" | sed 's|.*/||'
done < tests/flow/playthrough/screens.txt

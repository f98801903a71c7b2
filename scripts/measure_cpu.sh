#!/usr/bin/env bash
# Measures the CPU time the program uses in a real window under Xvfb: starts build/ironvale, lets
# it settle, then reads the process's user+system time over a window of seconds and prints the
# share of one core. Usage: measure_cpu.sh [seconds=10] [settle=3] [-- program arguments]
# Run it through xvfb-run when there is no display:
#   xvfb-run -a -s "-screen 0 1280x1024x24" scripts/measure_cpu.sh
#
# Optional settings from the environment (they need python3 and the X libraries X11 and Xtst):
#   IRV_MEASURE_KEYS="1:x 2.5:space"  key presses sent to the window at those seconds after the
#                                     start (X key names: x, y, space, Return, Down, ...)
#   IRV_MEASURE_PHASE=logo|title|explore|menu
#                                     a stage of the game with its keys and settle time: the logo,
#                                     the title music (a copy of the asset directory with a longer
#                                     tune), the town with no key pressed, the open game menu
#   IRV_MEASURE_THREADS=1             also the share of each thread
#   IRV_MEASURE_EXE=path              another build of the program (beside the sample world)
#   IRV_MEASURE_FIRST_FRAME=1         also the time from the start until the window is shown and
#                                     until the first picture (the logo) is on it
#   IRV_MEASURE_SHOT=file.png         a picture of the window at the end of the measurement, to see
#                                     which screen was measured
#   IRV_MEASURE_DOSBOX=0              leave out the yardstick: by default, when DOSBox is installed
#                                     (Debian package dosbox), it idles at its prompt in the same X
#                                     server over the same seconds, and every figure is printed
#                                     beside its share as a ratio
#
# The share is taken from the threads' scheduler run time (nanoseconds), so short windows are
# exact too; the kernel's tick counts (10 ms steps) are printed beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
settle_given="${2:-}"
settle="${2:-3}"
shift $(( $# > 2 ? 2 : $# ))
[ "${1:-}" = "--" ] && shift
exe="${IRV_MEASURE_EXE:-./build/ironvale}"
[ -x "$exe" ] || { echo "measure_cpu: build the program first (scripts/build.sh)" >&2; exit 1; }

keys="${IRV_MEASURE_KEYS:-}"
scratch=""
case "${IRV_MEASURE_PHASE:-}" in
  "") ;;
  logo) settle="${settle_given:-0.3}" ;;
  title)
    # The sample tune is short: a copy of the asset directory gets one of about half a minute.
    scratch=$(mktemp -d)
    for f in ./build/*; do [ -f "$f" ] && cp "$f" "$scratch/"; done
    python3 -c "import sys; sys.stdout.buffer.write(bytes(48 + (i * 7) % 24 for i in range(2000)) + b'\0\0')" \
      > "$scratch/TAVISGF.SIF"
    export IRV_ASSET_DIRECTORY="$scratch"
    keys="1:x $keys"
    settle="${settle_given:-3}"
    ;;
  explore) keys="1:x 2:space 3:y $keys"; settle="${settle_given:-10}" ;;
  menu) keys="1:x 2:space 3:y 9:space $keys"; settle="${settle_given:-12}" ;;
  *) echo "measure_cpu: unknown phase '$IRV_MEASURE_PHASE'" >&2; exit 1 ;;
esac

# Key presses through the X test extension, and the first frame watched through Xlib.
x_helper=$(mktemp)
cat > "$x_helper" <<'PY'
import ctypes, ctypes.util, sys, time
x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("measure_cpu: no X display")
if sys.argv[1] == "frame":
    # Watching starts before the program does (Python itself takes a while to start): say so, then
    # take the start time that the script writes when it starts the program.
    import os
    open(sys.argv[2], "w").close()
    while not os.path.exists(sys.argv[3]) or os.path.getsize(sys.argv[3]) == 0:
        time.sleep(0.001)
    time.sleep(0.001)
    start = float(open(sys.argv[3]).read())
else:
    start = float(sys.argv[2])

def send_keys(items):
    xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeMotionEvent(display, 0, 100, 100, 0)  # over the window, which gets the keys
    x11.XFlush(display)
    for item in items:
        at, key = item.split(":", 1)
        delay = start + float(at) - time.time()
        if delay > 0:
            time.sleep(delay)
        code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(key.encode()))
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
        x11.XFlush(display)
        time.sleep(0.03)
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
        x11.XFlush(display)

class Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]

class Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]

def watch_first_frame():
    W = ctypes.c_ulong
    x11.XDefaultRootWindow.restype = W
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, W, ctypes.POINTER(W), ctypes.POINTER(W),
                               ctypes.POINTER(ctypes.POINTER(W)), ctypes.POINTER(ctypes.c_uint)]
    x11.XFetchName.argtypes = [ctypes.c_void_p, W, ctypes.POINTER(ctypes.c_char_p)]
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, W, ctypes.POINTER(Attributes)]
    x11.XGetImage.restype = ctypes.POINTER(Image)
    x11.XGetImage.argtypes = [ctypes.c_void_p, W, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyImage = getattr(x11, "XDestroyImage", None)
    x11.XSetErrorHandler(ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
        lambda d, e: 0))
    root = x11.XDefaultRootWindow(display)

    def find(window):
        name = ctypes.c_char_p()
        if x11.XFetchName(display, window, ctypes.byref(name)) and name.value == b"Ironvale - preservation":
            return window
        r, p, children, n = W(), W(), ctypes.POINTER(W)(), ctypes.c_uint()
        if not x11.XQueryTree(display, window, ctypes.byref(r), ctypes.byref(p),
                              ctypes.byref(children), ctypes.byref(n)):
            return None
        for i in range(n.value):
            found = find(children[i])
            if found:
                return found
        return None

    shown = None
    while time.time() - start < 30:
        window = find(root)
        if window:
            attributes = Attributes()
            x11.XGetWindowAttributes(display, window, ctypes.byref(attributes))
            if attributes.map_state == 2:  # viewable
                if shown is None:
                    shown = time.time() - start
                image = x11.XGetImage(display, window, 0, 0, attributes.width,
                                      attributes.height, 0xFFFFFFFF, 2)
                if image:
                    img = image.contents
                    lit = any(img.data[y * img.bytes_per_line + x * 4 + c]
                              for y in range(0, img.height, 20)
                              for x in range(0, img.width, 20) for c in range(3))
                    if lit:
                        print("first frame: window shown after %.0f ms, picture on it after %.0f ms"
                              % (1000 * shown, 1000 * (time.time() - start)))
                        return
        time.sleep(0.002)
    print("first frame: no picture within 30 s")

def shoot(path):
    import struct, zlib
    W = ctypes.c_ulong
    x11.XDefaultRootWindow.restype = W
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.POINTER(Image)
    x11.XGetImage.argtypes = [ctypes.c_void_p, W, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    root = x11.XDefaultRootWindow(display)
    x11.XDisplayWidth.argtypes = x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    w, h = x11.XDisplayWidth(display, 0), x11.XDisplayHeight(display, 0)
    img = x11.XGetImage(display, root, 0, 0, w, h, 0xFFFFFFFF, 2).contents
    rows = b"".join(b"\0" + bytes(img.data[y * img.bytes_per_line + x * 4 + c]
                                    for x in range(0, w, 2) for c in (2, 1, 0))
                    for y in range(0, h, 2))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w // 2, h // 2, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))

if sys.argv[1] == "keys":
    send_keys(sys.argv[3:])
elif sys.argv[1] == "shot":
    shoot(sys.argv[3])
else:
    watch_first_frame()
PY

helpers=()
frame_files=()
if [ "${IRV_MEASURE_FIRST_FRAME:-}" = "1" ]; then
  frame_files=("$(mktemp -u)" "$(mktemp -u)")
  python3 "$x_helper" frame "${frame_files[0]}" "${frame_files[1]}" &
  helpers+=($!)
  while [ ! -e "${frame_files[0]}" ]; do sleep 0.01; done
fi
# The yardstick: a DOS emulator idling at its prompt, its window below the game's (clear of it, so
# that the pointer and the keys stay on the game's), with no sound device either.
dosbox_pid=""
dosbox_dir=""
if [ "${IRV_MEASURE_DOSBOX:-1}" != "0" ] && command -v dosbox >/dev/null; then
  dosbox_dir=$(mktemp -d)
  printf '[sdl]\noutput=surface\n[mixer]\nnosound=false\n' > "$dosbox_dir/dosbox.conf"
  HOME="$dosbox_dir" SDL_AUDIODRIVER=dummy SDL_VIDEO_WINDOW_POS=0,824 \
    dosbox -conf "$dosbox_dir/dosbox.conf" >/dev/null 2>&1 &
  dosbox_pid=$!
  # Its own start-up is not idling: it reaches its prompt first.
  sleep "${IRV_MEASURE_DOSBOX_SETTLE:-3}"
fi
start=$(date +%s.%N)
SDL_AUDIO_DRIVER="${SDL_AUDIO_DRIVER:-dummy}" "$exe" "$@" >/dev/null &
pid=$!
if [ "${#frame_files[@]}" -gt 0 ]; then echo "$start" > "${frame_files[1]}.part" && mv "${frame_files[1]}.part" "${frame_files[1]}"; fi
cleanup() {
  kill "$pid" 2>/dev/null || true
  if [ -n "$dosbox_pid" ]; then kill "$dosbox_pid" 2>/dev/null || true; fi
  if [ -n "$dosbox_dir" ]; then rm -rf "$dosbox_dir"; fi
  for h in "${helpers[@]}"; do kill "$h" 2>/dev/null || true; done
  rm -f "$x_helper" "${frame_files[@]}"
  [ -n "$scratch" ] && rm -rf "$scratch"
  return 0
}
trap cleanup EXIT
if [ -n "$keys" ]; then
  # shellcheck disable=SC2086
  python3 "$x_helper" keys "$start" $keys &
  helpers+=($!)
fi
sleep "$settle"
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# Run time of all threads in nanoseconds (the first field of each thread's schedstat).
cpu_ns() { cat /proc/"${1:-$pid}"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f", s}'; }
declare -A thread_before thread_before_ns
for t in /proc/"$pid"/task/*; do
  thread_before[${t##*/}]=$(awk '{print $14 + $15}' "$t/stat")
  thread_before_ns[${t##*/}]=$(awk '{print $1}' "$t/schedstat")
done
before=$(cpu_ticks)
before_ns=$(cpu_ns)
dosbox_before_ns=0
if [ -n "$dosbox_pid" ]; then dosbox_before_ns=$(cpu_ns "$dosbox_pid"); fi
begin=$(date +%s.%N)
sleep "$seconds"
after=$(cpu_ticks)
after_ns=$(cpu_ns)
dosbox_after_ns=0
if [ -n "$dosbox_pid" ]; then dosbox_after_ns=$(cpu_ns "$dosbox_pid"); fi
end=$(date +%s.%N)
declare -A thread_after thread_after_ns
for t in /proc/"$pid"/task/*; do
  thread_after[${t##*/}]=$(awk '{print $14 + $15}' "$t/stat")
  thread_after_ns[${t##*/}]=$(awk '{print $1}' "$t/schedstat")
done
if [ "${IRV_MEASURE_THREADS:-}" = "1" ]; then
  for t in /proc/"$pid"/task/*; do
    id=${t##*/}
    [ -n "${thread_after[$id]:-}" ] || continue
    awk -v n="$(cat "$t/comm")" -v a="${thread_before[$id]:-0}" -v b="${thread_after[$id]}" -v t="$ticks" \
      -v s="$begin" -v e="$end" -v na="${thread_before_ns[$id]:-0}" -v nb="${thread_after_ns[$id]}" \
      'BEGIN { printf "  thread %-14s %.3f%% (ticks %.2f%%)\n", n, (nb - na) / 1e7 / (e - s), 100 * (b - a) / t / (e - s) }'
  done
fi
if [ -n "${IRV_MEASURE_SHOT:-}" ]; then python3 "$x_helper" shot "$start" "$IRV_MEASURE_SHOT"; fi
for h in "${helpers[@]}"; do wait "$h" 2>/dev/null || true; done
kill -TERM "$pid"
wait "$pid" || true
trap - EXIT
cleanup
awk -v a="$before" -v b="$after" -v t="$ticks" -v s="$begin" -v e="$end" \
  -v na="$before_ns" -v nb="$after_ns" -v p="${IRV_MEASURE_PHASE:-}" \
  -v da="$dosbox_before_ns" -v db="$dosbox_after_ns" -v d="${dosbox_pid:-}" \
  'BEGIN { share = (nb - na) / 1e7 / (e - s)
           printf "cpu%s: %.3f%% of one core over %.1f s (kernel ticks: %.2f%%)", (p == "" ? "" : " (" p ")"), share, e - s, 100 * (b - a) / t / (e - s)
           if (d != "") { idle = (db - da) / 1e7 / (e - s)
                          printf "; DOSBox idling at its prompt: %.3f%%, ratio %.3f", idle, (idle > 0 ? share / idle : 0) }
           printf "\n" }'

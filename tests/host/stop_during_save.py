#!/usr/bin/env python3
"""Stopping the program at random moments, saves included.

Runs the real program on an X server (the caller provides one, e.g. xvfb-run) in a copy of the
sample world, plays it by key presses up to Save Game and stops it with SIGTERM, SIGINT or the
window manager's close request: sometimes while the save is being written (the temporary file
beside the slot exists), sometimes at any moment of the run. Every stop must end the program with
status 0, and every one of the six slots must still hold a whole game afterwards: the slot files
carry a long tail of known bytes (a save keeps what a slot holds beyond the game), so writing one
takes long enough to be caught in the middle.

Usage: stop_during_save.py <program> <sample world directory> [rounds=9]
"""
import ctypes
import ctypes.util
import glob
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

GAME_BYTES = 3913  # marker, the game record, the position
TAIL_BYTES = 24 * 1024 * 1024
WINDOW_TITLE = b"Ironvale - preservation"
SIGTERM_BIT = 1 << (signal.SIGTERM - 1)


class X:
    """Key presses through the X test extension and the close request, by ctypes."""

    def __init__(self):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        x11, xtst = self.x11, self.xtst
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        W = ctypes.c_ulong
        x11.XQueryTree.argtypes = [ctypes.c_void_p, W, ctypes.POINTER(W), ctypes.POINTER(W),
                                   ctypes.POINTER(ctypes.POINTER(W)), ctypes.POINTER(ctypes.c_uint)]
        x11.XFetchName.argtypes = [ctypes.c_void_p, W, ctypes.POINTER(ctypes.c_char_p)]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, W, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                           ctypes.c_ulong]
        xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                              ctypes.c_int, ctypes.c_ulong]
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("stop_during_save: no X display")
        # A window that is not mapped yet refuses XGetImage: such errors are only ignored.
        self.ignore_errors = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
            lambda display, error: 0)
        x11.XSetErrorHandler(self.ignore_errors)

    def key(self, name):
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeMotionEvent(self.display, 0, 100, 100, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.x11.XFlush(self.display)
        time.sleep(0.03)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XFlush(self.display)

    def find_window(self, window=None):
        x11, W = self.x11, ctypes.c_ulong
        if window is None:
            window = x11.XDefaultRootWindow(self.display)
        name = ctypes.c_char_p()
        if x11.XFetchName(self.display, window, ctypes.byref(name)) and name.value == WINDOW_TITLE:
            return window
        root, parent, children, count = W(), W(), ctypes.POINTER(W)(), ctypes.c_uint()
        if not x11.XQueryTree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                              ctypes.byref(children), ctypes.byref(count)):
            return None
        for i in range(count.value):
            found = self.find_window(children[i])
            if found:
                return found
        return None

    def picture_shown(self, window):
        """True once the window shows something other than black (the first frame)."""
        class Image(ctypes.Structure):
            _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int),
                        ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                        ("data", ctypes.POINTER(ctypes.c_uint8)), ("byte_order", ctypes.c_int),
                        ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                        ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                        ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]

        x11 = self.x11
        x11.XGetImage.restype = ctypes.POINTER(Image)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        # A few rows across the window (each image is small: they are not freed).
        for y in range(20, 600, 40):
            image = x11.XGetImage(self.display, window, 0, y, 960, 1, 0xFFFFFFFF, 2)
            if image and any(image.contents.data[i] for i in range(0, 960 * 4, 4 * 8)):
                return True
        return False

    def close_window(self):
        """WM_DELETE_WINDOW, as a window manager asks a window to close."""
        window = self.find_window()
        if not window:
            return False

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

        event = Event()
        event.client.type = 33  # ClientMessage
        event.client.window = window
        event.client.message_type = self.x11.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = self.x11.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        self.x11.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.x11.XFlush(self.display)
        return True


def signals_taken(pid):
    """True once the program has blocked SIGTERM for the thread that takes it."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("SigBlk:"):
                    return int(line.split()[1], 16) & SIGTERM_BIT != 0
    except OSError:
        pass
    return False


def slot_name(directory, slot):
    return os.path.join(directory, f"Game{slot + 1}")


class Round:
    """One run of the program, played up to a save into `slot`."""

    def __init__(self, program, directory, x, slot):
        self.x = x
        env = dict(os.environ, IRV_ASSET_DIRECTORY=directory, SDL_VIDEO_DRIVER="x11",
                   SDL_AUDIO_DRIVER="dummy")
        self.process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        self.temp = slot_name(directory, slot) + ".tmp"
        self.steps = []
        # The logo, the title tune, the first-time question, the new game, the game menu, Save
        # Game (the sixth item), the slot.
        at = 1.0
        for key, gap in [("x", 1.5), ("space", 1.5), ("y", 7), ("space", 1.5)] + \
                [("Down", 0.25)] * 5 + [("Return", 1.2)] + [("Down", 0.25)] * slot + \
                [("Return", 0)]:
            self.steps.append((at, key))
            at += gap
        self.last_key_at = at

    def wait_for_window(self, limit=60):
        """Waits until the window shows its first picture (the logo); the keys count from then."""
        end = time.time() + limit
        while time.time() < end and self.process.poll() is None:
            window = self.x.find_window()
            if window and self.x.picture_shown(window):
                self.shown = time.time()
                return True
            time.sleep(0.01)
        return False

    def play(self, until):
        """Sends the keys that are due, up to `until` seconds after the window appeared, and
        returns when the time has come or (with `until` None) when the save has begun."""
        while self.process.poll() is None:
            now = time.time() - self.shown
            while self.steps and self.steps[0][0] <= now:
                self.x.key(self.steps.pop(0)[1])
            if until is None:
                if os.path.exists(self.temp):
                    return True
                if now > self.last_key_at + 10:
                    return False
            elif now >= until:
                return True
            time.sleep(0.0005)
        return False

    def stop(self, how):
        if how == "close":
            if not self.x.close_window():
                self.process.send_signal(signal.SIGTERM)
        else:
            self.process.send_signal(signal.SIGTERM if how == "SIGTERM" else signal.SIGINT)
        try:
            return self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return "no end within 30 s"


def check_slots(directory, expected, changed_slot, image_any):
    """Every slot holds a whole game: its old bytes, or (the slot being saved) a new game in front
    of the same tail; and no temporary file is left behind."""
    problems = []
    for slot in range(6):
        name = slot_name(directory, slot)
        if not os.path.exists(name):
            problems.append(f"{name} is missing")
            continue
        with open(name, "rb") as f:
            data = f.read()
        if hashlib.sha256(data).digest() == expected[slot]["whole"]:
            continue
        if slot != changed_slot:
            problems.append(f"{name} changed although it was not saved to")
        elif len(data) != GAME_BYTES + TAIL_BYTES:
            problems.append(f"{name} has {len(data)} bytes, not {GAME_BYTES + TAIL_BYTES}")
        elif data[0] != image_any[0]:
            problems.append(f"{name} does not start with the save marker")
        elif hashlib.sha256(data[GAME_BYTES:]).digest() != expected[slot]["tail"]:
            problems.append(f"{name} lost bytes of its tail")
        else:
            expected[slot]["whole"] = hashlib.sha256(data).digest()  # the new game
    leftovers = glob.glob(os.path.join(directory, "*.tmp"))
    if leftovers:
        problems.append(f"temporary files left: {leftovers}")
    return problems


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    program, world = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 9
    seed = int(os.environ.get("IRV_STOP_SEED", str(int(time.time()))))
    rng = random.Random(seed)
    print(f"stop_during_save: seed {seed}")
    x = X()
    directory = tempfile.mkdtemp(prefix="irv_stop_")
    failures = []
    try:
        # The sample world's files have DOS names in capitals (and no slot of an earlier game: those are "Game1" to "Game6").
        for f in os.listdir(world):
            path = os.path.join(world, f)
            if os.path.isfile(path) and f.upper() == f and not f.startswith("GAME"):
                shutil.copy(path, directory)

        # A first save, played to its end, gives the game that fills the six slots.
        first = Round(program, directory, x, 0)
        if not first.wait_for_window():
            sys.exit("stop_during_save: the window did not appear")
        first.play(first.last_key_at + 3)
        status = first.stop("SIGTERM")
        image_path = slot_name(directory, 0)
        if status != 0 or not os.path.exists(image_path):
            sys.exit(f"stop_during_save: the first save did not happen (status {status})")
        with open(image_path, "rb") as f:
            image = f.read()[:GAME_BYTES]
        expected = []
        for slot in range(6):
            tail = random.Random(seed + slot).randbytes(1 << 20) * (TAIL_BYTES >> 20)
            with open(slot_name(directory, slot), "wb") as f:
                f.write(image + tail)
            expected.append({"whole": hashlib.sha256(image + tail).digest(),
                             "tail": hashlib.sha256(tail).digest()})

        caught_in_save = 0
        for number in range(rounds):
            # Three stops during saves (one of each kind), three at any moment, and so on.
            how = ["SIGTERM", "SIGINT", "close"][number % 3]
            slot = rng.randrange(6)
            during_save = (number // 3) % 2 == 0
            one = Round(program, directory, x, slot)
            if during_save:
                # Wait for the save to begin, then stop it a little later.
                if not one.wait_for_window():
                    failures.append(f"round {number}: the window did not appear")
                    one.process.kill()
                    continue
                began = one.play(None)
                # A save of a slot with its long tail takes some 15-20 ms (on a busy machine
                # too), so the stop follows the temporary file's appearance within 4 ms: a
                # longer wait let busy runs miss every save.
                time.sleep(rng.uniform(0, 0.004))
                in_save = began and os.path.exists(one.temp)
                caught_in_save += 1 if in_save else 0
                moment = "in the save" if in_save else "after the save" if began else "no save"
            else:
                # Any moment from the start, once the program takes the signals.
                started = time.time()
                while not signals_taken(one.process.pid) and time.time() - started < 10:
                    time.sleep(0.0005)
                delay = rng.uniform(0, 16)
                deadline = time.time() + delay
                if delay > 1 and one.wait_for_window(delay):
                    one.play(deadline - one.shown)
                while time.time() < deadline and one.process.poll() is None:
                    time.sleep(0.001)
                moment = f"{delay:.3f} s after start"
            status = one.stop(how)
            stderr = one.process.stderr.read().decode(errors="replace").strip()
            problems = check_slots(directory, expected, slot, image)
            print(f"round {number}: {how} {moment} (slot {slot + 1}): status {status}"
                  + ("" if not problems else "; " + "; ".join(problems)))
            if stderr:
                print("  stderr: " + stderr.replace("\n", "\n  "))
            if status != 0:
                failures.append(f"round {number}: status {status}")
            failures += [f"round {number}: {p}" for p in problems]
        print(f"stop_during_save: {caught_in_save} stops came while a save was being written")
        if caught_in_save == 0:
            failures.append("no stop came while a save was being written")
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    if failures:
        print("stop_during_save: FAILED\n  " + "\n  ".join(failures))
        return 1
    print("stop_during_save: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""How soon a live slide show answers a slide step, in the whole program.

The real program runs on a private X server with two monitors and a window
manager, a two-slide presentation in live mode on its output display (set up
as tests/e2e/live_show.py does: the library's file dialog, a drag onto the
output display's screen). Page Down and Page Up on the main window then take
the show back and forth; each step is timed from the moment the key is sent
to the first picture of the output display, read from the X screen every few
milliseconds, that differs from the one before the key.

The reference does the same slide work with nothing of ours in the way:
the same presentation played by the office suite's own slide show on an X
server of its own on the same machine at the same time, stepped through the
suite's object API by the bridge the runner uses (officebridge.py), its
screen read the same way: what the suite itself takes to show a step. The
figures are the medians and the worst of the steps of each, and ours over the
reference's.

Goal: the program's median step at most 200 ms on a quiet machine and 500 ms
beside load (run it beside `stress-ng --cpu 8`).

usage: slidestep_bench.py --program PATH [--steps N] [--shots FOLDER]
"""

import argparse
import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
import xdisplays  # noqa: E402
from live_show import LiveShowSession, slide_shown  # noqa: E402
from operator_session import OUTPUT, rect_of, run_steps  # noqa: E402
from xsession import Image, StepFailed, wait_for  # noqa: E402

# A step that shows nothing new within this long has failed.
STEP_LIMIT = float(os.environ.get("OST_STEP_LIMIT", "20"))
# The screen is read this often while a step is awaited.
READ_EVERY = 0.004
# Before the next key the picture has stood still this long.
SETTLED = 0.4


class ScreenReader:
    """Reads bands of an X server's screen through Xlib (XGetImage), fast
    enough to see a picture change within a few milliseconds."""

    class XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                    ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                    ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                    ("bits_per_pixel", ctypes.c_int)]

    def __init__(self, display, authority=None):
        if authority:
            os.environ["XAUTHORITY"] = authority
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(self.XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise StepFailed("cannot open the X display %s" % display)
        self.root = self.x.XDefaultRootWindow(self.display)

    def band(self, x, y, w, h):
        """The pixels of the rectangle as bytes (32 bits a pixel)."""
        image = self.x.XGetImage(self.display, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return b""
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * image.contents.height)
        self.x.XFree(image.contents.data)
        self.x.XFree(image)
        return data

    def look(self, rect):
        """A horizontal and a vertical band through the middle of rect and
        its diagonal's rows: a wipe from any side or a change anywhere on a
        slide's background shows in them."""
        x, y, w, h = rect
        bands = [self.band(x, y + h // 2 - 2, w, 4), self.band(x + w // 2 - 2, y, 4, h)]
        for i in range(1, 8):
            bands.append(self.band(x, y + h * i // 8, w, 1))
        return b"".join(bands)

    def close(self):
        self.x.XCloseDisplay(self.display)


def settle(reader, rect):
    """Waits until the picture stands still for SETTLED seconds; its look."""
    last = reader.look(rect)
    since = time.monotonic()
    deadline = since + STEP_LIMIT
    while time.monotonic() < deadline:
        time.sleep(0.02)
        now = reader.look(rect)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= SETTLED:
            return last
    raise StepFailed("the picture in %s does not stand still" % (rect,))


def time_step(reader, rect, send, also=None):
    """Seconds from the key to the first changed picture of rect; with also
    (a reader and its rectangle), the seconds to the first change there as
    well (None when it showed none before rect did)."""
    before = settle(reader, rect)
    other = settle(*also) if also else None
    started = time.monotonic()
    send()
    deadline = started + STEP_LIMIT
    seen_other = None
    while time.monotonic() < deadline:
        if also and seen_other is None and also[0].look(also[1]) != other:
            seen_other = time.monotonic() - started
        if reader.look(rect) != before:
            taken = time.monotonic() - started
            return (taken, seen_other) if also else taken
        time.sleep(READ_EVERY)
    raise StepFailed("nothing changed in %s within %d s of the key" % (rect, STEP_LIMIT))


def runner_screen():
    """The runner's own X server, on which its office suite plays the show:
    its display, authority file and screen size; None when none runs."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % name, "rb") as f:
                words = f.read().decode(errors="replace").split("\0")
        except OSError:
            continue
        if not words or not words[0].endswith("Xvfb") or "-auth" not in words:
            continue
        auth = words[words.index("-auth") + 1]
        if "/ostoffice-" not in auth:
            continue
        display = next((w for w in words if w.startswith(":")), None)
        size = words[words.index("-screen") + 2].split("x") if "-screen" in words else None
        if display and size:
            return display, os.path.join(os.path.dirname(auth), "xauthority"), (0, 0, int(size[0]), int(size[1]))
    return None


def load_line():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


REFERENCE_PROFILE = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" \
xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
"""
BRIDGE = os.path.join(HERE, "..", "officerunner", "converters", "officebridge.py")


class ReferenceShow:
    """The office suite's own slide show of the presentation on an X server
    of its own, 960 x 540, played and stepped through the suite's object
    API by the same bridge the runner uses (officebridge.py), with none of
    the program, the runner, the capture or the output display in the way.
    A step is timed from the request to the first changed picture of that
    X server's screen."""

    def __init__(self, presentation, work):
        self.presentation = presentation
        self.work = work
        self.processes = []
        self.display = None
        self.env = None
        self.bridge = None
        self.reader = None

    def start(self):
        log = open(os.path.join(self.work, "reference-xvfb.log"), "ab")
        xvfb, self.display = xdisplays.start("Xvfb", ["-screen", "0", "960x540x24", "-nolisten", "tcp", "-noreset"],
                                             stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        self.processes.append(xvfb)
        self.env = dict(os.environ, DISPLAY=self.display, SAL_USE_VCLPLUGIN="gen", SAL_DISABLEGL="1",
                        SAL_DISABLESKIA="1", HOME=self.work)
        profile = os.path.join(self.work, "reference-profile")
        os.makedirs(os.path.join(profile, "user"), exist_ok=True)
        with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w") as f:
            f.write(REFERENCE_PROFILE)
        pipe = "ostslidestep%d" % os.getpid()
        office = shutil.which("soffice")
        program = os.path.join(os.path.dirname(os.path.realpath(office)), "soffice.bin")
        # Started again when it asks for it (81) after it set up its new
        # profile, as its launcher would.
        self.processes.append(subprocess.Popen(
            ["/bin/sh", "-c", 'while :; do "$0" "$@"; [ $? = 81 ] || exit; done',
             program, "-env:UserInstallation=file://" + profile, "--norestore", "--nologo", "--nodefault",
             "--nolockcheck", "--nofirststartwizard", "--accept=pipe,name=%s;urp;" % pipe], env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True))
        self.bridge = subprocess.Popen(["/usr/bin/python3", BRIDGE, pipe], env=self.env, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                       start_new_session=True)
        self.processes.append(self.bridge)
        self.answer()
        self.call({"do": "open", "path": self.presentation, "hidden": False})
        self.call({"do": "show", "width": 960, "height": 540})
        self.reader = ScreenReader(self.display)

    def answer(self):
        line = self.bridge.stdout.readline()
        if not line:
            raise StepFailed("the reference's bridge ended")
        import json
        said = json.loads(line)
        if "error" in said:
            raise StepFailed("the reference's bridge: %s" % said)
        return said

    def call(self, request):
        import json
        self.bridge.stdin.write(json.dumps(request) + "\n")
        self.bridge.stdin.flush()
        return self.answer()

    def send(self, request):
        import json
        self.bridge.stdin.write(json.dumps(request) + "\n")
        self.bridge.stdin.flush()

    def slide(self):
        """The slide (1 or 2) its screen shows; None for neither."""
        data = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        shown = slide_shown(Image(data), (0, 0, 960, 540)) if data else None
        return shown[0] if shown else None

    def step(self, key):
        """The step a key asks for, as the runner asks the suite for it; its
        answer is read once the screen changed."""
        self.send({"do": "next" if key == "Next" else "previous"})

    def stop(self):
        if self.reader:
            self.reader.close()
        for process in reversed(self.processes):
            try:
                os.killpg(process.pid, 9)
            except ProcessLookupError:
                pass
            process.wait()


def summary(name, times):
    ms = sorted(t * 1000 for t in times)
    return "%s: median %.0f ms, mean %.0f ms, worst %.0f ms over %d steps" % (
        name, statistics.median(ms), statistics.mean(ms), ms[-1], len(ms))


class StepBench(LiveShowSession):
    def __init__(self, program, shots, steps):
        super().__init__(program, shots)
        self.steps = steps
        self.ours = []
        self.theirs = []
        self.painted = []

    def step_measure(self):
        window, _ = self.main_window()
        self.session.focus(window)
        reader = ScreenReader(self.session.display)
        rect = rect_of(OUTPUT)
        # Where the time goes: the runner's own screen shows when the office
        # suite painted the step.
        screen = runner_screen()
        suite = ScreenReader(screen[0], screen[1]) if screen else None
        keys = ["Next", "Prior"]
        for i in range(self.steps):
            key = keys[i % 2]
            send = lambda: self.session.run(["xdotool", "key", key])  # noqa: E731
            if suite:
                taken, painted = time_step(reader, rect, send, (suite, screen[2]))
                self.painted.append(painted)
            else:
                taken = time_step(reader, rect, send)
            self.ours.append(taken)
            print("  %s: %.0f ms%s" % (key, taken * 1000, " (the suite painted it after %s)" % (
                "%.0f ms" % (self.painted[-1] * 1000) if self.painted[-1] is not None else "-") if suite else ""),
                flush=True)
        reader.close()
        if suite:
            suite.close()

        reference = ReferenceShow(self.presentation, self.work)
        try:
            reference.start()
            wait_for(lambda: reference.slide() == 1, 180, "the reference's slide show on its slide 1")
            whole = (0, 0, 960, 540)
            for i in range(self.steps):
                key = keys[i % 2]
                self.theirs.append(time_step(reference.reader, whole, lambda: reference.step(key)))
                reference.answer()
                print("  reference %s: %.0f ms" % (key, self.theirs[-1] * 1000), flush=True)
        finally:
            reference.stop()

    STEPS = LiveShowSession.STEPS[:5] + [("slide steps timed, then the reference's", "step_measure")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--steps", type=int, default=20)
    parser.add_argument("--shots", default=None)
    args = parser.parse_args()
    shots = args.shots or tempfile.mkdtemp(prefix="ost-slidestep-")
    os.makedirs(shots, exist_ok=True)
    bench = StepBench(os.path.abspath(args.program), shots, args.steps)
    load_before = load_line()
    try:
        _, failed = run_steps(bench)
    finally:
        bench.session.close()
        shutil.rmtree(bench.work, ignore_errors=True)
    if failed:
        print("FAILED at step '%s': %s" % failed)
        print("the program's last lines:\n%s" % bench.program_log_tail())
        return 1
    print("load before %s, after %s" % (load_before, load_line()))
    print(summary("the program (key to the output display)", bench.ours))
    painted = [t for t in bench.painted if t is not None]
    if painted:
        print(summary("of which the key to the runner's suite painting the step", painted))
    print(summary("reference (the suite's own show stepped by its bridge, request to its screen)", bench.theirs))
    print("ratio of the medians %.2f" % (statistics.median(bench.ours) / statistics.median(bench.theirs)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""A private X session for driving the real program as an operator does.

Starts its own Xvfb (on a free display number the server picks itself), splits
its one wide screen into two RandR monitors, runs a window manager on it and
gives the program an isolated home folder. Everything started here is ended
by close(), which runs even when a step fails.

Every wait follows the machine: its seconds are those of a quiet machine,
and they stretch while other work wants the processors too
(scripts/machineload.py).

Only the Python standard library is used; screenshots come from ImageMagick's
import, input from xdotool.
"""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "scripts"))
import machineload  # noqa: E402
import xdisplays  # noqa: E402


def _die_with_parent():
    """Run in each child before it starts: the kernel kills it when the test
    process goes, even when that is killed outright (a test timeout)."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class StepFailed(Exception):
    pass


def wait_for(condition, timeout, what, interval=0.2):
    """Polls condition() until it gives a true value, which is returned.
    timeout is in seconds of a quiet machine: the wait stretches with the
    machine's load. Raises StepFailed naming what was awaited (what, or what()
    asked then) once it is spent."""
    budget = machineload.Budget(timeout)
    while True:
        value = condition()
        if value:
            return value
        if budget.left() <= 0:
            raise StepFailed("timed out after %ds (%ds of a quiet machine) waiting for %s"
                             % (budget.waited(), timeout, what() if callable(what) else what))
        time.sleep(interval)


def stretched(seconds):
    """A limit of seconds on a quiet machine, for the machine as it is now."""
    return seconds * machineload.factor()


class Image:
    """An RGB picture read from a binary PPM."""

    def __init__(self, data):
        # Header: P6 <width> <height> <maxval> then one whitespace byte.
        fields = []
        pos = 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise ValueError("not an 8-bit binary PPM")
        self.width = int(fields[1])
        self.height = int(fields[2])
        self.pixels = data[pos + 1:pos + 1 + self.width * self.height * 3]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.pixels[i], self.pixels[i + 1], self.pixels[i + 2]

    def grid(self, rect, step):
        """(x, y, (r, g, b)) for every step-th pixel of rect = (x, y, w, h)."""
        x0, y0, w, h = rect
        x1 = min(self.width, x0 + w)
        y1 = min(self.height, y0 + h)
        for y in range(max(0, y0), y1, step):
            row = y * self.width * 3
            for x in range(max(0, x0), x1, step):
                i = row + x * 3
                yield x, y, (self.pixels[i], self.pixels[i + 1], self.pixels[i + 2])


def classify(rgb):
    """A colour name for the plain colours the test clips are made of."""
    r, g, b = rgb
    if r > 200 and g > 200 and b > 200:
        return "white"
    if r > 170 and g < 80 and b < 80:
        return "red"
    if b > 170 and r < 80 and g < 80:
        return "blue"
    if g > 150 and r < 90 and b < 90:
        return "green"
    if r > 190 and g > 190 and b < 80:
        return "yellow"
    if g > 170 and b > 170 and r < 80:
        return "cyan"
    if r < 24 and g < 24 and b < 24:
        return "black"
    return None


def colour_box(image, rect, colour, step=2):
    """Bounding box (x, y, w, h) and count of the pixels of colour in rect."""
    xs = []
    ys = []
    for x, y, rgb in image.grid(rect, step):
        if classify(rgb) == colour:
            xs.append(x)
            ys.append(y)
    if not xs:
        return None, 0
    return (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1), len(xs)


class XSession:
    def __init__(self, artefacts, monitors):
        """monitors: [(name, x, y, w, h)], placed side by side on one screen."""
        self.artefacts = artefacts
        self.monitors = monitors
        self.processes = []
        self.home = tempfile.mkdtemp(prefix="ost-e2e-home-")
        self.display = None
        self.env = None

    # -- start-up ---------------------------------------------------------

    def start(self):
        width = max(m[1] + m[3] for m in self.monitors)
        height = max(m[2] + m[4] for m in self.monitors)
        # A display number of its own, which no other X server of the machine shares.
        log = open(os.path.join(self.artefacts, "xvfb.log"), "ab")
        try:
            xvfb, self.display = xdisplays.start(
                "Xvfb", ["-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp", "-noreset",
                         "+extension", "RANDR", "+extension", "GLX"],
                timeout=stretched(30), stdout=log, stderr=subprocess.STDOUT, env=dict(os.environ),
                start_new_session=True, preexec_fn=_die_with_parent)
        except RuntimeError as error:
            raise StepFailed("Xvfb did not start (see xvfb.log): %s" % error)
        finally:
            log.close()
        self.processes.append(("xvfb", xvfb))

        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "WAYLAND_", "QT_", "XAUTHORITY", "SESSION_MANAGER"))}
        env.update({
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.home, "run"),
            "QT_QPA_PLATFORM": "xcb",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
            os.makedirs(env[key], mode=0o700, exist_ok=True)
        self.env = env

        # The server's one output covers the whole screen; the first monitor
        # takes the output, the others are monitors of their own.
        for i, (name, x, y, w, h) in enumerate(self.monitors):
            self.run(["xrandr", "--setmonitor", name,
                      "%d/%dx%d/%d+%d+%d" % (w, w * 254 // 960, h, h * 254 // 960, x, y),
                      "screen" if i == 0 else "none"])
        listed = self.run(["xrandr", "--listmonitors"])
        if "%d:" % (len(self.monitors) - 1) not in listed:
            raise StepFailed("the X server did not take the monitors:\n" + listed)

        self._spawn("openbox", ["openbox", "--sm-disable"], env=env)
        wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False), 30, "the window manager")

    def _spawn(self, name, argv, env=None, **kwargs):
        log = open(os.path.join(self.artefacts, name + ".log"), "ab")
        process = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, env=env or self.env,
                                   start_new_session=True, preexec_fn=_die_with_parent, **kwargs)
        log.close()
        self.processes.append((name, process))
        return process

    def launch(self, name, argv):
        """Starts a program in the session; it is ended by close()."""
        return self._spawn(name, argv)

    def run(self, argv, check=True, timeout=30):
        result = subprocess.run(argv, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                timeout=stretched(timeout))
        out = result.stdout.decode(errors="replace")
        if check and result.returncode != 0:
            raise StepFailed("%s failed (%d): %s" % (" ".join(argv), result.returncode, out.strip()))
        return out

    # -- ending -----------------------------------------------------------

    @staticmethod
    def stop(process, grace=10):
        if process.poll() is not None:
            return
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait(10)

    def close(self):
        # The program first, then the window manager, the server last.
        for _, process in reversed(self.processes):
            self.stop(process)
        self.processes = []
        shutil.rmtree(self.home, ignore_errors=True)

    # -- looking ----------------------------------------------------------

    def screenshot(self, path=None):
        """The whole screen as an Image; saved as PNG too when a path is given."""
        data = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=stretched(60)).stdout
        image = Image(data)
        if path:
            subprocess.run(["convert", "ppm:-", path], input=data, env=self.env, timeout=stretched(60),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return image

    def windows(self, name, visible=True):
        """Ids of the windows whose title matches the pattern name."""
        argv = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", name]
        out = self.run(argv, check=False)
        return [line.strip() for line in out.splitlines() if line.strip().isdigit()]

    def geometry(self, window):
        """(x, y, w, h) of a window on the screen."""
        values = {}
        for line in self.run(["xdotool", "getwindowgeometry", "--shell", window]).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value) if value.lstrip("-").isdigit() else value
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def window_name(self, window):
        return self.run(["xdotool", "getwindowname", window], check=False).strip()

    def active_window(self):
        return self.run(["xdotool", "getactivewindow"], check=False).strip()

    def focused(self):
        """The window that has the keyboard focus ("" when none has)."""
        out = self.run(["xdotool", "getwindowfocus", "-f"], check=False).strip()
        return out if out.isdigit() else ""

    # -- acting -----------------------------------------------------------

    def focus(self, window, timeout=30):
        """Asks the window manager to activate window, as a click on it
        would, and waits until it has the keyboard focus: keys sent before
        the window manager hands it over go to whatever had it."""
        window = str(window)
        asked = [None]

        def has():
            if self.focused() == window:
                return True
            # Asked again now and then: a request made while the window was
            # still being mapped can come to nothing.
            if asked[0] is None or time.monotonic() - asked[0] > 3:
                self.run(["xdotool", "windowactivate", window], check=False)
                asked[0] = time.monotonic()
            return False

        wait_for(has, timeout, lambda: "the keyboard focus on window %s (%s; it is on %s)"
                 % (window, self.window_name(window) or "gone", self.focused() or "none"), 0.1)

    def key(self, *keys, to=None):
        """Presses keys; with to, once that window has the keyboard focus."""
        if to:
            self.focus(to)
        self.run(["xdotool", "key", "--clearmodifiers"] + list(keys))

    def type(self, text, to=None):
        """Types text; with to, once that window has the keyboard focus."""
        if to:
            self.focus(to)
        self.run(["xdotool", "type", "--delay", "20", text])

    def click(self, x, y, button=1, repeat=1):
        self.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "--repeat", str(repeat),
                  "--delay", "120", str(button)])

    def drag(self, start, end, steps=12):
        """Presses the left button at start, moves in steps to end and releases."""
        self.run(["xdotool", "mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1"])
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.run(["xdotool", "mousemove", "--sync", str(x), str(y)])
            time.sleep(0.05)  # pointer motion pacing, so the toolkit sees a drag
        self.run(["xdotool", "mouseup", "1"])


def near(rgb, tolerance=6):
    """A colour test for rgb give or take tolerance in each channel."""
    return lambda c: all(abs(a - b) <= tolerance for a, b in zip(c, rgb))


def colour_blobs(image, rect, colour, step=4, minimum=6):
    """Connected areas of colour (a name or a test) in rect, sampled every step pixels, as
    [(x, y, w, h, count)], largest first; areas under minimum samples are left out."""
    matches = colour if callable(colour) else (lambda rgb: classify(rgb) == colour)
    cells = set()
    for x, y, rgb in image.grid(rect, step):
        if matches(rgb):
            cells.add((x // step, y // step))
    blobs = []
    while cells:
        stack = [cells.pop()]
        xs = []
        ys = []
        while stack:
            cx, cy = stack.pop()
            xs.append(cx)
            ys.append(cy)
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    n = (cx + dx, cy + dy)
                    if n in cells:
                        cells.remove(n)
                        stack.append(n)
        if len(xs) >= minimum:
            blobs.append((min(xs) * step, min(ys) * step, (max(xs) - min(xs) + 1) * step,
                          (max(ys) - min(ys) + 1) * step, len(xs)))
    return sorted(blobs, key=lambda b: -b[4])


def two_colour_pictures(image, rect, top, bottom, step=4):
    """Pictures made of a top-colour area standing on a bottom-colour area of
    about its width, as [(x, y, w, h)], largest first."""
    found = []
    lower = colour_blobs(image, rect, bottom, step)
    for t in colour_blobs(image, rect, top, step):
        for b in lower:
            overlap = min(t[0] + t[2], b[0] + b[2]) - max(t[0], b[0])
            gap = b[1] - (t[1] + t[3])
            if overlap > 0.6 * max(t[2], b[2]) and -2 * step <= gap <= 3 * step:
                found.append((min(t[0], b[0]), t[1], max(t[0] + t[2], b[0] + b[2]) - min(t[0], b[0]),
                              b[1] + b[3] - t[1]))
    return sorted(found, key=lambda r: -r[2] * r[3])

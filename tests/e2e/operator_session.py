#!/usr/bin/env python3
"""An operator's session with the real program, end to end.

The program runs as a process of its own on a private X server with two
monitors (the main one and the output display) and a window manager, and is
driven only through the mouse and keyboard: a new project through its dialog,
two clips added through the media library's file dialog, one dragged onto the
program editor, played, the output display checked for the clip the right way
up and moving, saved, the program closed, started again, the project opened
from the start page's recent list, and played again; then the clip is picked
on the canvas and its position, size, angle, volume and play mode are changed
in the right-hand property page, the output display follows, and the project
saved, closed and opened again keeps them.

Each step leaves a screenshot in the screenshot folder; a failing step leaves
one named after it with "FAILED" and the test stops there, naming the step.

usage: operator_session.py --program PATH --shots FOLDER
"""

import argparse
import glob
import re
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import StepFailed, XSession, colour_blobs, colour_box, near, two_colour_pictures, wait_for  # noqa: E402

MAIN = ("Main", 0, 0, 1920, 1080)
OUTPUT = ("Output", 1920, 0, 960, 540)

# What the program's screens look like, for finding things on them (the
# toolkit's widgets are no windows of their own, so xdotool cannot name them):
# the start page's buttons, the recent-project rows, the program editor's
# surroundings and what it shows of the canvas: the screen of the output
# display, a shade lighter than the surroundings.
BUTTON_BLUE = (38, 135, 254)
RECENT_ROW = (50, 57, 73)
EDITOR_BLACK = (11, 11, 11)
CANVAS = (19, 19, 19)
SCREEN_AREA = CANVAS

# The library's group list: the colour of its chosen row.
NAVIGATOR_CHOSEN = (37, 80, 133)

# The property page's line edits: dark boxes on the page's rows.
FIELD_BLACK = (11, 11, 11)
# What the page sets: canvas position and size, angle, volume, play mode 2
# (play a set number of times).
EDIT_X, EDIT_Y, EDIT_W, EDIT_H, EDIT_ANGLE, EDIT_VOLUME, EDIT_PLAY_MODE = 100, 60, 320, 180, 180, 40, 2

# The deadlines are generous: the test shares the machine with the others.
START_TIMEOUT = 60
ACTION_TIMEOUT = 45


def make_clips(folder):
    """Two clips made here: "upright" has a red top half, a blue bottom half, a
    white block at the top left and a green square moving along the bottom;
    "second" is yellow over cyan."""
    upright = os.path.join(folder, "upright.mp4")
    second = os.path.join(folder, "second.mp4")
    common = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"]
    subprocess.run(common + [
        "-f", "lavfi", "-i", "color=c=red:s=640x360:r=25:d=60",
        "-f", "lavfi", "-i", "color=c=0x00ff00:s=64x64:r=25:d=60",
        "-filter_complex",
        "[0]drawbox=x=0:y=180:w=640:h=180:color=blue:t=fill,"
        "drawbox=x=24:y=24:w=128:h=72:color=white:t=fill[b];"
        "[b][1]overlay=x='mod(t*120,576)':y=250,format=yuv420p",
        "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", upright], check=True)
    subprocess.run(common + [
        "-f", "lavfi", "-i", "color=c=yellow:s=640x360:r=25:d=60",
        "-vf", "drawbox=x=0:y=180:w=640:h=180:color=cyan:t=fill,format=yuv420p",
        "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", second], check=True)
    return upright, second


def saved_file_items(path):
    """The file items of a saved project as dictionaries of their attributes."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    items = []
    for tag in re.finditer(r"<[A-Za-z_]+\s([^<>]*\bplayMode=\"[^<>]*)>", text):
        items.append(dict(re.findall(r'([A-Za-z_]+)="([^"]*)"', tag.group(1))))
    return items


def quad_box(position):
    """(left, top, width, height) of a saved "position" of eight numbers."""
    v = [float(n) for n in position.split(",")]
    xs, ys = v[0::2], v[1::2]
    return min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys)


def rect_of(monitor):
    return monitor[1:]


def judge_clip(image, rect, step=4):
    """None when rect shows the "upright" clip the right way up; otherwise
    what is wrong with what it shows. A finer step finds a smaller picture."""
    reds = colour_blobs(image, rect, "red", step, 12)
    blues = colour_blobs(image, rect, "blue", step, 12)
    if not reds or not blues:
        return "the clip is not shown (red areas %d, blue areas %d)" % (len(reds), len(blues))
    red, blue = reds[0], blues[0]
    if red[1] > blue[1]:
        return "red is below blue: the picture is upside down"
    whites = colour_blobs(image, red[:4], "white", 1, 2)
    if not whites:
        return "no white mark inside the red half: the picture is turned or cut"
    if whites[0][0] + whites[0][2] / 2 > red[0] + red[2] / 2:
        return "the white mark is on the right: the picture is mirrored"
    return None


def green_position(image, rect):
    box, count = colour_box(image, rect, "green", 2)
    return None if count < 5 else box[0]


def run_steps(driver):
    """Runs the driver's STEPS, (title, method name) pairs, in order until one
    fails, which leaves a screenshot named after it (driver.shot). Gives the
    titles passed and the failure, (title, error), or None."""
    passed = []
    for title, method in driver.STEPS:
        print("step: %s" % title, flush=True)
        began = time.monotonic()
        try:
            getattr(driver, method)()
        except Exception as error:  # every failure is reported with its screenshot
            if not isinstance(error, StepFailed):
                traceback.print_exc()
            try:
                _, path = driver.shot("FAILED-" + method[5:].replace("_", "-"))
                print("screenshot of the failure: %s" % path)
            except Exception as shot_error:
                print("no screenshot of the failure: %s" % shot_error)
            return passed, (title, error)
        print("  done in %.0f s" % (time.monotonic() - began), flush=True)
        passed.append(title)
    return passed, None


class OperatorSession:
    def __init__(self, program, shots):
        self.program = program
        self.shots = shots
        self.work = tempfile.mkdtemp(prefix="ost-e2e-work-")
        self.session = XSession(shots, [MAIN, OUTPUT])
        self.process = None
        self.runs = 0
        self.step_number = 0
        self.project_folder = os.path.join(self.work, "projects")
        self.project_name = "E2EShow"
        self.clips = ()
        self.canvas_rect = None
        self.edited_box = None

    # -- helpers ----------------------------------------------------------

    def shot(self, name):
        self.step_number += 1
        path = os.path.join(self.shots, "%02d-%s.png" % (self.step_number, name))
        return self.session.screenshot(path), path

    def program_windows(self):
        """(id, geometry) of the program's visible windows, largest first, a
        window before the native parts of the same size it holds (they were
        made after it), from one xdotool call: the program's windows number
        some forty, and a call each is slow on a loaded machine."""
        # Every condition must hold (--all), and the name pattern takes every
        # name: without one, search would take the next command for its pattern.
        out = self.session.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                                "--name", ".*", "getwindowgeometry", "--shell", "%@"], check=False)
        found, values = [], {}
        for line in out.splitlines() + ["WINDOW=end"]:
            key, _, value = line.partition("=")
            if key == "WINDOW":
                if {"WINDOW", "X", "Y", "WIDTH", "HEIGHT"} <= values.keys():
                    found.append((str(values["WINDOW"]),
                                  (values["X"], values["Y"], values["WIDTH"], values["HEIGHT"])))
                values = {}
            if value.lstrip("-").isdigit():
                values[key] = int(value)
        return sorted(found, key=lambda w: (-w[1][2] * w[1][3], int(w[0])))

    def main_window_now(self):
        windows = [w for w in self.program_windows() if w[1][2] >= 800 and w[1][3] >= 500
                   and w[1][0] < MAIN[3]]
        return windows[0] if windows else None

    def main_window(self):
        """The main window; on a loaded machine it may be between two states
        (mapped again, resized) for a moment, so it is waited for."""
        return wait_for(self.main_window_now, ACTION_TIMEOUT, "the program's main window")

    def front(self):
        """The main window, given the keyboard focus as an operator's click on
        it gives it: (id, geometry)."""
        window, geometry = self.main_window()
        self.session.focus(window)
        return window, geometry

    def wait_window(self, pattern, what, timeout=ACTION_TIMEOUT):
        return wait_for(lambda: self.session.windows(pattern), timeout, what)[0]

    def start_program(self):
        self.runs += 1
        self.process = self.session.launch("ostrevane-run%d" % self.runs, [self.program])
        window = wait_for(lambda: self.process.poll() is None and self.main_window_now()
                          or (self.process.poll() is not None and "exited"),
                          START_TIMEOUT, "the program's main window")
        if window == "exited":
            raise StepFailed("the program exited with code %d before showing its window" % self.process.returncode)
        # Once its window shows, the program names every hook its start-up left empty: none may be.
        path = os.path.join(self.shots, "ostrevane-run%d.log" % self.runs)

        def hooks_line():
            if not os.path.exists(path):
                return None
            with open(path, encoding="utf-8", errors="replace") as log:
                return next((line.strip() for line in log if line.startswith("Unset hooks (")), None)

        line = wait_for(hooks_line, ACTION_TIMEOUT, "the program's line of unset hooks")
        if not line.startswith("Unset hooks (0 of "):
            raise StepFailed("the program's start-up left hooks empty: %s" % line)
        return window

    def locate_new_button(self, image, main):
        """The start page's "新建" button: the left one of its two blue buttons."""
        x, y, w, h = main
        buttons = [b for b in colour_blobs(image, (x, y, w, h // 4), near(BUTTON_BLUE, 12), 2)
                   if 40 <= b[2] <= 200 and 16 <= b[3] <= 60]
        if len(buttons) < 2:
            return None
        left = min(buttons, key=lambda b: b[0])
        return left[0] + left[2] // 2, left[1] + left[3] // 2

    def locate_library_area(self, image, main):
        """A point in the media library's empty area: the library fills the
        window below the program editor, its tiles at the top."""
        found = self.locate_editor(image, main)
        if not found:
            return None
        editor = found[0]
        bottom = editor[1] + editor[3]
        return editor[0] + editor[2] // 2, bottom + (main[1] + main[3] - bottom) * 3 // 4

    def locate_editor(self, image, main):
        """The program editor's picture area (its black surroundings and the
        canvas together, whatever the zoom) and the canvas, as two rectangles."""
        x, y, w, h = main
        upper = (x, y, w, h * 2 // 3)
        big = w * h // 64 // 64  # samples of an area of at least 1/64 of the window
        parts = [b for b in colour_blobs(image, upper, near(EDITOR_BLACK, 6), 8) if b[4] >= big // 4]
        canvases = [b for b in colour_blobs(image, upper, near(CANVAS, 4), 8) if b[4] >= 4]
        parts += [b for b in canvases if b[4] >= big // 4]
        if not parts or sum(b[2] * b[3] for b in parts) < w * h // 16:
            return None
        left = min(b[0] for b in parts)
        top = min(b[1] for b in parts)
        right = max(b[0] + b[2] for b in parts)
        bottom = max(b[1] + b[3] for b in parts)
        return (left, top, right - left, bottom - top), canvases[0][:4] if canvases else None

    def locate_recent_entry(self, image, main):
        """The first row of the start page's recent-project list."""
        x, y, w, h = main
        rows = [b for b in colour_blobs(image, main, near(RECENT_ROW, 3), 4)
                if 150 <= b[2] <= 800 and 24 <= b[3] <= 140]
        if not rows:
            return None
        row = min(rows, key=lambda b: b[1])
        return row[0] + row[2] // 2, row[1] + row[3] // 2

    def find_tiles(self, image):
        window = self.main_window_now()
        if not window:  # between two states of the window (a loaded machine): asked again
            return None
        main = window[1]
        lower = (main[0], main[1] + main[3] // 3, main[2], main[3] * 2 // 3)
        upright = two_colour_pictures(image, lower, "red", "blue")
        second = two_colour_pictures(image, lower, "yellow", "cyan")
        if not upright or not second:
            return None
        return {"upright": upright[0], "second": second[0]}

    def log_folder(self):
        """The program's log folder in the session's home: the operation log's files and the log files."""
        return os.path.join(self.session.home, "data", "Ostrevane M7", "Log")

    def operation_log(self):
        """The operation log's files, oldest first, as one text."""
        text = ""
        for path in sorted(glob.glob(os.path.join(self.log_folder(), "*_log"))):
            with open(path, encoding="utf-8", errors="replace") as f:
                text += f.read()
        return text

    def gadget_tile(self, colour, tolerance, what):
        """Opens the library's 小工具 group (the row under the chosen 素材 in its
        group list) and gives the box of its tile of the colour."""
        window, main = self.main_window()
        x, y, w, h = main
        self.session.focus(window)
        navigator = (x, y + h // 2, 160, h // 2)
        chosen = wait_for(lambda: [b for b in colour_blobs(self.session.screenshot(), navigator,
                                                           near(NAVIGATOR_CHOSEN, 6), 2, 4) if b[2] >= 60],
                          ACTION_TIMEOUT, "the library's chosen group")[0]
        self.session.click(chosen[0] + chosen[2] // 2, chosen[1] + chosen[3] + chosen[3] // 2)
        return wait_for(lambda: [b[:4] for b in colour_blobs(self.session.screenshot(),
                                                             (x + 160, y + h // 2, w - 160, h // 4),
                                                             near(colour, tolerance), 4) if b[2] >= 100],
                        ACTION_TIMEOUT, what)[0]

    def reopen_recovered(self):
        """Starts the program again, opens the project of the start page's
        recent list and answers its recovery question (自动恢复) with its
        default, Yes; gives the main window's geometry once the play page shows."""
        _, main = self.start_program()
        entry = wait_for(lambda: self.locate_recent_entry(self.session.screenshot(), main), ACTION_TIMEOUT,
                         "the project in the start page's recent list")
        self.session.click(entry[0], entry[1], repeat=2)
        question = self.wait_window("自动恢复", "the recovery question (自动恢复)")
        self.shot("recovery-question")
        self.session.key("Return", to=question)
        wait_for(lambda: self.locate_editor(self.session.screenshot(), main), START_TIMEOUT,
                 "the recovered project's play page")
        return main

    def program_log_tail(self, lines=15):
        path = os.path.join(self.shots, "ostrevane-run%d.log" % self.runs)
        try:
            with open(path, errors="replace") as log:
                return "".join(log.readlines()[-lines:])
        except OSError:
            return ""

    def project_files(self):
        return glob.glob(os.path.join(self.project_folder, "**", "*.orv"), recursive=True)

    # -- steps ------------------------------------------------------------

    def step_start(self):
        os.makedirs(self.project_folder)
        self.clips = make_clips(self.work)
        self.session.start()
        self.start_program()
        self.shot("start-page")

    def stable_new_button(self):
        """The 新建 button where two looks in a row find it: the window manager
        may still be placing the freshly shown window."""
        seen = []

        def settled():
            _, main = self.main_window()
            seen.append(self.locate_new_button(self.session.screenshot(), main))
            return len(seen) >= 2 and seen[-1] is not None and seen[-1] == seen[-2] and seen[-1]

        return wait_for(settled, ACTION_TIMEOUT, "the start page's 新建 button")

    def step_new_project(self):
        _, main = self.main_window()
        self.session.click(*self.stable_new_button())
        # On a loaded machine a first click has gone unanswered (the dialog
        # never came, the start page unchanged): the operator clicks again.
        try:
            dialog = self.wait_window("新建工程", "the new-project dialog", ACTION_TIMEOUT // 2)
        except StepFailed:
            self.shot("new-project-click-unanswered")
            self.session.click(*self.stable_new_button())
            dialog = self.wait_window("新建工程", "the new-project dialog (新建工程) after clicking 新建")
        self.session.focus(dialog)
        # The name field, then the folder field, each clicked and filled.
        x, y, w, h = self.session.geometry(dialog)
        # The dialog's own edge, not a black band: this X screen has no
        # compositing manager, so a translucent shadow margin would show black.
        edge = wait_for(lambda: self.session.screenshot().pixel(x + 1, y + h // 2), ACTION_TIMEOUT,
                        "a picture of the new-project dialog")
        if max(edge) < 24:
            self.shot("new-project-dialog-edge")
            raise StepFailed("the new-project dialog's edge at (%d, %d) is black %s: a shadow margin without a "
                          "compositing manager" % (x + 1, y + h // 2, edge))
        for fraction, text in ((0.355, self.project_name), (0.54, self.project_folder)):
            self.session.click(x + w // 2, y + int(h * fraction))
            self.session.key("ctrl+a")
            self.session.type(text)
        self.shot("new-project-dialog")
        self.session.key("Return")
        # On a loaded machine a Return has gone unanswered (the dialog filled in and still open): the
        # operator clicks its 确认 button.
        try:
            wait_for(lambda: not self.session.windows("新建工程"), ACTION_TIMEOUT // 2, "the dialog to close")
        except StepFailed:
            self.shot("new-project-return-unanswered")
            if self.session.windows("新建工程"):
                self.session.click(x + int(w * 0.414), y + int(h * 0.85))
            wait_for(lambda: not self.session.windows("新建工程"), ACTION_TIMEOUT,
                     "the dialog to close after clicking 确认")
        expected = os.path.join(self.project_folder, self.project_name + ".orv")
        wait_for(lambda: os.path.exists(expected), ACTION_TIMEOUT,
                 "the project file %s (found: %s)" % (expected, self.project_files()))
        wait_for(lambda: self.locate_editor(self.session.screenshot(), main), ACTION_TIMEOUT,
                 "the play page with the program editor")
        self.shot("project-open")

    def step_add_clips(self):
        _, main = self.main_window()
        for clip in self.clips:
            # A click in the library's empty area gives it the keyboard focus.
            spot = wait_for(lambda: self.locate_library_area(self.session.screenshot(), main), ACTION_TIMEOUT,
                            "the media library's empty area")
            window, _ = self.front()
            self.session.click(*spot)
            self.session.key("ctrl+i", to=window)
            dialog = self.wait_window("选择文件", "the library's file dialog")
            self.session.type(clip, to=dialog)
            self.shot("file-dialog-" + os.path.basename(clip)[:-4])
            self.session.key("Return")
            wait_for(lambda: not self.session.windows("选择文件"), ACTION_TIMEOUT, "the file dialog to close")
        tiles = wait_for(lambda: self.find_tiles(self.session.screenshot()), ACTION_TIMEOUT,
                         "both clips' tiles in the library")
        self.shot("clips-in-library")
        self.tiles = tiles

    def step_drag_to_canvas(self):
        upright = self.tiles["upright"]
        _, main = self.main_window()
        editor, canvas = wait_for(lambda: self.locate_editor(self.session.screenshot(), main), ACTION_TIMEOUT,
                                  "the program editor")
        if not canvas:
            raise StepFailed("the program editor shows no canvas")
        self.canvas_rect = editor
        # As an operator would, the clip goes onto the output display's screen
        # drawn on the canvas; without one, onto the middle of the canvas.
        image = self.session.screenshot()
        screens = [b for b in colour_blobs(image, editor, near(SCREEN_AREA, 2), 4) if b[4] >= 16]
        area = screens[0] if screens else canvas
        target = (area[0] + area[2] // 2, area[1] + area[3] // 2)
        self.session.drag((upright[0] + upright[2] // 2, upright[1] + upright[3] // 2), target)
        # The editor shows the canvas at whatever zoom it has: look closely.
        self.wait_clip(editor, "the program editor after the drop", 1)
        self.shot("clip-on-canvas")

    def check_output_plays(self, name):
        """The output program plays from its creation (and a reopened project
        as it was saved), so the clip on it moves already; Space pauses it and
        Space again plays it."""
        self.wait_output_clip(name + "-before-space")
        window, _ = self.main_window()
        self.session.key("space", to=window)
        self.wait_output_still(name + "-paused")
        self.session.key("space", to=window)
        self.wait_output_clip(name)

    def wait_output_still(self, name):
        output = rect_of(OUTPUT)

        def still():
            first = green_position(self.session.screenshot(), output)
            time.sleep(0.5)
            return first is not None and green_position(self.session.screenshot(), output) == first

        wait_for(still, ACTION_TIMEOUT, "the clip to stand still on the output display after Space (it does not pause)")
        self.shot(name)

    def wait_clip(self, rect, where, step=4):
        """Waits until rect shows the "upright" clip the right way up; the
        failure names what was seen instead. Gives the last screenshot.
        rect may be a function of the screenshot giving the rectangle (or
        None while it is not there), for a page that is still being laid out."""
        last = {}

        def upright():
            last["image"] = self.session.screenshot()
            area = rect(last["image"]) if callable(rect) else rect
            if area is None:
                last["verdict"] = "it is not shown"
                return False
            last["verdict"] = judge_clip(last["image"], area, step)
            return last["verdict"] is None

        try:
            wait_for(upright, ACTION_TIMEOUT, "the clip on " + where)
        except StepFailed:
            raise StepFailed("%s does not show the clip upright: %s" % (where, last.get("verdict")))
        return last["image"]

    def wait_output_clip(self, name):
        output = rect_of(OUTPUT)
        image = self.wait_clip(output, "the output display")
        first = green_position(image, output)
        wait_for(lambda: green_position(self.session.screenshot(), output) not in (None, first),
                 ACTION_TIMEOUT, "the clip to move on the output display (it does not play)")
        self.shot(name)

    def step_play(self):
        self.check_output_plays("output-playing")

    def step_save(self):
        files = self.project_files()
        before = {f: os.stat(f).st_mtime_ns for f in files}
        window, _ = self.main_window()
        self.session.key("ctrl+s", to=window)
        wait_for(lambda: any(os.stat(f).st_mtime_ns != before.get(f) for f in self.project_files()),
                 ACTION_TIMEOUT, "the project file to be written")
        self.shot("saved")

    def step_quit(self):
        window, (x, y, w, h) = self.main_window()
        # The close button at the right end of the program's own caption bar.
        self.session.click(x + w - 23, y + 20)
        answered = []

        def ended():
            if self.process.poll() is not None:
                return True
            # A question (keep the changes?) is answered with its default button.
            # The program's own windows and their native parts carry its name.
            for candidate, _ in self.program_windows():
                if self.session.window_name(candidate) in ("", "Ostrevane M7", "输出窗口") or candidate in answered:
                    continue
                self.shot("quit-question")
                self.session.key("Return", to=candidate)
                answered.append(candidate)
            return False

        wait_for(ended, START_TIMEOUT, "the program to end")
        if self.process.returncode != 0:
            raise StepFailed("the program ended with code %d" % self.process.returncode)

    def step_reopen(self, upside_down=False):
        _, main = self.start_program()
        entry = wait_for(lambda: self.locate_recent_entry(self.session.screenshot(), main), ACTION_TIMEOUT,
                         "the project in the start page's recent list")
        self.shot("start-page-recent")
        self.session.click(entry[0], entry[1], repeat=2)
        editor = wait_for(lambda: self.locate_editor(self.session.screenshot(), main), START_TIMEOUT,
                          "the reopened project's play page")[0]
        wait_for(lambda: self.find_tiles(self.session.screenshot()), ACTION_TIMEOUT,
                 "both clips' tiles in the reopened project's library")
        if upside_down:
            wait_for(lambda: two_colour_pictures(self.session.screenshot(), editor, "blue", "red", 1),
                     ACTION_TIMEOUT, "the turned clip in the reopened project's program editor")
        else:
            self.wait_clip(editor, "the reopened project's program editor", 1)
        self.shot("reopened")

    def step_play_again(self):
        self.check_output_plays("output-playing-again")


    # -- the property page ---------------------------------------------------

    def page_fields(self, image, main):
        """The program-file page's line edits, row by row: the rows of one box
        (volume, then the angle below the size) and the two rows of two boxes
        (X and Y, W and H). None until the page shows a picked item."""
        x, y, w, h = main
        panel = (x + w - 400, y + 40, 400, h * 2 // 3)
        boxes = [b for b in colour_blobs(image, panel, near(FIELD_BLACK, 3), 2, 4)
                 if 30 <= b[2] <= 140 and 12 <= b[3] <= 30]
        rows = []
        for box in sorted(boxes, key=lambda b: (b[1], b[0])):
            centre = box[1] + box[3] // 2
            if rows and abs(rows[-1][0] - centre) <= 6:
                rows[-1][1].append(box)
            else:
                rows.append((centre, [box]))
        pairs = [i for i, r in enumerate(rows) if len(r[1]) == 2]
        if len(pairs) < 2 or pairs[1] != pairs[0] + 1 or pairs[0] == 0 or pairs[1] + 1 >= len(rows):
            return None
        volume, position, size, angle = (rows[pairs[0] - 1], rows[pairs[0]], rows[pairs[1]], rows[pairs[1] + 1])
        if len(volume[1]) != 1 or len(angle[1]) != 1:
            return None
        centre = lambda b: (b[0] + b[2] // 2, b[1] + b[3] // 2)  # noqa: E731
        by_x = lambda r: sorted(r[1], key=lambda b: b[0])  # noqa: E731
        fields = {"volume": centre(volume[1][0]), "angle": centre(angle[1][0])}
        fields["x"], fields["y"] = (centre(b) for b in by_x(position))
        fields["w"], fields["h"] = (centre(b) for b in by_x(size))
        # The rows are enabled once the page shows an item: the caption of the
        # position row is drawn light then, grey while nothing is picked.
        left = by_x(position)[0][0]
        caption = max(max(image.pixel(cx, cy)) for cx in range(panel[0] + 4, left - 30)
                      for cy in range(position[0] - 7, position[0] + 8))
        if caption < 150:
            return None
        # The play-mode choice sits on the row above the volume, from the left of the X box.
        fields["play_mode"] = (left + 100, fields["volume"][1] - (position[0] - volume[0]))
        return fields

    def fill(self, at, text):
        """Clicks the field of the main window at at and types text into it;
        the keys go once the main window has the keyboard focus."""
        window, _ = self.front()
        self.session.click(*at)
        self.session.key("ctrl+a", to=window)
        self.session.type(text)
        self.session.key("Return")

    def output_picture(self, upside_down):
        """The "upright" clip's box on the output display, the way up asked for."""
        top, bottom = ("blue", "red") if upside_down else ("red", "blue")
        found = two_colour_pictures(self.session.screenshot(), rect_of(OUTPUT), top, bottom, 2)
        return found[0] if found else None

    def saved_clip(self):
        items = [i for f in self.project_files() for i in saved_file_items(f) if "upright" in i.get("name", "")]
        if len(items) != 1:
            raise StepFailed("the saved project holds %d items of the clip, not one" % len(items))
        return items[0]

    def expect_saved_edits(self):
        item = self.saved_clip()
        box = quad_box(item["position"])
        wanted = {"box": (EDIT_X, EDIT_Y, EDIT_W, EDIT_H), "angle": EDIT_ANGLE, "iVolume": EDIT_VOLUME,
                  "playMode": EDIT_PLAY_MODE}
        found = {"box": tuple(round(v) for v in box), "angle": round(float(item["angle"])),
                 "iVolume": round(float(item["iVolume"])), "playMode": int(item["playMode"])}
        if found != wanted:
            raise StepFailed("the saved clip holds %s, not %s" % (found, wanted))

    def step_edit_in_page(self):
        _, main = self.main_window()
        # The saved placement before the edits gives the output display's scale.
        before = quad_box(self.saved_clip()["position"])
        shown = wait_for(lambda: self.output_picture(False), ACTION_TIMEOUT, "the clip on the output display")
        scale = shown[2] / before[2]
        # The operator picks the clip on the canvas: its page comes up.
        image = self.session.screenshot()
        clip = two_colour_pictures(image, self.locate_editor(image, main)[0], "red", "blue", 1)
        if not clip:
            raise StepFailed("the program editor shows no clip to pick")
        self.session.click(clip[0][0] + clip[0][2] // 2, clip[0][1] + clip[0][3] // 2)
        fields = wait_for(lambda: self.page_fields(self.session.screenshot(), main), ACTION_TIMEOUT,
                          "the program-file page's fields")
        self.shot("page-of-the-clip")
        for name, value in (("x", EDIT_X), ("y", EDIT_Y), ("w", EDIT_W), ("h", EDIT_H), ("angle", EDIT_ANGLE),
                            ("volume", EDIT_VOLUME)):
            self.fill(fields[name], str(value))
        # Play mode: the choice opens its list; the third entry is picked with the keyboard.
        self.front()
        self.session.click(*fields["play_mode"])
        self.session.key("Down", "Down", "Return")
        # The output display follows: the clip upside down, half its size, at its new place.
        wanted = (shown[0] + (EDIT_X - before[0]) * scale, shown[1] + (EDIT_Y - before[1]) * scale,
                  EDIT_W * scale, EDIT_H * scale)
        last = {}

        def placed():
            last["box"] = self.output_picture(True)
            return last["box"] and all(abs(a - b) <= 8 for a, b in zip(last["box"], wanted))

        try:
            wait_for(placed, ACTION_TIMEOUT, "the edited clip on the output display")
        except StepFailed:
            raise StepFailed("the output display shows the clip at %s, not upside down at %s"
                             % (last.get("box"), tuple(round(v) for v in wanted)))
        self.edited_box = last["box"]
        self.shot("page-edited")

    def step_save_edits(self):
        self.step_save()
        self.expect_saved_edits()

    def step_reopen_edited(self):
        self.step_reopen(upside_down=True)
        last = {}

        def kept():
            last["box"] = self.output_picture(True)
            return last["box"] and all(abs(a - b) <= 8 for a, b in zip(last["box"], self.edited_box))

        try:
            wait_for(kept, ACTION_TIMEOUT, "the edited clip on the reopened project's output display")
        except StepFailed:
            raise StepFailed("the reopened project shows the clip at %s, not upside down at %s"
                             % (last.get("box"), self.edited_box))
        # Its page shows it again once the operator picks it.
        _, main = self.main_window()
        editor = self.locate_editor(self.session.screenshot(), main)[0]
        clip = wait_for(lambda: two_colour_pictures(self.session.screenshot(), editor, "blue", "red", 1),
                        ACTION_TIMEOUT, "the edited clip in the reopened project's program editor")
        self.session.click(clip[0][0] + clip[0][2] // 2, clip[0][1] + clip[0][3] // 2)
        wait_for(lambda: self.page_fields(self.session.screenshot(), main), ACTION_TIMEOUT,
                 "the reopened clip's program-file page")
        self.shot("reopened-page")
        self.expect_saved_edits()

    STEPS = [
        ("start the program", "step_start"),
        ("new project through its dialog", "step_new_project"),
        ("two clips added through the library's file dialog", "step_add_clips"),
        ("a clip dragged from its tile onto the canvas", "step_drag_to_canvas"),
        ("the output display shows the clip upright and moving; Space pauses and plays it", "step_play"),
        ("Ctrl+S saves the project", "step_save"),
        ("closing the program", "step_quit"),
        ("start again and open the project from the recent list", "step_reopen"),
        ("the reopened project plays", "step_play_again"),
        ("the clip picked; position, size, angle, volume and play mode changed in its page", "step_edit_in_page"),
        ("Ctrl+S saves the edits", "step_save_edits"),
        ("closing the program again", "step_quit"),
        ("the project opened again keeps the edits", "step_reopen_edited"),
    ]

    def run(self):
        passed = []
        failed = None
        try:
            passed, failed = run_steps(self)
        finally:
            self.session.close()
            shutil.rmtree(self.work, ignore_errors=True)
        print("\n".join(["passed: " + t for t in passed]))
        if failed:
            print("FAILED at step '%s': %s" % failed)
            print("program output: %s; its last lines:\n%s"
                  % (os.path.join(self.shots, "ostrevane-run%d.log" % self.runs), self.program_log_tail()))
            return 1
        print("all %d steps passed; screenshots in %s" % (len(passed), self.shots))
        return 0


def main(session_class=None):
    """Runs the session's steps; another script passes its own session class."""
    session_class = session_class or OperatorSession
    # A termination request (a test run stopped) still ends everything started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()
    os.makedirs(args.shots, exist_ok=True)
    earlier = glob.glob(os.path.join(args.shots, "*.png")) + glob.glob(os.path.join(args.shots, "*.log"))
    if glob.glob(os.path.join(args.shots, "*FAILED*.png")):
        # The last failed run's pictures and logs stay for a person to see.
        kept = os.path.join(args.shots, "last-failure")
        shutil.rmtree(kept, ignore_errors=True)
        os.makedirs(kept)
        for old in earlier:
            shutil.move(old, kept)
    else:
        for old in earlier:
            os.remove(old)
    return session_class(os.path.abspath(args.program), args.shots).run()


if __name__ == "__main__":
    sys.exit(main())

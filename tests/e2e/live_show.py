#!/usr/bin/env python3
"""A presentation shown live on the output display, end to end.

The real program runs on a private X server with two monitors and a window
manager, with "默认使用动画模式启动PPT" ticked in its settings file (as 设置 ›
常规设置 writes it), so that a presentation comes into the library in live
mode (动画模式). A two-slide presentation made here (slide 1 red with a yellow
box at its left, slide 2 green with the box in its middle) is added through
the library's file dialog and dragged onto the output display's screen on the
canvas. The output display, read from the X screen, shows slide 1 as the
office runner copies it from the running slide show; Page Down on the main
window takes the show to slide 2. Closing the program ends the runner, its
office suite and its X server.

usage: live_show.py --program PATH --shots FOLDER
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from operator_session import OUTPUT, SCREEN_AREA, OperatorSession, main, rect_of  # noqa: E402
from xsession import StepFailed, colour_blobs, near, stretched, wait_for  # noqa: E402

# The live show starts an office suite on a loaded machine: it is given time.
SHOW_TIMEOUT = 180

# The library's tile of a presentation.
TILE = (242, 99, 90)
# The slides' backgrounds and their box, as the X screen shows them.
SLIDE_COLOURS = {1: (0xc0, 0x20, 0x20), 2: (0x20, 0xa0, 0x40)}
BOX = (0xff, 0xcc, 0x00)
# Where each slide's box stands across the slide (from its centre): 1.5 and 4.5 of 10 inches.
BOX_ACROSS = {1: 0.15, 2: 0.45}


def flat_presentation():
    """Two 16:9 slides as flat OpenDocument XML."""
    def page_style(name, colour):
        return ('<style:style style:name="%s" style:family="drawing-page"><style:drawing-page-properties '
                'draw:fill="solid" draw:fill-color="%s"/></style:style>' % (name, colour))

    pages = ""
    for i, name in enumerate(("one", "two")):
        pages += ('<draw:page draw:name="%s" draw:style-name="dp%d" draw:master-page-name="Default">'
                  '<draw:rect draw:style-name="gr1" svg:x="%din" svg:y="2in" svg:width="1in" svg:height="1in"/>'
                  '</draw:page>\n' % (name, i + 1, 1 + 3 * i))
    return """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:automatic-styles>
  <style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0in" fo:margin-bottom="0in"
   fo:margin-left="0in" fo:margin-right="0in" fo:page-width="10in" fo:page-height="5.625in"
   style:print-orientation="landscape"/></style:page-layout>
  %s%s%s
  <style:style style:name="gr1" style:family="graphic"><style:graphic-properties draw:fill="solid"
   draw:fill-color="#ffcc00" draw:stroke="none"/></style:style>
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1"
  draw:style-name="dp0"/></office:master-styles>
 <office:body><office:presentation>
%s </office:presentation></office:body></office:document>
""" % (page_style("dp0", "#404040"), page_style("dp1", "#c02020"), page_style("dp2", "#20a040"), pages)


def make_presentation(folder):
    """The presentation as the library takes it: a .pptx, converted by the
    office suite from the flat XML written here."""
    source = os.path.join(folder, "live show.fodp")
    with open(source, "w", encoding="utf-8") as f:
        f.write(flat_presentation())
    profile = os.path.join(folder, "suite-profile")
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--convert-to", "pptx",
                    "--outdir", folder, source], check=True, timeout=stretched(300),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    made = os.path.join(folder, "live show.pptx")
    if not os.path.exists(made):
        raise StepFailed("the office suite made no %s" % made)
    return made


def slide_shown(image, rect):
    """Which slide rect shows (1 or 2), judged by the largest area of a
    slide's background (of the slide's shape) and the one yellow box on it,
    of a tenth of its width, where that slide has it; None for neither."""
    for slide, colour in SLIDE_COLOURS.items():
        backgrounds = colour_blobs(image, rect, near(colour, 20), 4, 12)
        if not backgrounds:
            continue
        x, y, w, h, _ = backgrounds[0]
        if w < 160 or abs(w / h - 16 / 9) > 0.2:
            continue
        boxes = colour_blobs(image, (x, y, w, h), near(BOX, 20), 2, 4)
        if len(boxes) != 1 or abs(boxes[0][2] / w - 0.1) > 0.04:
            continue
        across = (boxes[0][0] + boxes[0][2] / 2 - x) / w
        if abs(across - BOX_ACROSS[slide]) < 0.05:
            return slide, (x, y, w, h)
    return None


def descendants(root):
    """The live processes below root, with their command lines."""
    parents = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[0] != "Z":
            parents[int(name)] = int(fields[1])
    below = []
    for pid in parents:
        at = pid
        for _ in range(64):
            at = parents.get(at)
            if at is None or at == root:
                break
        if at == root:
            below.append(pid)
    return below


def command_of(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return ""


def running(pids):
    alive = []
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] != "Z":
                    alive.append(pid)
        except OSError:
            pass
    return alive


class LiveShowSession(OperatorSession):
    def __init__(self, program, shots):
        super().__init__(program, shots)
        self.project_name = "LiveShow"
        self.presentation = None
        self.show_processes = []

    def step_start(self):
        os.makedirs(self.project_folder)
        self.presentation = make_presentation(self.work)
        self.session.start()
        registry = os.path.join(self.session.home, "config", "ostrevane", "registry", "HKEY_CURRENT_USER",
                                "SOFTWARE")
        os.makedirs(registry, mode=0o700)
        with open(os.path.join(registry, "Ostrevane M7.ini"), "w") as f:
            f.write("[General]\nPPTImageMode=false\n")
        self.start_program()
        self.shot("start-page")

    def step_add_show(self):
        _, main = self.main_window()
        spot = wait_for(lambda: self.locate_library_area(self.session.screenshot(), main), self.ACTION,
                        "the media library's empty area")
        window, _ = self.front()
        self.session.click(*spot)
        self.session.key("ctrl+i", to=window)
        dialog = self.wait_window("选择文件", "the library's file dialog")
        self.session.type(self.presentation, to=dialog)
        self.shot("file-dialog")
        self.session.key("Return")
        wait_for(lambda: not self.session.windows("选择文件"), self.ACTION, "the file dialog to close")
        self.tile = wait_for(lambda: self.find_show_tile(main), SHOW_TIMEOUT, "the presentation's tile in the library")
        self.shot("show-in-library")

    ACTION = 45

    def find_show_tile(self, main):
        """The presentation's tile, once it has opened: the library's tile of
        a presentation is drawn in its own light red (the new project's demo
        clips have tiles of their own beside it)."""
        image = self.session.screenshot()
        found = self.locate_editor(image, main)
        if not found:
            return None
        editor = found[0]
        top = editor[1] + editor[3]
        lower = (main[0], top, main[2], main[1] + main[3] - top)
        tiles = [b for b in colour_blobs(image, lower, near(TILE, 12), 4, 40) if 60 <= b[2] <= 400]
        return tiles[0][:4] if tiles else None

    def step_drag_show(self):
        _, main = self.main_window()
        editor, canvas = wait_for(lambda: self.locate_editor(self.session.screenshot(), main), self.ACTION,
                                  "the program editor")
        if not canvas:
            raise StepFailed("the program editor shows no canvas")
        image = self.session.screenshot()
        screens = [b for b in colour_blobs(image, editor, near(SCREEN_AREA, 2), 4) if b[4] >= 16]
        area = screens[0] if screens else canvas
        tile = self.tile
        self.session.drag((tile[0] + tile[2] // 2, tile[1] + tile[3] // 2),
                          (area[0] + area[2] // 2, area[1] + area[3] // 2))
        self.shot("show-dropped")

    def wait_slide(self, slide, what):
        last = {}

        def shows():
            last["seen"] = slide_shown(self.session.screenshot(), rect_of(OUTPUT))
            return last["seen"] and last["seen"][0] == slide

        try:
            wait_for(shows, SHOW_TIMEOUT, what)
        except StepFailed:
            raise StepFailed("the output display does not show slide %d (it shows %s); the program's last lines:\n%s"
                             % (slide, last.get("seen"), self.program_log_tail()))

    def step_slide_one(self):
        self.wait_slide(1, "slide 1 of the live show on the output display")
        # The show runs in the runner's office suite on the runner's own X server.
        started = descendants(self.process.pid)
        commands = [command_of(pid) for pid in started]
        for program in ("dovrelan", "soffice", "Xvfb"):
            if not any(program in c for c in commands):
                raise StepFailed("no %s runs below the program: %s" % (program, commands))
        self.show_processes = started
        self.shot("output-slide-1")

    def step_next_slide(self):
        window, _ = self.main_window()
        self.session.focus(window)
        self.session.key("Next")
        self.wait_slide(2, "slide 2 of the live show after Page Down")
        self.shot("output-slide-2")

    def step_quit_ends_the_show(self):
        self.step_quit()
        wait_for(lambda: not running(self.show_processes), self.ACTION,
                 "the runner, its office suite and its X server to end with the program (left: %s)"
                 % [command_of(p) for p in running(self.show_processes)])

    STEPS = [
        ("start the program with live mode as the presentations' default", "step_start"),
        ("new project through its dialog", "step_new_project"),
        ("a presentation added through the library's file dialog", "step_add_show"),
        ("the presentation dragged from its tile onto the output display's screen", "step_drag_show"),
        ("the output display shows the show's slide 1", "step_slide_one"),
        ("Page Down takes the show to slide 2 on the output display", "step_next_slide"),
        ("closing the program ends the runner, its office suite and X server", "step_quit_ends_the_show"),
    ]


if __name__ == "__main__":
    sys.exit(main(LiveShowSession))

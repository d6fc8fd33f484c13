#!/usr/bin/env python3
"""What two operators tripped over, checked on the real program.

The real program on a private X server with two monitors and a window manager
(openbox), in a network namespace of its own (so that the tablet's port is
this test's alone), driven only through the mouse and keyboard as in
operator_session.py:

- the splash comes up on the main monitor;
- a damaged file added to the library fails with its reason in words, in the
  operation log too, never the record's stored default;
- a list opens under its field in 系统设置 and in a clock's dialog, and the
  library's menu at the pointer (openbox reports a new frameless dialog at the
  screen's corner; the toolkit must not believe it);
- the black-screen button has a tip;
- a preplan saved with Ctrl+D and recalled with its key, Ctrl+S, and a tablet
  that links (a WebSocket client) and plays the preview address it is given
  as it stands: each of these acts is a line of the operation log, whose time
  reads "yyyy-MM-dd hh:mm:ss:zzz";
- 工程打包 packs into the folder typed into its field, under the project's name;
- neither the terminal nor the log files hold the developers' chatter or the
  engine's running notes;
- a digital clock names the weekday in the program's language although the
  session's locale is C.UTF-8.

usage: operator_details.py --program PATH --shots FOLDER
"""

import glob
import json
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dialog_keys import DialogKeysSession  # noqa: E402
from operator_session import ACTION_TIMEOUT, MAIN, OUTPUT, START_TIMEOUT, main, rect_of  # noqa: E402
from xsession import StepFailed, colour_blobs, machineload, near, wait_for  # noqa: E402

IN_OWN_NETWORK = "OST_E2E_DETAILS_IN_OWN_NETWORK"
TABLET_PASSWORD = "e2ePass7"
TABLET_DEVICE = "e2e-tablet"
# Fields and combo boxes of the dialogs: dark boxes with a lighter border.
FIELD = (43, 44, 48)
# The reason drawn over a failed tile.
REASON_RED = (255, 120, 110)
# The 小工具 group's 数字时钟 tile.
CLOCK_TILE = (118, 188, 177)
# A ticked check box, and a dialog's 确认 button.
TICKED_BLUE = (38, 135, 254)
# The outline of the monitor picture on the editor head's black-screen button.
MONITOR_OUTLINE = (220, 220, 220)
# Lines a developer wrote for himself; none reaches the terminal.
CHATTER = ("VMediaItemBase destruct!", "isLocal 111", "onSliderValueChanged", "Destruct StartPageWidget!")

# The tablet: authenticates, reads the preview address it is given and
# reads the stream there with ffprobe as a player would, the address as
# given. Prints one JSON line. Its waits are those of a quiet machine times
# the load factor it is given.
TABLET_CLIENT = r"""
import asyncio, json, subprocess, sys
import websockets

async def main(password, device, load):
    async with websockets.connect("ws://127.0.0.1:1702") as ws:
        await ws.send(json.dumps({"OstrevaneMsg": "OstrevaneMsg_Authentication", "identificationID": "e2e",
                                  "params": {"password": password, "deviceid": device, "ip": "127.0.0.1"}}))
        while True:
            answer = json.loads(await asyncio.wait_for(ws.recv(), 60 * load))
            if answer.get("identificationID") == "e2e":
                break
        url = answer.get("data", {}).get("playUrl", "")
        probe = await asyncio.create_subprocess_exec(
            "ffprobe", "-v", "error", "-rw_timeout", "30000000", "-select_streams", "v:0",
            "-show_entries", "stream=codec_name,width,height", "-of", "json", url,
            stdout=asyncio.subprocess.PIPE, stderr=asyncio.subprocess.PIPE)
        out, err = await asyncio.wait_for(probe.communicate(), 90 * load)
        streams = json.loads(out or b"{}").get("streams", [{}])
        print(json.dumps({"code": answer.get("code"), "url": url, "probe": probe.returncode,
                          "stream": streams[0] if streams else {}, "error": err.decode(errors="replace")[-300:]}))
        sys.stdout.flush()
        # The caption shows the tablet while it is linked.
        await asyncio.sleep(float(sys.argv[3]))

asyncio.run(main(sys.argv[1], sys.argv[2], float(sys.argv[4])))
"""


def glyph_runs(columns):
    """The number of runs of ink along a row of column counts, split by empty columns."""
    runs = 0
    inside = False
    for count in columns:
        if count and not inside:
            runs += 1
        inside = bool(count)
    return runs


class DetailsSession(DialogKeysSession):

    def __init__(self, program, shots):
        super().__init__(program, shots)
        self.damaged = os.path.join(self.work, "damaged.mp4")
        self.pack_target = os.path.join(self.work, "packs")

    # -- helpers ----------------------------------------------------------

    def windows_at_once(self):
        """(x, y, w, h) of the program's visible windows, from one xdotool call."""
        # A name pattern that takes every name, or search would take the next
        # command's name for its pattern; the root window matches it too.
        out = self.session.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid), "--name", ".*",
                                "getwindowgeometry", "--shell", "%@"], check=False)
        found, values = [], {}
        for line in out.splitlines() + ["WINDOW=end"]:
            key, _, value = line.partition("=")
            if key == "WINDOW" and {"X", "Y", "WIDTH", "HEIGHT"} <= values.keys():
                found.append((values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]))
                values = {}
            if value.lstrip("-").isdigit():
                values[key] = int(value)
        return found

    def new_windows(self, before):
        """The program's visible windows that were not in before, as (id, geometry)."""
        return [(w, g) for w, g in self.program_windows() if w not in before]

    def open_list_of(self, box, what):
        """Clicks a combo box and gives the geometry of the list that opens."""
        before = {w for w, _ in self.program_windows()}
        self.session.click(box[0] + box[2] // 2, box[1] + box[3] // 2)
        opened = wait_for(lambda: [g for _, g in self.new_windows(before) if g[3] >= 16],
                          ACTION_TIMEOUT, "the list of %s" % what)
        return opened[0]

    def expect_under(self, box, shown, what):
        """A list under its field: its left edge at the field's, its top at the
        field's bottom (or, where there is no room, its bottom at the field's top)."""
        bx, by, bw, bh = box
        x, y, w, h = shown
        below = abs(y - (by + bh)) <= 6
        above = abs(y + h - by) <= 6
        if abs(x - bx) > 6 or not (below or above) or abs(w - bw) > 12:
            self.shot("misplaced-list-" + what)
            raise StepFailed("the list of %s opened at %s, not under its field at %s" % (what, shown, box))

    def fields(self, window, min_width=60):
        """The dark boxes (fields, combo boxes) of a window, top to bottom."""
        x, y, w, h = self.session.geometry(window)
        image = self.session.screenshot()
        return sorted([b[:4] for b in colour_blobs(image, (x, y, w, h), near(FIELD, 3), 2, 4)
                       if b[2] >= min_width and 12 <= b[3] <= 30], key=lambda b: (b[1], b[0]))

    def log_lines(self, pattern):
        return [line for line in self.operation_log().splitlines() if re.search(pattern, line)]

    def wait_log_line(self, pattern, what):
        return wait_for(lambda: self.log_lines(pattern), ACTION_TIMEOUT, "the operation log's line of " + what)

    def output_ink(self, before):
        """The white drawn on the output display since before, once it shows:
        its width and its runs of ink from left to right."""
        def drawn():
            columns = self.output_text_columns(before, self.session.screenshot())
            ink = [i for i, c in enumerate(columns) if c]
            return ink and {"width": ink[-1] - ink[0] + 1, "runs": glyph_runs(columns)}
        return wait_for(drawn, ACTION_TIMEOUT, "white text on the output display")

    def output_text_columns(self, before, after):
        """Column counts of the white pixels on the output display that the
        second picture has and the first has not: what was drawn in between."""
        x0, y0, w, h = rect_of(OUTPUT)
        columns = []
        for x in range(x0, x0 + w):
            count = 0
            for y in range(y0, y0 + h, 1):
                now = after.pixel(x, y)
                if min(now) > 200 and min(before.pixel(x, y)) <= 200:
                    count += 1
            columns.append(count)
        return columns

    # -- steps ------------------------------------------------------------

    def step_start_with_splash(self):
        """The settings the tablet needs are there before the program starts;
        the splash is looked for from the moment the program is started."""
        os.makedirs(self.project_folder)
        os.makedirs(self.pack_target)
        self.clips = self.make_media()
        self.session.start()
        registry = os.path.join(self.session.home, "config", "ostrevane", "registry", "HKEY_CURRENT_USER",
                                "SOFTWARE")
        os.makedirs(registry, mode=0o700)
        with open(os.path.join(registry, "Ostrevane M7.ini"), "w") as f:
            f.write("[General]\nOstrevanePassword=%s\nCouldControlEnable=true\n" % TABLET_PASSWORD)
        self.runs += 1
        self.process = self.session.launch("ostrevane-run%d" % self.runs, [self.program])
        splash = {}

        def shown():
            if self.process.poll() is not None:
                raise StepFailed("the program ended with code %d while starting" % self.process.returncode)
            # One call for every window's place: the splash stays a second only,
            # and a call per window on a loaded machine can take longer.
            windows = self.windows_at_once()
            small = [g for g in windows if 100 <= g[2] < 1200 and 100 <= g[3] < 900]
            if small and "at" not in splash:
                splash["at"] = small[0]
                self.shot("splash")
            return any(800 <= g[2] <= MAIN[3] and g[3] >= 500 and g[0] < MAIN[3] for g in windows)

        wait_for(shown, START_TIMEOUT, "the program's main window", interval=0.05)
        if "at" not in splash:
            raise StepFailed("no splash was seen before the main window")
        x, y, w, h = splash["at"]
        centre = (x + w // 2, y + h // 2)
        mx, my, mw, mh = rect_of(MAIN)
        if not (mx <= centre[0] < mx + mw and my <= centre[1] < my + mh):
            raise StepFailed("the splash opened at %s, not on the main monitor %s" % (splash["at"], rect_of(MAIN)))
        self.shot("start-page")

    def make_media(self):
        from operator_session import make_clips
        clips = make_clips(self.work)
        # Bytes no player reads, under a media name.
        with open(self.damaged, "wb") as f:
            f.write(os.urandom(64 * 1024))
        return clips

    def step_add_clips_and_a_damaged_file(self):
        self.clips = self.clips + (self.damaged,)
        self.step_add_clips()
        _, main = self.main_window()
        x, y, w, h = main
        library = (x, y + h // 3, w, h * 2 // 3)
        wait_for(lambda: colour_blobs(self.session.screenshot(), library, near(REASON_RED, 40), 1, 6),
                 ACTION_TIMEOUT, "the damaged file's tile with its reason")
        self.shot("damaged-file-tile")
        lines = self.wait_log_line(r"素材无法使用：damaged\.mp4（.+）", "the damaged file")
        if "Unkown Exception" in self.operation_log():
            raise StepFailed("the operation log shows a stored default as a reason: %s" % lines)

    def step_list_under_its_field(self):
        window, _ = self.main_window()
        self.session.focus(window)
        self.session.key("ctrl+k")
        dialog = self.wait_window("系统设置", "系统设置 after Ctrl+K")
        self.session.focus(dialog)
        boxes = wait_for(lambda: [b for b in self.fields(dialog, 100)], ACTION_TIMEOUT, "系统设置's fields")
        # The display adapter's choice is the page's first field.
        box = boxes[0]
        shown = self.open_list_of(box, "适配器名")
        self.shot("list-under-its-field")
        self.expect_under(box, shown, "适配器名")
        self.session.key("Escape")
        self.session.key("Escape")
        wait_for(lambda: not self.session.windows("系统设置"), ACTION_TIMEOUT, "系统设置 to close on Escape")

    def step_menu_at_the_pointer(self):
        _, main = self.main_window()
        spot = wait_for(lambda: self.locate_library_area(self.session.screenshot(), main), ACTION_TIMEOUT,
                        "the media library's empty area")
        before = {w for w, _ in self.program_windows()}
        self.session.click(spot[0], spot[1], button=3)
        menu = wait_for(lambda: [g for _, g in self.new_windows(before) if g[3] >= 40], ACTION_TIMEOUT,
                        "the library's menu")[0]
        self.shot("menu-at-the-pointer")
        x, y, w, h = menu
        # At the pointer: its top-left corner there, or its bottom-left where there is no room below.
        if abs(x - spot[0]) > 3 or not (abs(y - spot[1]) <= 3 or abs(y + h - spot[1]) <= 3):
            raise StepFailed("the library's menu opened at %s for a click at %s" % (menu, spot))
        self.session.key("Escape")

    def step_black_screen_button_has_a_tip(self):
        window, main = self.main_window()
        # Tips show over the active window only.
        self.session.focus(window)
        editor, _ = wait_for(lambda: self.locate_editor(self.session.screenshot(), main), ACTION_TIMEOUT,
                             "the program editor")
        # The editor head's monitor button: its light outline, the one light
        # shape in the head's right half left of the property panel.
        x, y, w, h = main
        head = (x + w // 2, editor[1] - 44, w // 2 - 400, 44)
        icons = [b for b in colour_blobs(self.session.screenshot(), head, near(MONITOR_OUTLINE, 16), 1, 4)
                 if 16 <= b[2] <= 32 and 8 <= b[3] <= 20]
        if not icons:
            raise StepFailed("no monitor button in the editor's head %s" % (head,))
        icon = max(icons, key=lambda b: b[0])
        before = {w for w, _ in self.program_windows()}
        spot = (icon[0] + icon[2] // 2, icon[1] + icon[3] // 2)
        self.session.run(["xdotool", "mousemove", "--sync", str(spot[0] - 40), str(spot[1])])
        self.session.run(["xdotool", "mousemove", "--sync", str(spot[0]), str(spot[1])])
        tip = wait_for(lambda: [g for _, g in self.new_windows(before) if g[3] < 60 and g[2] > 60],
                       ACTION_TIMEOUT, "the black-screen button's tip (pointer at %s, editor %s)" % (spot, editor))[0]
        self.shot("black-screen-tip")
        if abs(tip[1] - spot[1]) > 60:
            raise StepFailed("a tip at %s is not the black-screen button's at %s" % (tip, spot))
        self.session.run(["xdotool", "mousemove", "--sync", str(spot[0]), str(spot[1] + 200)])

    def step_save(self):
        super().step_save()
        self.wait_log_line(r"保存工程：.*E2EShow\.orv", "the save")

    def step_tablet_links(self):
        python = "/usr/bin/python3"
        if not os.path.exists(python):
            raise StepFailed("the system's python3 (with python3-websockets) is missing")
        load = machineload.factor()
        tablet = subprocess.Popen([python, "-c", TABLET_CLIENT, TABLET_PASSWORD, TABLET_DEVICE, "4", str(load)],
                                  env=self.session.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            out, err = tablet.communicate(timeout=160 * load)
        except subprocess.TimeoutExpired:
            tablet.kill()
            out, err = tablet.communicate()
            raise StepFailed("the tablet did not finish: %s" % err.decode(errors="replace")[-400:])
        lines = out.decode(errors="replace").strip().splitlines()
        if not lines:
            raise StepFailed("the tablet said nothing: %s" % err.decode(errors="replace")[-400:])
        answer = json.loads(lines[0])
        if answer["code"] != 1 or not re.fullmatch(r"tcp://127\.0\.0\.1:\d+", answer["url"]):
            raise StepFailed("the tablet was given %s" % answer)
        stream = answer["stream"]
        if answer["probe"] != 0 or stream.get("codec_name") != "h264" or stream.get("width") != 640:
            raise StepFailed("a player given %s as it stands reads no picture: %s" % (answer["url"], answer))
        self.wait_log_line(r"平板已接入（设备id：%s）" % TABLET_DEVICE, "the tablet's link")
        self.wait_log_line(r"平板连接已断开（设备id：%s）" % TABLET_DEVICE, "the tablet's leaving")
        self.shot("tablet-linked")

    def step_pack_where_the_field_says(self):
        window, (x, y, w, h) = self.main_window()
        self.session.focus(window)
        # The caption's 文件 menu; its sixth entry is 工程打包.
        self.session.click(x + 208, y + 20)
        wait_for(lambda: any(abs(g[0] - (x + 208)) < 120 and g[3] < 600 for _, g in self.program_windows()),
                 ACTION_TIMEOUT, "the 文件 menu")
        self.session.key("Down", "Down", "Down", "Down", "Down", "Down", "Return")
        dialog = self.wait_window("工程打包", "工程打包 from the 文件 menu")
        self.session.focus(dialog)
        fields = wait_for(lambda: len(self.fields(dialog)) >= 3 and self.fields(dialog), ACTION_TIMEOUT,
                          "工程打包's fields")
        folder = fields[1]
        self.session.click(folder[0] + folder[2] // 2, folder[1] + folder[3] // 2)
        self.session.key("ctrl+a")
        self.session.type(self.pack_target)
        self.shot("pack-folder-typed")
        self.session.key("Return")
        packed = os.path.join(self.pack_target, self.project_name, self.project_name + ".orv")
        wait_for(lambda: os.path.exists(packed), ACTION_TIMEOUT,
                 "the pack in the typed folder, under the project's name (%s); found %s"
                 % (packed, os.listdir(self.pack_target)))
        self.shot("packed")
        # Its end offers Ok alone; Ok closes it.
        wait_for(lambda: self.session.windows("工程打包"), ACTION_TIMEOUT, "the copy page")
        self.session.key("Return", to=self.session.windows("工程打包")[0])
        wait_for(lambda: not self.session.windows("工程打包"), ACTION_TIMEOUT, "工程打包 to close")
        others = [p for p in glob.glob(os.path.join(self.session.home, "**", self.project_name), recursive=True)
                  if os.path.isdir(p) and "projects" not in p]
        if others:
            raise StepFailed("the project was packed elsewhere as well: %s" % others)

    def step_log_holds_the_acts(self):
        self.step_log_panel_opens_over_the_main_window()
        log = self.operation_log()
        wanted = {
            "the new project": r"新建工程：.*E2EShow\.orv",
            "the save": r"保存工程：.*E2EShow\.orv",
            "the preplan saved": r"保存预案：",
            "the preplan recalled": r"调用预案：",
            "the tablet's link": r"平板已接入（设备id：%s）" % TABLET_DEVICE,
            "the project packed": r"\t工程打包完成：",
        }
        missing = [what for what, pattern in wanted.items() if not re.search(pattern, log)]
        if missing:
            raise StepFailed("the operation log lacks %s:\n%s" % (", ".join(missing), log[-2000:]))
        stamp = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\t")
        odd = [line for line in log.splitlines() if line.strip() and not stamp.match(line)]
        if odd:
            raise StepFailed("log lines without their time: %s" % odd[:3])

    def step_no_chatter(self):
        terminal = ""
        for path in glob.glob(os.path.join(self.shots, "ostrevane-run*.log")):
            with open(path, errors="replace") as f:
                terminal += f.read()
        found = [c for c in CHATTER if c in terminal]
        if found:
            raise StepFailed("the terminal shows the developers' lines %s" % found)
        files = ""
        for path in glob.glob(os.path.join(self.log_folder(), "ostrevaneAllInfo*")):
            with open(path, errors="replace") as f:
                files += f.read()
        if "start log info" not in files:
            raise StepFailed("no log file of the program was found in %s" % self.log_folder())
        notes = [line for line in files.splitlines() if "] engine: " in line or "] engine trace: " in line]
        if notes:
            raise StepFailed("the log files hold %d lines of the engine's notes at the default level, e.g. %s"
                             % (len(notes), notes[:2]))

    def step_clock_weekday(self):
        _, main = self.main_window()
        # The 小工具 group's 数字时钟 tile goes onto the canvas.
        tile = self.gadget_tile(CLOCK_TILE, 10, "the 数字时钟 tile")
        before = self.session.screenshot()
        editor, canvas = wait_for(lambda: self.locate_editor(self.session.screenshot(), main), ACTION_TIMEOUT,
                                  "the program editor")
        target = (editor[0] + editor[2] // 3, editor[1] + editor[3] // 2)
        self.session.drag((tile[0] + tile[2] // 2, tile[1] + tile[3] // 3), target)
        self.shot("clock-placed")
        # Its dialog from a double click on it: only the weekday.
        self.session.click(target[0], target[1], repeat=2)
        dialog = self.wait_window("数字时钟", "the clock's dialog after a double click on it")
        self.session.focus(dialog)
        dx, dy, dw, dh = self.session.geometry(dialog)
        # The date style's list opens under its field here too.
        box = wait_for(lambda: self.fields(dialog, 100), ACTION_TIMEOUT, "the clock dialog's fields")[0]
        shown = self.open_list_of(box, "日期风格")
        self.shot("clock-list-under-its-field")
        self.expect_under(box, shown, "日期风格")
        self.session.key("Escape")
        # A ticked box is blue with a white tick across it, which splits its
        # blue into pieces one above the other: a box is the pieces at one x.
        pieces = [b for b in colour_blobs(self.session.screenshot(), (dx, dy, dw, dh), near(TICKED_BLUE, 20), 1, 4)
                  if 8 <= b[2] <= 14 and 3 <= b[3] <= 14]
        boxes = {}
        for piece in pieces:
            at = next((x for x in boxes if abs(x - piece[0]) <= 2), piece[0])
            boxes.setdefault(at, []).append(piece)
        if len(boxes) < 2:
            raise StepFailed("the clock's dialog shows %d ticked boxes, not 日期 and 时间" % len(boxes))
        first, second = sorted(boxes)[:2]
        step = second - first
        row = (min(p[1] for p in boxes[first]) + max(p[1] + p[3] for p in boxes[first])) // 2
        # The clock as placed: its date and time across the output.
        placed = self.output_ink(before)
        # 日期 and 时间 off, 星期 (the fourth box) on.
        for box_x in (first, second, first + 3 * step):
            self.session.click(box_x + 5, row)
        self.shot("clock-weekday-only")
        # 确认, the dialog's blue button (Return would go to the focused box).
        ok = [b for b in colour_blobs(self.session.screenshot(), (dx, dy + dh // 2, dw, dh // 2),
                                      near(TICKED_BLUE, 20), 2, 4) if b[2] >= 40]
        if not ok:
            raise StepFailed("no 确认 button in the clock's dialog")
        self.session.click(ok[0][0] + ok[0][2] // 2, ok[0][1] + ok[0][3] // 2)
        wait_for(lambda: not self.session.windows("数字时钟"), ACTION_TIMEOUT, "the clock's dialog to close")
        last = {}

        def weekday_drawn():
            # Judged once two looks in a row agree: while the clock changes,
            # a picture may still hold part of the former text.
            now = self.output_ink(before)
            steady = now == last.get("ink")
            last["ink"] = now
            return steady and 20 < now["width"] < placed["width"] * 2 // 3

        wait_for(weekday_drawn, ACTION_TIMEOUT, "the weekday alone on the output display (the date and time "
                 "were %d px wide)" % placed["width"])
        self.shot("clock-weekday")
        # 星期X: three characters (期 in two parts); an English name has six letters or more.
        if last["ink"]["runs"] > 4:
            raise StepFailed("the clock's weekday is drawn as %d letters: not the program's 星期 but the "
                             "session locale's name" % last["ink"]["runs"])

    STEPS = [
        ("start the program: its splash on the main monitor", "step_start_with_splash"),
        ("new project through its dialog", "step_new_project"),
        ("two clips and a damaged file added; the damaged one's reason in words", "step_add_clips_and_a_damaged_file"),
        ("a list of 系统设置 opens under its field", "step_list_under_its_field"),
        ("the library's menu opens at the pointer", "step_menu_at_the_pointer"),
        ("the black-screen button has a tip", "step_black_screen_button_has_a_tip"),
        ("the second clip dragged onto the output", "step_second_clip_on_the_output"),
        ("Ctrl+D saves the canvas as a preplan", "step_save_as_preplan"),
        ("the preplan's key set on its page", "step_bind_the_key_on_the_preplan_page"),
        ("the second clip deleted, the upright one dragged in its place", "step_upright_in_its_place"),
        ("the preplan's key in the main window recalls it", "step_the_key_recalls_the_preplan"),
        ("Ctrl+S saves the project", "step_save"),
        ("a tablet links and plays the preview address it is given", "step_tablet_links"),
        ("工程打包 packs into the folder typed into its field", "step_pack_where_the_field_says"),
        ("the operation log holds the operator's acts", "step_log_holds_the_acts"),
        ("no developer chatter on the terminal or in the log files", "step_no_chatter"),
        ("a digital clock names the weekday in the program's language", "step_clock_weekday"),
    ]


def in_own_network():
    """Runs this test again in a network namespace of its own (a user
    namespace too where this user may not make one); gives its exit code, or
    None when already inside. Without namespaces the test runs here."""
    if os.environ.get(IN_OWN_NETWORK) or not shutil.which("unshare") or not shutil.which("ip"):
        if os.environ.get(IN_OWN_NETWORK):
            subprocess.run(["ip", "link", "set", "lo", "up"], check=False)
        return None
    env = dict(os.environ, **{IN_OWN_NETWORK: "1"})
    for prefix in (["unshare", "--net"], ["unshare", "--user", "--map-root-user", "--net"]):
        probe = subprocess.run(prefix + ["true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if probe.returncode == 0:
            return subprocess.run(prefix + [sys.executable, os.path.abspath(__file__)] + sys.argv[1:],
                                  env=env).returncode
    print("no network namespace can be made here: the tablet's port is the machine's", flush=True)
    return None


if __name__ == "__main__":
    code = in_own_network()
    sys.exit(code if code is not None else main(DetailsSession))

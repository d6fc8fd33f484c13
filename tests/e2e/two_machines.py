#!/usr/bin/env python3
"""Master and backup as two machines, end to end.

Two copies of the real program run in two network namespaces joined by a veth
pair (made in a user namespace where this user may not make them; the test is
skipped, saying why, where neither can be made), each with a private home and
an X server of its own, as two machines have two screens (two monitors each,
the main one and the output display, and a window manager). They are driven
only through the mouse and keyboard, as operators would:

- the backup's connection page (设置 > 系统设置 > 连接设置) makes it a backup
  with the group's link secret; the master's page gets the same secret, its
  backup switch and the backup's address from 发现; the master's status strip
  then says the backup is linked;
- a new project on the master, sent to the backup with F6; a clip added and
  dragged onto the master's canvas plays on the backup's output display
  (pixels read from the X screen);
- a second clip dropped onto the placed one replaces it on both;
- two preplans saved on the master (Ctrl+D), the first a short clip played
  once whose end mode is "切换到下一个预案"; switched to, it plays and the
  second goes live when it ends, on the backup as on the master;
- the master killed: the backup notices within the link's time;
- the master started again links again by itself (the backup switch is kept);
  a wrong secret typed on its connection page is refused, the backup's reason
  shows on the master's strip and in its log, and what the master then does
  does not run on the backup.

Each step leaves a screenshot of both screens (the master's above the
backup's) in the screenshot folder; a failing step leaves one named after it
with "FAILED" and the test stops there, naming the step. Each machine's log
and its X server's are in the folder named after it.

usage: two_machines.py --program PATH --shots FOLDER
"""

import argparse
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import operator_session as operator  # noqa: E402
from xsession import StepFailed, XSession, _die_with_parent, classify, stretched, two_colour_pictures, wait_for  # noqa: E402

MAIN = operator.MAIN
OUTPUT = operator.OUTPUT
ACTION_TIMEOUT = operator.ACTION_TIMEOUT
START_TIMEOUT = operator.START_TIMEOUT

# The clips by their colours, top over bottom (the operator session makes the
# first two; the short one is made here).
UPRIGHT = ("red", "blue")
SECOND = ("yellow", "cyan")
ENDING = ("green", "red")

SECRET = "hall-secret-77"
WRONG_SECRET = "not-the-halls"

# Where things are on the settings dialog (系统设置) and the find-devices
# dialog (发现设备), from each dialog's top left corner: the dialogs have a
# fixed size and layout.
SETTINGS_CONNECT_PAGE = (64, 128)
SETTINGS_NAME = (415, 95)
SETTINGS_SECRET = (415, 162)
SETTINGS_MODE = (415, 244)
SETTINGS_BACKUP_SWITCH = (227, 277)
SETTINGS_FIND = (511, 277)
SETTINGS_OK = (403, 613)
FINDER_FIRST_ROW = (152, 131)
FINDER_REFRESH = (437, 66)
FINDER_OK = (202, 593)


def make_ending_clip(folder):
    """A clip of thirty seconds, green over red: long enough to be seen on the
    backup's output before it ends, also when the screenshots of a loaded
    machine come slowly."""
    path = os.path.join(folder, "ending.mp4")
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=0x00ff00:s=640x360:r=25:d=30", "-vf",
                    "drawbox=x=0:y=180:w=640:h=180:color=red:t=fill,format=yuv420p",
                    "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", path], check=True)
    return path


SKIPPED = 77  # the exit status CTest reads as a skipped test
IN_USER_NAMESPACE = "OST_E2E_USER_NAMESPACE"


class NoNamespaces(Exception):
    pass


class Network:
    """Two machines joined by a veth pair, each in a network namespace of its
    own. A namespace is held by a sleeping process that the kernel ends with
    this test (even when the test is killed), and the namespace with its veth
    end goes with it: nothing is left behind."""

    ADDRESSES = ("10.77.0.1", "10.77.0.2")

    def __init__(self):
        self.holders = []
        self.addresses = self.ADDRESSES
        try:
            self._make()
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired, OSError, StepFailed) as error:
            self.close()
            detail = getattr(error, "stderr", None)
            raise NoNamespaces("%s%s" % (error, (": " + detail.decode(errors="replace").strip()) if detail else ""))

    @staticmethod
    def _run(*argv):
        subprocess.run(list(argv), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       timeout=stretched(30))

    def _hold(self):
        """A process in a new network namespace of its own; its id names the namespace."""
        holder = subprocess.Popen(["unshare", "--net", "sleep", "100000"], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, preexec_fn=_die_with_parent)
        self.holders.append(holder)
        own = os.readlink("/proc/self/ns/net")

        def entered():
            if holder.poll() is not None:
                raise StepFailed("unshare --net ended with %d: %s"
                                 % (holder.returncode, holder.stderr.read().decode(errors="replace").strip()))
            try:
                return os.readlink("/proc/%d/ns/net" % holder.pid) != own
            except OSError:
                return False

        wait_for(entered, 30, "a network namespace of its own")
        return holder.pid

    def _make(self):
        pids = [self._hold(), self._hold()]
        tag = "%d" % os.getpid()
        ends = ("ostvm" + tag, "ostvb" + tag)
        self.ends = ends
        self._run("ip", "link", "add", ends[0], "type", "veth", "peer", "name", ends[1])
        for pid, end, address in zip(pids, ends, self.addresses):
            self._run("ip", "link", "set", end, "netns", str(pid))
            inside = ["nsenter", "--target", str(pid), "--net", "ip"]
            self._run(*inside, "link", "set", "lo", "up")
            self._run(*inside, "addr", "add", address + "/24", "dev", end)
            self._run(*inside, "link", "set", end, "up")
            # The machines announce themselves on a multicast group.
            self._run(*inside, "route", "add", "224.0.0.0/4", "dev", end)
        self.pids = pids

    def prefix(self, which):
        """What a program of machine which (0 master, 1 backup) is started
        through; nsenter runs it in place, so its process id stays."""
        return ["nsenter", "--target", str(self.pids[which]), "--net"]

    def close(self):
        for holder in self.holders:
            if holder.poll() is None:
                holder.kill()
                holder.wait(10)
        self.holders = []


class Machine(operator.OperatorSession):
    """One of the two programs, driven on its own X session with the operator
    session's steps; its own home, log and windows."""

    def __init__(self, name, session, network, which, program, shots, work, shooter):
        # The operator session's own set-up (a session of its own) is not run.
        self.name = name
        self.shooter = shooter
        self.session = session
        self.network = network
        self.which = which
        self.program = program
        self.shots = shots
        self.work = work
        self.home = tempfile.mkdtemp(prefix="ost-e2e-%s-" % name)
        self.process = None
        self.runs = 0
        self.step_number = 0
        self.project_folder = os.path.join(work, name + "-projects")
        self.project_name = "TwoMachines"
        self.clips = ()
        self.canvas_rect = None
        self.edited_box = None
        self.address = network.addresses[which]
        # What the program is started through, after the machine's namespace.
        self.launcher = []

    def log_name(self):
        return "%s-run%d" % (self.name, self.runs)

    def log_text(self):
        try:
            with open(os.path.join(self.session.artefacts, self.log_name() + ".log"), errors="replace") as log:
                return log.read()
        except OSError:
            return ""

    def program_log_tail(self, lines=15):
        return "".join(self.log_text().splitlines(True)[-lines:])

    def wait_log(self, text, what, timeout=ACTION_TIMEOUT, after=0):
        """Waits until the program's log holds text (past the first after characters)."""
        return wait_for(lambda: self.log_text().find(text, after) >= 0, timeout,
                        "%s (\"%s\" in the %s's log)" % (what, text, self.name))

    def start_program(self):
        self.runs += 1
        env = dict(self.session.env)
        env.update({"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                    "XDG_DATA_HOME": os.path.join(self.home, "data"),
                    "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
                    "XDG_RUNTIME_DIR": os.path.join(self.home, "run")})
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
            os.makedirs(env[key], mode=0o700, exist_ok=True)
        self.process = self.session._spawn(self.log_name(), self.network.prefix(self.which) + self.launcher
                                           + [self.program], env=env)
        window = wait_for(lambda: self.process.poll() is None and self.main_window_now()
                          or (self.process.poll() is not None and "exited"),
                          START_TIMEOUT, "the %s's main window" % self.name)
        if window == "exited":
            raise StepFailed("the %s exited with code %d before showing its window" % (self.name, self.process.returncode))
        return window

    def shot(self, name):
        # One numbering for both machines' pictures.
        return self.shooter(self.name + "-" + name)

    def output_window(self):
        windows = [w for w in self.program_windows() if self.session.window_name(w[0]) == "输出窗口"]
        return windows[0] if windows else None

    def output_shows(self, colours):
        """The picture of those colours, top over bottom, on the machine's
        output display."""
        found = two_colour_pictures(self.session.screenshot(), operator.rect_of(OUTPUT), *colours, 4)
        return found[0] if found else None

    def wait_output(self, colours, what):
        return wait_for(lambda: self.output_shows(colours), ACTION_TIMEOUT, "%s on the %s's output display"
                        % (what, self.name))

    # -- the connection page ------------------------------------------------

    def open_connection_page(self):
        window, _ = self.front()
        self.session.key("ctrl+k", to=window)
        dialog = self.wait_window("系统设置", "the settings dialog (系统设置) after Ctrl+K")
        self.session.focus(dialog)
        self.dialog = dialog
        x, y, _, _ = self.session.geometry(dialog)
        self.click_in((x, y), SETTINGS_CONNECT_PAGE)
        return x, y

    def click_in(self, origin, offset):
        self.session.click(origin[0] + offset[0], origin[1] + offset[1])
        time.sleep(0.3)  # input pacing: the toolkit takes the press before the next key

    def fill(self, origin, offset, text):
        """Clicks the field of the open settings dialog at offset from its
        corner and types text into it once the dialog has the keyboard focus."""
        self.session.focus(self.dialog)
        self.click_in(origin, offset)
        self.session.key("ctrl+a", to=self.dialog)
        self.session.type(text)

    def add_clip(self, path):
        """The library's file dialog (Ctrl+I) takes one clip."""
        _, main = self.main_window()
        spot = wait_for(lambda: self.locate_library_area(self.session.screenshot(), main), ACTION_TIMEOUT,
                        "the %s's library area" % self.name)
        window, _ = self.front()
        self.session.click(*spot)
        self.session.key("ctrl+i", to=window)
        dialog = self.wait_window("选择文件", "the library's file dialog")
        self.session.type(path, to=dialog)
        self.session.key("Return")
        wait_for(lambda: not self.session.windows("选择文件"), ACTION_TIMEOUT, "the file dialog to close")

    def library_tile(self, colours):
        window = self.main_window_now()
        if not window:
            return None
        main = window[1]
        lower = (main[0], main[1] + main[3] // 2, main[2], main[3] // 2)
        found = two_colour_pictures(self.session.screenshot(), lower, *colours)
        return found[0] if found else None

    def placed(self, colours):
        """The placed clip of those colours on the program editor's canvas."""
        window = self.main_window_now()
        if not window:
            return None
        image = self.session.screenshot()
        editor = self.locate_editor(image, window[1])
        # Sampled every 4 pixels: the picked clip's handles sit on its middle.
        found = two_colour_pictures(image, editor[0], *colours, 4) if editor else []
        return found[0] if found else None

    def drop_on_placed(self, tile_colours, placed_colours):
        """Drags the library tile onto the placed clip, which it replaces."""
        tile = wait_for(lambda: self.library_tile(tile_colours), ACTION_TIMEOUT,
                        "the %s/%s tile in the %s's library" % (tile_colours + (self.name,)))
        target = wait_for(lambda: self.placed(placed_colours), ACTION_TIMEOUT,
                          "the placed %s/%s clip on the %s's canvas" % (placed_colours + (self.name,)))
        self.session.drag((tile[0] + tile[2] // 2, tile[1] + tile[3] // 2),
                          (target[0] + target[2] // 2, target[1] + target[3] // 2))
        return wait_for(lambda: self.placed(tile_colours), ACTION_TIMEOUT,
                        "the %s/%s clip placed on the %s's canvas" % (tile_colours + (self.name,)))

    def preplan_tile(self, colours):
        window = self.main_window_now()
        if not window:
            return None
        main = window[1]
        panel = (main[0], main[1] + 40, 350, main[3] // 2 - 60)
        found = two_colour_pictures(self.session.screenshot(), panel, *colours, 2)
        return found[0] if found else None

    def save_preplan(self, placed_colours):
        """The placed clip picked and its program saved as a preplan (Ctrl+D, the offered name)."""
        target = wait_for(lambda: self.placed(placed_colours), ACTION_TIMEOUT, "the clip to save as a preplan")
        window, _ = self.front()
        self.session.click(target[0] + target[2] // 2, target[1] + target[3] // 2)
        self.session.key("ctrl+d", to=window)
        dialog = self.wait_window("另存为播放预案", "the save-preplan dialog (另存为播放预案) after Ctrl+D")
        self.session.focus(dialog)
        self.shooter(self.name + "-save-preplan")
        self.session.key("Return", to=dialog)
        wait_for(lambda: not self.session.windows("另存为播放预案"), ACTION_TIMEOUT, "the save-preplan dialog to close")
        return wait_for(lambda: self.preplan_tile(placed_colours), ACTION_TIMEOUT,
                        "the saved preplan's tile in the %s's preplan panel" % self.name)

    def strip_text(self):
        """The light and the red text pixels of the LAN strip, the right half
        of the main window's footer."""
        window = self.main_window_now()
        if not window:
            return None
        x, y, w, h = window[1]
        band = (x + w // 2, y + h - 26, w // 2, 24)
        image = self.session.screenshot()
        light = red = 0
        for _, _, rgb in image.grid(band, 1):
            colour = classify(rgb)
            light += colour == "white"
            red += colour == "red"
        return light, red

    def wait_strip(self, linked, before):
        """Waits until the strip names the backup: in light text with nothing
        red when linked, else in red."""
        def shown():
            now = self.strip_text()
            if not now:
                return False
            light, red = now
            return (red == 0 and light > before[0] + 150) if linked else red > 150
        wait_for(shown, ACTION_TIMEOUT, "the %s's LAN strip to show the backup %s"
                 % (self.name, "linked" if linked else "refused, in red"))

    def confirm_settings(self, origin):
        self.click_in(origin, SETTINGS_OK)
        wait_for(lambda: not self.session.windows("系统设置"), ACTION_TIMEOUT, "the settings dialog to close")


class TwoMachines:
    def __init__(self, program, shots, network):
        self.program = program
        self.shots = shots
        self.work = tempfile.mkdtemp(prefix="ost-e2e-two-")
        self.sessions = []
        self.network = network
        self.master = None
        self.backup = None
        self.step_number = 0
        self.killed_at = None

    def shot(self, name):
        self.step_number += 1
        path = os.path.join(self.shots, "%02d-%s.png" % (self.step_number, name))
        screens = []
        for session in self.sessions:
            screens.append(os.path.join(session.artefacts, "screen.png"))
            session.screenshot(screens[-1])
        subprocess.run(["convert"] + screens + ["-append", path], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=stretched(120))
        return None, path

    # -- steps ------------------------------------------------------------

    def step_start(self):
        machines = {}
        for which, name in enumerate(("master", "backup")):
            folder = os.path.join(self.shots, name)
            os.makedirs(folder, exist_ok=True)
            session = XSession(folder, [MAIN, OUTPUT])
            self.sessions.append(session)
            session.start()
            machines[name] = Machine(name, session, self.network, which, self.program, self.shots, self.work,
                                     self.shot)
        self.master, self.backup = machines["master"], machines["backup"]
        clips = operator.make_clips(self.work)
        for machine in (self.backup, self.master):
            machine.clips = clips
            os.makedirs(machine.project_folder)
            machine.start_program()
        self.shot("both-started")

    def step_backup_role(self):
        backup = self.backup
        origin = backup.open_connection_page()
        backup.fill(origin, SETTINGS_NAME, "backup-hall")
        backup.fill(origin, SETTINGS_SECRET, SECRET)
        # The work-mode list: the entry after 主端 is 备端.
        backup.session.focus(backup.dialog)
        backup.click_in(origin, SETTINGS_MODE)
        backup.session.key("Down", "Return")
        self.shot("backup-connection-page")
        backup.confirm_settings(origin)
        backup.wait_log("局域网链接服务已启动", "the backup serving the link")

    def step_pair_master(self):
        master = self.master
        origin = master.open_connection_page()
        strip_before = wait_for(master.strip_text, ACTION_TIMEOUT, "the master's LAN strip")
        master.fill(origin, SETTINGS_NAME, "control-room")
        master.fill(origin, SETTINGS_SECRET, SECRET)
        master.click_in(origin, SETTINGS_BACKUP_SWITCH)
        # 发现: the backup announces itself on the LAN; its row is taken.
        master.click_in(origin, SETTINGS_FIND)
        finder = master.wait_window("发现设备", "the find-devices dialog (发现设备) after 发现")
        fx, fy, _, _ = master.session.geometry(finder)
        self.shot("master-find-devices")
        master.click_in((fx, fy), FINDER_FIRST_ROW)
        master.click_in((fx, fy), FINDER_OK)
        wait_for(lambda: not master.session.windows("发现设备"), ACTION_TIMEOUT, "the find-devices dialog to close")
        self.shot("master-connection-page")
        master.confirm_settings(origin)
        master.wait_log("局域网链接：已通过%s的验证" % self.backup.address, "the master linked to the backup")
        self.backup.wait_log("局域网链接：%s 已通过验证" % master.address, "the backup taking the master")
        master.front()
        master.wait_strip(True, strip_before)
        self.shot("master-strip-linked")

    def step_new_project_to_backup(self):
        master = self.master
        master.front()
        master.step_new_project()
        # F6 sends the project to the backup, which shows it on its output display.
        window, _ = master.front()
        master.session.key("F6", to=window)
        wait_for(self.backup.output_window, START_TIMEOUT, "the backup's output display after F6")
        self.shot("project-synchronised")

    def step_clip_on_backup(self):
        master = self.master
        master.front()
        master.step_add_clips()
        master.step_drag_to_canvas()
        master.wait_output_clip("master-output-playing")
        self.backup.wait_output_clip("backup-output-playing")

    def step_replacement_on_backup(self):
        master = self.master
        _, main = master.main_window()
        master.front()
        image = master.session.screenshot()
        editor = master.locate_editor(image, main)
        if not editor:
            raise StepFailed("the master's program editor is not found")
        placed = two_colour_pictures(image, editor[0], *UPRIGHT, 1)
        if not placed:
            raise StepFailed("the master's editor shows no placed clip to drop onto")
        tile = master.find_tiles(image)
        if not tile:
            raise StepFailed("the master's library shows no clip tiles")
        second = tile["second"]
        target = placed[0]
        master.session.drag((second[0] + second[2] // 2, second[1] + second[3] // 2),
                            (target[0] + target[2] // 2, target[1] + target[3] // 2))
        for machine in (master, self.backup):
            machine.wait_output(SECOND, "the replacing clip")
        self.shot("output-replaced")

    def step_end_mode_switch_on_backup(self):
        master = self.master
        session = master.session
        master.front()
        ending = make_ending_clip(self.work)
        master.add_clip(ending)
        # The first preplan: the short clip played once, then the next preplan.
        placed = master.drop_on_placed(ENDING, SECOND)
        session.click(placed[0] + placed[2] // 2, placed[1] + placed[3] // 2)
        _, main = master.main_window()
        fields = wait_for(lambda: master.page_fields(session.screenshot(), main), ACTION_TIMEOUT,
                          "the placed clip's page")
        # Play mode: the third entry, 播放指定次数 (once).
        master.front()
        session.click(*fields["play_mode"])
        session.key("Down", "Down", "Return")
        # The end-mode row now stands above the volume: 切换到下一个预案, its third entry.
        ends = wait_for(lambda: (lambda f: f if f and f["play_mode"][1] > fields["play_mode"][1] else None)(
                            master.page_fields(session.screenshot(), main)), ACTION_TIMEOUT,
                        "the end-mode row of the clip's page")
        master.front()
        session.click(*ends["play_mode"])
        session.key("Down", "Down", "Return")
        self.shot("master-end-mode")
        first = master.save_preplan(ENDING)
        # The second preplan: the upright clip.
        master.drop_on_placed(UPRIGHT, ENDING)
        master.save_preplan(UPRIGHT)
        # The second clip on air again, on both; then the first preplan is switched to.
        master.drop_on_placed(SECOND, UPRIGHT)
        self.backup.wait_output(SECOND, "the second clip before the switch")
        master.front()
        session.click(first[0] + first[2] // 2, first[1] + first[3] // 2, repeat=2)
        self.backup.wait_output(ENDING, "the first preplan's clip")
        self.shot("backup-first-preplan")
        # Played once, it ends: the next preplan goes live there too.
        output = operator.rect_of(OUTPUT)
        self.backup.wait_clip(output, "the backup's output after the end of the first preplan's clip")
        master.wait_clip(output, "the master's output after the end of the first preplan's clip")
        self.shot("next-preplan")

    def step_master_killed(self):
        before = len(self.backup.log_text())
        os.killpg(self.master.process.pid, signal.SIGKILL)
        self.master.process.wait(30)
        killed = time.monotonic()
        self.backup.wait_log("主端已断开", "the backup noticing its master is gone", timeout=60, after=before)
        noticed = time.monotonic() - killed
        self.shot("backup-master-gone")
        # The backup keeps a master 5 s after its last beat and looks every second.
        if noticed > stretched(20):
            raise StepFailed("the backup noticed the master's end only after %.1f s" % noticed)
        print("the backup noticed the master's end after %.1f s" % noticed, flush=True)
        # It plays on by itself.
        self.backup.wait_output_clip("backup-plays-on-alone")

    def step_master_again_and_wrong_secret(self):
        master = self.master
        backup_log = len(self.backup.log_text())
        master.start_program()
        # The backup switch and address were kept: it links by itself.
        master.wait_log("局域网链接：已通过%s的验证" % self.backup.address, "the restarted master linking again",
                        timeout=START_TIMEOUT)
        origin = master.open_connection_page()
        master.fill(origin, SETTINGS_SECRET, WRONG_SECRET)
        master.confirm_settings(origin)
        master.wait_log("%s拒绝了本机的连接（连接密钥错误）" % self.backup.address, "the backup's reason on the master")
        refusal = "拒绝来自%s的连接（连接密钥错误）" % master.address
        self.backup.wait_log(refusal, "the backup refusing the master", after=backup_log)
        refused_at = self.backup.log_text().find(refusal, backup_log)
        master.front()
        master.wait_strip(False, None)
        self.shot("master-strip-refused")
        # A new project on the master stays there. The master tries the link
        # again after a while (30 s after a refusal); once the backup has
        # refused that try too, nothing of the master has reached it since the
        # first refusal, and it keeps playing what it played.
        master.project_name = "NotOnTheBackup"
        master.step_new_project()
        again = len(self.backup.log_text())
        self.backup.wait_log(refusal, "the master's next try refused", timeout=90, after=again)
        since = self.backup.log_text()[refused_at:]
        for received in ("recvCommand", "recvRequest"):
            if received in since:
                raise StepFailed("the backup took a %s from the master after refusing it:\n%s"
                                 % (received, since[since.find(received) - 300:since.find(received) + 100]))
        self.backup.wait_clip(operator.rect_of(OUTPUT), "the backup's output after the master was refused")
        self.shot("backup-unchanged")

    STEPS = [
        ("start both machines", "step_start"),
        ("the backup's connection page: role 备端 and the link secret", "step_backup_role"),
        ("the master's connection page: the secret, the backup switch and 发现", "step_pair_master"),
        ("a new project on the master sent to the backup with F6", "step_new_project_to_backup"),
        ("a clip placed and played on the master plays on the backup's output", "step_clip_on_backup"),
        ("a clip dropped onto the placed one replaces it on both", "step_replacement_on_backup"),
        ("two preplans saved; the first's clip ends and the next goes live on both",
         "step_end_mode_switch_on_backup"),
        ("the master killed is noticed by the backup", "step_master_killed"),
        ("the master again; a wrong secret is refused and nothing reaches the backup",
         "step_master_again_and_wrong_secret"),
    ]

    def run(self):
        passed = []
        failed = None
        try:
            passed, failed = operator.run_steps(self)
        finally:
            for session in self.sessions:
                session.close()
            for machine in (self.master, self.backup):
                if machine:
                    shutil.rmtree(machine.home, ignore_errors=True)
            shutil.rmtree(self.work, ignore_errors=True)
        print("\n".join(["passed: " + t for t in passed]))
        if failed:
            print("FAILED at step '%s': %s" % failed)
            for machine in (self.master, self.backup):
                if machine and machine.runs:
                    print("the %s's last lines (%s/%s.log):\n%s" % (machine.name, machine.name, machine.log_name(),
                                                                    machine.program_log_tail()))
            return 1
        print("all %d steps passed; screenshots in %s" % (len(passed), self.shots))
        return 0


# The user namespace the test runs again in, with a network and mounts of its own.
UNSHARE = ["unshare", "--user", "--map-root-user", "--net", "--mount"]


def _private_x_sockets():
    """The X server of a test in a network namespace of its own gives its
    display's socket a folder of its own. An X server picks a free display
    number by the abstract socket, which is the network namespace's own: one
    outside would take the same number and the socket file of /tmp/.X11-unix,
    and the machines, which reach their X server through that file, would
    show their windows on the other test's screen."""
    os.makedirs("/tmp/.X11-unix", exist_ok=True)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "x11-sockets", "/tmp/.X11-unix"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=stretched(30))
    if mounted.returncode != 0:
        raise StepFailed("no folder of its own for the X server's socket: "
                         + mounted.stderr.decode(errors="replace").strip())


def make_network(script=__file__):
    """The two machines' network, or None after saying why this machine makes
    none. Without the right to make network namespaces here (not root), the
    test (script) runs again inside a user namespace of its own, where it has it."""
    try:
        network = Network()
    except NoNamespaces as error:
        refused = str(error)
    else:
        if os.environ.get(IN_USER_NAMESPACE):
            _private_x_sockets()
        return network, None
    if os.environ.get(IN_USER_NAMESPACE) or not shutil.which("unshare"):
        print("SKIPPED: no network namespaces for the two machines here (%s)" % refused, flush=True)
        return None, SKIPPED
    probe = subprocess.run(UNSHARE + ["true"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, timeout=stretched(30))
    if probe.returncode != 0:
        print("SKIPPED: no network namespaces for the two machines here (%s; nor in a user namespace: %s)"
              % (refused, probe.stderr.decode(errors="replace").strip()), flush=True)
        return None, SKIPPED
    print("no network namespaces here (%s): the test runs again in a user namespace" % refused, flush=True)
    env = dict(os.environ, **{IN_USER_NAMESPACE: "1"})
    again = subprocess.run(UNSHARE + [sys.executable, os.path.abspath(script)] + sys.argv[1:], env=env)
    return None, again.returncode


def main():
    # A termination request (a test run stopped) still ends everything started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()
    network, status = make_network()
    if not network:
        return status
    try:
        os.makedirs(args.shots, exist_ok=True)
        for old in glob.glob(os.path.join(args.shots, "*.png")):
            os.remove(old)
        for name in ("master", "backup"):
            shutil.rmtree(os.path.join(args.shots, name), ignore_errors=True)
        return TwoMachines(os.path.abspath(args.program), args.shots, network).run()
    finally:
        network.close()


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Strangers at every door of two real programs, end to end.

A master and a backup run as two machines in two network namespaces joined
by a veth pair (as in two_machines.py), each on an X server of its own and
each started under `prlimit --nofile=1024` (Debian's usual soft limit, here
the hard one too, so the program cannot raise it). The master serves the
tablet (port 1702) and a tablet's live preview; the backup serves the LAN
link (6666) and the media transfer (8888, 8848). Then:

- strangers on 60 addresses of the other machine open 3,000 plain TCP
  connections on each of those doors and hold them without a byte, opening
  again whatever the program closes; while they do, two clips are added and
  one plays on the output display, Ctrl+S saves the master's project so
  changed (an unchanged project is not written again),
  the operator's tablet authenticates (and a tablet never seen before too),
  and the master links to the backup through its connection page; neither
  program comes near its 1,024 open files, and neither logs "Too many open
  files";
- then strangers on 40 addresses give a wrong password a second each for a
  minute while the operator's tablet reconnects every five seconds: it gets
  in every time, and the master's operation log says that logins are being
  refused and from where, in a line now and then; the log panel shows it;
- then strangers on those 40 addresses give wrong passwords for 40 seconds
  under the operator's tablet's own device id (which travels in clear) while
  the tablet comes from an address it never used every five seconds, a new
  one each time: it gets in every time, and at once when they stop, and no
  more than one wrong password per stranger's address and lock-out is looked
  at past the limit.

The settings that make the two machines master and backup (role, tablet
password, link secret, the backup's address) are written into their settings
files before they start; two_machines.py pairs them through the pages.
Each step leaves a screenshot of both screens (the master's above the
backup's); a failing step leaves one named after it with "FAILED" and the
test stops there, naming the step. Skipped (status 77), saying why, where no
network namespace can be made.

usage: door_flood.py --program PATH --shots FOLDER
"""

import argparse
import glob
import ipaddress
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import operator_session as operator  # noqa: E402
import two_machines as two  # noqa: E402
from xsession import StepFailed, XSession, stretched, wait_for  # noqa: E402

ACTION_TIMEOUT = operator.ACTION_TIMEOUT
START_TIMEOUT = operator.START_TIMEOUT
PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "doorpeer.py")
# The system's interpreter, which has Debian's python3-websockets.
SYSTEM_PYTHON = "/usr/bin/python3"

OPEN_FILES = 1024
PASSWORD = "tablet-pw-1702"
SECRET = "hall-secret-95"
# The operator's tablet and one never seen before, on the backup's side of the wire.
TABLET = "10.77.0.50"
NEW_TABLET = "10.77.0.51"
# Addresses the operator's tablet never used before, one for each try.
MOVED_TABLET = "10.77.0.60"
MOVED_TRIES = 12
CLAIM_SECONDS = 40
# Strangers: 60 addresses on each side of the wire.
AT_MASTER = "10.77.0.100"
AT_BACKUP = "10.77.0.170"
SPREAD = 60
HELD = 3000
GUESSERS = 40
GUESS_SECONDS = 60
TABLET_EVERY = 5


def write_settings(home, values):
    """The program's settings file (its registry key), before it starts."""
    folder = os.path.join(home, "config", "ostrevane", "registry", "HKEY_CURRENT_USER", "SOFTWARE")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    for part in ("ostrevane", "ostrevane/registry", "ostrevane/registry/HKEY_CURRENT_USER", ""):
        os.chmod(os.path.join(home, "config", part) if part else folder, 0o700)
    path = os.path.join(folder, "Ostrevane M7.ini")
    with open(path, "w") as ini:
        ini.write("[General]\n")
        for key, value in values.items():
            ini.write("%s=%s\n" % (key, value))
    os.chmod(path, 0o600)


class Peer:
    """A doorpeer.py process in a machine's namespace; its lines are kept."""

    def __init__(self, network, which, args, log):
        self.lines = []
        self.process = subprocess.Popen(network.prefix(which) + [SYSTEM_PYTHON, PEER] + args,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log,
                                        preexec_fn=two._die_with_parent)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.decode(errors="replace").strip())

    def last(self, prefix=""):
        found = [line for line in self.lines if line.startswith(prefix)]
        return found[-1] if found else None

    def stop(self, timeout=60):
        if self.process.poll() is None:
            try:
                self.process.stdin.close()
            except OSError:
                pass
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        self.reader.join(10)


def held_counts(line):
    match = re.match(r"opened (\d+) closed (\d+) held (\d+)", line or "")
    return tuple(int(x) for x in match.groups()) if match else (0, 0, 0)


class DoorFlood:
    def __init__(self, program, shots, network):
        self.program = program
        self.shots = shots
        self.network = network
        self.work = tempfile.mkdtemp(prefix="ost-e2e-doors-")
        self.sessions = []
        self.master = None
        self.backup = None
        self.step_number = 0
        self.peers = []
        self.tablet = None
        self.preview_port = 0
        self.most_files = {}
        self.sampling = False
        self.sampler = None

    shot = two.TwoMachines.shot

    def peer(self, which, *args):
        log = open(os.path.join(self.shots, "peers.log"), "ab")
        p = Peer(self.network, which, [str(a) for a in args], log)
        log.close()
        self.peers.append(p)
        return p

    def open_files(self, machine):
        try:
            return len(os.listdir("/proc/%d/fd" % machine.process.pid))
        except OSError:
            return 0

    def sample(self):
        while self.sampling:
            for machine in (self.master, self.backup):
                self.most_files[machine.name] = max(self.most_files.get(machine.name, 0), self.open_files(machine))
            time.sleep(0.2)

    def tablet_once(self, source, device, ip=None):
        """A tablet's authentication from source (in the backup's namespace): the answer's line."""
        args = ["tablet", "ws://%s:1702" % self.master.address, PASSWORD, device, source] + ([ip] if ip else [])
        p = self.peer(1, *args)
        line = wait_for(lambda: p.last(), ACTION_TIMEOUT, "the tablet at %s to be answered" % source)
        return p, line

    def expect_alive(self):
        for machine in (self.master, self.backup):
            if machine.process.poll() is not None:
                raise StepFailed("the %s ended (status %s); its last lines:\n%s"
                                 % (machine.name, machine.process.returncode, machine.program_log_tail(30)))

    # -- steps ------------------------------------------------------------

    def step_start(self):
        # The strangers' and the tablets' addresses: on the other machine's end of the wire.
        moved = [str(ipaddress.IPv4Address(MOVED_TABLET) + i) for i in range(MOVED_TRIES)]
        for which, first, extra in ((1, AT_MASTER, [TABLET, NEW_TABLET] + moved), (0, AT_BACKUP, [])):
            inside = ["nsenter", "--target", str(self.network.pids[which]), "--net", "ip", "addr", "add"]
            start = ipaddress.IPv4Address(first)
            for address in [str(start + i) for i in range(SPREAD)] + extra:
                subprocess.run(inside + [address + "/24", "dev", self.network.ends[which]], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=stretched(30))
        machines = {}
        for which, name in enumerate(("master", "backup")):
            folder = os.path.join(self.shots, name)
            os.makedirs(folder, exist_ok=True)
            session = XSession(folder, [operator.MAIN, operator.OUTPUT])
            self.sessions.append(session)
            session.start()
            machine = two.Machine(name, session, self.network, which, self.program, self.shots, self.work, self.shot)
            machine.launcher = ["prlimit", "--nofile=%d" % OPEN_FILES, "--"]
            machines[name] = machine
        self.master, self.backup = machines["master"], machines["backup"]
        write_settings(self.master.home, {
            "OstrevaneDeviceRole": 0, "OstrevaneName": "control-room", "CouldControlEnable": "true",
            "OstrevanePassword": PASSWORD, "LanLinkSecret": SECRET, "OstrevaneServerIp": self.backup.address,
            "SlaveControlEnable": "false"})
        write_settings(self.backup.home, {"OstrevaneDeviceRole": 1, "OstrevaneName": "backup-hall",
                                          "LanLinkSecret": SECRET})
        clips = operator.make_clips(self.work)
        for machine in (self.backup, self.master):
            machine.clips = clips
            os.makedirs(machine.project_folder)
            machine.start_program()
        self.backup.wait_log("局域网链接服务已启动", "the backup serving the link")
        self.shot("both-started")

    def step_tablet_known(self):
        master = self.master
        master.front()
        master.step_new_project()
        self.tablet, line = self.tablet_once(TABLET, "hall-tablet", master.address)
        match = re.search(r'"playUrl": "tcp://%s:(\d+)' % re.escape(master.address), line)
        if '"code": 1' not in line or not match:
            raise StepFailed("the operator's tablet was not let in with its preview: %s" % line)
        self.preview_port = int(match.group(1))

    def step_flood(self):
        self.sampling = True
        self.sampler = threading.Thread(target=self.sample, daemon=True)
        self.sampler.start()
        doors = [(1, self.master.address, 1702, AT_MASTER), (1, self.master.address, self.preview_port, AT_MASTER),
                 (0, self.backup.address, 6666, AT_BACKUP), (0, self.backup.address, 8888, AT_BACKUP),
                 (0, self.backup.address, 8848, AT_BACKUP)]
        self.holders = [(port, self.peer(which, "hold", host, port, HELD, first, SPREAD))
                        for which, host, port, first in doors]
        # Every stranger has had its connection taken, at least once each.
        wait_for(lambda: all(held_counts(p.last("opened"))[0] >= HELD for _, p in self.holders), 180,
                 "3,000 connections opened on every door")
        self.expect_alive()
        self.shot("flooded")

    def step_save_during_flood(self):
        self.master.front()
        self.master.step_save()
        self.expect_alive()

    def step_medium_during_flood(self):
        master = self.master
        master.front()
        master.step_add_clips()
        master.step_drag_to_canvas()
        master.wait_output_clip("master-output-during-flood")
        self.expect_alive()

    def step_tablets_during_flood(self):
        for source, device in ((TABLET, "hall-tablet"), (NEW_TABLET, "spare-tablet")):
            p, line = self.tablet_once(source, device)
            p.stop()
            if '"code": 1' not in line:
                raise StepFailed("the tablet at %s was not let in during the flood: %s" % (source, line))
        self.expect_alive()

    def step_master_links_during_flood(self):
        master = self.master
        origin = master.open_connection_page()
        master.click_in(origin, two.SETTINGS_BACKUP_SWITCH)
        self.shot("master-backup-switch")
        master.confirm_settings(origin)
        master.wait_log("局域网链接：已通过%s的验证" % self.backup.address, "the master linked to the backup", timeout=120)
        self.backup.wait_log("局域网链接：%s 已通过验证" % master.address, "the backup taking the master")
        self.shot("master-linked-during-flood")
        self.expect_alive()

    def step_flood_ends(self):
        counts = {port: held_counts(p.last("opened")) for port, p in self.holders}
        for _, p in self.holders:
            p.stop()
        self.sampling = False
        self.sampler.join(10)
        self.expect_alive()
        for machine in (self.master, self.backup):
            text = machine.log_text()
            for sign in ("Too many open files", "GLib-ERROR"):
                if sign in text:
                    at = text.find(sign)
                    raise StepFailed("the %s logged \"%s\":\n%s" % (machine.name, sign, text[at - 400:at + 200]))
            if self.most_files.get(machine.name, 0) >= OPEN_FILES - 16:
                raise StepFailed("the %s held %d open files of %d" % (machine.name, self.most_files[machine.name],
                                                                      OPEN_FILES))
        for port, (opened, closed, held) in counts.items():
            print("door %d: %d connections opened by strangers, %d closed by the program, %d held at the end"
                  % (port, opened, closed, held), flush=True)
        print("open files at most: master %d, backup %d (of %d)"
              % (self.most_files.get("master", 0), self.most_files.get("backup", 0), OPEN_FILES), flush=True)

    def step_guessers_cannot_keep_the_tablet_out(self):
        before = self.operation_log(self.master)
        p = self.peer(1, "guess", "ws://%s:1702" % self.master.address, PASSWORD, AT_MASTER, GUESSERS, GUESS_SECONDS,
                      TABLET, TABLET_EVERY)
        wait_for(lambda: p.last("strangers"), GUESS_SECONDS + 120, "the strangers' minute to end")
        tries = [line for line in p.lines if line.startswith("tablet")]
        strangers = p.last("strangers")
        print("%s; the tablet: %s" % (strangers, ", ".join(tries)), flush=True)
        if len(tries) < GUESS_SECONDS // TABLET_EVERY - 2 or any(t != "tablet ok" for t in tries):
            raise StepFailed("the operator's tablet was kept out: %s" % tries)
        answered = int(re.match(r"strangers (\d+)", strangers).group(1))
        if answered < GUESSERS * GUESS_SECONDS // 4:
            raise StepFailed("the strangers were hardly answered (%s): the test tried nothing" % strangers)
        self.expect_alive()
        # The operation log says so, with the strangers' addresses, in a line now and then.
        lines = wait_for(lambda: [l for l in self.operation_log(self.master)[len(before):]
                                  if "平板远程控制：拒绝了" in l] or None, 30, "the refusals in the operation log")
        named = [l for l in lines if re.search(r"10\.77\.0\.1\d\d", l)]
        print("operation log: %d lines about refused logins, for example: %s" % (len(lines), lines[0].strip()),
              flush=True)
        if not named or len(lines) > GUESS_SECONDS // 10 + 4:
            raise StepFailed("the operation log does not tell the refusals now and then, with their addresses: %s"
                             % lines)

    def step_strangers_claiming_the_tablets_id(self):
        p = self.peer(1, "claim", "ws://%s:1702" % self.master.address, PASSWORD, AT_MASTER, GUESSERS, CLAIM_SECONDS,
                      "hall-tablet", MOVED_TABLET, TABLET_EVERY)
        wait_for(lambda: p.last("strangers"), CLAIM_SECONDS + 120, "the strangers' claims to end")
        tries = [line for line in p.lines if line.startswith("tablet")]
        after = p.last("after")
        strangers = p.last("strangers")
        print("%s; the tablet from new addresses: %s; when they stopped: %s" % (strangers, ", ".join(tries), after),
              flush=True)
        if len(tries) < CLAIM_SECONDS // TABLET_EVERY - 2 or any(t != "tablet ok" for t in tries) or after != "after ok":
            raise StepFailed("strangers under the tablet's id kept it out of new addresses: %s, then %s"
                             % (tries, after))
        answered, checked, refused = (int(x) for x in re.match(r"strangers (\d+) checked (\d+) refused (\d+)",
                                                                 strangers).groups())
        if answered < GUESSERS * CLAIM_SECONDS // 4:
            raise StepFailed("the strangers were hardly answered (%s): the test tried nothing" % strangers)
        # Past the limit each stranger's address has one wrong password looked at per lock-out
        # (30 s, then 60 s): at most twice in 40 s.
        if checked > 20 + 2 * GUESSERS or refused < answered // 2:
            raise StepFailed("claiming the tablet's id was a way round the limit on wrong passwords: %s" % strangers)
        self.expect_alive()
        self.shot("claimed-id")

    def step_log_panel(self):
        master = self.master
        window, (x, y, w, h) = master.main_window()
        master.session.focus(window)
        # The version number at the window's bottom-left corner.
        master.session.run(["xdotool", "mousemove", "--sync", str(x + 60), str(y + h - 14)])
        master.session.key("ctrl+shift+alt+l", to=window)
        panel = master.wait_window("日志面板", "the log panel after Ctrl+Shift+Alt+L over the version number")
        # Its latest lines: a row picked, then the end of the list.
        px, py, pw, ph = master.session.geometry(panel)
        master.session.click(px + pw // 2, py + ph // 2)
        master.session.key("ctrl+End")
        self.shot("master-log-panel")

    def operation_log(self, machine):
        lines = []
        for path in sorted(glob.glob(os.path.join(machine.home, "data", "*", "Log", "*_log"))):
            with open(path, errors="replace") as log:
                lines += log.read().splitlines()
        return lines

    STEPS = [
        ("start master and backup, each under a limit of 1,024 open files", "step_start"),
        ("a project on the master; the operator's tablet gets in with its preview", "step_tablet_known"),
        ("3,000 held connections on each door of both machines", "step_flood"),
        ("clips are added and one plays on the output meanwhile", "step_medium_during_flood"),
        ("Ctrl+S saves the master's project meanwhile", "step_save_during_flood"),
        ("the operator's tablet and a new one get in meanwhile", "step_tablets_during_flood"),
        ("the master links to the backup meanwhile", "step_master_links_during_flood"),
        ("the flood ends; neither program ran out of open files", "step_flood_ends"),
        ("strangers' wrong passwords for a minute keep the tablet out no time", "step_guessers_cannot_keep_the_tablet_out"),
        ("strangers under the tablet's own id keep it out of new addresses no time",
         "step_strangers_claiming_the_tablets_id"),
        ("the master's log panel", "step_log_panel"),
    ]

    def run(self):
        passed = []
        failed = None
        try:
            passed, failed = operator.run_steps(self)
        finally:
            self.sampling = False
            for p in self.peers:
                p.stop(10)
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


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()
    network, status = two.make_network(__file__)
    if not network:
        return status
    try:
        os.makedirs(args.shots, exist_ok=True)
        for old in glob.glob(os.path.join(args.shots, "*.png")) + glob.glob(os.path.join(args.shots, "*.log")):
            os.remove(old)
        for name in ("master", "backup"):
            shutil.rmtree(os.path.join(args.shots, name), ignore_errors=True)
        return DoorFlood(os.path.abspath(args.program), args.shots, network).run()
    finally:
        network.close()


if __name__ == "__main__":
    sys.exit(main())

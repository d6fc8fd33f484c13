#!/usr/bin/python3
"""A stand-in for the main program's office server, written from the protocol
alone: it listens on a Unix domain socket (what a local socket is here),
starts the real runner with that socket's path, its log folder and a one-time
token, checks the runner's hello, plays one scenario and checks what the
runner does. Prints "PASS" and exits 0, or prints why and exits 1.

usage: fakeserver.py --runner PATH --dir FOLDER --scenario NAME [--watchdog MS]
                     [--kind K --document PATH --argument TEXT]
"""

import argparse
import base64
import os
import secrets
import socket
import struct
import subprocess
import sys
import time

MARK = b"<<"
# The office server's heartbeat period; the fake sends them faster while it
# waits for an answer, so that a slow conversion is never mistaken for a
# server that went away.
HEARTBEAT_S = 1.0
MAX_LOAD_FACTOR = 20.0


def load_factor():
    """How many times slower than idle the machine runs now, as the office
    server reckons it: the processes that want a processor (now, or the last
    minute's average, whichever is higher) per processor, from 1 to 20."""
    try:
        with open("/proc/loadavg") as f:
            fields = f.read().split()
        average = float(fields[0])
        running = float(fields[3].split("/")[0]) - 1
    except (OSError, ValueError, IndexError):
        return 1.0
    return min(max(max(average, running) / (os.cpu_count() or 1), 1.0), MAX_LOAD_FACTOR)


def scaled(seconds):
    """A wait of the given seconds on an idle machine, stretched by the load
    as the office server stretches its own waits."""
    return seconds * load_factor()


class Failure(Exception):
    pass


def qstring(text):
    if text is None:
        return struct.pack(">I", 0xFFFFFFFF)
    data = text.encode("utf-16-be")
    return struct.pack(">I", len(data)) + data


def read_qstring(blob, pos):
    (count,) = struct.unpack_from(">I", blob, pos)
    pos += 4
    if count == 0xFFFFFFFF:
        return None, pos
    return blob[pos:pos + count].decode("utf-16-be"), pos + count


def frame(blob):
    return base64.b64encode(blob) + MARK


def message(kind_of_message, key=None, payload=b""):
    return frame(struct.pack(">i", kind_of_message) + qstring(key) + payload)


def open_message(kind, path, argument):
    return message(1, None, struct.pack(">i", kind) + qstring(path) + qstring(argument))


CLOSE = 5


class Session:
    def __init__(self, args):
        self.args = args
        self.dir = args.dir
        self.path = os.path.join(self.dir, "office.sock")
        self.log_dir = os.path.join(self.dir, "Log", "Office")
        self.token = secrets.token_hex(16)
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        os.chmod(self.path, 0o600)
        self.listener.listen(1)
        self.buffer = b""
        self.conn = None
        self.proc = None

    def start(self, server_name=None, token=None):
        env = dict(os.environ)
        env["OST_DOVRELAN_WATCHDOG_MS"] = str(self.args.watchdog)
        self.proc = subprocess.Popen(
            [self.args.runner, server_name or self.path, self.log_dir, token or self.token],
            env=env, stdin=subprocess.DEVNULL)
        self.started = time.monotonic()

    def accept(self, timeout=15):
        self.listener.settimeout(timeout)
        try:
            self.conn, _ = self.listener.accept()
        except socket.timeout:
            raise Failure("the runner did not connect")
        self.conn.settimeout(timeout)

    def read_frame(self, timeout=30, heartbeats=False):
        """The next frame. With heartbeats, one is sent every HEARTBEAT_S
        while waiting, as the office server keeps sending them."""
        deadline = time.monotonic() + timeout
        beat = time.monotonic()
        while MARK not in self.buffer:
            now = time.monotonic()
            left = deadline - now
            if left <= 0:
                raise Failure("no frame from the runner in %.0f s" % timeout)
            if heartbeats:
                if now >= beat:
                    try:
                        self.send(MARK)
                    except OSError:
                        pass  # the runner went away: the read below tells
                    beat = now + HEARTBEAT_S
                left = min(left, max(beat - now, 0.01))
            self.conn.settimeout(left)
            try:
                data = self.conn.recv(65536)
            except socket.timeout:
                continue
            if not data:
                raise Failure("the runner closed the connection before a frame")
            self.buffer += data
        text, self.buffer = self.buffer.split(MARK, 1)
        return base64.b64decode(text, validate=True)

    def hello(self):
        blob = self.read_frame()
        token, pos = read_qstring(blob, 0)
        (pid,) = struct.unpack_from(">q", blob, pos)
        if token != self.token:
            raise Failure("hello token %r, expected %r" % (token, self.token))
        if pid != self.proc.pid:
            raise Failure("hello pid %d, expected %d" % (pid, self.proc.pid))

    def reply(self, timeout=30, heartbeats=False):
        blob = self.read_frame(timeout, heartbeats)
        key, pos = read_qstring(blob, 0)
        (code,) = struct.unpack_from(">i", blob, pos)
        reason, _ = read_qstring(blob, pos + 4)
        return key, code, reason

    def send(self, data):
        self.conn.sendall(data)

    def wait_exit(self, timeout):
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the runner still runs after %.1f s" % timeout)
        if code != 0:
            raise Failure("the runner's exit code is %d" % code)
        return time.monotonic()

    def running_after(self, seconds):
        try:
            self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            return True
        return False

    def log_text(self):
        names = [n for n in os.listdir(self.log_dir) if n.startswith("log_")]
        if len(names) != 1:
            raise Failure("log files: %r" % names)
        with open(os.path.join(self.log_dir, names[0]), encoding="utf-8") as f:
            return f.read()

    def expect_log(self, text):
        log = self.log_text()
        if text not in log:
            raise Failure("the log lacks %r:\n%s" % (text, log))
        return log

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.conn:
            self.conn.close()
        self.listener.close()


def scenario_split_close(s):
    # A close message in two reads: nothing happens until its end marker.
    s.start(); s.accept(); s.hello()
    data = message(CLOSE)
    s.send(MARK + data[:5])
    if not s.running_after(0.5):
        raise Failure("the runner ended on half a frame")
    s.send(data[5:])
    s.wait_exit(10)
    log = s.expect_log("msgType:5")
    s.expect_log("Dovrelan运行结束!")
    if log.count("msgType:") != 1:
        raise Failure("expected one message:\n" + log)


def scenario_glued_open(s):
    # Heartbeat, an open message and a heartbeat in one read: the open is
    # carried out at once. The capture kind is not built here: one failure reply.
    s.start(); s.accept(); s.hello()
    s.send(MARK + open_message(3, "/nonexistent/show.pptx", "id,640,360") + MARK)
    key, code, reason = s.reply(10)
    if code != 1 or not reason:
        raise Failure("reply %r %r %r" % (key, code, reason))
    s.wait_exit(10)
    s.expect_log("msgType:1")


def scenario_heartbeats_keep(s):
    # Heartbeats glued behind unknown frames keep the runner; when they stop
    # it ends after the watchdog time.
    s.start(); s.accept(); s.hello()
    wd = s.args.watchdog / 1000.0
    end = time.monotonic() + 1.5 * wd
    while time.monotonic() < end:
        s.send(message(8) + MARK)
        last = time.monotonic()
        if not s.running_after(wd / 4):
            raise Failure("the runner ended while heartbeats came")
    ended = s.wait_exit(wd + 10)
    if ended - last < wd * 0.9:
        raise Failure("ended %.2f s after the last heartbeat (watchdog %.2f s)" % (ended - last, wd))
    log = s.expect_log("检测不到心跳，终止程序!")
    s.expect_log("msgType:8")


def scenario_no_heartbeat(s):
    # Messages but no heartbeat: the runner ends after the watchdog time.
    s.start(); s.accept(); s.hello()
    wd = s.args.watchdog / 1000.0
    try:
        while s.proc.poll() is None and time.monotonic() - s.started < wd + 10:
            s.send(message(0))
            time.sleep(wd / 5)
    except (BrokenPipeError, ConnectionResetError):
        pass
    ended = s.wait_exit(10)
    if ended - s.started < wd * 0.9:
        raise Failure("ended after %.2f s (watchdog %.2f s)" % (ended - s.started, wd))
    s.expect_log("检测不到心跳，终止程序!")


def scenario_bad_token(s):
    # A runner presenting another token is turned away: it ends cleanly.
    s.start(token="not-the-token"); s.accept()
    blob = s.read_frame()
    token, _ = read_qstring(blob, 0)
    if token != "not-the-token":
        raise Failure("hello token %r" % token)
    s.conn.close(); s.conn = None
    s.wait_exit(10)
    s.expect_log("Dovrelan运行结束!")


def scenario_garbage(s):
    # Frames that are not Base64, or decode to too few bytes, are ignored;
    # a close afterwards still ends the runner.
    s.start(); s.accept(); s.hello()
    s.send(b"!!not base64!!" + MARK + base64.b64encode(b"\x00\x00") + MARK + b"\xff\xfe" + MARK)
    s.send(base64.b64encode(struct.pack(">i", 1) + struct.pack(">I", 0x7FFFFFFF)) + MARK)
    if not s.running_after(0.5):
        raise Failure("garbage ended the runner")
    s.send(message(CLOSE))
    s.wait_exit(10)


def scenario_flood(s):
    # More than the receive buffer holds without an end marker: the runner ends.
    s.start(); s.accept(); s.hello()
    chunk = b"A" * 65536
    try:
        for _ in range(200):
            s.send(chunk)
    except (BrokenPipeError, ConnectionResetError):
        pass
    s.wait_exit(10)
    s.expect_log("接收缓冲区溢出")


def scenario_frames_flood(s):
    # Thousands of frames, whole ones of every type the runner ignores without
    # a document (under many keys) and broken ones, in writes of every size
    # (a frame often split between two), heartbeats among them; then one open
    # that must be answered: its document is missing, so one failure reply.
    s.start(); s.accept(); s.hello()
    frames = []
    for i in range(5000):
        k = i % 10
        if k in (0, 1):
            frames.append(message(8 + i % 50, "key-%d" % i))          # types nobody sends
        elif k == 2:
            frames.append(message(2, "key-%d" % i))                   # previous, without a show
        elif k == 3:
            frames.append(message(4, "key-%d" % i, struct.pack(">i", i)))  # go to slide
        elif k == 4:
            frames.append(message(6 + i % 2, "key-%d" % i))           # shown, hidden
        elif k == 5:
            frames.append(b"!!not base64 %d!!" % i + MARK)
        elif k == 6:
            frames.append(base64.b64encode(b"\x00\x01") + MARK)      # too short
        elif k == 7:
            frames.append(base64.b64encode(struct.pack(">i", 1) + struct.pack(">I", 0x7FFFFFFF)) + MARK)
        elif k == 8:
            frames.append(MARK)                                       # a heartbeat
        else:
            frames.append(message(0))
    data = b"".join(frames)
    at, piece = 0, 1
    while at < len(data):
        s.send(data[at:at + piece])
        at += piece
        piece = piece * 7 % 4093 + 1
    if s.proc.poll() is not None:
        raise Failure("the flood ended the runner")
    document = os.path.join(s.dir, "missing.docx")
    s.send(MARK + open_message(0, document, os.path.join(s.dir, "pages")))
    key, code, reason = s.reply(60)
    if code != 1 or reason != "打不开文件:%s：文件不存在或无法读取" % document:
        raise Failure("reply %r %r %r" % (key, code, reason))
    s.wait_exit(30)
    log = s.log_text()
    if log.count("msgType:") < 4000:
        raise Failure("the runner read %d messages of the flood" % log.count("msgType:"))


def scenario_no_server(s):
    # Nothing listens at the name: the runner ends at once, not after the watchdog.
    s.start(server_name=os.path.join(s.dir, "nobody.sock"))
    ended = s.wait_exit(10)
    if ended - s.started > s.args.watchdog / 1000.0:
        raise Failure("the runner waited for the watchdog")


def scenario_convert(s):
    # One document through the real converters: one success reply once page 1
    # exists, then the runner ends with the pages and "done.txt" written.
    s.start(); s.accept(); s.hello()
    s.send(MARK)
    s.send(open_message(s.args.kind, s.args.document, s.args.argument))
    key, code, reason = s.reply(scaled(120), heartbeats=True)
    if code != 0:
        raise Failure("reply %r %r %r" % (key, code, reason))
    folder = s.args.argument.split(",")[0]
    if s.args.kind != 1 and not os.path.exists(os.path.join(folder, "1.png")):
        raise Failure("success before 1.png")
    try:
        ending = time.monotonic() + scaled(120)
        while s.proc.poll() is None and time.monotonic() < ending:
            s.send(MARK)
            time.sleep(0.2)
    except (BrokenPipeError, ConnectionResetError):
        pass
    s.wait_exit(scaled(10))
    try:
        s.conn.settimeout(2)
        rest = s.buffer + s.conn.recv(65536)
    except OSError:
        rest = s.buffer
    if MARK in rest:
        raise Failure("more than one reply")
    if s.args.kind != 1 and not os.path.exists(os.path.join(folder, "done.txt")):
        raise Failure("no done.txt")


def processes_naming(text, besides):
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in besides:
            continue
        try:
            with open("/proc/%s/cmdline" % name, "rb") as f:
                cmdline = f.read()
            with open("/proc/%s/stat" % name) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state != "Z" and text.encode() in cmdline:
            found.append(int(name))
    return found


def descendants_naming(text, root):
    # The live processes below root (children, their children, ...) whose
    # command line holds text.
    parents = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            parents[int(name)] = (int(fields[1]), fields[0])
        except (OSError, IndexError, ValueError):
            continue
    found = []
    for pid in processes_naming(text, {os.getpid()}):
        at, seen = pid, 0
        while at in parents and at != root and seen < 64:
            at, seen = parents[at][0], seen + 1
        if at == root:
            found.append(pid)
    return found


def scenario_convert_closed(s):
    # A close message while the office process converts: the runner ends
    # and the office processes it started go with it; a process of someone
    # else's that names the same document and the same program stays.
    foreign = subprocess.Popen(["/usr/bin/python3", "-c", "import time; time.sleep(120)", "soffice", s.args.document])
    try:
        s.start(); s.accept(); s.hello()
        s.send(MARK)
        s.send(open_message(s.args.kind, s.args.document, s.args.argument))
        # The runner's office process (it gets the document through the
        # suite's object API, not on its command line).
        deadline = time.monotonic() + scaled(60)
        beat = 0
        started = []
        while not started:
            started = descendants_naming("soffice", s.proc.pid)
            if time.monotonic() > deadline or s.proc.poll() is not None:
                raise Failure("no office process of the runner was seen")
            if time.monotonic() >= beat:
                s.send(MARK)
                beat = time.monotonic() + HEARTBEAT_S
            time.sleep(0.05)
        s.send(message(CLOSE))
        s.wait_exit(scaled(20))
        deadline = time.monotonic() + scaled(15)
        while [pid for pid in processes_naming("soffice", {foreign.pid, os.getpid()}) if pid in started]:
            if time.monotonic() > deadline:
                raise Failure("office processes left behind: %r" % started)
            time.sleep(0.1)
        if foreign.poll() is not None:
            raise Failure("the runner ended a process it did not start")
    finally:
        foreign.kill()
        foreign.wait()


def scenario_hold_show(s):
    # The main program with a live slide show: the open's success reply,
    # then "SHOWING <runner pid>" on standard output, then heartbeats until
    # this process is killed (which the test does, as a crash of the main
    # program would).
    s.start(); s.accept(); s.hello()
    s.send(MARK)
    s.send(open_message(s.args.kind, s.args.document, s.args.argument))
    key, code, reason = s.reply(scaled(120), heartbeats=True)
    if code != 0:
        raise Failure("reply %r %r %r" % (key, code, reason))
    print("SHOWING %d" % s.proc.pid, flush=True)
    while s.proc.poll() is None:
        s.send(MARK)
        time.sleep(HEARTBEAT_S)
    raise Failure("the runner ended while its show was held")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--watchdog", type=int, default=30000)
    parser.add_argument("--kind", type=int, default=0)
    parser.add_argument("--document", default="")
    parser.add_argument("--argument", default="")
    args = parser.parse_args()
    s = Session(args)
    try:
        globals()["scenario_" + args.scenario.replace("-", "_")](s)
    except Failure as failure:
        print("FAIL:", failure)
        return 1
    finally:
        s.close()
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())

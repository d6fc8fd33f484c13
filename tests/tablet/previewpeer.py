#!/usr/bin/env python3
"""The tablet and a stranger on another machine, for the live preview test.

    previewpeer.py HOST PORT PASSWORD TABLET_ADDRESS STRANGER_ADDRESS

The tablet authenticates over the link from its address and is given the
preview stream's address. A stranger (another address of the same machine)
connects to the stream first, then ffprobe reads it for the tablet, then the
tablet keeps the stream open while the stranger tries again five times.
Each check prints one line, "ok NAME" or "fail NAME DETAIL"; exit status 0
when every check held.
"""

import asyncio
import json
import os
import re
import socket
import sys
import time

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "scripts"))
import machineload  # noqa: E402

HOST, PORT, PASSWORD, TABLET, STRANGER = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
# Seconds of a quiet machine, stretched to the machine's load at the start.
WAIT = 60 * machineload.factor()
failed = False


def say(line):
    print(line, flush=True)


def check(name, held, detail=""):
    global failed
    if held:
        say(f"ok {name}")
    else:
        failed = True
        say(f"fail {name} {detail}")


async def stranger_gets_nothing(port):
    """Connects from the stranger's address: what the stream sent first,
    b"" when it ended the connection without a byte."""
    def attempt():
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.settimeout(WAIT)
        s.bind((STRANGER, 0))
        s.connect((HOST, port))
        try:
            # The first byte is enough to tell: a stranger must get none.
            return s.recv(65536)
        finally:
            s.close()
    try:
        got = await asyncio.get_running_loop().run_in_executor(None, attempt)
    except OSError as error:
        # Refused outright counts as nothing too.
        return repr(error) if not isinstance(error, ConnectionRefusedError) else ""
    return got


class TabletReader:
    """The tablet's own connection to the stream, read on a thread."""

    def __init__(self, port):
        self.bytes = 0
        self.ended = False
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind((TABLET, 0))
        self.sock.connect((HOST, port))
        self.sock.settimeout(0.2)
        self.running = True

    def run(self):
        while self.running:
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                continue
            except OSError:
                self.ended = True
                return
            if not chunk:
                self.ended = True
                return
            self.bytes += len(chunk)


async def main():
    uri = f"ws://{HOST}:{PORT}"
    async with websockets.connect(uri, local_addr=(TABLET, 0)) as ws:
        await ws.send(json.dumps({"OstrevaneMsg": "OstrevaneMsg_Authentication", "identificationID": "a",
                                  "params": {"password": PASSWORD, "deviceid": "remote-tablet", "ip": HOST}}))
        while True:
            answer = json.loads(await asyncio.wait_for(ws.recv(), WAIT))
            if answer.get("identificationID") == "a":
                break
        url = answer.get("data", {}).get("playUrl", "")
        match = re.fullmatch(r"tcp://([0-9.]+):(\d+)", url)
        check("tablet-authenticated", answer.get("code") == 1 and match is not None, json.dumps(answer))
        if not match:
            return
        port = int(match.group(2))

        # The stranger comes first: it is closed at once and gets nothing.
        got = await stranger_gets_nothing(port)
        check("stranger-refused-before-the-tablet", got == b"" or got == "", repr(got)[:80])

        # The tablet's player reads the picture all the same.
        probe = await asyncio.create_subprocess_exec(
            "ffprobe", "-v", "error", "-rw_timeout", "30000000", "-select_streams", "v:0",
            "-show_entries", "stream=codec_name,width,height", "-of", "json", url,
            stdout=asyncio.subprocess.PIPE, stderr=asyncio.subprocess.PIPE)
        out, err = await asyncio.wait_for(probe.communicate(), 2 * WAIT)
        streams = json.loads(out or b"{}").get("streams", [{}])
        stream = streams[0] if streams else {}
        check("tablet-reads-the-preview", probe.returncode == 0 and stream.get("codec_name") == "h264"
              and stream.get("width") == 640 and stream.get("height") == 360,
              (out + err).decode(errors="replace").replace("\n", " "))

        # While the tablet watches, the stranger tries again and again: it gets
        # nothing, and the tablet's stream goes on.
        reader = TabletReader(port)
        loop = asyncio.get_running_loop()
        reading = loop.run_in_executor(None, reader.run)
        deadline = time.monotonic() + WAIT
        while reader.bytes < 20000 and not reader.ended and time.monotonic() < deadline:
            await asyncio.sleep(0.05)
        check("tablet-stream-flows", reader.bytes >= 20000 and not reader.ended, f"{reader.bytes} bytes")
        results = [await stranger_gets_nothing(port) for _ in range(5)]
        check("stranger-refused-while-the-tablet-watches", all(r == b"" or r == "" for r in results),
              repr(results)[:200])
        before = reader.bytes
        deadline = time.monotonic() + WAIT
        while reader.bytes < before + 20000 and not reader.ended and time.monotonic() < deadline:
            await asyncio.sleep(0.05)
        check("tablet-undisturbed", reader.bytes >= before + 20000 and not reader.ended,
              f"{before} then {reader.bytes} bytes, ended {reader.ended}")
        reader.running = False
        await reading
        reader.sock.close()
    say("done")


asyncio.run(main())
sys.exit(1 if failed else 0)

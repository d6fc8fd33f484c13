#!/usr/bin/env python3
"""A tablet on the link, written with Debian's python3-websockets: the
independent peer of the tablet link tests.

    linkpeer.py PORT PASSWORD

It authenticates and has the live preview stream read by ffprobe, floods the
link with 10,000 requests, sends a 10 MiB message, opens 20 sockets at once and
gives a wrong password six times. Each check prints one line, "ok NAME" or
"fail NAME DETAIL"; the flood is framed by "flood begin" and "flood end" so the
program's side can watch its main thread meanwhile. Exit status 0 when every
check held.
"""

import asyncio
import json
import re
import sys
import time

import websockets

PORT = int(sys.argv[1])
PASSWORD = sys.argv[2]
URI = f"ws://127.0.0.1:{PORT}"
WAIT = 30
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


def request(name, ident, params=None):
    message = {"OstrevaneMsg": "OstrevaneMsg_" + name, "identificationID": ident}
    if params is not None:
        message["params"] = params
    return json.dumps(message)


async def ask(ws, name, ident, params=None):
    """Sends a request and waits for the answer that carries its id."""
    await ws.send(request(name, ident, params))
    while True:
        message = json.loads(await asyncio.wait_for(ws.recv(), WAIT))
        if message.get("identificationID") == ident:
            return message


def auth_params(password=PASSWORD, device="py-tablet", ip=None):
    params = {"password": password, "deviceid": device}
    if ip is not None:
        params["ip"] = ip
    return params


async def closed_with(ws):
    """The close code the server gave, once the connection is closed."""
    try:
        await asyncio.wait_for(ws.wait_closed(), WAIT)
    except asyncio.TimeoutError:
        return None
    return ws.close_code


async def unauthenticated():
    async with websockets.connect(URI) as ws:
        for name in ("Play", "MediaLibs"):
            answer = await ask(ws, name, "u-" + name, {})
            check(f"unauthenticated-{name}",
                  answer.get("OstrevaneMsg") == "OstrevaneMsg_" + name and answer.get("code") == 0
                  and answer.get("data") == {"error": 401, "msg": "not authenticated"}, json.dumps(answer))
        answer = await ask(ws, "HeartBeat", "u-beat", {"deviceid": "py-tablet"})
        check("unauthenticated-heartbeat", answer.get("code") == 1
              and answer.get("data") == {"deviceid": "py-tablet"}, json.dumps(answer))


async def preview_port_open(port):
    try:
        _, writer = await asyncio.wait_for(asyncio.open_connection("127.0.0.1", port), 5)
    except (OSError, asyncio.TimeoutError):
        return False
    writer.close()
    return True


async def authenticate_and_watch_the_preview():
    async with websockets.connect(URI) as ws:
        answer = await ask(ws, "Authentication", "a1", auth_params(ip="127.0.0.1"))
        data = answer.get("data", {})
        check("authenticated", answer.get("code") == 1 and data.get("protocolVersion") == "1.0"
              and data.get("productName") == "Ostrevane M7", json.dumps(answer))
        url = data.get("playUrl", "")
        match = re.fullmatch(r"tcp://127\.0\.0\.1:(\d+)\?listen=1", url)
        check("play-url", match is not None, url)
        if not match:
            return
        port = int(match.group(1))
        # The link stays open (and answers pings) while ffprobe reads the stream.
        probe = await asyncio.create_subprocess_exec(
            "ffprobe", "-v", "error", "-rw_timeout", "30000000", "-select_streams", "v:0",
            "-show_entries", "stream=codec_name,width,height", "-of", "json", url.split("?")[0],
            stdout=asyncio.subprocess.PIPE, stderr=asyncio.subprocess.PIPE)
        out, err = await asyncio.wait_for(probe.communicate(), 60)
        streams = json.loads(out or b"{}").get("streams", [{}])
        stream = streams[0] if streams else {}
        check("preview-stream", probe.returncode == 0 and stream.get("codec_name") == "h264"
              and stream.get("width") == 640 and stream.get("height") == 360,
              (out + err).decode(errors="replace").replace("\n", " "))
        # Another authentication of the same tablet replaces its stream.
        again = await ask(ws, "Authentication", "a2", auth_params(ip="127.0.0.1"))
        second = again.get("data", {}).get("playUrl", "")
        check("second-stream", again.get("code") == 1 and second and second != url, second)
        deadline = time.monotonic() + WAIT
        while await preview_port_open(port) and time.monotonic() < deadline:
            await asyncio.sleep(0.1)
        check("first-stream-closed", not await preview_port_open(port))
        port = int(re.fullmatch(r"tcp://127\.0\.0\.1:(\d+)\?listen=1", second).group(1)) if second else 0
        # A name or a foreign address opens no stream.
        for ip in ("localhost", "0.0.0.0", "192.0.2.7", "127.1"):
            other = await ask(ws, "Authentication", "ip-" + ip, auth_params(ip=ip))
            check(f"no-stream-for-{ip}", other.get("code") == 1 and other["data"].get("playUrl") == "",
                  json.dumps(other))
    # The tablet left: its stream is gone.
    deadline = time.monotonic() + WAIT
    while port and await preview_port_open(port) and time.monotonic() < deadline:
        await asyncio.sleep(0.1)
    check("stream-closed-when-the-tablet-left", not port or not await preview_port_open(port))


async def flood(count=10000):
    async with websockets.connect(URI, max_queue=None) as ws:
        answer = await ask(ws, "Authentication", "a", auth_params())
        check("flood-authenticated", answer.get("code") == 1, json.dumps(answer))
        ids = []

        async def read():
            while len(ids) < count:
                message = json.loads(await ws.recv())
                if message.get("OstrevaneMsg") == "OstrevaneMsg_HeartBeat":
                    ids.append(message.get("identificationID"))

        say("flood begin")
        reader = asyncio.create_task(read())
        for i in range(count):
            await ws.send(request("HeartBeat", f"f{i}", {"deviceid": "py-tablet"}))
        try:
            await asyncio.wait_for(reader, 300)
        except asyncio.TimeoutError:
            pass
        say("flood end")
        check("flood-all-answered-in-order", ids == [f"f{i}" for i in range(count)],
              f"{len(ids)} answers")


async def huge_message():
    async with websockets.connect(URI) as ws:
        try:
            await ws.send("x" * (10 * 1024 * 1024))
        except websockets.exceptions.ConnectionClosed:
            pass
        code = await closed_with(ws)
        check("huge-message-closes", code == 1009, f"close code {code}")
    async with websockets.connect(URI) as ws:
        answer = await ask(ws, "HeartBeat", "after-huge", {"deviceid": "py-tablet"})
        check("answers-after-huge-message", answer.get("code") == 1, json.dumps(answer))


async def twenty_sockets():
    sockets = await asyncio.gather(*(websockets.connect(URI) for _ in range(20)), return_exceptions=True)
    served, refused, other = 0, 0, []
    for i, ws in enumerate(sockets):
        if isinstance(ws, Exception):
            other.append(repr(ws))
            continue
        try:
            answer = await ask(ws, "HeartBeat", f"s{i}", {"deviceid": "py-tablet"})
            served += answer.get("code") == 1
        except websockets.exceptions.ConnectionClosed:
            code = await closed_with(ws)
            if code == 1008:
                refused += 1
            else:
                other.append(f"closed {code}")
    check("eight-sockets-served", served == 8 and refused == 12 and not other,
          f"served {served} refused {refused} other {other}")
    await asyncio.gather(*(ws.close() for ws in sockets if not isinstance(ws, Exception)))


async def wrong_passwords():
    async with websockets.connect(URI) as ws:
        answers = []
        try:
            for i in range(6):
                answers.append(await ask(ws, "Authentication", f"w{i}", auth_params(password="not-" + PASSWORD)))
        except websockets.exceptions.ConnectionClosed:
            pass
        check("five-wrong-passwords-answered",
              len(answers) == 5 and all(a.get("code") == 0 and a["data"].get("error") == 1
                                        and a["data"].get("msg") == "密码错误" for a in answers),
              json.dumps(answers, ensure_ascii=False))
        code = await closed_with(ws)
        check("fifth-wrong-password-closes", code == 1008, f"close code {code}")
    # The address is locked out for a while: even the right password is not looked at.
    async with websockets.connect(URI) as ws:
        answer = await ask(ws, "Authentication", "late", auth_params())
        check("address-locked-out", answer.get("code") == 0 and answer["data"].get("error") == 3,
              json.dumps(answer, ensure_ascii=False))


async def main():
    for step in (unauthenticated, authenticate_and_watch_the_preview, flood, huge_message, twenty_sockets,
                 wrong_passwords):
        try:
            await step()
        except Exception as error:  # noqa: BLE001 - every failure is reported as a line
            check(step.__name__, False, repr(error))
    say("done")


asyncio.run(main())
sys.exit(1 if failed else 0)

#!/usr/bin/env python3
"""A tablet on the link, written with Debian's python3-websockets: the
independent peer of the tablet link tests.

    linkpeer.py PORT PASSWORD

It authenticates and has the live preview stream read by ffprobe, floods the
link with 10,000 requests, sends a 10 MiB message, opens 20 sockets at once,
floods the link with 5,000 frames from 200 sockets on 100 addresses and then
authenticates, keeps eight squatters reconnecting while the tablet
authenticates, holds 3,000 plain TCP connections from 60 addresses while
the tablet authenticates, gives a wrong password six times, then 200 wrong
passwords from 40 addresses, and then keeps strangers on 40 addresses giving
wrong passwords while the known tablet reconnects every five seconds, and
then keeps strangers on 40 addresses giving wrong passwords under the known
tablet's own device id while the tablet comes from new addresses. Each check prints one line, "ok NAME" or "fail NAME
DETAIL"; the flood is framed by "flood begin" and "flood end" so the program's
side can watch its main thread meanwhile. Exit status 0 when every check held.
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


def auth_params(password=PASSWORD, device="py-tablet", ip=None, seize=False):
    params = {"password": password, "deviceid": device}
    if ip is not None:
        params["ip"] = ip
    if seize:
        params["seize"] = True
    return params


def connect_from(address, **options):
    """A connection from one of this machine's loopback addresses."""
    return websockets.connect(URI, local_addr=(address, 0), **options)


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
        # An address a player connects to as given: no "?listen=1" of the engine's.
        match = re.fullmatch(r"tcp://127\.0\.0\.1:(\d+)", url)
        check("play-url", match is not None, url)
        if not match:
            return
        port = int(match.group(1))
        # The link stays open (and answers pings) while ffprobe reads the stream.
        probe = await asyncio.create_subprocess_exec(
            "ffprobe", "-v", "error", "-rw_timeout", "30000000", "-select_streams", "v:0",
            "-show_entries", "stream=codec_name,width,height", "-of", "json", url,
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
        port = int(re.fullmatch(r"tcp://127\.0\.0\.1:(\d+)", second).group(1)) if second else 0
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
    served, refused, dropped, other = 0, 0, 0, []
    for i, ws in enumerate(sockets):
        if isinstance(ws, Exception):
            # Closed by the port before the upgrade.
            if isinstance(ws, (OSError, EOFError, websockets.exceptions.InvalidHandshake,
                               websockets.exceptions.InvalidMessage)):
                dropped += 1
            else:
                other.append(repr(ws))
            continue
        try:
            answer = await ask(ws, "HeartBeat", f"s{i}", {"deviceid": "py-tablet"})
            served += answer.get("code") == 1
        except websockets.exceptions.ConnectionClosed:
            code = await closed_with(ws)
            if code == 1008:
                refused += 1
            elif code == 1006:
                dropped += 1  # closed by the port, with no close frame
            else:
                other.append(f"closed {code}")
    # Without the password only two of one address wait at once: each
    # newcomer took an older one's place, at the port already past the
    # port's share of one address, else once upgraded (1008).
    check("two-waiting-sockets-of-one-address-served", served == 2 and refused + dropped == 18 and not other,
          f"served {served} refused {refused} dropped {dropped} other {other}")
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


async def flood_from_many_ports(sockets=200, frames=25):
    """5,000 frames, answerable and not, from 200 sockets on 100 addresses;
    then a tablet from another address must get in and be answered."""
    asked = {}      # id -> socket index, for the frames that are answered
    answered = {}   # id -> times
    strays = []     # answers to nothing that was asked

    async def one(index):
        address = f"127.0.1.{index // 2 + 1}"
        try:
            async with connect_from(address, max_queue=None) as ws:
                async def reader():
                    try:
                        async for message in ws:
                            try:
                                ident = json.loads(message).get("identificationID")
                            except ValueError:
                                strays.append(message[:80])
                                continue
                            if ident in asked:
                                answered[ident] = answered.get(ident, 0) + 1
                            else:
                                strays.append(message[:80])
                    except websockets.exceptions.ConnectionClosed:
                        pass
                reading = asyncio.create_task(reader())
                try:
                    await send_frames(ws, index)
                finally:
                    try:
                        await asyncio.wait_for(reading, 3)
                    except asyncio.TimeoutError:
                        reading.cancel()
        except (websockets.exceptions.ConnectionClosed, OSError, asyncio.TimeoutError,
                websockets.exceptions.InvalidHandshake):
            pass

    async def send_frames(ws, index):
        for n in range(frames):
            ident = f"m{index}-{n}"
            kind = n % 8
            if kind == 0:
                asked[ident] = index
                await ws.send(request("HeartBeat", ident, {"deviceid": "flood"}))
            elif kind == 1:
                asked[ident] = index
                await ws.send(request("Play", ident, {}))
            elif kind == 2:
                asked[ident] = index
                await ws.send(request("Authentication", ident, {}))
            elif kind == 3:
                await ws.send("{not json")
            elif kind == 4:
                await ws.send(json.dumps({"OstrevaneMsg": "OstrevaneMsg_NoSuchThing", "identificationID": ident}))
            elif kind == 5:
                await ws.send(b"\x00\x01binary")
            elif kind == 6:
                await ws.send(json.dumps([1, 2, 3]))
            else:
                await ws.send("x" * 2000)

    await asyncio.gather(*(one(i) for i in range(sockets)))
    twice = [ident for ident, times in answered.items() if times > 1]
    check("flood-from-many-ports-answered-once", not twice and not strays and answered,
          f"{len(answered)} answered, twice {twice[:5]}, strays {strays[:3]}")
    async with connect_from("127.0.2.1") as ws:
        answer = await ask(ws, "Authentication", "after-flood", auth_params(device="after-flood", seize=True))
        check("authenticated-after-flood", answer.get("code") == 1, json.dumps(answer, ensure_ascii=False))
        beat = await ask(ws, "HeartBeat", "after-flood-beat", {"deviceid": "after-flood"})
        check("answered-after-flood", beat.get("code") == 1, json.dumps(beat))


async def squatters_cannot_keep_the_tablet_out(squatters=8, attempts=5):
    """Eight strangers hold sockets without a password and reconnect as soon
    as they are closed; the tablet must get in every time."""
    stop = asyncio.Event()
    held = [0]

    async def squat(address):
        while not stop.is_set():
            try:
                async with connect_from(address) as ws:
                    held[0] += 1
                    await closed_with(ws)
            except (websockets.exceptions.ConnectionClosed, OSError, asyncio.TimeoutError,
                    websockets.exceptions.InvalidHandshake):
                await asyncio.sleep(0.01)

    tasks = [asyncio.create_task(squat(f"127.0.3.{i + 1}")) for i in range(squatters)]
    deadline = time.monotonic() + WAIT
    while held[0] < 2 * squatters and time.monotonic() < deadline:
        await asyncio.sleep(0.05)
    got_in = []
    for attempt in range(attempts):
        try:
            async with connect_from("127.0.3.100") as ws:
                answer = await ask(ws, "Authentication", f"squat-{attempt}",
                                   auth_params(device="real-tablet", seize=True))
                got_in.append(answer.get("code") == 1)
        except (websockets.exceptions.ConnectionClosed, OSError, asyncio.TimeoutError) as error:
            got_in.append(repr(error))
    stop.set()
    for task in tasks:
        task.cancel()
    await asyncio.gather(*tasks, return_exceptions=True)
    check("squatters-cannot-keep-the-tablet-out", held[0] >= 2 * squatters and got_in == [True] * attempts,
          f"squatters connected {held[0]} times, tablet: {got_in}")


async def passwords_from_many_addresses(addresses=40, each=5, batch=4):
    """200 wrong passwords from 40 addresses: only as many are looked at as
    the limit for all addresses allows; then even the right one waits."""
    checked, refused, other = 0, 0, []

    async def guess(index):
        nonlocal checked, refused
        try:
            async with connect_from(f"127.0.4.{index + 1}") as ws:
                for n in range(each):
                    answer = await ask(ws, "Authentication", f"g{index}-{n}",
                                       auth_params(password=f"guess-{index}-{n}", device=f"guesser-{index}"))
                    error = answer.get("data", {}).get("error")
                    if error == 1:
                        checked += 1
                    elif error == 3:
                        refused += 1
                    else:
                        other.append(json.dumps(answer, ensure_ascii=False))
        except websockets.exceptions.ConnectionClosed:
            pass

    for first in range(0, addresses, batch):
        await asyncio.gather(*(guess(i) for i in range(first, min(addresses, first + batch))))
    check("wrong-passwords-limited-across-addresses", 0 < checked <= 20 and checked + refused == addresses * each
          and not other, f"checked {checked} refused {refused} other {other[:3]}")
    async with connect_from("127.0.4.99") as ws:
        answer = await ask(ws, "Authentication", "right-but-late", auth_params(device="a-new-tablet"))
        check("right-password-waits-for-the-limit", answer.get("code") == 0 and answer["data"].get("error") == 3,
              json.dumps(answer, ensure_ascii=False))
    # Strangers' wrong passwords do not hold a tablet known by its device id,
    # even from an address it never used.
    async with connect_from("127.0.4.98") as ws:
        answer = await ask(ws, "Authentication", "known-device", auth_params(seize=True))
        check("known-device-is-not-held-by-strangers", answer.get("code") == 1, json.dumps(answer, ensure_ascii=False))


def guessing_strangers(network, count, stop, params_of, on_answer=lambda answer: None):
    """Strangers at network.1 to network.count, each giving the
    Authentication params_of(index, n) a second until stop is set and coming
    again when the link closes them; on_answer sees every answer. Gives their tasks."""
    async def stranger(index):
        n = 0
        while not stop.is_set():
            try:
                async with connect_from(f"{network}.{index + 1}") as ws:
                    while not stop.is_set():
                        n += 1
                        on_answer(await ask(ws, "Authentication", f"{network}-{index}-{n}", params_of(index, n)))
                        await asyncio.sleep(1)
            except (websockets.exceptions.ConnectionClosed, OSError, asyncio.TimeoutError,
                    websockets.exceptions.InvalidHandshake):
                await asyncio.sleep(1)

    return [asyncio.create_task(stranger(i)) for i in range(count)]


async def strangers_cannot_keep_the_known_tablet_out(addresses=40, seconds=15, every=5):
    """Strangers on 40 addresses give a wrong password a second each, over
    and over; meanwhile the tablet, known by the address it used before
    (127.0.3.100, where it got in among the squatters), reconnects every
    five seconds and must get in every time, and so must a tablet at the
    address the operator named (127.0.7.50), which never gave the password
    before."""
    stop = asyncio.Event()
    tried = [0]

    def answered(answer):
        tried[0] += 1

    tasks = guessing_strangers("127.0.6", addresses, stop,
                               lambda index, n: auth_params(password=f"wrong-{n}", device=f"stranger-{index}"), answered)
    got_in = []
    started = time.monotonic()
    attempt = 0
    while time.monotonic() - started < seconds:
        for address in ("127.0.3.100", "127.0.7.50"):
            attempt += 1
            try:
                async with connect_from(address) as ws:
                    answer = await ask(ws, "Authentication", f"known-{attempt}",
                                       auth_params(device="real-tablet" if address == "127.0.3.100" else "named-tablet",
                                                   seize=True))
                    got_in.append(answer.get("code") == 1 or json.dumps(answer, ensure_ascii=False))
            except (websockets.exceptions.ConnectionClosed, OSError, asyncio.TimeoutError,
                    websockets.exceptions.InvalidHandshake) as error:
                got_in.append(repr(error))
        await asyncio.sleep(every)
    stop.set()
    for task in tasks:
        task.cancel()
    await asyncio.gather(*tasks, return_exceptions=True)
    check("strangers-cannot-keep-the-known-tablet-out",
          tried[0] >= addresses * 5 and len(got_in) >= 4 and all(x is True for x in got_in),
          f"strangers tried {tried[0]} times, tablets: {got_in}")


async def strangers_claiming_the_tablets_id_cannot_keep_it_out(addresses=40, seconds=20, every=2.5):
    """Strangers on 40 addresses give wrong passwords a second each under the
    known tablet's own device id (which travels in clear); meanwhile the
    tablet comes from an address it never used, a new one each time, and
    must get in every time, and at once when the strangers stop. Claiming
    the id is no way round the limit on wrong passwords: each stranger's
    address has at most one more looked at once the limit is reached."""
    stop = asyncio.Event()
    answers = {"checked": 0, "refused": 0, "other": []}

    def answered(answer):
        error = answer.get("data", {}).get("error")
        if error == 1:
            answers["checked"] += 1
        elif error == 3:
            answers["refused"] += 1
        else:
            answers["other"].append(json.dumps(answer, ensure_ascii=False))

    async def tablet_from(address, ident):
        try:
            async with connect_from(address) as ws:
                answer = await ask(ws, "Authentication", ident, auth_params(seize=True))
                return answer.get("code") == 1 or json.dumps(answer, ensure_ascii=False)
        except (websockets.exceptions.ConnectionClosed, OSError, asyncio.TimeoutError,
                websockets.exceptions.InvalidHandshake) as error:
            return repr(error)

    # Under the known tablet's own device id (auth_params' default).
    tasks = guessing_strangers("127.0.12", addresses, stop,
                               lambda index, n: auth_params(password=f"wrong-{n}", seize=True), answered)
    got_in = []
    started = time.monotonic()
    while time.monotonic() - started < seconds:
        await asyncio.sleep(every)
        got_in.append(await tablet_from(f"127.0.13.{len(got_in) + 1}", f"moved-{len(got_in)}"))
    stop.set()
    for task in tasks:
        task.cancel()
    await asyncio.gather(*tasks, return_exceptions=True)
    after = await tablet_from(f"127.0.13.{len(got_in) + 1}", "moved-after")
    say(f"claimed id: the tablet got in {got_in.count(True)} of {len(got_in)} times from new addresses, "
        f"then {'at once' if after is True else 'not'}; the strangers' wrong passwords looked at "
        f"{answers['checked']}, refused unread {answers['refused']}")
    check("strangers-claiming-the-tablets-id-cannot-keep-it-out",
          len(got_in) >= 6 and all(x is True for x in got_in) and after is True,
          f"tablet from new addresses: {got_in}, after the strangers: {after}; strangers: {answers}")
    check("claiming-a-known-id-is-no-way-round-the-limit",
          answers["refused"] >= addresses * 5 and 0 < answers["checked"] <= 20 + addresses and not answers["other"],
          f"strangers: {answers}")


async def held_connections_cannot_keep_the_tablet_out(count=3000, addresses=60):
    """3,000 plain TCP connections from 60 addresses are opened and held
    without a byte; while they are held, the known tablet authenticates."""
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < count + 200 and hard > soft:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, count + 1000), hard))
    held = []

    async def hold(index):
        try:
            _, writer = await asyncio.wait_for(
                asyncio.open_connection("127.0.0.1", PORT, local_addr=(f"127.0.8.{index % addresses + 1}", 0)), WAIT)
            held.append(writer)
        except (OSError, asyncio.TimeoutError):
            pass

    say("held begin")
    for first in range(0, count, 200):
        await asyncio.gather(*(hold(i) for i in range(first, min(count, first + 200))))
    try:
        async with websockets.connect(URI) as ws:
            answer = await ask(ws, "Authentication", "while-held", auth_params(seize=True))
            ok = answer.get("code") == 1
    except (websockets.exceptions.ConnectionClosed, OSError, asyncio.TimeoutError,
            websockets.exceptions.InvalidHandshake) as error:
        ok, answer = False, repr(error)
    say("held end")
    check("held-connections-cannot-keep-the-tablet-out", ok and len(held) > 0, f"{len(held)} opened, {answer}")
    for writer in held:
        writer.close()


async def main():
    for step in (unauthenticated, authenticate_and_watch_the_preview, flood, huge_message, twenty_sockets,
                 flood_from_many_ports, squatters_cannot_keep_the_tablet_out, held_connections_cannot_keep_the_tablet_out,
                 wrong_passwords, passwords_from_many_addresses, strangers_cannot_keep_the_known_tablet_out,
                 strangers_claiming_the_tablets_id_cannot_keep_it_out):
        try:
            await step()
        except Exception as error:  # noqa: BLE001 - every failure is reported as a line
            check(step.__name__, False, repr(error))
    say("done")


asyncio.run(main())
sys.exit(1 if failed else 0)

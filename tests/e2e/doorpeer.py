#!/usr/bin/env python3
"""Strangers and a tablet at the program's doors, for door_flood.py; run
with the system's interpreter (Debian's python3-websockets) inside the
network namespace of the machine they stand for.

    doorpeer.py hold HOST PORT COUNT FIRST_ADDRESS ADDRESSES
        Opens COUNT plain TCP connections to HOST:PORT from ADDRESSES
        consecutive addresses starting at FIRST_ADDRESS (round robin) and
        holds them without a byte; a connection the program closes is opened
        again a second later, as a squatter does. Every two seconds a line:
        "opened N closed M held K". Ends when its standard input closes.

    doorpeer.py tablet URI PASSWORD DEVICE FROM_ADDRESS [IP]
        Authenticates once (seizing control) from FROM_ADDRESS and prints the
        answer as one JSON line, or "error ..." when the link failed; the
        link (and the live preview it opened) stays until standard input
        closes.

    doorpeer.py guess URI PASSWORD FIRST_ADDRESS ADDRESSES SECONDS TABLET_ADDRESS EVERY
        From ADDRESSES consecutive addresses, one wrong password a second
        each, for SECONDS; meanwhile a tablet at TABLET_ADDRESS reconnects
        every EVERY seconds with the right password. Prints "tablet ok" or
        "tablet failed DETAIL" per try, then "strangers N refused M".

    doorpeer.py claim URI PASSWORD FIRST_ADDRESS ADDRESSES SECONDS DEVICE TABLET_FIRST EVERY
        As guess, but the strangers claim the tablet's own device id DEVICE
        (it travels in clear), and the tablet, under that id, comes every
        EVERY seconds from an address it never used (TABLET_FIRST, the next
        one, ...), and once more when the strangers stop ("after ok" or
        "after failed DETAIL"). Ends with "strangers N checked C refused M":
        answers, wrong passwords looked at, and refused unread.
"""

import asyncio
import ipaddress
import json
import os
import resource
import sys
import time

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "scripts"))
import machineload  # noqa: E402

# Seconds of a quiet machine, stretched to the machine's load at the start.
WAIT = 30 * machineload.factor()


def say(line):
    print(line, flush=True)


def addresses(first, count):
    start = ipaddress.IPv4Address(first)
    return [str(start + i) for i in range(count)]


def more_descriptors(wanted):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, wanted), hard))


async def stdin_closed():
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.read)


async def hold(host, port, count, first, spread):
    more_descriptors(count + 500)
    sources = addresses(first, spread)
    stats = {"opened": 0, "closed": 0, "held": 0}
    stop = asyncio.Event()

    async def one(index):
        source = sources[index % len(sources)]
        while not stop.is_set():
            try:
                reader, writer = await asyncio.wait_for(
                    asyncio.open_connection(host, port, local_addr=(source, 0)), WAIT)
            except (OSError, asyncio.TimeoutError):
                await asyncio.sleep(0.5)
                continue
            stats["opened"] += 1
            stats["held"] += 1
            try:
                # Whatever the program sends is left unread; an end closes it.
                while not stop.is_set():
                    if not await reader.read(65536):
                        break
            except OSError:
                pass
            stats["held"] -= 1
            stats["closed"] += 1
            writer.close()
            await asyncio.sleep(1)

    async def report():
        while not stop.is_set():
            say("opened %d closed %d held %d" % (stats["opened"], stats["closed"], stats["held"]))
            await asyncio.sleep(2)

    tasks = [asyncio.create_task(one(i)) for i in range(count)]
    reporter = asyncio.create_task(report())
    await stdin_closed()
    stop.set()
    for task in tasks + [reporter]:
        task.cancel()
    await asyncio.gather(*tasks, reporter, return_exceptions=True)
    say("opened %d closed %d held %d" % (stats["opened"], stats["closed"], stats["held"]))


def request(name, ident, params):
    return json.dumps({"OstrevaneMsg": "OstrevaneMsg_" + name, "identificationID": ident, "params": params})


async def ask(ws, name, ident, params):
    await ws.send(request(name, ident, params))
    while True:
        message = json.loads(await asyncio.wait_for(ws.recv(), WAIT))
        if message.get("identificationID") == ident:
            return message


async def authenticate(uri, password, device, source, ip=None, ident="auth"):
    params = {"password": password, "deviceid": device, "seize": True}
    if ip:
        params["ip"] = ip
    async with websockets.connect(uri, local_addr=(source, 0), open_timeout=WAIT) as ws:
        return await ask(ws, "Authentication", ident, params)


async def tablet(uri, password, device, source, ip=None):
    params = {"password": password, "deviceid": device, "seize": True}
    if ip:
        params["ip"] = ip
    try:
        async with websockets.connect(uri, local_addr=(source, 0), open_timeout=WAIT) as ws:
            say(json.dumps(await ask(ws, "Authentication", "auth", params), ensure_ascii=False))
            # Held (pings answered) until told to go.
            waiting = asyncio.create_task(stdin_closed())
            while not waiting.done():
                try:
                    await asyncio.wait_for(ws.recv(), 1)
                except asyncio.TimeoutError:
                    pass
    except Exception as error:  # noqa: BLE001 - every failure is reported as a line
        say("error %r" % error)


async def strangers(uri, first, spread, device_of, stop):
    """Strangers on consecutive addresses, each giving a wrong password a
    second (claiming the device id device_of(index)) until stop is set, and
    coming again when the program closes them. Gives their tasks and the
    tally of answers by reason: {"answered": N, 1: looked at, 3: refused unread}."""
    tally = {"answered": 0, 1: 0, 3: 0}

    async def stranger(source, index):
        n = 0
        while not stop.is_set():
            try:
                async with websockets.connect(uri, local_addr=(source, 0), open_timeout=WAIT) as ws:
                    while not stop.is_set():
                        n += 1
                        answer = await ask(ws, "Authentication", "g%d-%d" % (index, n),
                                           {"password": "wrong-%d" % n, "deviceid": device_of(index)})
                        error = answer.get("data", {}).get("error")
                        tally["answered"] += 1
                        if error in tally:
                            tally[error] += 1
                        await asyncio.sleep(1)
            except Exception:  # noqa: BLE001 - closed by the program: the stranger comes again
                await asyncio.sleep(1)

    tasks = [asyncio.create_task(stranger(s, i)) for i, s in enumerate(addresses(first, spread))]
    return tasks, tally


async def ended(tasks, stop):
    stop.set()
    for task in tasks:
        task.cancel()
    await asyncio.gather(*tasks, return_exceptions=True)


async def tablet_try(uri, password, device, source, ident):
    """One authentication of the operator's tablet: "ok" or "failed DETAIL"."""
    try:
        answer = await authenticate(uri, password, device, source, ident=ident)
        return "ok" if answer.get("code") == 1 else "failed " + json.dumps(answer, ensure_ascii=False)
    except Exception as error:  # noqa: BLE001
        return "failed %r" % error


async def guess(uri, password, first, spread, seconds, tablet_source, every):
    stop = asyncio.Event()
    tasks, tally = await strangers(uri, first, spread, lambda index: "stranger-%d" % index, stop)
    started = time.monotonic()
    attempt = 0
    while time.monotonic() - started < seconds:
        attempt += 1
        say("tablet " + await tablet_try(uri, password, "hall-tablet", tablet_source, "tablet-%d" % attempt))
        await asyncio.sleep(every)
    await ended(tasks, stop)
    say("strangers %d refused %d" % (tally["answered"], tally[3]))


async def claim(uri, password, first, spread, seconds, device, tablet_first, every):
    stop = asyncio.Event()
    tasks, tally = await strangers(uri, first, spread, lambda index: device, stop)
    tablets = iter(addresses(tablet_first, 1000))
    started = time.monotonic()
    attempt = 0
    while time.monotonic() - started < seconds:
        await asyncio.sleep(every)
        attempt += 1
        say("tablet " + await tablet_try(uri, password, device, next(tablets), "moved-%d" % attempt))
    await ended(tasks, stop)
    say("after " + await tablet_try(uri, password, device, next(tablets), "moved-after"))
    say("strangers %d checked %d refused %d" % (tally["answered"], tally[1], tally[3]))


def main():
    mode = sys.argv[1]
    if mode == "hold":
        asyncio.run(hold(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], int(sys.argv[6])))
    elif mode == "tablet":
        asyncio.run(tablet(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6] if len(sys.argv) > 6 else None))
    elif mode == "guess":
        asyncio.run(guess(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), float(sys.argv[6]), sys.argv[7],
                          float(sys.argv[8])))
    elif mode == "claim":
        asyncio.run(claim(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), float(sys.argv[6]), sys.argv[7],
                          sys.argv[8], float(sys.argv[9])))
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()

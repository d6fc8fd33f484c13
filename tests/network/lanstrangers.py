#!/usr/bin/env python3
"""Strangers and a master at the LAN link's port, an independent peer of the
link tests written with nothing but Python's own library; run inside the
network namespace of the machine it stands for.

    lanstrangers.py HOST PORT SECRET MASTER FIRST_STRANGER STRANGERS SECONDS

The master, from MASTER, proves SECRET once ("master linked" or "fail
master-first ..."). Then, for SECONDS, strangers on STRANGERS consecutive
addresses from FIRST_STRANGER each connect about once a second and give a
wrong proof, while the master proves the secret again every three seconds.
At the end it prints:

    checked T1 T2 ...   seconds since the strangers began at which a
                        stranger's proof was looked at and refused as wrong
    blocked N           strangers' connections refused without a look
    other N             strangers' connections that ended otherwise
    master OK of TRIES  the master's proofs accepted during the strangers' time
    done
"""

import asyncio
import hashlib
import hmac
import ipaddress
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "scripts"))
import machineload  # noqa: E402

MAGIC = b"OSTLNK02"
ACCEPTED = b"OSTLNKOK"
REFUSED = b"OSTLNKNO"
NONCE = 32
PROOF = 32
WRONG_SECRET = 1
BLOCKED = 2
# Seconds of a quiet machine, stretched to the machine's load at the start.
WAIT = 20 * machineload.factor()


def say(line):
    print(line, flush=True)


def mac(secret, *parts):
    return hmac.new(secret, b"".join(parts), hashlib.sha256).digest()


async def handshake(host, port, source, secret):
    """One connection's handshake: ("accepted", None), ("refused", code) or ("other", detail)."""
    try:
        reader, writer = await asyncio.wait_for(asyncio.open_connection(host, port, local_addr=(source, 0)), WAIT)
    except (OSError, asyncio.TimeoutError) as error:
        return "other", "connect %r" % error

    async def read(count):
        return await asyncio.wait_for(reader.readexactly(count), WAIT)

    try:
        # The host may refuse in place of its greeting or of its proof.
        first = await read(len(MAGIC))
        if first != MAGIC:
            return ("refused", (await read(1))[0]) if first == REFUSED else ("other", "greeting %r" % first)
        host_nonce = await read(NONCE)
        nonce = os.urandom(NONCE)
        writer.write(MAGIC + nonce + mac(secret, b"client", host_nonce, nonce))
        await writer.drain()
        answer = await read(len(ACCEPTED))
        if answer != ACCEPTED:
            return ("refused", (await read(1))[0]) if answer == REFUSED else ("other", "answer %r" % answer)
        proof = await read(PROOF)
        beat_port = await read(2)
        if not hmac.compare_digest(proof, mac(secret, b"host", host_nonce, nonce, beat_port)):
            return "other", "the host's proof is wrong"
        return "accepted", None
    except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError) as error:
        return "other", repr(error)
    finally:
        writer.close()


async def main():
    host, port, secret, master = sys.argv[1], int(sys.argv[2]), sys.argv[3].encode(), sys.argv[4]
    first, count, seconds = ipaddress.IPv4Address(sys.argv[5]), int(sys.argv[6]), float(sys.argv[7])

    outcome, detail = await handshake(host, port, master, secret)
    if outcome != "accepted":
        say("fail master-first %s %s" % (outcome, detail))
        return 1
    say("master linked")

    checked, counts = [], {"blocked": 0, "other": 0}
    stop = asyncio.Event()
    started = time.monotonic()

    async def stranger(index):
        source = str(first + index)
        wrong = b"guess %d" % index
        while not stop.is_set():
            outcome, detail = await handshake(host, port, source, wrong)
            if outcome == "refused" and detail == WRONG_SECRET:
                checked.append(time.monotonic() - started)
            elif outcome == "refused" and detail == BLOCKED:
                counts["blocked"] += 1
            else:
                counts["other"] += 1
            await asyncio.sleep(1)

    async def master_again():
        tries, accepted = 0, 0
        while not stop.is_set():
            await asyncio.sleep(3)
            outcome, detail = await handshake(host, port, master, secret)
            tries += 1
            accepted += outcome == "accepted"
            if outcome != "accepted":
                say("master refused %s %s" % (outcome, detail))
        return tries, accepted

    tasks = [asyncio.create_task(stranger(i)) for i in range(count)]
    masters = asyncio.create_task(master_again())
    await asyncio.sleep(seconds)
    stop.set()
    tries, accepted = await masters
    await asyncio.gather(*tasks)
    say("checked " + " ".join("%.3f" % t for t in checked))
    say("blocked %d" % counts["blocked"])
    say("other %d" % counts["other"])
    say("master %d of %d" % (accepted, tries))
    say("done")
    return 0


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))

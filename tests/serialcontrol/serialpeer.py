#!/usr/bin/env python3
"""The far end of a serial line for the tests: a central control, linkage
device or display panel on one side of a socat pty pair.

Usage: serialpeer.py <pty path>. Reads one command a line on stdin and answers
one line on stdout:
  send <hex>               writes the bytes             -> "sent <count>"
  read <count> <seconds>   reads until count bytes came or the time is up
                                                        -> "got <hex>"
  drain <seconds>          reads whatever comes in that time -> "got <hex>"
  flood <frames> <reads>   writes that many pieces, whole central-control
                           frames (some answered, some not) among broken ones
                           and garbage; with reads 1 it reads what comes back
                           meanwhile (kept for "count"), with 0 it reads
                           nothing until the flood is written
                                                        -> "flooded <answerable>"
  count <quiet seconds>    reads until nothing came for that long and counts
                           what came since the flood began
                           -> "counted <whole frames> <notices> <bytes in no whole frame>"
  quit                     ends
"""
import os
import select
import sys
import termios
import time
import tty


def read_bytes(fd, count, seconds):
    got = bytearray()
    end = time.monotonic() + seconds
    while count is None or len(got) < count:
        left = end - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            break
        try:
            chunk = os.read(fd, 4096 if count is None else count - len(got))
        except OSError:
            break
        if not chunk:
            break
        got += chunk
    return bytes(got)


def frame(group, command, payload=b""):
    length = len(payload) + 8
    head = bytes([0x14, group, command, length & 0xFF, length >> 8]) + payload
    return head + bytes([sum(head) & 0xFF, 0x0D, 0x0A])


def flood_pieces(count):
    """The flood: (bytes, answered) pieces in a fixed order."""
    status, version = frame(0, 11), frame(0, 14)
    wrong_sum = bytearray(version)
    wrong_sum[-3] ^= 0x5A
    kinds = [
        (status, True), (version, True), (frame(2, 8, b"\x00\x00"), False), (bytes(wrong_sum), False),
        (status[:6], False), (b"\x00\x13garbage\r\n", False), (bytes([0x14]) + bytes(range(1, 200)) * 6, False),
        (frame(0, 11, b"\x0d\x0a"), True),
    ]
    seed = 7
    for i in range(count):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        yield kinds[seed % len(kinds)]


def count_frames(data):
    """Whole frames, ready notices among them, and bytes in no whole frame."""
    whole = notices = loose = 0
    at = 0
    while at < len(data):
        if data[at] != 0x14 or at + 5 > len(data):
            loose += 1
            at += 1
            continue
        length = data[at + 3] | (data[at + 4] << 8)
        piece = data[at:at + length]
        if length >= 8 and len(piece) == length and piece[-2:] == b"\r\n" and sum(piece[:-3]) & 0xFF == piece[-3]:
            whole += 1
            notices += piece[1] == 2 and piece[2] == 8
            at += length
        else:
            loose += 1
            at += 1
    return whole, notices, loose


def write_all(fd, data, received=None):
    written = 0
    while written < len(data):
        readers = [fd] if received is not None else []
        readable, writable, _ = select.select(readers, [fd], [], 5)
        if readable:
            received += os.read(fd, 65536)
        if writable:
            written += os.write(fd, data[written:written + 4096])


def main():
    fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    attrs = termios.tcgetattr(fd)
    attrs[4] = attrs[5] = termios.B115200
    termios.tcsetattr(fd, termios.TCSANOW, attrs)
    print("ready", flush=True)
    flooded = bytearray()
    for line in sys.stdin:
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "send":
            data = bytes.fromhex(parts[1]) if len(parts) > 1 else b""
            written = 0
            while written < len(data):
                written += os.write(fd, data[written:])
            termios.tcdrain(fd)
            print("sent", written, flush=True)
        elif parts[0] == "read":
            print("got", read_bytes(fd, int(parts[1]), float(parts[2])).hex(), flush=True)
        elif parts[0] == "drain":
            print("got", read_bytes(fd, None, float(parts[1])).hex(), flush=True)
        elif parts[0] == "flood":
            received = bytearray() if parts[2] == "1" else None
            answerable = 0
            batch = bytearray()
            for piece, answered in flood_pieces(int(parts[1])):
                batch += piece
                answerable += answered
                if len(batch) >= 4096:
                    write_all(fd, bytes(batch), received)
                    batch = bytearray()
            write_all(fd, bytes(batch), received)
            termios.tcdrain(fd)
            flooded = received if received is not None else bytearray()
            print("flooded", answerable, flush=True)
        elif parts[0] == "count":
            quiet = float(parts[1])
            while True:
                more = read_bytes(fd, None, quiet)
                if not more:
                    break
                flooded += more
            print("counted %d %d %d" % count_frames(bytes(flooded)), flush=True)
            flooded = bytearray()
        elif parts[0] == "quit":
            break
    os.close(fd)


if __name__ == "__main__":
    main()

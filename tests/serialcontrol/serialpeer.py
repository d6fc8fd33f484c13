#!/usr/bin/env python3
"""The far end of a serial line for the tests: a central control, linkage
device or display panel on one side of a socat pty pair.

Usage: serialpeer.py <pty path>. Reads one command a line on stdin and answers
one line on stdout:
  send <hex>               writes the bytes             -> "sent <count>"
  read <count> <seconds>   reads until count bytes came or the time is up
                                                        -> "got <hex>"
  drain <seconds>          reads whatever comes in that time -> "got <hex>"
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


def main():
    fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    attrs = termios.tcgetattr(fd)
    attrs[4] = attrs[5] = termios.B115200
    termios.tcsetattr(fd, termios.TCSANOW, attrs)
    print("ready", flush=True)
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
        elif parts[0] == "quit":
            break
    os.close(fd)


if __name__ == "__main__":
    main()

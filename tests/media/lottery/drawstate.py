#!/usr/bin/env python3
"""Reads a prize draw's saved byte forms independently of the program and
prints them as JSON: big-endian, strings as a 32-bit byte length (0xFFFFFFFF
for a null string) followed by UTF-16 code units, counts as 32-bit unsigned.

usage: drawstate.py settings|state FILE"""

import json
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("short data at %d" % self.at)
        piece = self.data[self.at:self.at + n]
        self.at += n
        return piece

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def i32(self):
        return struct.unpack(">i", self.take(4))[0]

    def boolean(self):
        return struct.unpack(">B", self.take(1))[0] != 0

    def string(self):
        n = self.u32()
        if n == 0xFFFFFFFF:
            return None
        return self.take(n).decode("utf-16-be")

    def strings(self):
        return [self.string() for _ in range(self.u32())]


def settings(r):
    out = {"name": r.string(), "folder": r.string(), "persons": r.strings(), "prizes": []}
    for _ in range(r.u32()):
        out["prizes"].append([r.string(), r.i32(), r.i32()])
    return out


def state(r):
    out = {"settings": settings(r), "current": r.string(), "pool": r.strings(), "winners": []}
    for _ in range(r.u32()):
        out["winners"].append([r.string(), r.string(), r.boolean()])
    # The map keeps its byte order: a list of [prize, names] pairs as stored.
    out["prizeWinners"] = [[r.string(), r.strings()] for _ in range(r.u32())]
    return out


def main():
    kind, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        r = Reader(f.read())
    out = settings(r) if kind == "settings" else state(r)
    out["rest"] = len(r.data) - r.at
    print(json.dumps(out, ensure_ascii=False))


if __name__ == "__main__":
    main()

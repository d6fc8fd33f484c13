#!/usr/bin/env python3
"""Reads a table's byte form (a data stream of version 18, big-endian) on its
own, field by field, and prints what it holds as JSON. The tests compare this
reading with the table they wrote.

usage: tableform.py FILE
"""

import json
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.pos + size > len(self.data):
            raise ValueError("form ends inside a field at byte %d" % self.pos)
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += size
        return values if len(values) > 1 else values[0]

    def string(self):
        length = self.take(">I")
        if length == 0xFFFFFFFF:
            return None
        raw = self.data[self.pos:self.pos + length]
        if len(raw) != length:
            raise ValueError("string cut off")
        self.pos += length
        return raw.decode("utf-16-be")

    def colour(self):
        kind, alpha, red, green, blue, _pad = self.take(">bHHHHH")
        # Components are stored as 16-bit values; the 8-bit ones are the high byte.
        return {"kind": kind, "rgba": [red >> 8, green >> 8, blue >> 8, alpha >> 8]}

    def font(self):
        family = self.string()
        style_name = self.string()
        point_size = self.take(">d")
        pixel_size = self.take(">i")
        style_hint = self.take(">B")
        style_strategy = self.take(">H")
        _charset = self.take(">B")
        weight = self.take(">B")
        bits = self.take(">B")
        stretch = self.take(">H")
        extended_bits = self.take(">B")
        letter_spacing, word_spacing = self.take(">ii")
        hinting, capital = self.take(">BB")
        return {"family": family, "styleName": style_name, "pointSize": point_size, "pixelSize": pixel_size,
                "weight": weight, "italic": bool(bits & 0x01), "underline": bool(bits & 0x02),
                "styleHint": style_hint, "styleStrategy": style_strategy, "stretch": stretch,
                "extendedBits": extended_bits, "letterSpacing": letter_spacing, "wordSpacing": word_spacing,
                "hinting": hinting, "capital": capital}

    def brush(self):
        style = self.take(">B")
        colour = self.colour()
        if style == 24 or 15 <= style <= 17:
            raise ValueError("textured and gradient brushes are not read here")
        transform = self.take(">9d")
        return {"style": style, "colour": colour, "transform": list(transform)}

    def variant(self):
        type_id = self.take(">I")
        is_null = self.take(">b")
        readers = {
            0: lambda: None,
            1: lambda: bool(self.take(">b")),
            2: lambda: self.take(">i"),
            10: self.string,
            64: self.font,
            66: self.brush,
            67: self.colour,
        }
        if type_id not in readers:
            raise ValueError("variant type %d is not read here" % type_id)
        return {"type": type_id, "null": bool(is_null), "value": readers[type_id]()}

    def rect(self):
        left, top, right, bottom = self.take(">iiii")
        return {"left": left, "top": top, "right": right, "bottom": bottom}


def read_form(data):
    r = Reader(data)
    form = {"cells": []}
    for _ in range(r.take(">i")):
        row, column, role_count = r.take(">iiI")
        roles = []
        for _ in range(role_count):
            role = r.take(">i")
            roles.append({"role": role, "variant": r.variant()})
        form["cells"].append({"row": row, "column": column, "roles": roles})
    form["rows"], form["columns"] = r.take(">ii")
    form["defaultRowHeight"], form["defaultColumnWidth"] = r.take(">ii")
    form["rowHeights"] = [r.take(">i") for _ in range(form["rows"])]
    form["columnWidths"] = [r.take(">i") for _ in range(form["columns"])]
    form["gridColour"] = r.colour()
    form["backgroundColour"] = r.colour()
    form["fontColour"] = r.colour()
    form["spans"] = [r.rect() for _ in range(r.take(">I"))]
    if r.pos != len(data):
        raise ValueError("%d bytes after the last field" % (len(data) - r.pos))
    form["size"] = len(data)
    return form


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    json.dump(read_form(data), sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Independent reader and writer of the data pack stream form (stdlib only).

Written from the byte layout of a pack and the toolkit's QDataStream forms at
stream version Qt 5.12 (big-endian, floating point at double precision):

  node    := quint64 attribute count, (QString key, QVariant value)*,
             quint32 child count, node*, QString name
  QString := quint32 byte length (0xFFFFFFFF: null string), UTF-16BE units
  QVariant:= quint32 type id, quint8 null flag, value of that type

The tree travels as JSON between this tool and the tests:
  node  = {"name": str|null, "attrs": [[key, value], ...], "children": [node, ...]}
  value = {"t": kind, "v": ...}; integers are decimal strings, doubles and
          floats the hex of their 8 big-endian IEEE bytes, byte arrays hex,
          sizes [w, h], images {"t": "image", "null": true} or
          {"t": "image", "w", "h", "rgba": hex, ["png": hex]}.

Usage: packcodec.py decode PACK.bin OUT.json
       packcodec.py encode TREE.json OUT.bin
"""

import json
import struct
import sys
import zlib

T_INVALID, T_BOOL, T_INT, T_UINT, T_LONGLONG, T_ULONGLONG, T_DOUBLE = 0, 1, 2, 3, 4, 5, 6
T_MAP, T_LIST, T_STRING, T_STRINGLIST, T_BYTEARRAY, T_SIZE, T_FLOAT, T_IMAGE = 8, 9, 10, 11, 12, 21, 38, 70

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class Truncated(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise Truncated("need %d bytes at %d of %d" % (n, self.pos, len(self.data)))
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def unpack(self, fmt):
        return struct.unpack(">" + fmt, self.take(struct.calcsize(">" + fmt)))[0]

    def qstring(self):
        length = self.unpack("I")
        if length == 0xFFFFFFFF:
            return None
        if length % 2:
            raise ValueError("odd string byte length %d" % length)
        return self.take(length).decode("utf-16-be", errors="surrogatepass")

    def qbytearray(self):
        length = self.unpack("I")
        if length == 0xFFFFFFFF:
            return None
        return self.take(length)

    def variant(self):
        kind = self.unpack("I")
        self.unpack("B")  # null flag
        if kind == T_INVALID:
            return {"t": "invalid"}
        if kind == T_BOOL:
            return {"t": "bool", "v": self.unpack("B") != 0}
        if kind == T_INT:
            return {"t": "int", "v": str(self.unpack("i"))}
        if kind == T_UINT:
            return {"t": "uint", "v": str(self.unpack("I"))}
        if kind == T_LONGLONG:
            return {"t": "longlong", "v": str(self.unpack("q"))}
        if kind == T_ULONGLONG:
            return {"t": "ulonglong", "v": str(self.unpack("Q"))}
        if kind in (T_DOUBLE, T_FLOAT):
            # a float is written at double precision: eight bytes
            return {"t": "double" if kind == T_DOUBLE else "float", "v": self.take(8).hex()}
        if kind == T_STRING:
            return {"t": "string", "v": self.qstring()}
        if kind == T_BYTEARRAY:
            raw = self.qbytearray()
            return {"t": "bytearray", "v": None if raw is None else raw.hex()}
        if kind == T_STRINGLIST:
            return {"t": "stringlist", "v": [self.qstring() for _ in range(self.unpack("I"))]}
        if kind == T_LIST:
            return {"t": "list", "v": [self.variant() for _ in range(self.unpack("I"))]}
        if kind == T_MAP:
            entries = {}
            for _ in range(self.unpack("I")):
                key = self.qstring()
                entries[key] = self.variant()
            return {"t": "map", "v": entries}
        if kind == T_SIZE:
            return {"t": "size", "v": [self.unpack("i"), self.unpack("i")]}
        if kind == T_IMAGE:
            return self.image()
        raise ValueError("value kind %d is not handled" % kind)

    def image(self):
        if self.unpack("i") == 0:
            return {"t": "image", "null": True}
        start = self.pos
        if self.take(8) != PNG_SIGNATURE:
            raise ValueError("image without PNG signature")
        while True:
            length = self.unpack("I")
            kind = self.take(4)
            self.take(length + 4)
            if kind == b"IEND":
                break
        png = self.data[start:self.pos]
        width, height, rgba = decode_png(png)
        return {"t": "image", "w": width, "h": height, "rgba": rgba.hex(), "png": png.hex()}

    def node(self):
        attrs = []
        for _ in range(self.unpack("Q")):
            key = self.qstring()
            attrs.append([key, self.variant()])
        children = [self.node() for _ in range(self.unpack("I"))]
        return {"name": self.qstring(), "attrs": attrs, "children": children}


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode_png(png):
    """Width, height and RGBA bytes of an 8-bit RGB or RGBA, non-interlaced PNG."""
    pos = 8
    idat = b""
    header = None
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        body = png[pos + 8:pos + 8 + length]
        crc = struct.unpack(">I", png[pos + 8 + length:pos + 12 + length])[0]
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise ValueError("bad CRC in chunk %r" % kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError("PNG form %r is not handled" % (header,))
    channels = 4 if colour == 6 else 3
    stride = width * channels
    raw = zlib.decompress(idat)
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        filt, row = line[0], bytearray(line[1:])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            upleft = previous[i - channels] if i >= channels else 0
            if filt == 1:
                row[i] = (row[i] + left) & 0xFF
            elif filt == 2:
                row[i] = (row[i] + up) & 0xFF
            elif filt == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif filt == 4:
                row[i] = (row[i] + paeth(left, up, upleft)) & 0xFF
            elif filt != 0:
                raise ValueError("PNG filter %d" % filt)
        rows.append(bytes(row))
        previous = row
    pixels = b"".join(rows)
    if channels == 3:
        pixels = b"".join(pixels[i:i + 3] + b"\xff" for i in range(0, len(pixels), 3))
    return width, height, pixels


def encode_png(width, height, rgba):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    stride = width * 4
    raw = b"".join(b"\x00" + rgba[y * stride:(y + 1) * stride] for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return PNG_SIGNATURE + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


class Writer:
    def __init__(self):
        self.out = bytearray()

    def pack(self, fmt, value):
        self.out += struct.pack(">" + fmt, value)

    def qstring(self, text):
        if text is None:
            self.pack("I", 0xFFFFFFFF)
            return
        raw = text.encode("utf-16-be", errors="surrogatepass")
        self.pack("I", len(raw))
        self.out += raw

    def qbytearray(self, raw):
        if raw is None:
            self.pack("I", 0xFFFFFFFF)
            return
        self.pack("I", len(raw))
        self.out += raw

    def variant(self, value):
        kind = value["t"]
        v = value.get("v")
        ids = {"invalid": T_INVALID, "bool": T_BOOL, "int": T_INT, "uint": T_UINT, "longlong": T_LONGLONG,
               "ulonglong": T_ULONGLONG, "double": T_DOUBLE, "float": T_FLOAT, "string": T_STRING,
               "bytearray": T_BYTEARRAY, "stringlist": T_STRINGLIST, "list": T_LIST, "map": T_MAP,
               "size": T_SIZE, "image": T_IMAGE}
        self.pack("I", ids[kind])
        self.pack("B", 1 if kind == "invalid" else 0)
        if kind == "invalid":
            return
        if kind == "bool":
            self.pack("B", 1 if v else 0)
        elif kind in ("int", "uint", "longlong", "ulonglong"):
            self.pack({"int": "i", "uint": "I", "longlong": "q", "ulonglong": "Q"}[kind], int(v))
        elif kind in ("double", "float"):
            self.out += bytes.fromhex(v)
        elif kind == "string":
            self.qstring(v)
        elif kind == "bytearray":
            self.qbytearray(None if v is None else bytes.fromhex(v))
        elif kind == "stringlist":
            self.pack("I", len(v))
            for text in v:
                self.qstring(text)
        elif kind == "list":
            self.pack("I", len(v))
            for item in v:
                self.variant(item)
        elif kind == "map":
            # the toolkit writes a map from its greatest key (UTF-16 order) down
            self.pack("I", len(v))
            for key in sorted(v, key=lambda k: k.encode("utf-16-be", errors="surrogatepass"), reverse=True):
                self.qstring(key)
                self.variant(v[key])
        elif kind == "size":
            self.pack("i", v[0])
            self.pack("i", v[1])
        elif kind == "image":
            if value.get("null"):
                self.pack("i", 0)
                return
            self.pack("i", 1)
            if "png" in value:
                self.out += bytes.fromhex(value["png"])
            else:
                self.out += encode_png(value["w"], value["h"], bytes.fromhex(value["rgba"]))

    def node(self, node):
        self.pack("Q", len(node["attrs"]))
        for key, value in node["attrs"]:
            self.qstring(key)
            self.variant(value)
        self.pack("I", len(node["children"]))
        for child in node["children"]:
            self.node(child)
        self.qstring(node["name"])


def main(argv):
    if len(argv) != 4 or argv[1] not in ("decode", "encode"):
        sys.stderr.write(__doc__)
        return 2
    if argv[1] == "decode":
        with open(argv[2], "rb") as f:
            data = f.read()
        reader = Reader(data)
        tree = reader.node()
        if reader.pos != len(data):
            sys.stderr.write("%d bytes left after the root\n" % (len(data) - reader.pos))
            return 1
        with open(argv[3], "w", encoding="utf-8") as f:
            json.dump(tree, f, indent=1)
    else:
        with open(argv[2], encoding="utf-8") as f:
            tree = json.load(f)
        writer = Writer()
        writer.node(tree)
        with open(argv[3], "wb") as f:
            f.write(bytes(writer.out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

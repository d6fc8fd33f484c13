"""Reads a spreadsheet cache file on its own, from the byte layout alone.

Layout (big-endian): quint32 sheet count; per sheet: name (quint32 byte
length, 0xFFFFFFFF for none, then UTF-16BE), image (qint32 1 then a PNG file,
or qint32 0 for none), column borders and row borders (quint32 count, then
that many 64-bit doubles). Prints one JSON object: the sheets with their name,
the PNG's width and height (from its IHDR chunk) and both border lists.
"""
import json
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("truncated at %d (wanted %d bytes)" % (self.pos, n))
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def i32(self):
        return struct.unpack(">i", self.take(4))[0]

    def string(self):
        length = self.u32()
        if length == 0xFFFFFFFF:
            return None
        return self.take(length).decode("utf-16-be")

    def png(self):
        flag = self.i32()
        if flag == 0:
            return None
        if flag != 1:
            raise ValueError("bad image flag %d" % flag)
        start = self.pos
        if self.take(8) != b"\x89PNG\r\n\x1a\n":
            raise ValueError("not a PNG at %d" % start)
        width = height = None
        while True:
            length = self.u32()
            kind = self.take(4)
            body = self.take(length)
            self.take(4)  # CRC
            if kind == b"IHDR":
                width, height = struct.unpack(">II", body[:8])
            if kind == b"IEND":
                break
        return {"width": width, "height": height, "bytes": self.pos - start}

    def doubles(self):
        count = self.u32()
        return list(struct.unpack(">%dd" % count, self.take(8 * count)))


def main():
    with open(sys.argv[1], "rb") as f:
        reader = Reader(f.read())
    sheets = []
    for _ in range(reader.u32()):
        name = reader.string()
        image = reader.png()
        columns = reader.doubles()
        rows = reader.doubles()
        sheets.append({"name": name, "image": image, "columns": columns, "rows": rows})
    if reader.pos != len(reader.data):
        raise ValueError("%d bytes left over" % (len(reader.data) - reader.pos))
    print(json.dumps({"sheets": sheets}, ensure_ascii=False))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the busy animation of the loading overlay: a row of five dots on
black, a bright wave running through them from left to right, twelve frames
that loop. Written as an animated GIF (the overlay plays it with QMovie).
Run it again after changing the drawing; the GIF file is committed."""

import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from draw_images import ROOT, Canvas, circle, rgba  # noqa: E402

W, H = 80, 21
FRAMES = 12
DELAY_CS = 8  # hundredths of a second per frame
LEVELS = 32  # brightness steps of the palette
ACCENT = rgba("#6665ff")


def frame(k):
    """Brightness (0..1) of every pixel of frame k."""
    c = Canvas(W, H)
    for i in range(5):
        # The wave's crest passes dot i at frame i * FRAMES / 8.
        phase = 2 * math.pi * (k / FRAMES - i / 8.0)
        glow = 0.3 + 0.7 * max(0.0, math.cos(phase)) ** 2
        radius = 3.2 + 1.3 * glow
        c.fill(circle(16 + 12 * i, H / 2.0, radius), (255, 255, 255, round(255 * glow)))
    return [[min(1.0, px[3]) for px in row] for row in c.px]


def palette():
    out = b""
    for level in range(LEVELS):
        t = level / (LEVELS - 1)
        # Dim dots take the accent colour, bright ones turn white.
        rgb = [round(ch * t + (255 - ch) * max(0.0, t - 0.6) / 0.4 * t) for ch in ACCENT[:3]]
        out += bytes(min(255, v) for v in rgb)
    return out


def lzw(indices, min_size):
    """GIF's variable-length LZW, the table reset when it is full."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    bits, acc, out = 0, 0, bytearray()

    def emit(code, size):
        nonlocal bits, acc
        acc |= code << bits
        bits += size
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8

    table = {(i,): i for i in range(clear)}
    size, next_code = min_size + 1, end + 1
    emit(clear, size)
    word = ()
    for index in indices:
        grown = word + (index,)
        if grown in table:
            word = grown
            continue
        emit(table[word], size)
        if next_code < 4096:
            table[grown] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table = {(i,): i for i in range(clear)}
            size, next_code = min_size + 1, end + 1
        word = (index,)
    if word:
        emit(table[word], size)
    emit(end, size)
    if bits:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = b""
    for at in range(0, len(data), 255):
        chunk = data[at:at + 255]
        out += bytes([len(chunk)]) + chunk
    return out + b"\x00"


def main():
    min_size = 5  # 32 palette entries
    gif = b"GIF89a" + struct.pack("<HHBBB", W, H, 0x80 | 0x70 | (min_size - 1), 0, 0) + palette()
    gif += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for k in range(FRAMES):
        pixels = [min(LEVELS - 1, round(v * (LEVELS - 1))) for row in frame(k) for v in row]
        gif += b"\x21\xf9\x04\x04" + struct.pack("<H", DELAY_CS) + b"\x00\x00"
        gif += b"\x2c" + struct.pack("<HHHHB", 0, 0, W, H, 0)
        gif += bytes([min_size]) + sub_blocks(lzw(pixels, min_size))
    gif += b"\x3b"
    path = os.path.join(ROOT, "dialog", "loading.gif")
    with open(path, "wb") as f:
        f.write(gif)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the Ostrevane logo wherever the program shows it: the caption bar
(header/logo-m7.png), the splash picture (splash.png), the start page's
project picture (project/thumbnail_1.png) and the display-number marks
(monitor/icon_biaoshilogo.png).

The emblem is an LED tile whose lit pixels form an "O", one corner pixel lit
in the accent colour; the word mark "OSTREVANE" is set in a geometric stroke
face drawn here. Run it again after changing a drawing; the PNG files are
committed."""

import os

from draw_images import ROOT, Canvas, rgba, rect, rrect, ring, line, union, minus

BLUE = rgba("#2687fe")
DEEP = rgba("#1a4f9c")
INK = rgba("#f2f4f8")
DIM = rgba("#0f2a52")
SPARK = rgba("#f5a623")


def emblem(c, x0, y0, s):
    """The LED tile of side s at (x0, y0): a 5 x 5 pixel matrix on a blue face,
    the ring of pixels lit white (an "O"), the top right corner lit orange."""
    c.fill(rrect(x0, y0, x0 + s, y0 + s, s * 0.2), DEEP)
    c.fill(rrect(x0 + s * 0.04, y0 + s * 0.04, x0 + s * 0.96, y0 + s * 0.96, s * 0.17), BLUE)
    pitch = s * 0.16
    cell = pitch * 0.78
    first = x0 + (s - 5 * pitch) / 2 + (pitch - cell) / 2
    top = y0 + (s - 5 * pitch) / 2 + (pitch - cell) / 2
    for row in range(5):
        for col in range(5):
            corner = row in (0, 4) and col in (0, 4)
            edge = row in (0, 4) or col in (0, 4)
            if corner:
                colour = SPARK if (row, col) == (0, 4) else None
            else:
                colour = INK if edge else DIM
            if colour is None:
                continue
            px, py = first + col * pitch, top + row * pitch
            c.fill(rrect(px, py, px + cell, py + cell, cell * 0.22), colour,
                   (px - 1, py - 1, px + cell + 1, py + cell + 1))


# The word mark: every letter is a set of strokes in a box one unit high, its
# width given beside it; t is the stroke width in the same unit.
def _letter(ch, t):
    h = t / 2  # keeps round stroke ends inside the box
    if ch == "O":
        return 0.92, None, [("outline", (0, 0, 0.92, 1, 0.46))]
    if ch == "S":
        r = (1 - 2 * h) / 4
        cx = 0.36
        return 0.72, None, [("arc", (cx, h + r, r, 80, 335)), ("arc", (cx, 1 - h - r, r, 260, 155))]
    if ch == "T":
        return 0.72, None, [("line", (h, h, 0.72 - h, h)), ("line", (0.36, h, 0.36, 1 - h))]
    if ch == "R":
        r = (0.5 - h) / 2
        bx = 0.7 - h - r
        return 0.7, None, [("line", (h, h, h, 1 - h)), ("line", (h, h, bx, h)), ("arc", (bx, h + r, r, 270, 90)),
                           ("line", (bx, 0.5, h, 0.5)), ("line", (0.34, 0.5, 0.7 - h, 1 - h))]
    if ch == "E":
        return 0.6, None, [("line", (h, h, h, 1 - h)), ("line", (h, h, 0.6 - h, h)), ("line", (h, 0.5, 0.52, 0.5)),
                           ("line", (h, 1 - h, 0.6 - h, 1 - h))]
    if ch == "V":
        return 0.8, None, [("line", (h, h, 0.4, 1 - h)), ("line", (0.4, 1 - h, 0.8 - h, h))]
    if ch == "A":
        return 0.8, None, [("line", (h, 1 - h, 0.4, h)), ("line", (0.4, h, 0.8 - h, 1 - h)),
                           ("line", (0.2, 0.64, 0.6, 0.64))]
    if ch == "N":
        return 0.74, None, [("line", (h, 1 - h, h, h)), ("line", (h, h, 0.74 - h, 1 - h)),
                            ("line", (0.74 - h, 1 - h, 0.74 - h, h))]
    raise ValueError("no drawing for letter %r" % ch)


def word_mark(text, x0, y0, height, weight=0.15, tracking=0.22):
    """The shape of text set from (x0, y0) with the given cap height; returns
    (shape, width in pixels)."""
    t = weight
    parts = []
    x = x0
    for ch in text:
        width, _, strokes = _letter(ch, t)
        for kind, a in strokes:
            if kind == "line":
                ax, ay, bx, by = a
                parts.append(line(x + ax * height, y0 + ay * height, x + bx * height, y0 + by * height, t * height))
            elif kind == "arc":
                cx, cy, r, a0, a1 = a
                parts.append(ring(x + cx * height, y0 + cy * height, r * height, t * height, a0, a1))
            elif kind == "outline":
                lx, ly, rx, ry, rad = a
                outer = rrect(x + lx * height, y0 + ly * height, x + rx * height, y0 + ry * height, rad * height)
                inner = rrect(x + (lx + t) * height, y0 + (ly + t) * height, x + (rx - t) * height,
                              y0 + (ry - t) * height, (rad - t) * height)
                parts.append(minus(outer, inner))
        x += (width + tracking) * height
    return union(*parts), x - x0 - tracking * height


def word_width(text, height, tracking=0.22):
    return (sum(_letter(ch, 0.15)[0] for ch in text) + tracking * (len(text) - 1)) * height


def draw_word(c, text, x0, y0, height, colour, weight=0.15):
    shape, width = word_mark(text, x0, y0, height, weight)
    c.fill(shape, colour, (x0 - 2, y0 - 2, x0 + width + 2, y0 + height + 2))


def caption_logo():
    c = Canvas(150, 28)
    emblem(c, 2, 2, 24)
    draw_word(c, "OSTREVANE", 34, 8.5, 11, INK, 0.17)
    c.save(os.path.join(ROOT, "header", "logo-m7.png"))


def splash():
    c = Canvas(400, 300)
    c.fill(rect(0, 0, 400, 300), rgba("#1d1d1d"))
    c.fill(rect(0, 0, 400, 6), BLUE)
    emblem(c, 152, 44, 96)
    height = 26
    draw_word(c, "OSTREVANE", (400 - word_width("OSTREVANE", height)) / 2, 176, height, INK)
    c.fill(rect(40, 270, 360, 272), rgba("#3c3c3c"))
    c.save(os.path.join(ROOT, "splash.png"))


def project_picture():
    """The start page's picture of a project without a thumbnail of its own
    (600 x 372, three times a tile, so that the large preview stays sharp)."""
    c = Canvas(600, 372)
    c.fill(rect(0, 0, 600, 372), rgba("#2a2f3a"))
    emblem(c, 228, 54, 144)
    height = 36
    draw_word(c, "OSTREVANE", (600 - word_width("OSTREVANE", height)) / 2, 252, height, rgba("#c9d2e3"))
    c.save(os.path.join(ROOT, "project", "thumbnail_1.png"))


def monitor_logo():
    """The logo under the number of a display-number mark (251 x 58)."""
    c = Canvas(251, 58)
    emblem(c, 2, 4, 50)
    draw_word(c, "OSTREVANE", 66, 19, 20, INK)
    c.save(os.path.join(ROOT, "monitor", "icon_biaoshilogo.png"))


if __name__ == "__main__":
    caption_logo()
    splash()
    project_picture()
    monitor_logo()

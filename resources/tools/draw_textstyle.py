#!/usr/bin/env python3
"""Draws the text-style buttons of the clock and timer settings pages: the
font-colour and background-colour icons (the colour bar is painted by the
button beneath them) and the bold, italic and underline strips, each in a
plain and a selected look. Run it again after changing a drawing; the PNG
files are committed."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from draw_images import (ROOT, Canvas, circle, glyph_strip, line, minus, poly, rgba, rrect,  # noqa: E402
                         shifted, union)

W, H = 26, 22
FOLDER = "subtitledialog"


def letter_a():
    return union(line(13, 2.5, 8, 14.5, 1.8), line(13, 2.5, 18, 14.5, 1.8), line(10, 10, 16, 10, 1.5))


def bucket():
    body = poly([(6, 8.5), (12, 3), (18, 9), (12, 14.5)])
    hollow = poly([(8.2, 8.5), (12, 5.2), (15.8, 9), (12, 12.3)])
    return union(minus(body, hollow), line(12, 3, 12, 8, 1.2), circle(19.5, 12.5, 1.8))


def bold():
    stem = rrect(8, 3, 11.5, 18, 0.6)
    upper = minus(rrect(8, 3, 17, 10.8, 3.2), rrect(11.5, 5.6, 14, 8.4, 1))
    lower = minus(rrect(8, 10, 18.5, 18, 3.5), rrect(11.5, 12.6, 15.2, 15.6, 1))
    return union(stem, upper, lower)


def italic():
    return union(line(15, 3.5, 11, 17.5, 2), line(12, 3.5, 19, 3.5, 1.4), line(7.5, 17.5, 14.5, 17.5, 1.4))


def underline():
    cup = minus(rrect(8, 3, 18, 15, 4.5), rrect(10.2, 1, 15.8, 12.8, 2.6))
    return union(cup, line(7, 18.5, 19, 18.5, 1.3))


def selected_strip(name, glyph):
    """Four frames of the glyph on the selected (blue) face."""
    c = Canvas(4 * W, H)
    looks = [(rgba("#3a3f4a"), rgba("#8a8a8a")), (rgba("#1f6fd1"), rgba("#ffffff")),
             (rgba("#2687fe"), rgba("#ffffff")), (rgba("#1666c9"), rgba("#ffffff"))]
    for i, (face, ink) in enumerate(looks):
        ox = W * i
        c.fill(shifted(rrect(0.5, 0.5, W - 0.5, H - 0.5, 3.5), ox, 0), face, (ox, 0, ox + W, H))
        c.fill(shifted(glyph, ox, 0), ink, (ox, 0, ox + W, H))
    c.save(os.path.join(ROOT, FOLDER, name))


def main():
    glyph_strip(FOLDER, "FColor.png", letter_a(), W, H)
    glyph_strip(FOLDER, "icon_bgcolor.png", bucket(), W, H)
    for plain, glyph in (("wenzijiacu", bold()), ("wenzixieti", italic()), ("wenzixiahuaxian", underline())):
        glyph_strip(FOLDER, "btn_%s_dis_nor_hot_pre.png" % plain, glyph, W, H)
        selected_strip("btn_sel%s_dis_nor_hot_pre.png" % plain, glyph)


if __name__ == "__main__":
    main()

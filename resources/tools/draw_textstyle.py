#!/usr/bin/env python3
"""Draws the text-style buttons of the clock, timer, subtitle and weather
settings pages: the font-colour and background-colour icons (the colour bar
is painted by the button beneath them), the bold, italic and underline
strips and the subtitle's six alignment strips, each in a plain and a
selected look, the subtitle's transparent-background button and the
checkerboard tile behind its preview. Run it again after changing a drawing;
the PNG files are committed."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from draw_images import (ROOT, Canvas, circle, glyph_strip, line, minus, poly, rect, rgba,  # noqa: E402
                         rrect, shifted, union)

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


def bars(lengths, anchor):
    """Four horizontal bars of the given lengths, anchored left, centre or right."""
    shapes = []
    for i, length in enumerate(lengths):
        y = 5 + 4 * i
        if anchor == "left":
            x0 = 6
        elif anchor == "right":
            x0 = 20 - length
        else:
            x0 = 13 - length / 2.0
        shapes.append(line(x0, y, x0 + length, y, 1.6))
    return union(*shapes)


def vertical(position):
    """A frame with a filled bar at its top, middle or bottom."""
    frame = minus(rect(6, 3, 20, 19), rect(7.2, 4.2, 18.8, 17.8))
    y = {"top": 5.5, "middle": 10, "bottom": 14.5}[position]
    return union(frame, rect(9, y, 17, y + 2.2))


def transparent_button():
    """16 x 16 frames: a checkerboard square crossed by a slash (no background colour)."""
    size = 16
    c = Canvas(4 * size, size)
    looks = [(rgba("#5a5a5a"), rgba("#3a3a3a"), rgba("#7a7a7a")),
             (rgba("#c8c8c8"), rgba("#6e6e6e"), rgba("#ff5a4a")),
             (rgba("#e6e6e6"), rgba("#8a8a8a"), rgba("#ff7a6a")),
             (rgba("#a8a8a8"), rgba("#5a5a5a"), rgba("#e04a3a"))]
    for i, (light, dark, slash) in enumerate(looks):
        ox = size * i
        box = (ox, 0, ox + size, size)
        c.fill(shifted(rect(2, 2, 14, 14), ox, 0), light, box)
        cells = union(*[rect(2 + 3 * x, 2 + 3 * y, 5 + 3 * x, 5 + 3 * y)
                        for y in range(4) for x in range(4) if (x + y) % 2])
        c.fill(shifted(cells, ox, 0), dark, box)
        c.fill(shifted(line(3, 13, 13, 3, 1.6), ox, 0), slash, box)
    c.save(os.path.join(ROOT, FOLDER, "btn_transparent_dis_nor_hot_pre.png"))


def checkerboard_tile():
    """The tile behind the subtitle preview: two dark greys in 8-pixel squares."""
    c = Canvas(16, 16)
    c.fill(rect(0, 0, 16, 16), rgba("#2b2b2b"))
    c.fill(union(rect(8, 0, 16, 8), rect(0, 8, 8, 16)), rgba("#383838"))
    c.save(os.path.join(ROOT, FOLDER, "trans_bkimg.png"))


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
    alignments = (("zuoduiqi", bars([14, 9, 14, 9], "left")), ("juzhong", bars([14, 9, 14, 9], "centre")),
                  ("youduiqi", bars([14, 9, 14, 9], "right")), ("shang", vertical("top")),
                  ("zhong", vertical("middle")), ("xia", vertical("bottom")))
    for part, glyph in alignments:
        glyph_strip(FOLDER, "btn_wenzi%s_dis_nor_hot_pre.png" % part, glyph, W, H)
        selected_strip("btn_selwenzi%s_dis_nor_hot_pre.png" % part, glyph)
    transparent_button()
    checkerboard_tile()


if __name__ == "__main__":
    main()

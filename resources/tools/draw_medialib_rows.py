#!/usr/bin/env python3
"""Draws the images of the library's list rows: the twelve frames of the
loading spinner (Resources/mediaItem/loading/), the four canvas badges of a
preplan row and the call and insert-play button strips (Resources/timeline/),
and the folder picture of a group row (Resources/GroupNavi/). Run it again
after changing a drawing; the PNG files are committed."""

import math
import os

from draw_images import Canvas, ROOT, circle, line, poly, rect, rgba, rrect, shifted, union, minus


def save(canvas, folder, name):
    canvas.save(os.path.join(ROOT, folder, name))


def loading_frames():
    """Twelve dots on a ring; frame n lights dot n brightest and fades the ones behind it."""
    size, r, dot = 28, 9.5, 2.2
    cx = cy = size / 2
    for frame in range(12):
        c = Canvas(size, size)
        for k in range(12):
            ang = math.radians(k * 30 - 90)
            age = (frame - k) % 12
            alpha = max(50, 255 - age * 40)
            c.fill(circle(cx + r * math.cos(ang), cy + r * math.sin(ang), dot), rgba("#4b90e6", alpha))
        save(c, os.path.join("mediaItem", "loading"), "%d.png" % (frame + 1))


def badge(name, face, glyph):
    """A 16 x 16 square badge with a solid face and a white glyph."""
    c = Canvas(16, 16)
    c.fill(rect(0, 0, 16, 16), rgba(face))
    c.fill(glyph, rgba("#ffffff"))
    save(c, "timeline", name)


def play(x0, y0, x1, y1):
    return poly([(x0, y0), (x1, (y0 + y1) / 2), (x0, y1)])


def using_badges():
    # Pre-opened on a canvas: a hollow ring; in use: a solid play mark.
    # Output canvas in orange, edit canvas in blue; insert-play kinds carry a bar.
    hollow = minus(circle(8, 8, 5), circle(8, 8, 3))
    bar = rect(3, 12.5, 13, 14)
    badge("icon_list_chaboyubian.png", "#2c6fb8", union(shifted(hollow, 0, -2), bar))
    badge("icon_list_yubian.png", "#2c6fb8", hollow)
    badge("icon_list_chaboshuchu.png", "#d9782b", union(play(5, 2, 12, 10.5), bar))
    badge("icon_list_shuchu.png", "#d9782b", play(5, 3, 12.5, 13))


def button_strip(name, glyph, w=18, h=18):
    """Four frames (disabled, normal, hover, pressed) of a round-cornered button."""
    c = Canvas(4 * w, h)
    looks = [(rgba("#2a2b2f"), rgba("#5a5c63")), (rgba("#2e3035"), rgba("#c8ccd4")),
             (rgba("#3c5a80"), rgba("#ffffff")), (rgba("#1666c9"), rgba("#ffffff"))]
    for i, (face, ink) in enumerate(looks):
        ox = w * i
        box = (ox, 0, ox + w, h)
        c.fill(shifted(rrect(0.5, 0.5, w - 0.5, h - 0.5, 3), ox, 0), face, box)
        c.fill(shifted(glyph, ox, 0), ink, box)
    save(c, "timeline", name)


def buttons():
    # Call: an arrow into a frame. Insert-play: a play mark over a plus.
    call = union(minus(rect(4, 4, 14, 14), rect(5.5, 5.5, 12.5, 12.5)), line(2, 9, 9, 9, 1.6),
                 poly([(8, 6), (11, 9), (8, 12)]))
    insert = union(play(4, 3.5, 11, 10.5), line(10, 13, 15, 13, 1.5), line(12.5, 10.5, 12.5, 15.5, 1.5))
    button_strip("btn_diaoyong_dis_nor_hot_pre.png", call)
    button_strip("btn_chabo_dis_nor_hot_pre.png", insert)


def folder_icon():
    c = Canvas(20, 16)
    tab = poly([(1, 3), (7, 3), (9, 5), (1, 5)])
    c.fill(union(tab, rrect(1, 4.5, 19, 14, 1.5)), rgba("#e0b13c"))
    c.fill(rect(2, 7, 18, 8), rgba("#f3cf6c"))
    save(c, "GroupNavi", "icon_selectfile.png")


if __name__ == "__main__":
    loading_frames()
    using_badges()
    buttons()
    folder_icon()

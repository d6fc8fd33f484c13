#!/usr/bin/env python3
"""Draws the images of the media library's navigators (the group column, the
tab bar and the sub-group list) into resources/Resources/GroupNavi/: the ten
rotating row icons and the four-frame button strips (disabled, normal, hover,
pressed). Run it again after changing a drawing; the PNG files are committed."""

import os

from draw_images import Canvas, ROOT, circle, line, poly, rect, rgba, rrect, shifted, union, minus

FOLDER = os.path.join(ROOT, "GroupNavi")

# Faces and inks of the four frames of a strip.
LOOKS = [(rgba("#2a2b2f"), rgba("#5a5c63")), (rgba("#2e3035"), rgba("#9aa0ae")),
         (rgba("#3c3d41"), rgba("#ffffff")), (rgba("#255085"), rgba("#ffffff"))]


def save(canvas, name):
    canvas.save(os.path.join(FOLDER, name))


def strip(name, w, h, glyph, radius=3, face=True):
    c = Canvas(4 * w, h)
    for i, (back, ink) in enumerate(LOOKS):
        ox = w * i
        box = (ox, 0, ox + w, h)
        if face:
            c.fill(shifted(rrect(0.5, 0.5, w - 0.5, h - 0.5, radius), ox, 0), back, box)
        c.fill(shifted(glyph, ox, 0), ink, box)
    save(c, name)


def plus(cx, cy, half, width):
    return union(line(cx - half, cy, cx + half, cy, width), line(cx, cy - half, cx, cy + half, width))


def chevron(cx, cy, half, up, width=1.6):
    tip = cy - half / 2 if up else cy + half / 2
    base = cy + half / 2 if up else cy - half / 2
    return union(line(cx - half, base, cx, tip, width), line(cx, tip, cx + half, base, width))


def tag(x0, y0, x1, y1):
    """A label tag pointing left, with its punched hole."""
    mid = (y0 + y1) / 2
    body = poly([(x0, mid), (x0 + (y1 - y0) / 2, y0), (x1, y0), (x1, y1), (x0 + (y1 - y0) / 2, y1)])
    return minus(body, circle(x0 + (y1 - y0) / 2 + 0.5, mid, 1.4))


def row_icons():
    colours = ["#4b90e6", "#2fb36d", "#f5a623", "#e5484d", "#9b59b6",
               "#1abc9c", "#e67e22", "#3498db", "#d35ca0", "#b8c430"]
    for i, colour in enumerate(colours, start=1):
        c = Canvas(16, 16)
        c.fill(tag(1, 3, 15, 13), rgba(colour))
        save(c, "icon_%d.png" % i)


def buttons():
    # The add-label button of the group column: a tag with a plus at its left.
    strip("btn_add_label_dis_nor_hot_press.png", 160, 39,
          minus(tag(22, 12, 40, 27), plus(33, 19.5, 3, 1.6)), radius=2)
    strip("btn_pull_up_dis_nor_hot_press.png", 160, 17, chevron(80, 8.5, 5, True), radius=1)
    strip("btn_drop_down_dis_nor_hot_press.png", 160, 17, chevron(80, 8.5, 5, False), radius=1)
    # The tab bar's add button.
    strip("btn_add_dis_nor_hot_press.png", 26, 26, plus(13, 13, 5.5, 2), radius=4)
    # The sub-group list: the add button (its "+" text is drawn over the face) and the page buttons.
    strip("btn_addfile_dis_nor_hot_press.png", 90, 30, rect(0, 0, 0, 0), radius=4)
    strip("btn_frontpage_dis_nor_hot_press.png", 90, 12, chevron(45, 6, 4, True, 1.4), radius=1)
    strip("btn_fellowpage_dis_nor_hot_press.png", 90, 12, chevron(45, 6, 4, False, 1.4), radius=1)


if __name__ == "__main__":
    row_icons()
    buttons()

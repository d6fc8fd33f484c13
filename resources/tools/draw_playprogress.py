#!/usr/bin/env python3
"""Draws the images of the play-progress page (the section fold buttons, the
point beside a section title and the count-up and count-down buttons) into
resources/Resources/settingPanel/.

Run it again after changing a drawing; the PNG files are committed."""

import os

from draw_images import ROOT, Canvas, circle, glyph_strip, line, rgba, ring, rrect, shifted, union

P = "settingPanel"


def selected_strip(name, glyph, w, h):
    """The checked look of a toggle: four frames with a blue face and white ink."""
    c = Canvas(4 * w, h)
    looks = [(rgba("#2b3c52"), rgba("#7f8a99")), (rgba("#1666c9"), rgba("#ffffff")),
             (rgba("#2f7de0"), rgba("#ffffff")), (rgba("#0f4f9e"), rgba("#ffffff"))]
    for i, (face, ink) in enumerate(looks):
        ox = w * i
        c.fill(shifted(rrect(0.5, 0.5, w - 0.5, h - 0.5, min(w, h) / 6), ox, 0), face, (ox, 0, ox + w, h))
        c.fill(shifted(glyph, ox, 0), ink, (ox, 0, ox + w, h))
    c.save(os.path.join(ROOT, P, name))


def fold_buttons():
    # Unchecked: the section is open, a chevron pointing down; checked: folded, pointing right.
    down = union(line(5, 7, 9, 11, 1.6), line(9, 11, 13, 7, 1.6))
    right = union(line(7, 5, 11, 9, 1.6), line(11, 9, 7, 13, 1.6))
    glyph_strip(P, "btn_closemodel_dis_nor_hot_pre.png", down, 18, 18)
    glyph_strip(P, "btn_openmodel_dis_nor_hot_pre.png", right, 18, 18)


def title_point():
    c = Canvas(5, 8)
    c.fill(circle(2.5, 5, 2), rgba("#8befdb"))
    c.save(os.path.join(ROOT, P, "icon_dian.png"))


def timer_buttons():
    # A clock face with an arrow up (count up) or down (count down), 24 x 24.
    face = union(ring(10, 13, 7, 1.4), line(10, 13, 10, 9, 1.4), line(10, 13, 13, 13, 1.4))
    up = union(face, line(19.5, 4, 19.5, 11, 1.4), line(19.5, 4, 17, 6.5, 1.4), line(19.5, 4, 22, 6.5, 1.4))
    down = union(face, line(19.5, 4, 19.5, 11, 1.4), line(19.5, 11, 17, 8.5, 1.4), line(19.5, 11, 22, 8.5, 1.4))
    glyph_strip(P, "btn_zhengjishi_dis_nor_hot_press.png", up, 24, 24)
    selected_strip("btn_selzhengjishi_dis_nor_hot_press.png", up, 24, 24)
    glyph_strip(P, "btn_daojishi_dis_nor_hot_pre.png", down, 24, 24)
    selected_strip("btn_seldaojishi_dis_nor_hot_pre.png", down, 24, 24)


if __name__ == "__main__":
    fold_buttons()
    title_point()
    timer_buttons()

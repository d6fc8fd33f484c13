#!/usr/bin/env python3
"""Draws the face of the play-list settings page's move buttons (">>", "<<",
"上移", "下移"): a 76 x 23 button, four frames side by side (disabled, normal,
hover, pressed), into resources/Resources/effect/.

Run it again after changing a drawing; the PNG file is committed."""

import os

from draw_images import ROOT, Canvas, rgba, rrect, shifted


def move_button():
    w, h = 76, 23
    c = Canvas(4 * w, h)
    for i, (edge, face) in enumerate([("#3a3d44", "#2a2d33"), ("#4f535c", "#30343c"),
                                      ("#02c8aa", "#2f3b40"), ("#019a83", "#243034")]):
        ox = w * i
        c.fill(shifted(rrect(0.5, 0.5, w - 0.5, h - 0.5, 3), ox, 0), rgba(edge))
        c.fill(shifted(rrect(1.5, 1.5, w - 1.5, h - 1.5, 2.2), ox, 0), rgba(face))
    path = os.path.join(ROOT, "effect")
    os.makedirs(path, exist_ok=True)
    c.save(os.path.join(path, "btn_centre_caokong_dis_nor_hot_press.png"))


if __name__ == "__main__":
    move_button()

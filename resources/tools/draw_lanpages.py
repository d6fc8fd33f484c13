#!/usr/bin/env python3
"""Draws the images of the LAN status strip and pages: the footer's buttons
and link icons, the refresh button of the device lists, the scroll bar of the
find-devices dialog, the tablet notice's button and the menu icon of the
connection settings. Run it again after changing a drawing; the PNG files are
committed."""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from draw_images import (ROOT, ACCENT, INK, Canvas, circle, glyph_strip, icon, line, minus, outline_rect, poly,  # noqa: E402
                         rect, rgba, ring, rrect, shifted, union)

GREEN = rgba("#2fb36d")
RED = rgba("#e5484d")


def gear(cx, cy, r):
    teeth = [line(cx + 0.7 * r * math.cos(a), cy + 0.7 * r * math.sin(a), cx + r * math.cos(a),
                  cy + r * math.sin(a), r * 0.3) for a in [k * math.pi / 4 for k in range(8)]]
    return minus(union(circle(cx, cy, 0.72 * r), *teeth), circle(cx, cy, 0.3 * r))


def master_glyph(w, h):
    """One host over two linked machines."""
    cx = w / 2.0
    return union(outline_rect(cx - 4, 2, cx + 4, 8, 1.2), line(cx, 8, cx, 11, 1.1), line(cx - 6, 11, cx + 6, 11, 1.1),
                 line(cx - 6, 11, cx - 6, 13, 1.1), line(cx + 6, 11, cx + 6, 13, 1.1),
                 rect(cx - 8.5, 13, cx - 3.5, 16.5), rect(cx + 3.5, 13, cx + 8.5, 16.5))


def link_icon(name, colour):
    c = Canvas(19, 18)
    body = minus(union(rrect(1.5, 5.5, 10.5, 12.5, 3.5), rrect(8.5, 5.5, 17.5, 12.5, 3.5)),
                 union(rrect(3.5, 7.5, 8.5, 10.5, 1.5), rrect(10.5, 7.5, 15.5, 10.5, 1.5)))
    c.fill(body, INK)
    c.fill(circle(15.5, 4, 3), colour)
    c.save(os.path.join(ROOT, "footer", name))


def slave_icon(name, colour):
    c = Canvas(21, 16)
    c.fill(union(outline_rect(2, 1.5, 17, 11, 1.3), rect(8, 11, 11, 13), rect(5.5, 13, 13.5, 14.5)), INK)
    c.fill(circle(17.5, 12.5, 3), colour)
    c.save(os.path.join(ROOT, "footer", name))


def refresh(w, h):
    cx, cy, r = w / 2.0, h / 2.0, min(w, h) * 0.3
    return union(ring(cx, cy, r, 1.6, 320, 250), poly([(cx + r + 2.6, cy - 3.2), (cx + r - 2.2, cy - 3.6),
                                                      (cx + r + 0.6, cy + 0.6)]))


def text_button_strip(name, w, h):
    """Four frames of a rounded button face for a text button (disabled, normal, hover, pressed)."""
    c = Canvas(4 * w, h)
    faces = [(rgba("#3a3a3d"), rgba("#55555a")), (rgba("#3c4456"), rgba("#5a6a88")),
             (rgba("#3c5a80"), rgba("#6d8fbf")), (rgba("#1666c9"), rgba("#4b90e6"))]
    for i, (face, edge) in enumerate(faces):
        ox = w * i
        c.fill(shifted(rrect(0.5, 0.5, w - 0.5, h - 0.5, 4), ox, 0), edge, (ox, 0, ox + w, h))
        c.fill(shifted(rrect(1.5, 1.5, w - 1.5, h - 1.5, 3), ox, 0), face, (ox, 0, ox + w, h))
    c.save(os.path.join(ROOT, "header", name))


def scrollbar_images():
    folder = os.path.join(ROOT, "scrollbar")
    os.makedirs(folder, exist_ok=True)
    handle = Canvas(18, 18)
    handle.fill(union(rect(5, 6, 13, 7), rect(5, 8.5, 13, 9.5), rect(5, 11, 13, 12)), rgba("#aeb4c0"))
    handle.save(os.path.join(folder, "scroll_handle.png"))
    up = Canvas(18, 18)
    up.fill(poly([(9, 6), (13.5, 11.5), (4.5, 11.5)]), rgba("#aeb4c0"))
    up.save(os.path.join(folder, "scroll_up.png"))
    down = Canvas(18, 18)
    down.fill(poly([(9, 12), (13.5, 6.5), (4.5, 6.5)]), rgba("#aeb4c0"))
    down.save(os.path.join(folder, "scroll_down.png"))


def main():
    os.makedirs(os.path.join(ROOT, "footer"), exist_ok=True)
    glyph_strip("footer", "btn_zhuduan_dis_nor_hot_press.png", master_glyph(24, 18), 24, 18)
    glyph_strip("footer", "btn_set_dis_nor_hot_press.png", gear(8.5, 8, 7), 17, 16)
    link_icon("icon_linjie_nor.png", GREEN)
    link_icon("icon_linjie_error.png", RED)
    slave_icon("icon_cong_nor.png", GREEN)
    slave_icon("icon_cong_error.png", RED)
    glyph_strip("dialog", "btn_shuaxin_dis_nor_hot_pre.png", refresh(18, 18), 18, 18)
    text_button_strip("btn_selectlock_dis_nor_hot_pre.png", 72, 20)
    scrollbar_images()
    icon("menu", "icon_lianjieshezhi.png", [(union(ring(9, 9, 6.5, 1.3), line(2.5, 9, 15.5, 9, 1.1)), INK),
                                            (circle(9, 9, 2.2), ACCENT)])


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the embedded browser's toolbar buttons into resources/Resources/dialog/:
back, forward and reload, and the maximise and restore pair of its frame, each
a 20 x 20 frame four times side by side (disabled, normal, hover, pressed);
and the close mark of its tabs, plain and under the pointer.

Run it again after changing a drawing; the PNG files are committed."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from draw_images import (ROOT, Canvas, glyph_strip, line, minus, outline_rect, poly, rect, rgba, ring,  # noqa: E402
                         rrect, union)

S = 20


def arrow(pointing_left):
    """A shaft with a head, pointing left or right."""
    if pointing_left:
        return union(line(6, 10, 15, 10, 1.8), poly([(4, 10), (9.5, 5), (9.5, 15)]))
    return union(line(5, 10, 14, 10, 1.8), poly([(16, 10), (10.5, 5), (10.5, 15)]))


def reload_glyph():
    """An open circle turning clockwise, its head at the top pointing right."""
    return union(ring(10, 10.5, 5.2, 1.7, 330, 255), poly([(13.4, 5.3), (8.6, 1.9), (8.6, 8.7)]))


def maximise_glyph():
    return union(outline_rect(5, 5, 15, 15, 1.4), rect(5, 5, 15, 7))


def restore_glyph():
    back = minus(union(outline_rect(7.5, 4, 16, 12.5, 1.3), rect(7.5, 4, 16, 5.6)), rect(4, 7.5, 12.5, 16))
    front = union(outline_rect(4, 7.5, 12.5, 16, 1.3), rect(4, 7.5, 12.5, 9.1))
    return union(back, front)


def tab_close_marks():
    cross = union(line(4.5, 4.5, 9.5, 9.5, 1.5), line(9.5, 4.5, 4.5, 9.5, 1.5))
    plain = Canvas(14, 14)
    plain.fill(cross, rgba("#aeb4c0"))
    plain.save(os.path.join(ROOT, "dialog", "icon_tabclose.png"))
    hover = Canvas(14, 14)
    hover.fill(rrect(0.5, 0.5, 13.5, 13.5, 3), rgba("#3c5a80"))
    hover.fill(cross, rgba("#ffffff"))
    hover.save(os.path.join(ROOT, "dialog", "icon_tabclose_hover.png"))


def browser_images():
    d = "dialog"
    glyph_strip(d, "btn_houtui_dis_nor_hot_pre.png", arrow(True), S, S)
    glyph_strip(d, "btn_qianjin_dis_nor_hot_pre.png", arrow(False), S, S)
    glyph_strip(d, "btn_shuaxin2_dis_nor_hot_pre.png", reload_glyph(), S, S)
    glyph_strip(d, "btn_websetzuidahua_dis_nor_hot_pre.png", maximise_glyph(), S, S)
    glyph_strip(d, "btn_websethuanyuan_dis_nor_hot_pre.png", restore_glyph(), S, S)
    tab_close_marks()


if __name__ == "__main__":
    browser_images()

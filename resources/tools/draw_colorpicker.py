#!/usr/bin/env python3
"""Draws the eyedropper pictures of the effect editors' colour rows: the
four-frame button strip and the picker's cursor. Run it again after changing
a drawing; the PNG files are committed."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from draw_images import ROOT, Canvas, circle, glyph_strip, line, rgba, rrect, union  # noqa: E402


def dropper(ox=0.0, oy=0.0, scale=1.0):
    """An eyedropper pointing to the lower left: bulb, collar and a thin tube."""
    def p(x, y):
        return ox + x * scale, oy + y * scale
    bx, by = p(15.5, 6.5)
    tube = line(*p(13, 9), *p(5.5, 16.5), 2.2 * scale)
    tip = line(*p(5.5, 16.5), *p(4, 18), 1.2 * scale)
    collar = line(*p(11.5, 7.5), *p(14.5, 10.5), 2.0 * scale)
    return union(circle(bx, by, 3.2 * scale), collar, tube, tip)


def main():
    folder = "settingPanel"
    glyph_strip(folder, "btn_xiguan_dis_nor_hot_press.png", dropper(0, 0, 1.0), 22, 22)

    # The cursor: a dark dropper with a light rim so that it shows on any colour.
    c = Canvas(24, 24)
    rim = dropper(1, 1, 1.0)
    for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1)):
        c.fill(dropper(1 + dx, 1 + dy, 1.0), rgba("#ffffff"))
    c.fill(rim, rgba("#202020"))
    c.fill(rrect(10.5, 10.5, 13.5, 13.5, 1.5), rgba("#ffffff", 220))
    c.save(os.path.join(ROOT, folder, "icon_xiguan.png"))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the pipette images of the effect editors' colour rows: the pick
button strip (four 22 x 22 frames) and the picker's cursor (32 x 32, tip at the
lower left, where the picked pixel lies). Run it again after changing a
drawing; the PNG files are committed."""

import os

from draw_images import ROOT, Canvas, circle, glyph_strip, line, poly, rgba, union


def pipette(scale, ox=0.0, oy=0.0):
    """A pipette from the upper right (bulb) to the lower left (tip) in a 22-unit box."""
    def p(x, y):
        return (ox + x * scale, oy + y * scale)
    bulb = circle(*p(16.5, 5.5), 3.2 * scale)
    collar = line(*p(12.5, 7.5), *p(14.5, 9.5), 2.6 * scale)
    barrel = poly([p(13.6, 9.6), p(12.4, 8.4), p(5.6, 15.2), p(5.0, 17.0), p(6.8, 16.4)])
    tip = line(*p(5.6, 16.4), *p(3.5, 18.5), 1.2 * scale)
    return union(bulb, collar, barrel, tip)


def main():
    folder = "settingPanel"
    glyph_strip(folder, "btn_xiguan_dis_nor_hot_press.png", pipette(1.0), 22, 22)
    cursor = Canvas(32, 32)
    # A light outline under a dark pipette keeps it visible on any colour.
    cursor.fill(pipette(1.45, -0.6, -0.6), rgba("#ffffff"))
    cursor.fill(pipette(1.3, 0.8, 0.8), rgba("#202020"))
    path = os.path.join(ROOT, folder)
    os.makedirs(path, exist_ok=True)
    cursor.save(os.path.join(path, "icon_xiguan.png"))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the images of the effect panels: the header strips of the panel frame
(fold, restore, delete, time-line edit), the shape icons of the cover panel's
mode list, the file button of the cover-mask editor and the built-in cover
masks (opaque black outside the shape, transparent inside).

Run it again after changing a drawing; the PNG files are committed."""

import math
import os

from draw_images import (ROOT, Canvas, rgba, rect, rrect, circle, ring, line, poly, union, minus, shifted,
                         glyph_strip, button_face)


def star(cx, cy, r_out, r_in, n=5):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(-90 + i * 180.0 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return poly(pts)


def regular(cx, cy, r, n, start=-90):
    return poly([(cx + r * math.cos(math.radians(start + i * 360.0 / n)),
                  cy + r * math.sin(math.radians(start + i * 360.0 / n))) for i in range(n)])


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def heart(cx, cy, s):
    # The classic implicit heart, y up inside the formula.
    def inside(x, y):
        u, v = (x - cx) / s, -(y - cy) / s + 0.25
        return (u * u + v * v - 1) ** 3 - u * u * v ** 3 <= 0
    return inside


def flower(cx, cy, r):
    petals = [circle(cx + 0.5 * r * math.cos(math.radians(a)), cy + 0.5 * r * math.sin(math.radians(a)), 0.5 * r)
              for a in range(-90, 270, 60)]
    return union(circle(cx, cy, 0.55 * r), *petals)


def brand(cx, cy, r):
    # A ring around a bold chevron.
    return union(ring(cx, cy, 0.85 * r, 0.22 * r),
                 poly([(cx - 0.45 * r, cy - 0.35 * r), (cx, cy + 0.45 * r), (cx + 0.45 * r, cy - 0.35 * r),
                       (cx + 0.2 * r, cy - 0.35 * r), (cx, cy + 0.05 * r), (cx - 0.2 * r, cy - 0.35 * r)]))


def shapes(s):
    """The ten built-in shapes in a square of side s, in cover-kind order."""
    c, r = s / 2.0, s * 0.46
    return [
        ("brand_logo", "icon_brandlogo", brand(c, c, r)),
        ("flower", "icon_hua", flower(c, c, r)),
        ("rhombus", "icon_lengxin", poly([(c, c - r), (c + 0.7 * r, c), (c, c + r), (c - 0.7 * r, c)])),
        ("triangle", "icon_sanxiaoxin", poly([(c, c - r), (c + r, c + 0.75 * r), (c - r, c + 0.75 * r)])),
        ("hexagon", "icon_liubianxin", regular(c, c, r, 6, 0)),
        ("ellipse", "icon_tuoyuan", ellipse(c, c, r, 0.68 * r)),
        ("fivepointer", "icon_wujiaoxin", star(c, c * 1.06, r, 0.42 * r)),
        ("heart", "icon_xinxing", heart(c, c, r * 0.75)),
        ("rounded", "icon_yuanjiao", rrect(c - r, c - 0.7 * r, c + r, c + 0.7 * r, 0.25 * r)),
        ("circle", "icon_yuan", circle(c, c, r)),
    ]


def cover_masks():
    folder = os.path.join(ROOT, "effect")
    os.makedirs(folder, exist_ok=True)
    size = 256
    for name, _, shape in shapes(size):
        c = Canvas(size, size)
        c.fill(minus(rect(0, 0, size, size), shape), rgba("#000000"))
        c.save(os.path.join(folder, name + ".png"))
    Canvas(size, size).save(os.path.join(folder, "transparent.png"))


def mode_icons():
    folder = os.path.join(ROOT, "settingPanel")
    for _, icon, shape in shapes(16):
        c = Canvas(16, 16)
        c.fill(shape, rgba("#dcdcdc"))
        c.save(os.path.join(folder, icon + ".png"))


def header_strips():
    sp = "settingPanel"
    # Fold: a chevron pointing down (open) or right (folded).
    glyph_strip(sp, "btn_openfile_dis_nor_hot_pre.png", union(line(5, 7, 9, 11, 1.6), line(9, 11, 13, 7, 1.6)), 18, 18)
    glyph_strip(sp, "btn_closefile_dis_nor_hot_pre.png", union(line(7, 5, 11, 9, 1.6), line(11, 9, 7, 13, 1.6)), 18, 18)
    # Restore: an arc with an arrow head.
    glyph_strip(sp, "btn_revert_dis_nor_hot_press.png",
                union(ring(9, 9.5, 4.5, 1.5, 200, 110), poly([(3, 5), (7.5, 5.5), (4.5, 9)])), 18, 18)
    # Delete: a cross.
    glyph_strip(sp, "btn_clear_dis_nor_hot_pre.png", union(line(5.5, 5.5, 12.5, 12.5, 1.6), line(12.5, 5.5, 5.5, 12.5, 1.6)),
                18, 18)
    # Time-line edit: a clock face, filled when on.
    glyph_strip(sp, "btn_openshijie_dis_nor_hot_pre.png",
                union(ring(9, 9, 5.5, 1.4), line(9, 9, 9, 5.5, 1.4), line(9, 9, 11.5, 10.5, 1.4)), 18, 18)
    glyph_strip(sp, "btn_selopenshijie_dis_nor_hot_pre.png",
                minus(circle(9, 9, 6.2), union(line(9, 9, 9, 5.5, 1.4), line(9, 9, 11.5, 10.5, 1.4))), 18, 18)


def file_button():
    """A 73 x 23 push-button face, four frames (disabled, normal, hover, pressed)."""
    button_face("dialog", "btn_dlianjie_dis_nor_hot_pre.png", 73, 23)


if __name__ == "__main__":
    header_strips()
    mode_icons()
    file_button()
    cover_masks()

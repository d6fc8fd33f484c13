#!/usr/bin/env python3
"""Draws the icons of the effect catalogue: one glyph per effect on a dark
tile, 32 x 32 for the effect lists and 120 x 90 ("_big") for the thumbnails
of the effect entries in the media library.

Every glyph is laid out on a 32 x 32 grid and scaled up for the large
variant. Run it again after changing a drawing; the PNG files are committed."""

import math
import os

from draw_images import ROOT, Canvas, rgba, rect, rrect, circle, ring, line, poly, union, minus, outline_rect

FOLDER = os.path.join(ROOT, "effect")

TILE = rgba("#2d333d")
INK = rgba("#e8ecf2")
SOFT = rgba("#e8ecf2", 110)
FAINT = rgba("#e8ecf2", 60)
GOLD = rgba("#dabc4d")
BLUE = rgba("#4b90e6")
RED = rgba("#e5484d", 210)
GREEN = rgba("#2fb36d", 210)
SHADE = rgba("#10141a", 200)


def polyline(points, width):
    return union(*[line(a[0], a[1], b[0], b[1], width) for a, b in zip(points, points[1:])])


def ellipse_ring(cx, cy, rx, ry, width):
    def inside(x, y):
        if rx <= 0:
            return abs(x - cx) <= width / 2 and abs(y - cy) <= ry
        d = math.hypot((x - cx) / rx, (y - cy) / ry)
        return abs(d - 1) * min(rx, ry) <= width / 2
    return inside


def sine(y0, amp, x0=5, x1=27, periods=1.5, width=2):
    pts = [(x0 + (x1 - x0) * i / 24.0, y0 + amp * math.sin(2 * math.pi * periods * i / 24.0)) for i in range(25)]
    return polyline(pts, width)


def clip():
    return [(union(line(10, 4, 10, 22, 2.4), line(10, 22, 28, 22, 2.4)), INK),
            (union(line(4, 10, 22, 10, 2.4), line(22, 10, 22, 28, 2.4)), GOLD)]


def hsla():
    parts = []
    for y, knob in ((9, 20), (16, 11), (23, 17)):
        parts.append((line(6, y, 26, y, 1.6), SOFT))
        parts.append((circle(knob, y, 3), GOLD))
    return parts


def feather():
    vane = poly([(8, 26), (10, 17), (15, 10), (24, 5), (22, 14), (16, 21)])
    return [(vane, SOFT), (line(6, 28, 22, 8, 1.6), INK), (circle(24, 6, 1.5), GOLD)]


def mirror():
    dashes = union(*[line(16, y, 16, y + 2.5, 1.4) for y in range(4, 28, 5)])
    return [(poly([(13, 8), (13, 25), (4, 25)]), INK), (poly([(19, 8), (19, 25), (28, 25)]), GOLD),
            (dashes, SOFT)]


def cover():
    return [(minus(rrect(4, 6, 28, 26, 2), circle(16, 16, 6.5)), INK), (ring(16, 16, 6.5, 1.2), GOLD)]


def border():
    return [(rect(10, 10, 22, 22), SOFT), (outline_rect(5, 5, 27, 27, 3), GOLD)]


def screen_blink():
    return [(poly([(18, 3), (8, 18), (15, 18), (13, 29), (24, 13), (17, 13), (20, 3)]), GOLD),
            (union(line(5, 7, 8, 9, 1.4), line(27, 22, 24, 20, 1.4)), SOFT)]


def wave():
    return [(outline_rect(7, 9, 19, 23, 1.4), FAINT), (rect(12, 9, 24, 23), INK),
            (union(line(27, 11, 27, 21, 1.6), line(4, 13, 4, 19, 1.6)), GOLD)]


def scale_shake():
    arrows = union(line(5, 5, 10, 10, 1.6), line(27, 5, 22, 10, 1.6), line(5, 27, 10, 22, 1.6),
                   line(27, 27, 22, 22, 1.6))
    return [(outline_rect(4, 4, 28, 28, 1.2), FAINT), (rect(11, 11, 21, 21), INK), (arrows, GOLD)]


def matte():
    return [(line(7, 25, 19, 13, 3.2), INK), (circle(22, 10, 5), GOLD), (circle(6, 26, 1.6), GREEN)]


def adjust_rgb():
    return [(circle(16, 11, 7), RED), (circle(11.5, 19.5, 7), GREEN), (circle(20.5, 19.5, 7), rgba("#4b90e6", 210))]


def invert():
    return [(circle(16, 16, 11), INK), (minus(circle(16, 16, 9), rect(0, 0, 16, 32)), TILE)]


def night_vision():
    green = rgba("#56d364")
    return [(union(ring(10, 17, 5.5, 2.2), ring(22, 17, 5.5, 2.2), line(15, 14, 17, 14, 2)), green),
            (union(circle(10, 17, 2.5), circle(22, 17, 2.5)), rgba("#56d364", 120))]


def emboss():
    return [(poly([(5, 5), (27, 5), (21, 11), (11, 11), (11, 21), (5, 27)]), INK),
            (poly([(27, 5), (27, 27), (5, 27), (11, 21), (21, 21), (21, 11)]), SHADE),
            (rect(11, 11, 21, 21), GOLD)]


def denoise():
    dots = union(*[circle(x, y, 1.1) for x, y in ((5, 8), (9, 12), (6, 16), (11, 7), (8, 21), (12, 18), (5, 25))])
    return [(dots, SOFT), (polyline([(14, 16), (18, 12), (22, 20), (27, 16)], 1.2), FAINT),
            (line(14, 24, 27, 24, 2), INK), (line(14, 8, 27, 8, 2), GOLD)]


def sharpen():
    return [(poly([(16, 3), (28, 16), (16, 29), (4, 16)]), FAINT), (poly([(16, 9), (23, 16), (16, 23), (9, 16)]), GOLD),
            (union(line(16, 3, 28, 16, 1.2), line(28, 16, 16, 29, 1.2), line(16, 29, 4, 16, 1.2),
                   line(4, 16, 16, 3, 1.2)), INK)]


def kaleidoscope():
    parts = []
    for k in range(6):
        a0, a1 = math.radians(-90 + 60 * k), math.radians(-30 + 60 * k)
        wedge = poly([(16, 16), (16 + 12 * math.cos(a0), 16 + 12 * math.sin(a0)),
                      (16 + 12 * math.cos(a1), 16 + 12 * math.sin(a1))])
        parts.append((wedge, GOLD if k % 2 == 0 else INK))
    return parts


def fisheye():
    grid = union(ellipse_ring(16, 16, 5, 11, 1), ellipse_ring(16, 16, 11, 5, 1), line(16, 5, 16, 27, 1),
                 line(5, 16, 27, 16, 1))
    return [(circle(16, 16, 11), rgba("#4b90e6", 70)), (grid, SOFT), (ring(16, 16, 11, 2), INK)]


def swirl():
    pts = []
    for i in range(80):
        t = i / 79.0
        a = t * 2.6 * 2 * math.pi
        r = 1 + 11 * t
        pts.append((16 + r * math.cos(a), 16 + r * math.sin(a)))
    return [(polyline(pts, 2), GOLD), (circle(16, 16, 1.5), INK)]


def mosaic():
    parts = []
    for j in range(4):
        for i in range(4):
            cell = rect(5 + 5.6 * i + 0.4, 5 + 5.6 * j + 0.4, 5 + 5.6 * (i + 1) - 0.4, 5 + 5.6 * (j + 1) - 0.4)
            parts.append((cell, GOLD if (i + j) % 3 == 0 else (INK if (i * j) % 2 else SOFT)))
    return parts


def magnify():
    return [(circle(13, 13, 7.5), rgba("#4b90e6", 90)), (ring(13, 13, 8, 2.4), INK),
            (line(19, 19, 27, 27, 3.6), GOLD)]


def offset():
    return [(outline_rect(5, 5, 19, 19, 1.4), SOFT), (rect(13, 13, 27, 27), INK),
            (union(line(8, 24, 8, 28, 1.4), line(4, 28, 8, 28, 1.4), line(8, 28, 12, 24, 1.4)), GOLD)]


def blur():
    return [(circle(16, 16, 12), rgba("#e8ecf2", 35)), (circle(16, 16, 10), rgba("#e8ecf2", 50)),
            (circle(16, 16, 8), rgba("#e8ecf2", 70)), (circle(16, 16, 6), rgba("#e8ecf2", 110)),
            (circle(16, 16, 4), INK)]


def wave_effect():
    return [(sine(9, 2.5), INK), (sine(16, 2.5), GOLD), (sine(23, 2.5), INK)]


def blur_zoom():
    streaks = []
    for k in range(8):
        a = math.radians(22.5 + 45 * k)
        streaks.append(line(16 + 6 * math.cos(a), 16 + 6 * math.sin(a), 16 + 13 * math.cos(a),
                            16 + 13 * math.sin(a), 1.6))
    return [(union(*streaks), SOFT), (circle(16, 16, 4.5), GOLD)]


def blur_radial():
    return [(ring(16, 16, 12, 1.6, 200, 340), SOFT), (ring(16, 16, 12, 1.6, 20, 160), SOFT),
            (ring(16, 16, 8, 2, 230, 20), INK), (ring(16, 16, 8, 2, 50, 200), INK),
            (circle(16, 16, 3), GOLD)]


def shadow():
    return [(rrect(11, 11, 28, 28, 2), SHADE), (rrect(9, 9, 26, 26, 2), rgba("#10141a", 120)),
            (rrect(5, 5, 22, 22, 2), INK)]


def adjust_rgb2():
    axes = union(line(5, 5, 5, 27, 1.4), line(5, 27, 27, 27, 1.4))
    pts = [(5 + 22 * i / 20.0, 27 - 22 * (0.5 - 0.5 * math.cos(math.pi * i / 20.0))) for i in range(21)]
    return [(line(5, 27, 27, 5, 1), FAINT), (axes, SOFT), (polyline(pts, 1.8), GOLD),
            (union(circle(11, 23.5, 1.8), circle(21, 8.5, 1.8)), INK)]


# File names of the catalogue, with the glyph of each.
ICONS = [
    ("icon_20texiao_caijian", clip, True),
    ("icon_25texiao_HSLA", hsla, True),
    ("icon_24texiao_yuhua", feather, True),
    ("icon_15texiao_jingxiang", mirror, True),
    ("icon_14texiao_mengceng", cover, False),
    ("icon_7texiao_biankuange", border, True),
    ("icon_21texiao_shanping", screen_blink, False),
    ("icon_20texiao_bodong", wave, False),
    ("icon_22texiao_suofang", scale_shake, False),
    ("icon_13texiao_kouxiang", matte, False),
    ("icon_11texiao_rgbjiaose", adjust_rgb, False),
    ("icon_3texiao_fanzhuan", invert, False),
    ("icon_5texiao_yeshi", night_vision, False),
    ("icon_2texiao_fudiao", emboss, False),
    ("icon_4texiao_jiangzao", denoise, False),
    ("icon_6texiao_runhua", sharpen, False),
    ("icon_10texiao_wanhuatong", kaleidoscope, False),
    ("icon_8texiao_yuye", fisheye, False),
    ("icon_9texiao_xuanwo", swirl, False),
    ("icon_1texiao_masaike", mosaic, False),
    ("icon_12texiao_famgda", magnify, False),
    ("icon_18texiao_pianyi", offset, False),
    ("icon_16texiao_mohu", blur, False),
    ("icon_23texiao_waibubodong", wave_effect, False),
    ("icon_17texiao_mohu2", blur_zoom, False),
    ("icon_19texiao_mohu3", blur_radial, False),
    ("icon_26texiao_yinying", shadow, False),
    ("icon_gaojirgb", adjust_rgb2, False),
]


def scaled(shape, s, ox, oy):
    return lambda x, y: shape((x - ox) / s, (y - oy) / s)


def draw(glyph, w, h, radius):
    c = Canvas(w, h)
    c.fill(rrect(0, 0, w, h, radius), TILE)
    s = min(w, h) * 0.8 / 32.0 if (w, h) != (32, 32) else 1.0
    ox, oy = (w - 32 * s) / 2, (h - 32 * s) / 2
    for shape, colour in glyph():
        c.fill(scaled(shape, s, ox, oy) if s != 1.0 else shape, colour)
    return c


def effect_icons():
    for name, glyph, big in ICONS:
        draw(glyph, 32, 32, 4).save(os.path.join(FOLDER, name + ".png"))
        if big:
            draw(glyph, 120, 90, 8).save(os.path.join(FOLDER, name + "_big.png"))


if __name__ == "__main__":
    effect_icons()

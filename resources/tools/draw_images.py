#!/usr/bin/env python3
"""Draws the user-interface images of the program (button strips, dialog
shadow pieces, message-box icons, menu icons) into resources/Resources/.

Pure Python (zlib + struct), no imaging library: every shape is a coverage
function sampled 4 x 4 times per pixel and blended over the canvas. Run it
again after changing a drawing; the PNG files are committed."""

import math
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources")
SS = 4  # subsamples per pixel and axis


def rgba(text, alpha=255):
    text = text.lstrip("#")
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), alpha)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0.0, 0.0, 0.0, 0.0) for _ in range(w)] for _ in range(h)]  # premultiplied floats

    def fill(self, inside, colour, box=None):
        """Blends colour where inside(x, y) holds, anti-aliased by supersampling."""
        r, g, b, a = [c / 255.0 for c in colour]
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.w, int(math.ceil(x1))), min(self.h, int(math.ceil(y1)))
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for j in range(SS):
                    for i in range(SS):
                        if inside(x + (i + 0.5) / SS, y + (j + 0.5) / SS):
                            hits += 1
                if not hits:
                    continue
                cov = a * hits / (SS * SS)
                pr, pg, pb, pa = self.px[y][x]
                self.px[y][x] = (r * cov + pr * (1 - cov), g * cov + pg * (1 - cov),
                                 b * cov + pb * (1 - cov), cov + pa * (1 - cov))

    def set_alpha_field(self, field, colour):
        """Sets every pixel to colour with alpha field(x, y) in 0..1 (for soft shadows)."""
        r, g, b, _ = [c / 255.0 for c in colour]
        for y in range(self.h):
            for x in range(self.w):
                a = max(0.0, min(1.0, field(x + 0.5, y + 0.5)))
                self.px[y][x] = (r * a, g * a, b * a, a)

    @staticmethod
    def straight(pixel):
        """A premultiplied pixel as 8-bit (r, g, b, a) with straight alpha."""
        pr, pg, pb, pa = pixel
        if pa <= 0:
            return (0, 0, 0, 0)
        return (min(255, round(pr / pa * 255)), min(255, round(pg / pa * 255)),
                min(255, round(pb / pa * 255)), min(255, round(pa * 255)))

    def save(self, path):
        rows = b""
        for row in self.px:
            line = bytearray([0])
            for pixel in row:
                line += bytes(self.straight(pixel))
            rows += bytes(line)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png)


def save_gif(frames, path, rate):
    """Puts the canvases together into an animated GIF at rate frames a second,
    looped forever, with ffmpeg (one palette for all, transparency kept)."""
    if not shutil.which("ffmpeg"):
        raise SystemExit("ffmpeg is needed for the animation " + os.path.basename(path))
    work = tempfile.mkdtemp()
    try:
        for i, frame in enumerate(frames):
            frame.save(os.path.join(work, "f%03d.png" % i))
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-framerate", str(rate), "-i", os.path.join(work, "f%03d.png"),
                        "-filter_complex", "split[a][b];[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse",
                        "-loop", "0", path], check=True)
    finally:
        shutil.rmtree(work)


# Shapes: each returns inside(x, y); ox, oy shift the shape (frames of a strip).
def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def rrect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width, a0=None, a1=None):
    """A circle outline; with a0, a1 only the arc between these angles (degrees, y down)."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2:
            return False
        if a0 is None:
            return True
        ang = math.degrees(math.atan2(y - cy, x - cx)) % 360
        lo, hi = a0 % 360, a1 % 360
        return lo <= ang <= hi if lo <= hi else (ang >= lo or ang <= hi)
    return inside


def line(x0, y0, x1, y1, width):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = ((x - x0) * dx + (y - y0) * dy) / float(dx * dx + dy * dy or 1)
        t = max(0.0, min(1.0, t))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= width / 2
    return inside


def poly(points):
    def inside(x, y):
        c = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                c = not c
        return c
    return inside


def outline_rect(x0, y0, x1, y1, w):
    outer, inner = rect(x0, y0, x1, y1), rect(x0 + w, y0 + w, x1 - w, y1 - w)
    return lambda x, y: outer(x, y) and not inner(x, y)


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def shifted(shape, ox, oy):
    return lambda x, y: shape(x - ox, y - oy)


def button_face(folder, name, w, h):
    """A w x h push-button face with a one-pixel edge, four frames (disabled, normal, hover, pressed)."""
    c = Canvas(4 * w, h)
    for i, (edge, face) in enumerate([("#4a4a4a", "#34363c"), ("#5b5e66", "#3c3f46"),
                                      ("#2687fe", "#3f4a5c"), ("#1666c9", "#2b3240")]):
        ox = w * i
        c.fill(shifted(rrect(0.5, 0.5, w - 0.5, h - 0.5, 3), ox, 0), rgba(edge))
        c.fill(shifted(rrect(1.5, 1.5, w - 1.5, h - 1.5, 2.2), ox, 0), rgba(face))
    c.save(os.path.join(ROOT, folder, name))


# ---------------------------------------------------------------- dialog images
def title_strip(name, glyph):
    """A four-frame title-bar button strip (disabled, normal, hover, pressed), 24 x 24 frames."""
    c = Canvas(96, 24)
    looks = [(None, rgba("#8a8a8a")), (None, rgba("#e6e6e6")),
             (rgba("#4b90e6"), rgba("#ffffff")), (rgba("#1666c9"), rgba("#ffffff"))]
    for i, (face, ink) in enumerate(looks):
        ox = 24 * i
        if face:
            c.fill(shifted(rrect(2, 2, 22, 22, 3), ox, 0), face, (ox, 0, ox + 24, 24))
        c.fill(shifted(glyph, ox, 0), ink, (ox, 0, ox + 24, 24))
    c.save(os.path.join(ROOT, "dialog", name))


def dialog_images():
    title_strip("btn_close_dis_nor_hot_pre.png", union(line(8, 8, 16, 16, 1.6), line(16, 8, 8, 16, 1.6)))
    title_strip("btn_zuidahua_dis_nor_hot_pre.png", outline_rect(7, 7, 17, 17, 1.4))
    title_strip("btn_huanyuan_dis_nor_hot_pre.png",
                union(outline_rect(7, 10, 15, 18, 1.4),
                      minus(outline_rect(10, 6, 18, 14, 1.4), rect(7, 10, 15, 18))))

    s = 18
    for prefix, strength in (("icon_tan", 0.42), ("icon_seltan", 0.2)):
        def band(x, y, k=strength):
            return k * (y / s) ** 2  # darkest at the frame edge (y = s), clear outside

        def corner(x, y, k=strength):
            d = math.hypot(s - x, s - y)
            return k * max(0.0, 1 - d / s) ** 2

        for suffix, field in (("yuanjiao.png", corner), ("yuanjiao2.png", band), ("zhi.png", band),
                              ("yuanjiao3.png", band)):
            c = Canvas(s, s)
            c.set_alpha_field(field, rgba("#000000"))
            c.save(os.path.join(ROOT, "dialog", prefix + suffix))

    def badge(name, face, glyph):
        c = Canvas(36, 36)
        c.fill(face[0], face[1])
        c.fill(glyph, rgba("#ffffff"))
        c.save(os.path.join(ROOT, "dialog", name))

    blue, green = rgba("#2687fe"), rgba("#2fb36d")
    badge("icon_xunwen.png", (circle(18, 18, 16), blue),
          union(ring(18, 14, 5.5, 3.2, 180, 90), line(18, 19.5, 18, 22, 3.2), circle(18, 27, 2)))
    badge("icon_info.png", (circle(18, 18, 16), green),
          union(circle(18, 10.5, 2.2), rrect(16.3, 15, 19.7, 28, 1.2)))
    badge("icon_jinggao.png", (poly([(18, 2.5), (34, 32), (2, 32)]), rgba("#f5a623")),
          union(rrect(16.4, 12, 19.6, 23.5, 1.4), circle(18, 27.5, 2)))
    badge("icon_cuowu.png", (circle(18, 18, 16), rgba("#e5484d")),
          union(line(12, 12, 24, 24, 3.4), line(24, 12, 12, 24, 3.4)))


# ------------------------------------------------------------------ menu icons
INK = rgba("#dcdcdc")
ACCENT = rgba("#3a8ef6")


def icon(folder, name, parts, size=18):
    c = Canvas(size, size)
    for shape, colour in parts:
        c.fill(shape, colour)
    c.save(os.path.join(ROOT, folder, name))


def document(x0=4, y0=2, x1=14, y1=16):
    return union(outline_rect(x0, y0, x1, y1, 1.3))


def floppy():
    return union(outline_rect(3, 3, 15, 15, 1.3), rect(6, 3, 12, 7), rect(6, 10, 12, 15))


def monitor(x0=2, y0=3, x1=16, y1=12):
    return union(outline_rect(x0, y0, x1, y1, 1.3), rect((x0 + x1) / 2 - 0.7, y1, (x0 + x1) / 2 + 0.7, y1 + 2.5),
                 rect((x0 + x1) / 2 - 3.5, y1 + 2.5, (x0 + x1) / 2 + 3.5, y1 + 3.8))


def gear():
    teeth = [line(9 + 5.5 * math.cos(a), 9 + 5.5 * math.sin(a), 9 + 7.8 * math.cos(a), 9 + 7.8 * math.sin(a), 2.4)
             for a in [k * math.pi / 4 for k in range(8)]]
    return minus(union(circle(9, 9, 5.8), *teeth), circle(9, 9, 2.4))


def menu_icons():
    m = "menu"
    icon(m, "icon_null.png", [])
    icon(m, "icon_gouxuan.png", [(union(line(3.5, 9.5, 7.5, 13.5, 2), line(7.5, 13.5, 14.5, 4.5, 2)), ACCENT)])
    icon(m, "icon_xinjian.png", [(document(), INK), (union(line(9, 6, 9, 12, 1.6), line(6, 9, 12, 9, 1.6)), ACCENT)])
    icon(m, "icon_openfile.png", [(union(outline_rect(2, 5, 16, 15, 1.3), rect(2, 3, 8, 5.5)), INK),
                                  (rect(4, 8, 14, 9.3), ACCENT)])
    icon(m, "icon_dakaizuijin.png", [(ring(9, 9, 6.5, 1.4), INK),
                                     (union(line(9, 5, 9, 9, 1.5), line(9, 9, 12, 11, 1.5)), ACCENT)])
    icon(m, "icon_baocun.png", [(floppy(), INK)])
    icon(m, "icon_lingcunwei.png", [(floppy(), INK), (line(10, 16, 16, 10, 2), ACCENT)])
    icon(m, "icon_dabao.png", [(union(outline_rect(3, 6, 15, 16, 1.3), poly([(2, 6), (9, 2), (16, 6)])), INK),
                               (rect(8.3, 6, 9.7, 16), ACCENT)])
    icon(m, "icon_zidongbeifen.png", [(document(), INK), (union(line(7, 7, 11, 11, 1.5), line(11, 7, 7, 11, 1.5)),
                                                           ACCENT)])
    icon(m, "icon_tuichu.png", [(ring(9, 10, 6, 1.5, 300, 240), INK), (line(9, 2.5, 9, 9, 1.6), ACCENT)])
    icon(m, "icon_suofang.png", [(union(ring(8, 8, 5, 1.5), line(11.5, 11.5, 16, 16, 2)), INK)])
    icon(m, "icon_fanhuiyuandian.png", [(union(ring(9, 9, 5.5, 1.4), line(9, 1.5, 9, 5, 1.3), line(9, 13, 9, 16.5, 1.3),
                                               line(1.5, 9, 5, 9, 1.3), line(13, 9, 16.5, 9, 1.3)), INK),
                                        (circle(9, 9, 1.8), ACCENT)])
    icon(m, "icon_tianjiameitiziyuan.png", [(union(outline_rect(2, 4, 16, 14, 1.3)), INK),
                                            (poly([(7, 6.5), (12, 9), (7, 11.5)]), ACCENT)])
    icon(m, "icon_tianjiawenben.png", [(union(rect(3, 3, 15, 5), rect(8.2, 3, 9.8, 15)), INK)])
    icon(m, "icon_office.png", [(document(), INK), (union(rect(6, 6, 12, 7.2), rect(6, 9, 12, 10.2),
                                                          rect(6, 12, 10, 13.2)), ACCENT)])
    icon(m, "icon_tianjiacaijika.png", [(union(outline_rect(2, 5, 12, 14, 1.3), poly([(12, 8), (16, 5.5), (16, 13.5), (12, 11)])),
                                         INK)])
    globe = union(ring(9, 9, 6.5, 1.3), line(2.5, 9, 15.5, 9, 1.1), ring(9, 9, 3.2, 1.1))
    icon(m, "icon_tianjiawangluo.png", [(globe, INK)])
    icon(m, "icon_NDI.png", [(circle(9, 13, 1.8), ACCENT), (union(ring(9, 13, 5, 1.4, 200, 340),
                                                                 ring(9, 13, 8.5, 1.4, 200, 340)), INK)])
    icon(m, "icon_tianjiabendipingmu.png", [(monitor(), INK)])
    icon(m, "icon_playlist.png", [(union(rect(2, 4, 12, 5.4), rect(2, 8, 12, 9.4), rect(2, 12, 9, 13.4)), INK),
                                  (poly([(12, 10.5), (16.5, 13), (12, 15.5)]), ACCENT)])
    icon(m, "icon_browser.png", [(union(outline_rect(2, 3, 16, 15, 1.3), rect(2, 3, 16, 6)), INK),
                                 (circle(5, 4.5, 0.8), ACCENT)])
    star = poly([(9 + (7.5 if k % 2 == 0 else 3.2) * math.sin(k * math.pi / 5),
                  9.5 - (7.5 if k % 2 == 0 else 3.2) * math.cos(k * math.pi / 5)) for k in range(10)])
    icon(m, "icon_tianjiazijiemu.png", [(star, ACCENT)])
    icon(m, "icon_setting.png", [(gear(), INK)])
    icon(m, "icon_dingshishezhi.png", [(ring(9, 10, 6, 1.4), INK), (union(line(9, 6.5, 9, 10, 1.4), line(9, 10, 11.5, 10, 1.4),
                                                                         line(3, 4, 5.5, 2, 1.4), line(15, 4, 12.5, 2, 1.4)), ACCENT)])
    icon(m, "icon_shebeiliandong.png", [(union(ring(6.5, 9, 3.8, 1.4), ring(11.5, 9, 3.8, 1.4)), INK)])
    icon(m, "icon_congduanguanli.png", [(union(line(9, 5, 4, 13, 1.2), line(9, 5, 14, 13, 1.2)), INK),
                                        (union(circle(9, 4.5, 2.3), circle(4, 13.5, 2.3), circle(14, 13.5, 2.3)), ACCENT)])
    icon(m, "icon_shebeimoshi.png", [(union(outline_rect(1.5, 4, 9.5, 11, 1.2), outline_rect(8.5, 7, 16.5, 14, 1.2)), INK)])
    icon(m, "icon_shanchu.png", [(union(outline_rect(4.5, 5, 13.5, 16, 1.3), rect(2.5, 3.5, 15.5, 4.8), rect(7, 2, 11, 3.5),
                                        rect(7.4, 7.5, 8.4, 14), rect(9.6, 7.5, 10.6, 14)), INK)])
    icon(m, "icon_zuiqian.png", [(rect(3, 2.5, 15, 4), INK), (union(poly([(9, 5), (14, 10), (4, 10)]), rect(8, 10, 10, 16)), ACCENT)])
    icon(m, "icon_zuihou.png", [(rect(3, 14, 15, 15.5), INK), (union(poly([(9, 13), (14, 8), (4, 8)]), rect(8, 2, 10, 8)), ACCENT)])

    p = "prePlanInfo"
    icon(p, "btn_zuihou_nor.png", [(union(poly([(4, 4), (11, 9), (4, 14)]), rect(12, 4, 14, 14)), INK)])
    icon(p, "btn_zanting_nor.png", [(rrect(5, 5, 13, 13, 1), INK)])
    icon(p, "btn_xiayige_nor.png", [(union(poly([(3, 4), (9, 9), (3, 14)]), poly([(9, 4), (15, 9), (9, 14)])), INK)])
    icon(p, "btn_tiaozhuan_nor.png", [(union(ring(9, 11, 5, 1.5, 180, 0), poly([(14, 7), (16.5, 12), (11.5, 12)])), INK)])


# ------------------------------------------------------- check and radio strips
def setting_strips():
    looks = [(rgba("#6b6b6b"), rgba("#4a4a4a")), (rgba("#bdbdbd"), rgba("#3c3d41")),
             (rgba("#2687fe"), rgba("#3c3d41")), (rgba("#1666c9"), rgba("#2b2c30"))]

    def strip(name, draw):
        c = Canvas(64, 16)
        for i, (edge, face) in enumerate(looks):
            draw(c, 16 * i, edge, face, i)
        c.save(os.path.join(ROOT, "settingPanel", name))

    def box(c, ox, edge, face, i, checked=False):
        c.fill(shifted(rrect(1.5, 1.5, 14.5, 14.5, 2), ox, 0), edge)
        c.fill(shifted(rrect(2.7, 2.7, 13.3, 13.3, 1.2), ox, 0), rgba("#2687fe") if checked and i else face)
        if checked:
            c.fill(shifted(union(line(4.5, 8, 7, 10.5, 1.6), line(7, 10.5, 11.5, 5.5, 1.6)), ox, 0),
                   rgba("#9a9a9a") if i == 0 else rgba("#ffffff"))

    def radio(c, ox, edge, face, i, selected=False):
        c.fill(shifted(circle(8, 8, 6.5), ox, 0), edge)
        c.fill(shifted(circle(8, 8, 5.3), ox, 0), face)
        if selected:
            c.fill(shifted(circle(8, 8, 3), ox, 0), rgba("#9a9a9a") if i == 0 else rgba("#2687fe"))

    strip("btn_notcheck_dis_nor_hot_pre.png", lambda c, ox, e, f, i: box(c, ox, e, f, i))
    strip("btn_check_dis_nor_hot_pre.png", lambda c, ox, e, f, i: box(c, ox, e, f, i, True))
    strip("btn_notsel_dis_nor_hot_press.png", lambda c, ox, e, f, i: radio(c, ox, e, f, i))
    strip("btn_sel_dis_nor_hot_press.png", lambda c, ox, e, f, i: radio(c, ox, e, f, i, True))


# ------------------------------------------- widget strips of the second set
def glyph_strip(folder, name, glyph, w, h):
    """Four frames w x h (disabled, normal, hover, pressed) of one glyph over a rounded face."""
    c = Canvas(4 * w, h)
    looks = [(None, rgba("#6b6b6b")), (None, rgba("#dcdcdc")),
             (rgba("#3c5a80"), rgba("#ffffff")), (rgba("#1666c9"), rgba("#ffffff"))]
    for i, (face, ink) in enumerate(looks):
        ox = w * i
        if face:
            c.fill(shifted(rrect(0.5, 0.5, w - 0.5, h - 0.5, min(w, h) / 6), ox, 0), face, (ox, 0, ox + w, h))
        c.fill(shifted(glyph, ox, 0), ink, (ox, 0, ox + w, h))
    path = os.path.join(ROOT, folder)
    os.makedirs(path, exist_ok=True)
    c.save(os.path.join(path, name))


def second_set_images():
    pp = "PlayProgressItem"
    glyph_strip(pp, "btn_bofang_dis_nor_hot_press.png", poly([(12, 9), (23, 16), (12, 23)]), 32, 32)
    glyph_strip(pp, "btn_stop_dis_nor_hot_press.png", rrect(11, 11, 21, 21, 1.5), 32, 32)
    glyph_strip(pp, "btn_openlist_dis_nor_hot_pre.png", union(line(5, 7, 9, 11, 1.6), line(9, 11, 13, 7, 1.6)), 18, 18)
    glyph_strip(pp, "btn_closelist_dis_nor_hot_pre.png", union(line(5, 11, 9, 7, 1.6), line(9, 7, 13, 11, 1.6)), 18, 18)
    marker = Canvas(7, 10)
    marker.fill(poly([(0, 0), (7, 0), (3.5, 6)]), rgba("#f0f0f0"))
    marker.fill(rect(3, 5, 4, 10), rgba("#f0f0f0"))
    marker.save(os.path.join(ROOT, pp, "icon_bofangjiedian.png"))

    # Port image of the card widget: four state blocks (green-cyan, white, blue,
    # orange) of 48 x 48, each four frames of 12 x 48: inactive grey, hover,
    # pressed, normal.
    port = Canvas(192, 48)
    blocks = ["#21c7b0", "#f2f2f2", "#2687fe", "#f59a23"]
    for b, base in enumerate(blocks):
        r, g, bl, _ = rgba(base)
        lighter = (min(255, r + 40), min(255, g + 40), min(255, bl + 40), 255)
        darker = (r * 3 // 4, g * 3 // 4, bl * 3 // 4, 255)
        for f, colour in enumerate([rgba("#7a7a7a"), lighter, darker, rgba(base)]):
            ox = 48 * b + 12 * f
            port.fill(shifted(rrect(1, 2, 11, 46, 2), ox, 0), colour, (ox, 0, ox + 12, 48))
    os.makedirs(os.path.join(ROOT, "VComboBoxButton"), exist_ok=True)
    port.save(os.path.join(ROOT, "VComboBoxButton", "btn_r6_inoutput.png"))

    d = "dialog"
    glyph_strip(d, "btn_little_dis_nor_hot_pre.png", union(ring(9, 9, 5, 1.5), line(12.5, 12.5, 17, 17, 2), line(6.5, 9, 11.5, 9, 1.4)), 20, 20)
    glyph_strip(d, "btn_big_dis_nor_hot_pre.png", union(ring(9, 9, 5, 1.5), line(12.5, 12.5, 17, 17, 2), line(6.5, 9, 11.5, 9, 1.4), line(9, 6.5, 9, 11.5, 1.4)), 20, 20)
    glyph_strip(d, "btn_prepage_dis_nor_hot_pre.png", poly([(13, 4), (6, 10), (13, 16)]), 20, 20)
    glyph_strip(d, "btn_nextpage_dis_nor_hot_pre.png", poly([(7, 4), (14, 10), (7, 16)]), 20, 20)
    glyph_strip(d, "btn_noname_dis_nor_hot_pre.png", union(outline_rect(3, 3, 17, 17, 1.2), line(6, 3, 6, 17, 0.8), line(14, 3, 14, 17, 0.8)), 20, 20)

    m = "mediaItem"
    cross = union(line(3.5, 3, 9.5, 9, 1.4), line(9.5, 3, 3.5, 9, 1.4))
    glyph_strip(m, "btn_project_delete_dis_nor_hot_press.png", cross, 13, 12)
    glyph_strip(m, "btn_tianjiasucai_delete_dis_nor_hot_press.png", cross, 13, 12)
    glyph_strip(m, "btn_openpath_delete_dis_nor_hot_press.png", union(outline_rect(2, 4, 11, 10, 1), rect(2, 2.5, 6, 4.5)), 13, 12)

    # The picture of a project without a thumbnail (project/thumbnail_1.png) is drawn by draw_logo.py.


# ------------------------------------------------------- media kind icons
def kind_icons():
    """The thumbnails of media kinds without a picture of their own: a 128 x 72
    tile with the kind's glyph."""
    m = "mediaItem"
    ink, accent = rgba("#aeb6c8"), rgba("#3a8ef6")
    cx, cy = 64, 36

    def doc(x0, y0, x1, y1):
        return union(outline_rect(x0, y0, x1, y1, 2.4), poly([(x1 - 9, y0), (x1, y0), (x1, y0 + 9)]))

    def clock_face(r):
        return union(ring(cx, cy, r, 3), line(cx, cy, cx, cy - r + 6, 3), line(cx, cy, cx + r - 9, cy, 3))

    def screen():
        return union(outline_rect(cx - 24, cy - 17, cx + 24, cy + 13, 2.6), rect(cx - 2, cy + 13, cx + 2, cy + 18),
                     rect(cx - 11, cy + 18, cx + 11, cy + 21))

    glyphs = {
        "icon_sunhuaiwenjian.png": [(doc(cx - 14, cy - 20, cx + 14, cy + 20), ink),
                                    (union(line(cx - 7, cy - 3, cx + 7, cy + 11, 3), line(cx + 7, cy - 3, cx - 7, cy + 11, 3)),
                                     rgba("#e5484d"))],
        "icon_mp3_bokong.png": [(union(circle(cx - 9, cy + 12, 6), circle(cx + 13, cy + 8, 6), line(cx - 4, cy + 12, cx - 4, cy - 16, 3),
                                       line(cx + 18, cy + 8, cx + 18, cy - 20, 3), poly([(cx - 5.5, cy - 14), (cx + 19.5, cy - 22), (cx + 19.5, cy - 15), (cx - 5.5, cy - 7)])), ink)],
        "icon_jietusucaida.png": [(union(line(cx - 20, cy - 12, cx - 20, cy - 20, 3), line(cx - 20, cy - 20, cx - 12, cy - 20, 3),
                                         line(cx + 20, cy + 12, cx + 20, cy + 20, 3), line(cx + 20, cy + 20, cx + 12, cy + 20, 3)), accent),
                                  (screen(), ink)],
        "icon_txt_bokong.png": [(union(*[rect(cx - 22, cy - 14 + 10 * i, cx + 22 - 12 * (i % 2), cy - 10 + 10 * i) for i in range(4)]), ink)],
        "iconDevOpenState.png": [(union(rrect(cx - 24, cy - 12, cx + 8, cy + 14, 3), poly([(cx + 10, cy + 1), (cx + 24, cy - 10), (cx + 24, cy + 12)])), ink),
                                 (circle(cx - 16, cy - 5, 3), accent)],
        "icon_ppt_bokong.png": [(doc(cx - 16, cy - 22, cx + 16, cy + 22), ink),
                                (union(rect(cx - 9, cy - 6, cx + 9, cy - 3), rect(cx - 9, cy + 1, cx + 9, cy + 4), rect(cx - 9, cy + 8, cx + 3, cy + 11)), accent)],
        "icon_webvideo_bokong.png": [(union(ring(cx, cy, 20, 2.6), line(cx - 20, cy, cx + 20, cy, 2), ring(cx, cy - 42, 48, 2, 60, 120),
                                            ring(cx, cy + 42, 48, 2, 240, 300)), ink),
                                     (poly([(cx - 5, cy - 8), (cx + 9, cy), (cx - 5, cy + 8)]), accent)],
        "icon_zijiemu_bokong.png": [(union(outline_rect(cx - 22, cy - 18, cx + 14, cy + 8, 2.4), outline_rect(cx - 14, cy - 10, cx + 22, cy + 16, 2.4)), ink),
                                    (rect(cx - 9, cy + 3, cx + 13, cy + 7), accent)],
        "icon_bofangliebiaoda.png": [(union(*[rect(cx - 12, cy - 13 + 11 * i, cx + 22, cy - 9 + 11 * i) for i in range(3)]), ink),
                                     (union(*[circle(cx - 20, cy - 11 + 11 * i, 2.8) for i in range(3)]), accent)],
        "icon_clockda2.png": [(outline_rect(cx - 26, cy - 14, cx + 26, cy + 14, 2.4), ink),
                              (union(rect(cx - 17, cy - 6, cx - 13, cy + 6), rect(cx - 8, cy - 6, cx - 4, cy + 6), circle(cx, cy - 3, 1.6),
                                     circle(cx, cy + 3, 1.6), rect(cx + 4, cy - 6, cx + 8, cy + 6), rect(cx + 13, cy - 6, cx + 17, cy + 6)), accent)],
        "icon_countdownda.png": [(union(ring(cx, cy + 3, 17, 3), rect(cx - 5, cy - 23, cx + 5, cy - 19)), ink),
                                 (union(line(cx, cy + 3, cx, cy - 8, 3), line(cx, cy + 3, cx + 8, cy + 3, 3)), accent)],
        "icon_countdownda2.png": [(union(ring(cx, cy + 3, 17, 3), rect(cx - 5, cy - 23, cx + 5, cy - 19)), ink),
                                  (poly([(cx - 5, cy - 6), (cx + 8, cy + 3), (cx - 5, cy + 12)]), accent)],
        "icon_tableda.png": [(union(outline_rect(cx - 24, cy - 18, cx + 24, cy + 18, 2.4), *[line(cx - 24, cy - 6 + 12 * i, cx + 24, cy - 6 + 12 * i, 2) for i in range(2)],
                                    line(cx - 8, cy - 18, cx - 8, cy + 18, 2), line(cx + 8, cy - 18, cx + 8, cy + 18, 2)), ink),
                             (rect(cx - 22.8, cy - 16.8, cx + 22.8, cy - 7), accent)],
        "icon_weatherda.png": [(union(circle(cx - 8, cy - 6, 10), *[line(cx - 8 + 14 * math.cos(a), cy - 6 + 14 * math.sin(a), cx - 8 + 18 * math.cos(a),
                                                                         cy - 6 + 18 * math.sin(a), 2.4) for a in [k * math.pi / 4 for k in range(8)]]), rgba("#f5b431")),
                               (union(circle(cx + 2, cy + 8, 9), circle(cx + 14, cy + 4, 11), rrect(cx - 6, cy + 6, cx + 26, cy + 17, 5)), ink)],
        "icon_clockda.png": [(clock_face(21), ink), (circle(cx, cy, 2.5), accent)],
        "iconNDIOpenState.png": [(union(line(cx, cy - 4, cx, cy + 20, 3), line(cx - 9, cy + 20, cx + 9, cy + 20, 3), circle(cx, cy - 6, 3.5)), ink),
                                 (union(ring(cx, cy - 6, 10, 2.6, 200, 340), ring(cx, cy - 6, 18, 2.6, 205, 335)), accent)],
        "icon_tools_choujiang.png": [(poly([(cx + 21 * math.cos(math.radians(-90 + 36 * k)) * (1 if k % 2 == 0 else 0.45),
                                             cy + 2 + 21 * math.sin(math.radians(-90 + 36 * k)) * (1 if k % 2 == 0 else 0.45)) for k in range(10)]), rgba("#f5b431"))],
        "icon_pingmu.png": [(screen(), ink), (rect(cx - 20, cy - 13, cx + 20, cy + 9), rgba("#2a4f80"))],
    }
    for name, parts in glyphs.items():
        c = Canvas(128, 72)
        c.fill(rrect(0, 0, 128, 72, 6), rgba("#2a2f3a"))
        for shape, colour in parts:
            c.fill(shape, colour)
        c.save(os.path.join(ROOT, m, name))


# ------------------------------------------------------------- shell images
def shell_images():
    h = "header"
    glyph_strip(h, "btn_top_bangzhu_nor_hot_press.png",
                union(ring(20, 17, 5, 2, 180, 450), line(20, 22, 20, 25, 2), circle(20, 29, 1.4)), 40, 40)
    glyph_strip(h, "btn_top_zuixiaohua_nor_hot_press.png", line(13, 20, 27, 20, 2), 40, 40)
    glyph_strip(h, "btn_top_quanping_nor_hot_press.png", outline_rect(13, 13, 27, 27, 1.8), 40, 40)
    glyph_strip(h, "btn_top_chuangkouhua_nor_hot_press.png",
                union(outline_rect(12, 16, 24, 28, 1.6), line(16, 12.8, 28, 12.8, 1.6), line(27.2, 12, 27.2, 24, 1.6)), 40, 40)
    glyph_strip(h, "btn_top_guanbi_nor_hot_press.png", union(line(14, 14, 26, 26, 2), line(26, 14, 14, 26, 2)), 40, 40)

    # The logo (header/logo-m7.png) and the splash picture are drawn by draw_logo.py.
    lock_body = rrect(10, 15, 22, 25, 1.5)
    shackle = ring(16, 13, 4, 1.8, 180, 360)
    glyph_strip("control", "btn_suoding_dis_nor_hot_press.png",
                union(lock_body, shackle, line(12, 13, 12, 15.5, 1.8), line(20, 13, 20, 15.5, 1.8)), 32, 32)

    # Lock sheet: a ring of 376 x 376 around a closed lock, and the open-lock button (80 x 100 frames).
    sheet = Canvas(376, 376)
    sheet.fill(circle(188, 188, 186), rgba("#002544", 235))
    sheet.fill(ring(188, 188, 180, 6), rgba("#2687fe"))
    sheet.fill(ring(188, 188, 150, 2), rgba("#3c5a80"))
    sheet.save(os.path.join(ROOT, "img_globallockingbg.png"))
    open_lock = union(rrect(22, 48, 58, 80, 4), ring(40, 40, 11, 4, 180, 360), line(29, 40, 29, 48, 4))
    glyph_strip(".", "btn_globallock_dis_nor_hot_pre.png", open_lock, 80, 100)


def mask_images():
    """The mask laid over a preplan tile of the media library: a dimming sheet
    with a thin accent frame."""
    mask = Canvas(200, 124)
    mask.fill(rect(0, 0, 200, 124), rgba("#000000", 110))
    mask.fill(outline_rect(0, 0, 200, 124, 2), rgba("#2687fe", 200))
    mask.save(os.path.join(ROOT, "mediaItem", "medialib_mask_background.png"))


def serial_indicators():
    """Status-bar port icons: a serial connector with an arrow in (central control)
    or out (device linkage), grey when not set, red on an error, green when connected."""
    connector = union(outline_rect(3, 6, 17, 16, 1.4), circle(7, 10, 1), circle(10, 10, 1), circle(13, 10, 1),
                      circle(8.5, 13, 1), circle(11.5, 13, 1))
    arrow_in = union(line(18, 11, 23, 11, 1.4), line(18, 11, 20.5, 8.5, 1.4), line(18, 11, 20.5, 13.5, 1.4))
    arrow_out = union(line(18, 11, 23, 11, 1.4), line(23, 11, 20.5, 8.5, 1.4), line(23, 11, 20.5, 13.5, 1.4))
    folder = os.path.join(ROOT, "control")
    os.makedirs(folder, exist_ok=True)
    for kind, arrow in (("ru", arrow_in), ("chu", arrow_out)):
        for state, colour in (("weilian", "#8c8c8c"), ("error", "#e5484d"), ("nor", "#3ccf6e")):
            c = Canvas(24, 22)
            c.fill(union(connector, arrow), rgba(colour))
            c.save(os.path.join(folder, "icon_com%s%s.png" % (kind, state)))


# --------------------------------------------------------- start page images
def start_page_images():
    """The new and open buttons of the start page (one 92 x 34 picture per
    state: disabled, normal, hovered, pressed) and the 30 x 30 strips of its
    tile and list mode buttons."""
    base = os.path.join(ROOT, "project")
    faces = [rgba("#3a3f4b"), rgba("#2687fe"), rgba("#8fc2ff"), rgba("#5fa4f5")]
    plus = union(rect(13, 16, 23, 18), rect(17, 12, 19, 22))
    folder = union(outline_rect(11, 12, 25, 23, 1.6), rect(11, 10, 17, 12.5))
    for sub, stem, glyph in (("CreateProjectIcon", "btn_xinjian_dis_nor_hot_pre", plus),
                             ("OpenProjectIcon", "btn_dakai_dis_nor_hot_pre", folder)):
        os.makedirs(os.path.join(base, sub), exist_ok=True)
        for n, face in enumerate(faces, start=1):
            c = Canvas(92, 34)
            c.fill(rrect(0.5, 0.5, 91.5, 33.5, 4), face)
            ink = rgba("#8a8a8a") if n == 1 else (rgba("#ffffff") if n == 2 else rgba("#1d1d1d"))
            c.fill(glyph, ink)
            c.save(os.path.join(base, sub, "%s_%02d.png" % (stem, n)))
    tiles = union(*[rect(7 + 9 * i, 7 + 9 * j, 14 + 9 * i, 14 + 9 * j) for i in range(2) for j in range(2)])
    rows = union(*[rect(7, 8 + 6 * k, 23, 10 + 6 * k) for k in range(3)])
    glyph_strip("project", "icon_suolue_dis_nor_hot_pre.png", tiles, 30, 30)
    glyph_strip("project", "icon_liebiao_dis_nor_hot_pre.png", rows, 30, 30)


def canvas_images():
    """Tool buttons of the render-rect editing surface: 28 x 28 strips."""
    folder = "canvas"
    s = 28
    # Back to the canvas origin: a corner with a dot at its point.
    origin = union(line(7, 7, 7, 21, 2), line(7, 7, 21, 7, 2), circle(7, 7, 3))
    glyph_strip(folder, "btn_huiyuandian_dis_nor_hot_press.png", origin, s, s)
    lens = ring(12, 12, 6, 2)
    handle = line(16.5, 16.5, 22, 22, 2.4)
    glyph_strip(folder, "btn_fangda_dis_nor_hot_press.png",
                union(lens, handle, line(9, 12, 15, 12, 1.6), line(12, 9, 12, 15, 1.6)), s, s)
    glyph_strip(folder, "btn_suoxiao_dis_nor_hot_press.png", union(lens, handle, line(9, 12, 15, 12, 1.6)), s, s)
    # Alignment: a guide line and two bars set against it.
    glyph_strip(folder, "btn_left_dis_nor_hot_press.png",
                union(line(6, 5, 6, 23, 1.6), rect(8, 8, 20, 12), rect(8, 16, 16, 20)), s, s)
    glyph_strip(folder, "btn_right_dis_nor_hot_press.png",
                union(line(22, 5, 22, 23, 1.6), rect(8, 8, 20, 12), rect(12, 16, 20, 20)), s, s)
    glyph_strip(folder, "btn_top_dis_nor_hot_press.png",
                union(line(5, 6, 23, 6, 1.6), rect(8, 8, 12, 20), rect(16, 8, 20, 16)), s, s)
    glyph_strip(folder, "btn_bottom_dis_nor_hot_press.png",
                union(line(5, 22, 23, 22, 1.6), rect(8, 8, 12, 20), rect(16, 12, 20, 20)), s, s)
    glyph_strip(folder, "btn_middle_dis_nor_hot_press.png",
                union(line(5, 14, 23, 14, 1.6), rect(8, 7, 12, 21), rect(16, 10, 20, 18)), s, s)
    glyph_strip(folder, "btn_center_dis_nor_hot_press.png",
                union(line(14, 5, 14, 23, 1.6), rect(7, 8, 21, 12), rect(10, 16, 18, 20)), s, s)
    frame = outline_rect(4, 4, 24, 24, 1.4)
    glyph_strip(folder, "btn_vcenter_dis_nor_hot_press.png",
                union(frame, line(4, 14, 24, 14, 1.2), rect(9, 11, 19, 17)), s, s)
    glyph_strip(folder, "btn_scenter_dis_nor_hot_press.png",
                union(frame, line(14, 4, 14, 24, 1.2), rect(11, 9, 17, 19)), s, s)



def program_edit_images():
    """Buttons of the program edit panel: transport, global volume, black
    screen, screen manager and output (control strips), and the surface's
    fill-screens and drag-canvas tools (canvas strips)."""
    c = "control"
    play = poly([(11, 8), (25, 16), (11, 24)])
    glyph_strip(c, "btn_bofang_dis_nor_hot_press.png", union(ring(16, 16, 14, 1.6), play), 32, 32)
    glyph_strip(c, "btn_zanting_dis_nor_hot_press.png", union(rect(6, 5, 9.5, 17), rect(12.5, 5, 16, 17)), 22, 22)
    glyph_strip(c, "btn_tingzhi_dis_nor_hot_press.png", rect(5.5, 5.5, 16.5, 16.5), 22, 22)
    speaker = poly([(2, 7), (6, 7), (10, 3), (10, 15), (6, 11), (2, 11)])
    glyph_strip(c, "btn_yinliang_dis_nor_hot_press.png", union(speaker, ring(10, 9, 5, 1.3, 300, 420)), 18, 18)
    glyph_strip(c, "btn_jingyin_dis_nor_hot_press.png",
                union(speaker, line(12, 6, 17, 12, 1.3), line(17, 6, 12, 12, 1.3)), 18, 18)
    # Black screen: a framed screen, filled while black output is on; the
    # English variant carries a bar under the screen in place of the stand.
    screen = outline_rect(7, 4, 31, 17, 1.5)
    stand = line(15, 20, 23, 20, 1.5)
    glyph_strip(c, "btn_heiping_dis_nor_hot_press.png", union(screen, stand), 38, 23)
    glyph_strip(c, "btn_heiping_sel_dis_nor_hot_press.png", union(screen, rect(9, 6, 29, 15), stand), 38, 23)
    en_bar = union(line(12, 20, 16, 20, 1.5), line(18, 20, 20, 20, 1.5), line(22, 20, 26, 20, 1.5))
    glyph_strip(c, "btn_heiping_en_dis_nor_hot_press.png", union(screen, en_bar), 38, 23)
    glyph_strip(c, "btn_heiping_en_sel_dis_nor_hot_press.png", union(screen, rect(9, 6, 29, 15), en_bar), 38, 23)
    # Screen manager: a graphics card with two outputs.
    glyph_strip(c, "btn_xianka_dis_nor_hot_press.png",
                union(outline_rect(3, 6, 21, 17, 1.4), rect(6, 9, 11, 14), rect(14, 9, 18, 11), rect(14, 12, 18, 14)),
                24, 23)
    glyph_strip(c, "btn_baochijindu_dis_nor_hot_press.png",
                union(line(6, 12, 32, 12, 2), circle(20, 12, 3.5), poly([(29, 7), (34, 12), (29, 17)])), 38, 23)
    glyph_strip(c, "btn_anyuanqiehuan_dis_nor_hot_press.png",
                union(outline_rect(8, 8, 22, 24, 1.5), outline_rect(26, 8, 40, 24, 1.5),
                      poly([(22.5, 13), (26.5, 16), (22.5, 19)])), 48, 32)
    glyph_strip(c, "btn_pingmuliebiao_dis_nor_hot_press.png",
                union(rect(7, 8, 23, 10), rect(7, 14, 23, 16), rect(7, 20, 23, 22)), 30, 30)
    handle = Canvas(12, 12)
    handle.fill(circle(6, 6, 5.5), rgba("#ffffff"))
    handle.fill(circle(6, 6, 2.5), rgba("#218afb"))
    handle.save(os.path.join(ROOT, c, "btn_yinliangtiaojie_02.png"))

    v = "canvas"
    s = 28
    glyph_strip(v, "btn_tianchong_dis_nor_hot_press.png",
                union(outline_rect(4, 4, 24, 24, 1.4), rect(8, 8, 20, 20)), s, s)
    hand = union(line(14, 4, 14, 24, 1.6), line(4, 14, 24, 14, 1.6), poly([(14, 2), (18, 6), (10, 6)]),
                 poly([(14, 26), (18, 22), (10, 22)]), poly([(2, 14), (6, 10), (6, 18)]),
                 poly([(26, 14), (22, 10), (22, 18)]))
    glyph_strip(v, "btn_tuozhuai_dis_nor_hot_press.png", hand, s, s)
    glyph_strip(v, "btn_tuozhuai_sel_dis_nor_hot_press.png", union(hand, ring(14, 14, 5, 1.6)), s, s)


def output_background():
    """The picture an output window shows while nothing plays (3840 x 2160): a
    dark blue vertical gradient with the program's ring-and-triangle mark in the
    upper middle and a thin accent line above the slogan band (y 1780). Drawn row
    by row as spans, as the picture is too large for the sampled canvas."""
    w, h = 3840, 2160
    cx, cy, r_out, r_in = w / 2, 900, 420, 330
    accent = (0x26, 0x87, 0xFE)
    rows = bytearray()
    for y in range(h):
        t = y / (h - 1)
        base = (round(0x0B + 0x10 * t), round(0x12 + 0x14 * t), round(0x22 + 0x1E * t))
        spans = []
        dy = y + 0.5 - cy
        if abs(dy) < r_out:
            xo = math.sqrt(r_out * r_out - dy * dy)
            if abs(dy) < r_in:
                xi = math.sqrt(r_in * r_in - dy * dy)
                spans += [(cx - xo, cx - xi, accent), (cx + xi, cx + xo, accent)]
            else:
                spans.append((cx - xo, cx + xo, accent))
        # Play triangle: apex right at (cx + 190, cy), base x = cx - 130, half height 190.
        if abs(dy) < 190:
            spans.append((cx - 130, cx - 130 + 320 * (1 - abs(dy) / 190), (0xF0, 0xF0, 0xF0)))
        if 1700 <= y < 1706:
            spans.append((w * 0.3, w * 0.7, accent))
        line = bytearray(bytes(base) * w)
        for x0, x1, colour in spans:
            a, b = max(0, round(x0)), min(w, round(x1))
            if b > a:
                line[a * 3:b * 3] = bytes(colour) * (b - a)
        rows += b"\x00" + line

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(os.path.join(ROOT, "DisplayBackground2.png"), "wb") as f:
        f.write(png)


# ------------------------------------------------ display-number marks and labels
SEGMENTS = {  # seven-segment digits: a top, b upper right, c lower right, d bottom, e lower left, f upper left, g middle
    1: "bc", 2: "abged", 3: "abgcd", 4: "fgbc", 5: "afgcd", 6: "afgedc"}


def digit(n, x0, y0, w, h, t):
    """The digit n as slanted-end segments in the box (x0, y0, w, h), stroke t."""
    xm0, xm1, ym = x0 + t / 2, x0 + w - t / 2, y0 + h / 2
    ya, yd = y0 + t / 2, y0 + h - t / 2
    seg = {"a": (xm0, ya, xm1, ya), "d": (xm0, yd, xm1, yd), "g": (xm0, ym, xm1, ym),
           "f": (xm0, ya, xm0, ym), "b": (xm1, ya, xm1, ym),
           "e": (xm0, ym, xm0, yd), "c": (xm1, ym, xm1, yd)}
    return union(*[line(*seg[k], t) for k in SEGMENTS[n]])


def monitor_mark_images():
    """Number pictures 1..6 (190 x 190) of the display-number marks."""
    folder = os.path.join(ROOT, "monitor")
    os.makedirs(folder, exist_ok=True)
    for n in range(1, 7):
        c = Canvas(190, 190)
        c.fill(ring(95, 95, 88, 6), rgba("#396aa4"))
        x0 = 60 if n != 1 else 95 - 70 + 8  # a lone right-hand stroke stands in the middle
        c.fill(digit(n, x0, 35, 70, 120, 16), rgba("#ffffff"), (20, 20, 170, 170))
        c.save(os.path.join(folder, "icon_%d.png" % n))
    # The logo of the marks (monitor/icon_biaoshilogo.png) is drawn by draw_logo.py.


def monitor_label_images():
    """The delete button and the visibility toggle strips of the display-port labels (16 x 16 frames)."""
    folder = "monitoredit"
    cross = union(line(4.5, 4.5, 11.5, 11.5, 1.8), line(11.5, 4.5, 4.5, 11.5, 1.8))
    glyph_strip(folder, "btn_deleteping_dis_nor_hot_pre.png", cross, 16, 16)
    eye = minus(union(poly([(1.5, 8), (5, 4.2), (11, 4.2), (14.5, 8), (11, 11.8), (5, 11.8)])),
                ring(8, 8, 4.6, 1.0))
    pupil = circle(8, 8, 2.2)
    glyph_strip(folder, "btn_kejian_dis_nor_hot_press.png", union(minus(eye, circle(8, 8, 3.4)), pupil), 16, 16)
    glyph_strip(folder, "btn_kejian2_dis_nor_hot_press.png",
                union(minus(minus(eye, circle(8, 8, 3.4)), line(2, 14, 14, 2, 3.2)), line(2.5, 13.5, 13.5, 2.5, 1.4)),
                16, 16)


def monitor_editor_images():
    """The display mapping editor's add buttons (14 x 14 frames), its list icons and its restore buttons."""
    folder = "monitoredit"
    plus = union(rect(6.2, 2.5, 7.8, 11.5), rect(2.5, 6.2, 11.5, 7.8))
    glyph_strip(folder, "btn_add_dis_nor_hot_pre.png", plus, 14, 14)
    light = rgba("#dcdcdc")
    icon(folder, "icon_xianshikou.png", [(monitor(2, 3, 16, 12), light)])
    panes = union(outline_rect(2, 3, 16, 15, 1.3), rect(8.35, 3, 9.65, 15), rect(2, 8.35, 16, 9.65))
    icon(folder, "icon_pingmu.png", [(panes, light)])
    arrow = union(ring(7, 7, 4.2, 1.4, 20, 290), poly([(7.6, 0.9), (11.6, 3.4), (7.8, 5.9)]))
    glyph_strip("settingPanel", "btn_huanyuan_dis_nor_hot_pre.png", arrow, 14, 14)


if __name__ == "__main__":
    import sys
    if "--second-set" in sys.argv:
        second_set_images()
    elif "--shell" in sys.argv:
        shell_images()
    elif "--kind-icons" in sys.argv:
        kind_icons()
    elif "--mask" in sys.argv:
        mask_images()
    elif "--serial-indicators" in sys.argv:
        serial_indicators()
    elif "--start-page" in sys.argv:
        start_page_images()
    elif "--canvas" in sys.argv:
        canvas_images()
    elif "--program-edit" in sys.argv:
        program_edit_images()
    elif "--output-background" in sys.argv:
        output_background()
    elif "--monitor" in sys.argv:
        monitor_mark_images()
        monitor_label_images()
        monitor_editor_images()
    else:
        dialog_images()
        menu_icons()
        setting_strips()
        second_set_images()
        shell_images()
        kind_icons()
        mask_images()
        serial_indicators()
        start_page_images()
        canvas_images()
        program_edit_images()
        output_background()
        monitor_mark_images()
        monitor_label_images()
        monitor_editor_images()

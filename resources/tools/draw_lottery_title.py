#!/usr/bin/env python3
"""Draws the title picture of the prize draw's draw view (a golden frame with a
gift, stars and the title) in Chinese and English into
resources/Resources/control/icon_img_choujiang.png and icon_img_choujiangEN.png.

The draw places the picture at its own size at (104, 0) of a 960 x 600 view,
so it is 752 wide. Drawn with ImageMagick's convert (text needs the Noto CJK
fonts). Run it again after changing the drawing; the PNG files are committed."""

import math
import os
import subprocess

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources", "control")
W, H = 752, 520
GOLD, LIGHT, RED = "#F6D18F", "#FCF1C2", "#C8352B"
FONT = "Noto-Sans-CJK-SC-Bold"


def star(cx, cy, r):
    points = []
    for k in range(10):
        a = math.radians(-90 + 36 * k)
        rr = r if k % 2 == 0 else r * 0.42
        points.append("%.1f,%.1f" % (cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return "polygon " + " ".join(points)


def draw(path, title, subtitle, title_size):
    gift_x, gift_y = W // 2, 150
    commands = [
        # Frame: a double golden outline with cut corners.
        ["-fill", "none", "-stroke", GOLD, "-strokewidth", "6",
         "-draw", "polygon 30,60 60,30 %d,30 %d,60 %d,%d %d,%d 60,%d 30,%d" %
         (W - 60, W - 30, W - 30, H - 60, W - 60, H - 30, H - 30, H - 60)],
        ["-strokewidth", "2", "-draw", "rectangle 48,48 %d,%d" % (W - 48, H - 48)],
        # The gift: a red box with a golden ribbon and bow.
        ["-stroke", "none", "-fill", RED,
         "-draw", "roundrectangle %d,%d %d,%d 8,8" % (gift_x - 80, gift_y - 40, gift_x + 80, gift_y + 70)],
        ["-fill", "#E0473B",
         "-draw", "roundrectangle %d,%d %d,%d 8,8" % (gift_x - 92, gift_y - 62, gift_x + 92, gift_y - 26)],
        ["-fill", GOLD, "-draw", "rectangle %d,%d %d,%d" % (gift_x - 12, gift_y - 62, gift_x + 12, gift_y + 70)],
        ["-draw", "ellipse %d,%d 34,18 0,360" % (gift_x - 30, gift_y - 78),
         "-draw", "ellipse %d,%d 34,18 0,360" % (gift_x + 30, gift_y - 78)],
        ["-fill", RED, "-draw", "ellipse %d,%d 18,8 0,360" % (gift_x - 30, gift_y - 78),
         "-draw", "ellipse %d,%d 18,8 0,360" % (gift_x + 30, gift_y - 78)],
        ["-fill", LIGHT, "-draw", "circle %d,%d %d,%d" % (gift_x, gift_y - 78, gift_x + 12, gift_y - 78)],
        # Stars around the gift, larger on the left than on the right.
        ["-fill", LIGHT, "-draw", star(150, 110, 34), "-draw", star(230, 200, 18), "-draw", star(110, 230, 12),
         "-draw", star(600, 100, 22), "-draw", star(650, 190, 14), "-draw", star(540, 220, 10)],
        # The title and a line beneath it.
        ["-font", FONT, "-fill", GOLD, "-stroke", "#7A4A12", "-strokewidth", "2", "-pointsize", str(title_size),
         "-gravity", "north", "-annotate", "+0+250", title],
        ["-stroke", "none", "-fill", LIGHT, "-pointsize", "34", "-annotate", "+0+%d" % (262 + int(title_size * 1.3)), subtitle],
        ["-gravity", "northwest", "-fill", GOLD, "-draw", "rectangle 180,%d %d,%d" % (H - 62, W - 180, H - 59)],
    ]
    args = ["convert", "-size", "%dx%d" % (W, H), "xc:none"]
    for c in commands:
        args += c
    args += ["PNG32:" + path]
    subprocess.run(args, check=True)


if __name__ == "__main__":
    os.makedirs(ROOT, exist_ok=True)
    draw(os.path.join(ROOT, "icon_img_choujiang.png"), "幸运抽奖", "好运降临 · 大奖等你", 120)
    draw(os.path.join(ROOT, "icon_img_choujiangEN.png"), "LUCKY DRAW", "Good luck to everyone", 84)

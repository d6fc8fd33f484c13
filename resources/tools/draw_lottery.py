#!/usr/bin/env python3
"""Draws the picture a prize draw shows for a participant whose own picture
cannot be read (a grey head-and-shoulders figure on a dark card) into
resources/Resources/control/img_personimg.png.

Run it again after changing the drawing; the PNG file is committed."""

import os

from draw_images import ROOT, Canvas, circle, rgba, rrect, union

W, H = 240, 300


def shoulders(cx, top, half_width, bottom):
    """A rounded bust: the upper half of an ellipse standing on the card's lower edge."""
    def inside(x, y):
        if y < top or y > bottom:
            return False
        dx = (x - cx) / half_width
        dy = (y - bottom) / (bottom - top)
        return dx * dx + dy * dy <= 1.0
    return inside


def person_picture():
    c = Canvas(W, H)
    c.fill(rrect(0, 0, W, H, 14), rgba("#2a2d33"))
    c.fill(rrect(6, 6, W - 6, H - 6, 10), rgba("#3a3f47"))
    figure = union(circle(W / 2, 112, 54), shoulders(W / 2, 178, 92, H - 6))
    c.fill(figure, rgba("#8a93a0"))
    # A soft light from above on the head.
    c.fill(circle(W / 2 - 14, 96, 20), rgba("#ffffff", 28))
    c.save(os.path.join(ROOT, "control", "img_personimg.png"))


if __name__ == "__main__":
    person_picture()

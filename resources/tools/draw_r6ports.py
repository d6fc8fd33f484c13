#!/usr/bin/env python3
"""Draws the connector images of the video processor's control card, shown in
the processor port editor's port panel, into resources/Resources/VComboBoxButton/:
a USB port, a second DVI port, a DVI port and a network port.

Each image holds two state blocks (0 lit, 1 plain) of four frames of 32 x 48
(inactive grey, hover, pressed, normal), as the card widget cuts them. Run it
again after changing a drawing; the PNG files are committed."""

import os

from draw_images import ROOT, Canvas, circle, minus, outline_rect, rect, rgba, rrect, shifted, union

W, H = 32, 48
BLOCKS = ["#21c7b0", "#d9dde6"]


def usb():
    body = outline_rect(9, 10, 23, 38, 1.6)
    tongue = rect(12, 14, 20, 22)
    return union(body, tongue)


def dvi(second):
    body = outline_rect(8, 8, 24, 40, 1.6)
    pins = union(*[circle(12.5 + 3.5 * c, 13 + 3.6 * r, 1.0) for r in range(6) for c in range(2)])
    blade = rect(19.5, 14, 21.5, 34)
    shape = union(body, pins, blade)
    if second:
        shape = union(shape, rect(8, 42, 24, 44))
    return shape


def network():
    body = outline_rect(7, 12, 25, 36, 1.6)
    notch = minus(rect(12, 30, 20, 36), rect(14, 34.4, 18, 36))
    contacts = union(*[rect(10 + 2.2 * i, 14.5, 11 + 2.2 * i, 19) for i in range(6)])
    return union(body, contacts, notch)


def strip(name, glyph):
    c = Canvas(2 * 4 * W, H)
    for b, base in enumerate(BLOCKS):
        r, g, bl, _ = rgba(base)
        lighter = (min(255, r + 30), min(255, g + 30), min(255, bl + 30), 255)
        darker = (r * 3 // 4, g * 3 // 4, bl * 3 // 4, 255)
        for f, colour in enumerate([rgba("#7a7a7a"), lighter, darker, rgba(base)]):
            ox = 4 * W * b + W * f
            c.fill(shifted(rrect(2, 2, W - 2, H - 2, 3), ox, 0), rgba("#3b3d42"), (ox, 0, ox + W, H))
            c.fill(shifted(glyph, ox, 0), colour, (ox, 0, ox + W, H))
    path = os.path.join(ROOT, "VComboBoxButton")
    os.makedirs(path, exist_ok=True)
    c.save(os.path.join(path, name))


if __name__ == "__main__":
    strip("btn_r6_usb.png", usb())
    strip("btn_r6_dvi2.png", dvi(True))
    strip("btn_r6_dvi.png", dvi(False))
    strip("btn_r6_network.png", network())

#!/usr/bin/env python3
"""Draws the pictures of the help menu's pages: the about picture across the
top of the about page (Resources/help/about-zhcn.png), the QR code of the
contact page (Resources/help/two-dimensional barcode.png, the maker's web
address encoded by the qrencode tool) and the about page's OK button strip of
four frames (disabled, normal, hover, pressed; Resources/dialog/). Run it
again after changing a drawing (qrencode must be installed); the PNG files
are committed."""

import os
import subprocess

from draw_images import Canvas, ROOT, circle, rect, rgba, rrect, shifted
from draw_logo import BLUE, INK, draw_word, emblem, word_width

# The address the contact page shows; the QR code carries the same text.
SITE = "https://www.ostrevane.com/"


def about_picture():
    """641 x 331: a dark stage with a wall of LED tiles rising to the right
    (lit more strongly towards the top right), the emblem and the word mark
    on the left and a thin accent rule under them."""
    w, h = 641, 331
    c = Canvas(w, h)
    c.fill(rect(0, 0, w, h), rgba("#15181e"))
    c.fill(rect(0, h - 70, w, h), rgba("#1b1f27"))
    pitch, cell = 22, 17
    for row in range(12):
        for col in range(13):
            x = 352 + col * pitch
            y = 18 + row * pitch
            if x + cell > w - 8 or y + cell > h - 84:
                continue
            # Brightness grows towards the top right corner of the wall.
            k = (col / 12.0) * 0.6 + (1 - row / 11.0) * 0.4
            shade = int(40 + 170 * k)
            colour = (shade // 4, int(shade * 0.55), shade, 255)
            if (row, col) == (1, 11):
                colour = rgba("#f5a623")
            c.fill(rrect(x, y, x + cell, y + cell, 3), colour, (x - 1, y - 1, x + cell + 1, y + cell + 1))
    emblem(c, 44, 64, 96)
    draw_word(c, "OSTREVANE", 44, 186, 26, INK)
    c.fill(rect(44, 228, 44 + word_width("OSTREVANE", 26), 231), BLUE)
    for i in range(3):
        c.fill(circle(50 + i * 14, 250, 3.5), rgba("#3c4250"))
    c.save(os.path.join(ROOT, "help", "about-zhcn.png"))


def qr_picture():
    """258 x 258: the QR code of the web address, dark modules on white with
    the quiet zone the standard asks for."""
    text = subprocess.run(["qrencode", "-t", "ASCII", "-m", "4", "-l", "M", SITE],
                          check=True, capture_output=True, text=True).stdout
    rows = [line[0::2] for line in text.splitlines() if line]
    n = len(rows)
    size = 258
    module = size // n
    off = (size - module * n) // 2
    c = Canvas(size, size)
    c.fill(rect(0, 0, size, size), rgba("#ffffff"))
    dark = rgba("#111111")
    for r, line in enumerate(rows):
        for col, ch in enumerate(line):
            if ch == "#":
                x0, y0 = off + col * module, off + r * module
                c.fill(rect(x0, y0, x0 + module, y0 + module), dark, (x0, y0, x0 + module, y0 + module))
    c.save(os.path.join(ROOT, "help", "two-dimensional barcode.png"))


def confirm_strip():
    """Four 60 x 26 frames of a rounded button face; the button paints its own text."""
    w, h = 60, 26
    faces = [rgba("#3a3a3c"), rgba("#2687fe"), rgba("#4b9dff"), rgba("#1666c9")]
    c = Canvas(4 * w, h)
    for i, face in enumerate(faces):
        ox = w * i
        c.fill(shifted(rrect(0.5, 0.5, w - 0.5, h - 0.5, 3), ox, 0), face, (ox, 0, ox + w, h))
    c.save(os.path.join(ROOT, "dialog", "btn_confirm_dis_nor_hot_pre.png"))


if __name__ == "__main__":
    os.makedirs(os.path.join(ROOT, "help"), exist_ok=True)
    confirm_strip()
    qr_picture()
    about_picture()

#!/usr/bin/env python3
"""Draws the pictures of the screen sender skelnaro into
ndisender/Resources/: the window and tray icon (NDISender.ico, 16, 32 and 48
pixels), the logo of the title row (NDILog.png), the four-frame strips of the
close button (btnClose.png) and of the send button while idle
(iconSendBtn.png) and while sending (iconStopBtn.png), and the drop-down
arrow of the combo boxes, normal and hovered (btnCmb1.png, btnCmb2.png).

Strips hold four frames side by side: disabled, normal, hovered, pressed.
The emblem is a screen on its stand sending waves from its top right corner.
Run it again after changing a drawing; the files are committed."""

import os
import struct

from draw_images import Canvas, rgba, rect, rrect, ring, line, union, minus, shifted

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ndisender", "Resources")

BLUE = rgba("#2687fe")
INK = rgba("#f2f4f8")
FACE = rgba("#1a4f9c")


def emblem(c, s, x0=0.0, y0=0.0, background=True):
    """The sender's emblem in a square of side s at (x0, y0)."""
    k = s / 24.0
    if background:
        c.fill(rrect(x0, y0, x0 + s, y0 + s, 4.5 * k), FACE)
    # The screen: a light outline with a blue picture, on a stand.
    c.fill(rrect(x0 + 3 * k, y0 + 7 * k, x0 + 17 * k, y0 + 17 * k, 1.4 * k), INK)
    c.fill(rect(x0 + 4.6 * k, y0 + 8.6 * k, x0 + 15.4 * k, y0 + 15.4 * k), BLUE)
    c.fill(rect(x0 + 9 * k, y0 + 17 * k, x0 + 11 * k, y0 + 19.5 * k), INK)
    c.fill(rrect(x0 + 6 * k, y0 + 19.2 * k, x0 + 14 * k, y0 + 20.8 * k, 0.8 * k), INK)
    # Waves going out from the top right corner.
    cx, cy = x0 + 15.5 * k, y0 + 8.5 * k
    for r in (3.6, 6.4):
        c.fill(ring(cx, cy, r * k, 1.5 * k, 275, 355), INK)


def strip(name, w, h, draw):
    c = Canvas(4 * w, h)
    for frame in range(4):
        draw(c, frame * w, frame)
    c.save(os.path.join(OUT, name))


def button_strip(name, faces):
    """A rounded button face of 88 x 26 in the four states; the text is drawn by the button."""
    def draw(c, ox, frame):
        c.fill(shifted(rrect(0.5, 0.5, 87.5, 25.5, 3), ox, 0), faces[frame], (ox, 0, ox + 88, 26))
    strip(name, 88, 26, draw)


def close_strip():
    looks = [(None, rgba("#6b7080")), (None, rgba("#d9dce3")), (rgba("#e5484d"), rgba("#ffffff")),
             (rgba("#b8323a"), rgba("#ffffff"))]
    cross = union(line(14, 14, 24, 24, 1.8), line(24, 14, 14, 24, 1.8))

    def draw(c, ox, frame):
        face, ink = looks[frame]
        if face:
            c.fill(shifted(rect(0, 0, 38, 38), ox, 0), face, (ox, 0, ox + 38, 38))
        c.fill(shifted(cross, ox, 0), ink, (ox, 0, ox + 38, 38))
    strip("btnClose.png", 38, 38, draw)


def combo_arrow(name, ink):
    c = Canvas(18, 18)
    c.fill(union(line(5.5, 7.5, 9, 11, 1.6), line(9, 11, 12.5, 7.5, 1.6)), ink)
    c.save(os.path.join(OUT, name))


def ico(name, sizes):
    """An icon file with one 32-bit image per size (BMP form: what every reader takes)."""
    images = []
    for s in sizes:
        c = Canvas(s, s)
        emblem(c, s)
        rows = b""
        for row in reversed(c.px):  # bottom row first
            for pixel in row:
                r, g, b, a = Canvas.straight(pixel)
                rows += bytes([b, g, r, a])
        mask_row = ((s + 31) // 32) * 4
        header = struct.pack("<IiiHHIIiiII", 40, s, 2 * s, 1, 32, 0, len(rows) + mask_row * s, 0, 0, 0, 0)
        images.append((s, header + rows + bytes(mask_row * s)))
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, body in images:
        data += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(body), offset)
        offset += len(body)
    for _, body in images:
        data += body
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def main():
    ico("NDISender.ico", (16, 32, 48))
    logo = Canvas(24, 24)
    emblem(logo, 24)
    logo.save(os.path.join(OUT, "NDILog.png"))
    close_strip()
    button_strip("iconSendBtn.png", [rgba("#3a3f4d"), rgba("#2687fe"), rgba("#4b9dff"), rgba("#1666c9")])
    button_strip("iconStopBtn.png", [rgba("#3a3f4d"), rgba("#e5484d"), rgba("#f0676b"), rgba("#b8323a")])
    combo_arrow("btnCmb1.png", rgba("#bbbbbb"))
    combo_arrow("btnCmb2.png", rgba("#ffffff"))


if __name__ == "__main__":
    main()

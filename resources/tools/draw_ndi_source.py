#!/usr/bin/env python3
"""Draws the images of the network video source items into
resources/Resources/mediaItem/: the kind icon, the library's pictures of a
source (held open or not) and the searching animation of the add dialog.

Run it again after changing a drawing; the PNG and GIF files are committed.
The animation is put together from drawn frames by ffmpeg."""

import math
import os

from draw_images import ROOT, Canvas, circle, outline_rect, poly, rect, rgba, ring, rrect, save_gif, union

M = "mediaItem"
INK, ACCENT, DIM = rgba("#aeb6c8"), rgba("#3a8ef6"), rgba("#5b6478")


def save(canvas, name):
    path = os.path.join(ROOT, M)
    os.makedirs(path, exist_ok=True)
    canvas.save(os.path.join(path, name))


def sender_glyph(cx, cy, waves):
    """A screen on its stand, with the waves of its signal over the top-right corner."""
    screen = union(outline_rect(cx - 26, cy - 14, cx + 14, cy + 12, 2.6), rect(cx - 8, cy + 12, cx - 4, cy + 17),
                   rect(cx - 15, cy + 17, cx + 3, cy + 20))
    picture = rect(cx - 21.5, cy - 9.5, cx + 9.5, cy + 7.5)
    signal = union(circle(cx + 18, cy - 16, 2.6), ring(cx + 18, cy - 16, 8, 2.4, 270, 360),
                   ring(cx + 18, cy - 16, 14, 2.4, 270, 360))
    return screen, picture, signal if waves else circle(cx + 18, cy - 16, 2.6)


def tile(name, face, picture_colour, signal_colour):
    c = Canvas(128, 72)
    c.fill(rrect(0, 0, 128, 72, 6), rgba("#2a2f3a"))
    screen, picture, signal = sender_glyph(62, 38, True)
    c.fill(picture, picture_colour)
    c.fill(screen, face)
    c.fill(signal, signal_colour)
    save(c, name)


def kind_pictures():
    # The kind icon, and the library's pictures of a source held open (lit) or not (dimmed).
    tile("iconNDI.png", INK, rgba("#2a4f80"), ACCENT)
    tile("iconToolsNDIOpen.png", INK, rgba("#2a4f80"), rgba("#30a46c"))
    tile("iconToolsNDIB.png", DIM, rgba("#343b4a"), DIM)


def searching_animation():
    """Twelve frames of two arrows turning round, 16 x 16, looped forever."""
    frames = []
    for i in range(12):
        c = Canvas(16, 16)
        for k in (0, 180):
            a0 = i * 30 + k
            c.fill(ring(8, 8, 5.2, 1.8, a0, a0 + 120), rgba("#8befdb"))
            # The arrow head at the end of each arc, pointing the way it turns.
            t = math.radians(a0 + 120)
            hx, hy = 8 + 5.2 * math.cos(t), 8 + 5.2 * math.sin(t)
            tx, ty = -math.sin(t), math.cos(t)
            nx, ny = math.cos(t), math.sin(t)
            c.fill(poly([(hx + 2.6 * nx, hy + 2.6 * ny), (hx - 2.6 * nx, hy - 2.6 * ny), (hx + 3 * tx, hy + 3 * ty)]),
                   rgba("#8befdb"))
        frames.append(c)
    save_gif(frames, os.path.join(ROOT, M, "icon_shuaxin.gif"), 12)


if __name__ == "__main__":
    kind_pictures()
    searching_animation()

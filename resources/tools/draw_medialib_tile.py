#!/usr/bin/env python3
"""Draws the images of the media library's tiles (bar buttons, page and
preplan play buttons, preplan badges, number and shortcut backgrounds, main
key-visual badges and the loading animation) into resources/Resources/.

Run it again after changing a drawing; the PNG and GIF files are committed.
The loading animation is put together from drawn frames by ffmpeg."""

import math
import os

from draw_images import (ROOT, Canvas, circle, line, outline_rect, poly, rect, rgba, ring, rrect, save_gif, shifted,
                         union, glyph_strip)

M = "mediaItem"


def save(canvas, folder, name):
    path = os.path.join(ROOT, folder)
    os.makedirs(path, exist_ok=True)
    canvas.save(os.path.join(path, name))


def bar_buttons():
    # Stop: back to the start (a bar and a triangle pointing left), 14 x 14 frames.
    glyph_strip(M, "icon_fanhuiqishi_dis_nor_hot_pre.png", union(rect(3, 3, 5, 11), poly([(11, 3), (5.5, 7), (11, 11)])),
                14, 14)
    # Edit: a pencil, 12 x 12 frames.
    glyph_strip(M, "btn_tile_edit_dis_nor_hot_press.png", union(line(3, 9, 9, 3, 2.2), poly([(1.5, 10.5), (2, 8), (4, 10)])),
                12, 12)


def overlay_strip(name, glyph, size):
    """Round overlay buttons over the picture: four frames (disabled, normal, hover, pressed)."""
    c = Canvas(4 * size, size)
    faces = [rgba("#000000", 70), rgba("#000000", 120), rgba("#1d1d1d", 190), rgba("#2687fe", 220)]
    inks = [rgba("#808080"), rgba("#e6e6e6"), rgba("#ffffff"), rgba("#ffffff")]
    r = size / 2 - 1
    for i in range(4):
        ox = size * i
        c.fill(shifted(circle(size / 2, size / 2, r), ox, 0), faces[i], (ox, 0, ox + size, size))
        c.fill(shifted(glyph, ox, 0), inks[i], (ox, 0, ox + size, size))
    save(c, M, name)


def overlay_buttons():
    overlay_strip("prevPage.png", poly([(24, 11), (13, 20), (24, 29)]), 40)
    overlay_strip("nextPage.png", poly([(16, 11), (27, 20), (16, 29)]), 40)
    overlay_strip("PreplanPlay_dis_nor_hot_press.png", poly([(14, 10), (28, 19), (14, 28)]), 38)


def badge(name, face, glyph, w=36, h=18):
    c = Canvas(w, h)
    c.fill(rrect(0, 0, w, h, 4), face)
    c.fill(glyph, rgba("#ffffff"))
    save(c, M, name)


def preplan_badges():
    screen = union(outline_rect(5, 4, 17, 12, 1.4), rect(10, 12, 12, 14), rect(7.5, 13.5, 14.5, 15))
    pencil = union(line(6, 13, 15, 4, 2.4), poly([(4, 15), (4.6, 11.6), (7.4, 14.4)]))
    dot = circle(26, 9, 3)
    # Output: a screen with a live dot; edit: a pencil. The English set adds
    # a second mark so that the two sets stay told apart.
    badge("iconPrePlanOutput.png", rgba("#e5484d"), union(screen, dot))
    badge("iconPrePlanEdit.png", rgba("#2687fe"), union(pencil, dot))
    arrow = poly([(23, 5), (31, 9), (23, 13)])
    badge("iconPrePlanOutputen.png", rgba("#e5484d"), union(screen, arrow))
    badge("iconPrePlanEditen.png", rgba("#2687fe"), union(pencil, arrow))


def index_backgrounds():
    for n, w in ((1, 23), (2, 31), (3, 40)):
        c = Canvas(w, 16)
        c.fill(rrect(0, 0, w, 16, 8), rgba("#3a4254"))
        c.fill(rrect(1, 1, w - 1, 15, 7), rgba("#4b5670"))
        save(c, M, "PrelanIndexbgd%d.png" % n)


def shortcut_key():
    c = Canvas(30, 22)
    c.fill(rrect(0, 0, 30, 22, 4), rgba("#000000", 150))
    c.fill(union(outline_rect(0.5, 0.5, 29.5, 21.5, 1)), rgba("#8befdb", 200))
    save(c, M, "btn_kuaijiejian_dis_nor_hover_press.png")


def key_visual_badges():
    for name, colour in (("icon_redzhukv.png", "#e5484d"), ("icon_greenzhukv.png", "#30a46c"),
                         ("icon_yellowzhukv.png", "#f5d90a")):
        c = Canvas(22, 16)
        c.fill(rrect(0, 0, 22, 16, 3), rgba(colour))
        # A key: a ring and its bit.
        c.fill(union(ring(7, 8, 3, 1.6), line(10, 8, 18, 8, 1.6), line(15, 8, 15, 11, 1.6), line(17.5, 8, 17.5, 10.5, 1.6)),
               rgba("#1d1d1d"))
        save(c, "control", name)


def loading_animation():
    """Eight frames of a turning arc, 18 x 18, looped forever."""
    frames = []
    for i in range(8):
        c = Canvas(18, 18)
        c.fill(circle(9, 9, 9), rgba("#1d1d1d"))
        c.fill(ring(9, 9, 6, 2.2), rgba("#3a4254"))
        start = i * 45
        c.fill(ring(9, 9, 6, 2.2, start, start + 100), rgba("#8befdb"))
        frames.append(c)
    save_gif(frames, os.path.join(ROOT, M, "icon_load.gif"), 10)


if __name__ == "__main__":
    bar_buttons()
    overlay_buttons()
    preplan_badges()
    index_backgrounds()
    shortcut_key()
    key_visual_badges()
    loading_animation()

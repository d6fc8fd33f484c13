#!/usr/bin/env python3
"""Draws the tool buttons of the prize-draw settings page: the folder import
button and the add button of its tab strip, and the delete button of each
prize row. Each is a strip of four 18 x 18 frames (disabled, normal, hover,
pressed).

Run it again after changing a drawing; the PNG files are committed."""

from draw_images import glyph_strip, line, outline_rect, poly, rect, union


def folder_import(w, h):
    """An open folder with an arrow pointing into it."""
    body = union(outline_rect(2.5, 7, 15.5, 15.5, 1.3), poly([(2.5, 7.6), (7, 7.6), (8.3, 5.8), (2.5, 5.8)]))
    arrow = union(line(9, 1.5, 9, 9.5, 1.5), poly([(5.6, 7.2), (12.4, 7.2), (9, 11.6)]))
    return union(body, arrow)


def plus(w, h):
    cx, cy = w / 2.0, h / 2.0
    return union(line(cx, 3.5, cx, h - 3.5, 1.8), line(3.5, cy, w - 3.5, cy, 1.8))


def bin_glyph(w, h):
    """A waste bin: lid with handle, and a body with two grooves."""
    lid = union(rect(3, 4, 15, 5.5), rect(7, 2.2, 11, 4))
    body = union(outline_rect(4.5, 6.5, 13.5, 16, 1.3), line(7.6, 8.8, 7.6, 13.8, 1.1), line(10.4, 8.8, 10.4, 13.8, 1.1))
    return union(lid, body)


def main():
    glyph_strip("dialog", "btn_daoru_dis_nor_hot_pre.png", folder_import(18, 18), 18, 18)
    glyph_strip("dialog", "btn_add_dis_nor_hot_pre.png", plus(18, 18), 18, 18)
    glyph_strip("control", "btn_delete_dis_nor_hot_press.png", bin_glyph(18, 18), 18, 18)


if __name__ == "__main__":
    main()

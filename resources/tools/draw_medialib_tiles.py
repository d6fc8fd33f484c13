#!/usr/bin/env python3
"""Draws the pictures of the library's tile view: the add tile's glyph, the
minus and plus buttons of the size bar and the save-as-picture toggle
(unchecked and checked). Output goes to resources/Resources/mediaItem/."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from draw_images import ROOT, Canvas, rgba, rrect, rect, ring, union, shifted, glyph_strip, outline_rect, line  # noqa: E402

FOLDER = "mediaItem"


def add_tile_glyph():
    # A folder outline with a plus in a badge: four frames of 40 x 40.
    folder = union(outline_rect(4, 10, 32, 32, 2.0), rect(4, 7, 15, 10.5))
    plus = union(rect(27, 28.5, 37, 31.5), rect(30.5, 25, 33.5, 35))
    glyph_strip(FOLDER, "btn_tianjiawenjianjia_dis_nor_hot_press.png", union(folder, plus), 40, 40)


def size_buttons():
    glyph_strip(FOLDER, "btn_thumb_smaller_dis_nor_hot_press.png", rect(3, 6.75, 12, 8.25), 15, 15)
    glyph_strip(FOLDER, "btn_thumb_larger_dis_nor_hot_press.png",
                union(rect(3, 6.75, 12, 8.25), rect(6.75, 3, 8.25, 12)), 15, 15)


def save_picture_toggle():
    # A picture frame (mountain and sun); the checked look adds a filled tick badge.
    frame = union(outline_rect(2, 4, 18, 16, 1.3), line(4, 14, 8, 9, 1.3), line(8, 9, 11, 12, 1.3),
                  line(11, 12, 13, 10, 1.3), line(13, 10, 16, 14, 1.3))
    sun = ring(14, 7.5, 1.2, 1.0)
    glyph_strip(FOLDER, "btn_savepicture_dis_nor_hot_press.png", union(frame, sun), 20, 20)
    badge = union(frame, sun, rrect(11, 11, 20, 20, 2))
    glyph_strip(FOLDER, "btn_savepicture_checked_dis_nor_hot_press.png", badge, 20, 20)


if __name__ == "__main__":
    add_tile_glyph()
    size_buttons()
    save_picture_toggle()

#!/usr/bin/env python3
"""Draws the branch images of the media library's list view (a closed and an
open folder in front of a group row) into resources/Resources/GroupNavi/.
Run it again after changing a drawing; the PNG files are committed."""

import os

from draw_images import Canvas, ROOT, poly, rgba, rrect, union

FOLDER = os.path.join(ROOT, "GroupNavi")
BACK = rgba("#c89b3c")
FRONT = rgba("#f0c35a")


def folder_tab():
    """The tab and back wall of a folder, 16 x 16."""
    return union(rrect(1.5, 3, 7.5, 6, 1), rrect(1.5, 4.5, 14.5, 13.5, 1.2))


def closed_folder():
    c = Canvas(16, 16)
    c.fill(folder_tab(), BACK)
    c.fill(rrect(1.5, 6, 14.5, 13.5, 1.2), FRONT)
    c.save(os.path.join(FOLDER, "btn_closefile1.png"))


def open_folder():
    c = Canvas(16, 16)
    c.fill(folder_tab(), BACK)
    # The front flap tilted open towards the viewer.
    c.fill(poly([(4, 7.5), (15.5, 7.5), (13, 13.5), (1.5, 13.5)]), FRONT)
    c.save(os.path.join(FOLDER, "btn_openfile3.png"))


if __name__ == "__main__":
    closed_folder()
    open_folder()

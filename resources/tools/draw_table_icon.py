#!/usr/bin/env python3
"""Draws the type icon of the table media kind (a small grid with a coloured
header row, 20 x 20, shown beside the item's name in the library) into
resources/Resources/mediaItem/icon_table.png.

Run it again after changing the drawing; the PNG file is committed."""

import os

from draw_images import ROOT, Canvas, line, outline_rect, rect, rgba, union

S = 20


def table_icon():
    c = Canvas(S, S)
    ink, accent = rgba("#aeb6c8"), rgba("#7a7af4")
    c.fill(rect(2.6, 3.6, 17.4, 7.4), accent)
    grid = union(outline_rect(2, 3, 18, 17, 1.2), line(2, 7.6, 18, 7.6, 1.0), line(2, 12.3, 18, 12.3, 1.0),
                 line(7.3, 3, 7.3, 17, 1.0), line(12.7, 3, 12.7, 17, 1.0))
    c.fill(grid, ink)
    c.save(os.path.join(ROOT, "mediaItem", "icon_table.png"))


if __name__ == "__main__":
    table_icon()

#!/usr/bin/env python3
"""Draws the three tab icons of the embedded browser's pages, 16 x 16, into
resources/Resources/browser/: a failed load (a red disc with a white cross),
a loaded page (a light document with a tag glyph) and a load in progress (a
blue circular arrow). A page's own icon replaces them once it has one.

Run it again after changing the drawing; the PNG files are committed."""

import os

from draw_images import ROOT, Canvas, line, poly, rgba, ring, rrect, union, circle

S = 16
FOLDER = os.path.join(ROOT, "browser")


def error_icon():
    c = Canvas(S, S)
    c.fill(circle(8, 8, 7.2), rgba("#d9453b"))
    c.fill(union(line(5.2, 5.2, 10.8, 10.8, 1.8), line(5.2, 10.8, 10.8, 5.2, 1.8)), rgba("#ffffff"))
    c.save(os.path.join(FOLDER, "dialog-error.png"))


def page_icon():
    c = Canvas(S, S)
    sheet = poly([(2.5, 1), (10.5, 1), (13.5, 4), (13.5, 15), (2.5, 15)])
    c.fill(sheet, rgba("#c9ced9"))
    c.fill(poly([(10.5, 1), (13.5, 4), (10.5, 4)]), rgba("#8d94a3"))
    tag = union(line(7, 7, 5, 9.5, 1.2), line(5, 9.5, 7, 12, 1.2), line(9, 7, 11, 9.5, 1.2), line(11, 9.5, 9, 12, 1.2))
    c.fill(tag, rgba("#2687fe"))
    c.save(os.path.join(FOLDER, "text-html.png"))


def refresh_icon():
    c = Canvas(S, S)
    blue = rgba("#2687fe")
    c.fill(ring(8, 8, 5.2, 2.0, 320, 250), blue)
    # The arrow head at the open end of the ring, pointing along it.
    c.fill(poly([(9.6, 0.6), (14.2, 3.4), (9.4, 6.4)]), blue)
    c.save(os.path.join(FOLDER, "view-refresh.png"))


if __name__ == "__main__":
    error_icon()
    page_icon()
    refresh_icon()

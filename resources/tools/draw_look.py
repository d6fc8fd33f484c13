#!/usr/bin/env python3
"""Draws the check-box and radio-button indicators of the application style
sheet (look/*.png, 16 x 16) and the arrows of spin boxes and drop-down lists: light edges on the dark face when off, the accent
face with a white mark when on, a blue edge under the mouse, greyed when
disabled. Run it again after changing a drawing; the PNG files are committed."""

import os

from draw_images import ROOT, Canvas, rgba, rrect, circle, line, poly, union

ACCENT, ACCENT_HOT = rgba("#2687fe"), rgba("#4a9dff")
FACE, EDGE = rgba("#1e1f23"), rgba("#9a9ca4")
OFF_FACE, OFF_EDGE, OFF_MARK, OFF_ON = rgba("#2a2b2f"), rgba("#55575e"), rgba("#8a8a8a"), rgba("#3d4a5e")
WHITE = rgba("#ffffff")

TICK = union(line(4.2, 8.2, 6.9, 10.9, 1.9), line(6.9, 10.9, 11.8, 5.2, 1.9))
DASH = line(4.5, 8, 11.5, 8, 2)


def box(name, edge, face, mark=None, ink=WHITE):
    c = Canvas(16, 16)
    c.fill(rrect(1, 1, 15, 15, 2.5), edge)
    c.fill(rrect(2.3, 2.3, 13.7, 13.7, 1.6), face)
    if mark:
        c.fill(mark, ink)
    c.save(os.path.join(ROOT, "look", name))


def radio(name, edge, face, dot=None):
    c = Canvas(16, 16)
    c.fill(circle(8, 8, 7), edge)
    c.fill(circle(8, 8, 5.7), face)
    if dot:
        c.fill(circle(8, 8, 3), dot)
    c.save(os.path.join(ROOT, "look", name))


def arrow(name, points, colour):
    """A small filled arrow (10 x 6) for spin-box buttons and drop-down lists."""
    c = Canvas(10, 6)
    c.fill(poly(points), colour)
    c.save(os.path.join(ROOT, "look", name))


if __name__ == "__main__":
    for state, colour in (("", rgba("#dcdcdc")), ("_disabled", rgba("#6b6b6b"))):
        arrow("arrow_up%s.png" % state, [(1, 5.5), (5, 0.8), (9, 5.5)], colour)
        arrow("arrow_down%s.png" % state, [(1, 0.5), (5, 5.2), (9, 0.5)], colour)
    box("check_off.png", EDGE, FACE)
    box("check_off_hover.png", ACCENT_HOT, FACE)
    box("check_off_disabled.png", OFF_EDGE, OFF_FACE)
    box("check_on.png", ACCENT, ACCENT, TICK)
    box("check_on_hover.png", ACCENT_HOT, ACCENT_HOT, TICK)
    box("check_on_disabled.png", OFF_EDGE, OFF_ON, TICK, OFF_MARK)
    box("check_partial.png", ACCENT, ACCENT, DASH)
    box("check_partial_disabled.png", OFF_EDGE, OFF_ON, DASH, OFF_MARK)
    radio("radio_off.png", EDGE, FACE)
    radio("radio_off_hover.png", ACCENT_HOT, FACE)
    radio("radio_off_disabled.png", OFF_EDGE, OFF_FACE)
    radio("radio_on.png", ACCENT, ACCENT, WHITE)
    radio("radio_on_hover.png", ACCENT_HOT, ACCENT_HOT, WHITE)
    radio("radio_on_disabled.png", OFF_EDGE, OFF_ON, OFF_MARK)

#!/usr/bin/env python3
"""Draws the images of the video production page and its production dialog:
the face of the folder button ("浏览", text drawn over it) and the success
badge shown when a video or picture has been made.

Run it again after changing a drawing; the PNG files are committed."""

import os

from draw_images import ROOT, Canvas, rgba, circle, line, union, button_face


def browse_button():
    """A 47 x 22 push-button face, four frames (disabled, normal, hover, pressed)."""
    button_face("settingPanel", "btn_fanye_dis_nor_hot_pre.png", 47, 22)


def success_badge():
    """A 41 x 41 green disc with a white tick (one picture, drawn over the whole button)."""
    s = 41
    c = Canvas(s, s)
    c.fill(circle(20.5, 20.5, 19), rgba("#2fb36d"))
    c.fill(union(line(11, 21.5, 18, 28.5, 3.6), line(18, 28.5, 30.5, 13.5, 3.6)), rgba("#ffffff"))
    c.save(os.path.join(ROOT, "dialog", "icon_success.png"))


if __name__ == "__main__":
    browse_button()
    success_badge()

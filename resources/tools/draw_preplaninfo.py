#!/usr/bin/env python3
"""Draws the images of the preplan page's file rows: the continue-play switch
(off and on, Resources/prePlanInfo/) and the small drop-down arrow of the
end-mode button (Resources/dialog/), each a strip of four frames of equal
width (disabled, normal, hover, pressed); and the two state pictures a
medium shows in place of its thumbnail when its file is missing or it failed
to open (Resources/mediaItem/). Run it again after changing a drawing; the
PNG files are committed."""

import os

from draw_images import Canvas, ROOT, circle, line, outline_rect, poly, rect, rgba, rrect, shifted, union

FRAMES = [rgba("#5a5a5a"), rgba("#bdbdbd"), rgba("#ffffff"), rgba("#2687fe")]


def continue_switch(name, on):
    """18 x 18 frames: a rounded box holding a forward arrow over a bar, filled blue when on."""
    w = h = 18
    c = Canvas(4 * w, h)
    arrow = union(line(4.5, 12.5, 12, 12.5, 1.6), poly([(11, 9.5), (14.5, 12.5), (11, 15.5)]))
    bar = union(line(4.5, 6, 13.5, 6, 1.6))
    for i, ink in enumerate(FRAMES):
        ox = w * i
        box = (ox, 0, ox + w, h)
        if on and i:
            c.fill(shifted(rrect(1, 1, 17, 17, 3), ox, 0), rgba("#2687fe") if i != 3 else rgba("#1666c9"), box)
            c.fill(shifted(union(arrow, bar), ox, 0), rgba("#ffffff"), box)
        else:
            c.fill(shifted(rrect(1, 1, 17, 17, 3), ox, 0), ink, box)
            c.fill(shifted(rrect(2.3, 2.3, 15.7, 15.7, 2), ox, 0), rgba("#1d1d1d"), box)
            c.fill(shifted(union(arrow, bar), ox, 0), ink, box)
    c.save(os.path.join(ROOT, "prePlanInfo", name))


def down_arrow():
    """10 x 6 frames: a downward chevron."""
    w, h = 10, 6
    c = Canvas(4 * w, h)
    for i, ink in enumerate(FRAMES):
        ox = w * i
        c.fill(shifted(poly([(0.5, 0.5), (9.5, 0.5), (5, 5.5)]), ox, 0), ink, (ox, 0, ox + w, h))
    c.save(os.path.join(ROOT, "dialog", "btn_down_dis_nor_hot_pre.png"))


def state_pictures():
    """48 x 28: a page with a red cross (file missing), a red badge with "!" (failed)."""
    lost = Canvas(48, 28)
    lost.fill(rect(0, 0, 48, 28), rgba("#2b2c30"))
    lost.fill(union(outline_rect(17, 3, 31, 25, 1.4), poly([(26, 3), (31, 3), (31, 8)])), rgba("#aeb6c8"))
    lost.fill(union(line(19.5, 10, 28.5, 19, 2.2), line(28.5, 10, 19.5, 19, 2.2)), rgba("#e5484d"))
    lost.save(os.path.join(ROOT, "mediaItem", "icon_tools_lossfile.png"))
    failed = Canvas(48, 28)
    failed.fill(rect(0, 0, 48, 28), rgba("#2b2c30"))
    failed.fill(circle(24, 14, 10.5), rgba("#e5484d"))
    failed.fill(union(rrect(22.6, 7, 25.4, 16.5, 1.2), circle(24, 20, 1.7)), rgba("#ffffff"))
    failed.save(os.path.join(ROOT, "mediaItem", "icon_fail_num.png"))


if __name__ == "__main__":
    continue_switch("btn_noxu_dis_nor_hot_pre.png", False)
    continue_switch("btn_selxul_dis_nor_hot_pre.png", True)
    down_arrow()
    state_pictures()

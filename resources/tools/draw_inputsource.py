#!/usr/bin/env python3
"""Draws the buttons of the processor input-source page into
resources/Resources/settingPanel/: the lock button (an open padlock while the
source is free, a closed one while it is locked) and the four layer-order
buttons (to the top, to the bottom, one up, one down). Each is a strip of four
frames of equal width (disabled, normal, hover, pressed).

Run it again after changing a drawing; the PNG files are committed."""

from draw_images import glyph_strip, line, minus, outline_rect, poly, rect, ring, union

P = "settingPanel"


def padlock(closed):
    """16 x 16: a body with a keyhole under a shackle, the shackle swung open when not closed."""
    body = minus(rect(3.5, 7.5, 12.5, 14.5), union(rect(7.3, 9.5, 8.7, 12.5)))
    if closed:
        shackle = union(ring(8, 6, 3, 1.5, 180, 360), line(5, 6, 5, 7.8, 1.5), line(11, 6, 11, 7.8, 1.5))
    else:
        shackle = union(ring(10.5, 4.5, 3, 1.5, 180, 360), line(13.5, 4.5, 13.5, 6.5, 1.5),
                        line(7.5, 4.5, 7.5, 7.8, 1.5))
    return union(body, shackle)


def arrow(upward, tip, tail):
    """An arrow on the middle line of an 18 x 18 frame, its head at y = tip."""
    d = 3.6 if upward else -3.6
    head = poly([(9, tip), (9 - 4, tip + d), (9 + 4, tip + d)])
    return union(head, line(9, tip + d * 0.8, 9, tail, 1.6))


def layer_buttons():
    glyph_strip(P, "btn_zhiding_dis_nor_hot_press.png", union(rect(3.5, 3, 14.5, 4.6), arrow(True, 6.5, 15)), 18, 18)
    glyph_strip(P, "btn_zhidi_dis_nor_hot_press.png", union(rect(3.5, 13.4, 14.5, 15), arrow(False, 11.5, 3)), 18,
                18)
    # One layer: a single arrow beside a small stack of two sheets.
    sheets = union(outline_rect(11, 5, 16, 9, 1), outline_rect(11, 10, 16, 14, 1))
    glyph_strip(P, "btn_shangyiceng_dis_nor_hot_press.png",
                union(poly([(6, 3.5), (2, 8), (10, 8)]), line(6, 7, 6, 15, 1.6), sheets), 18, 18)
    glyph_strip(P, "btn_xiayiceng_dis_nor_hot_press.png",
                union(poly([(6, 14.5), (2, 10), (10, 10)]), line(6, 11, 6, 3, 1.6), sheets), 18, 18)


def lock_buttons():
    glyph_strip(P, "btn_lock_dis_nor_hot_press.png", padlock(False), 16, 16)
    glyph_strip(P, "btn_lock2_dis_nor_hot_press.png", padlock(True), 16, 16)


if __name__ == "__main__":
    lock_buttons()
    layer_buttons()

#!/usr/bin/env python3
"""Draws the images of the media library panel (add and delete buttons, the
media-kind filter buttons, the view-mode buttons, the preplan and key-visual
buttons of the bottom bar, the slider handle and the picture-optimisation
buttons) into resources/Resources/.

Run it again after changing a drawing; the PNG files are committed."""

import os

from draw_images import (ROOT, Canvas, circle, glyph_strip, line, minus, outline_rect, poly, rect, rgba, ring, rrect,
                         shifted, union)

P = "MediaLibPanel"


def save(canvas, name):
    path = os.path.join(ROOT, P)
    os.makedirs(path, exist_ok=True)
    canvas.save(os.path.join(path, name))


def checked_strip(name, glyph, w, h):
    """The checked look of a toggle: four frames with a blue face and white ink."""
    c = Canvas(4 * w, h)
    looks = [(rgba("#2b3c52"), rgba("#7f8a99")), (rgba("#1666c9"), rgba("#ffffff")),
             (rgba("#2f7de0"), rgba("#ffffff")), (rgba("#0f4f9e"), rgba("#ffffff"))]
    for i, (face, ink) in enumerate(looks):
        ox = w * i
        c.fill(shifted(rrect(0.5, 0.5, w - 0.5, h - 0.5, min(w, h) / 6), ox, 0), face, (ox, 0, ox + w, h))
        c.fill(shifted(glyph, ox, 0), ink, (ox, 0, ox + w, h))
    save(c, name)


def toggle(name, glyph, w, h):
    glyph_strip(P, name + "_dis_nor_hot_press.png", glyph, w, h)
    checked_strip(name + "_checked_dis_nor_hot_press.png", glyph, w, h)


def scaled(points, s, ox=0.0, oy=0.0):
    return [(x * s + ox, y * s + oy) for x, y in points]


def control_buttons():
    # Add media: an open folder with a plus, 34 x 34.
    folder = union(poly([(6, 10), (14, 10), (16, 12), (28, 12), (28, 26), (6, 26)]))
    plus = union(rect(19, 15.5, 21, 24.5), rect(15.5, 19, 24.5, 21))
    glyph_strip(P, "btn_addmedia_dis_nor_hot_press.png", minus(folder, plus), 34, 34)
    # Delete: a bin, 24 x 24.
    bin_ = union(rect(7, 8, 17, 19), rect(5, 5.5, 19, 7), rect(10, 4, 14, 5.5))
    slots = union(rect(9.5, 10, 10.5, 17), rect(11.5, 10, 12.5, 17), rect(13.5, 10, 14.5, 17))
    glyph_strip(P, "btn_deletemedia_dis_nor_hot_press.png", minus(bin_, slots), 24, 24)


def filter_glyphs():
    """16 x 16 glyphs of the media kinds."""
    return {
        "all": union(rect(3, 3, 7, 7), rect(9, 3, 13, 7), rect(3, 9, 7, 13), rect(9, 9, 13, 13)),
        "video": union(rrect(2, 4, 11, 12, 1.5), poly([(11, 8), (14.5, 5), (14.5, 11)])),
        "audio": union(circle(5.5, 12, 2.5), rect(7, 3, 8.5, 12), poly([(8.5, 3), (13, 5), (13, 6.8), (8.5, 5)])),
        "picture": union(outline_rect(2, 3, 14, 13, 1.3), poly([(3.5, 11.5), (7, 7), (9.5, 10), (11, 8.5), (12.5, 11.5)]),
                         circle(10.5, 6, 1.2)),
        "subtitle": union(outline_rect(2, 3, 14, 13, 1.3), rect(4.5, 8.5, 11.5, 9.7), rect(4.5, 10.3, 9, 11.5)),
        "screen": union(outline_rect(2, 3, 14, 11, 1.3), rect(7.3, 11, 8.7, 13), rect(5, 12.8, 11, 14)),
        "office": union(outline_rect(3, 2, 13, 14, 1.3), rect(5, 5, 11, 6.2), rect(5, 7.5, 11, 8.7),
                        rect(5, 10, 9, 11.2)),
        "network": union(ring(8, 8, 5.6, 1.3), rect(2.5, 7.4, 13.5, 8.6), rect(7.4, 2.5, 8.6, 13.5)),
        "web": union(outline_rect(2, 3, 14, 13, 1.3), rect(2, 3, 14, 5.5), circle(4, 9, 0.1)),
        "capture": union(rrect(2, 5, 10.5, 12, 1.5), circle(13, 8.5, 2), rect(4, 3, 8, 5)),
    }


def filter_buttons():
    for name, glyph in filter_glyphs().items():
        toggle("btn_filter_" + name, glyph, 16, 16)


def view_buttons():
    tiles = lambda s: union(*(rect(x * s, y * s, (x + w) * s, (y + w) * s)
                              for x, y, w in ((3, 3, 4.5), (8.5, 3, 4.5), (3, 8.5, 4.5), (8.5, 8.5, 4.5))))
    rows = lambda s: union(*(rect(3 * s, y * s, 13 * s, (y + 1.5) * s) for y in (3.5, 7.25, 11)))
    toggle("btn_viewtiles", tiles(1), 16, 16)
    toggle("btn_viewlist", rows(1), 16, 16)
    big = 35 / 16.0
    toggle("btn_viewtiles_big", tiles(big), 35, 35)
    toggle("btn_viewlist_big", rows(big), 35, 35)


def bottom_buttons():
    # Save a preplan: a disk, 18 x 18.
    disk = minus(rrect(3, 3, 15, 15, 1.5), union(rect(5.5, 3, 12, 7.5), rect(5.5, 10, 12.5, 15)))
    glyph_strip(P, "btn_saveprePlan_dis_nor_hot_press.png", disk, 18, 18)
    # Picture key visual: a frame with a hill, 20 x 20; checked when the key visual is saved as a picture.
    kv = union(outline_rect(3, 4, 17, 16, 1.4), poly([(5, 14), (9, 9), (12, 12), (13.5, 10.5), (15.5, 14)]))
    toggle("btn_kvpicture", kv, 20, 20)


def slider_handle():
    c = Canvas(12, 12)
    c.fill(rrect(0, 0, 12, 12, 2), rgba("#abb0b3"))
    c.fill(rect(4, 3, 5, 9), rgba("#6e7478"))
    c.fill(rect(7, 3, 8, 9), rgba("#6e7478"))
    path = os.path.join(ROOT, "control")
    os.makedirs(path, exist_ok=True)
    c.save(os.path.join(path, "icon_huakuai2.png"))


def optimisation_buttons():
    # Automatic optimisation on or off: a picture with a spark, 26 x 26.
    picture = union(outline_rect(4, 6, 19, 20, 1.5), poly([(6, 18), (10, 12), (13, 16), (15, 14), (17, 18)]))
    spark = poly([(21, 3), (22.2, 6.8), (26, 8), (22.2, 9.2), (21, 13), (19.8, 9.2), (16, 8), (19.8, 6.8)])
    toggle("btn_picopt_state", union(picture, spark), 26, 26)
    # Optimise the selection now: a tick.
    glyph_strip(P, "btn_picopt_deal_dis_nor_hot_press.png",
                union(line(6, 13.5, 11, 18.5, 2.6), line(11, 18.5, 20, 8, 2.6)), 26, 26)
    # Undo the optimisation: a cross.
    glyph_strip(P, "btn_picopt_cancel_dis_nor_hot_press.png",
                union(line(7.5, 7.5, 18.5, 18.5, 2.6), line(18.5, 7.5, 7.5, 18.5, 2.6)), 26, 26)


if __name__ == "__main__":
    control_buttons()
    filter_buttons()
    view_buttons()
    bottom_buttons()
    slider_handle()
    optimisation_buttons()

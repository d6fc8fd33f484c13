/*
 * Supplies a fixed sample tree and two recursive checks, so that a test can pass the tree through
 * a copy or a save and load and see what was lost. The checks add to pack equality: one compares
 * node names, the other looks at the parent link and index of the children. All functions are
 * inline so that several test sources can include the header.
 */
#pragma once
// A pack of three levels that holds every kind of value the program stores.

#include "core/datapack.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QStringList>
#include <QVariantMap>

inline QImage makeTestImage()
{
    QImage image(3, 2, QImage::Format_ARGB32);
    // Row by row: index 4 lands at x = 4 % 3 = 1, y = 4 / 3 = 1. Partly and fully transparent
    // pixels make a lost alpha channel visible.
    const QRgb pixels[6] = {qRgba(255, 0, 0, 255),   qRgba(0, 255, 0, 255), qRgba(0, 0, 255, 255),
                            qRgba(10, 20, 30, 128),  qRgba(0, 0, 0, 0),     qRgba(255, 255, 255, 255)};
    for (int i = 0; i < 6; ++i)
        image.setPixel(i % 3, i / 3, pixels[i]);
    return image;
}

inline VDataPack makeRichPack()
{
    VDataPack root;
    root.setName(QStringLiteral("project"));
    root.setAttribute(QStringLiteral("count"), 42);
    // The shift binds tighter than the bar, so this is 2^62 + 5, which neither 32 bits nor a
    // double can hold exactly.
    root.setAttribute(QStringLiteral("big"), qlonglong(1) << 62 | 5);
    root.setAttribute(QStringLiteral("on"), true);
    root.setAttribute(QStringLiteral("ratio"), 1.0 / 3.0);
    root.setAttribute(QStringLiteral("gain"), 1.5f);
    root.setAttribute(QStringLiteral("title"), QStringLiteral("Show \u8282\u76ee \u00fc \U0001F3AC"));
    root.setAttribute(QStringLiteral("nothing"), QVariant());

    VDataPack program;
    program.setName(QStringLiteral("program"));
    program.setAttribute(QStringLiteral("tags"), QStringList{"a", "", "long tag"});
    // The length is given because the data starts with a zero byte; 8 covers the seven written
    // bytes and the literal's closing zero.
    program.setAttribute(QStringLiteral("blob"), QByteArray("\x00\x01\xff raw", 8));
    program.setAttribute(QStringLiteral("size"), QSize(1920, 1080));
    QVariantMap map;
    map.insert(QStringLiteral("x"), 1);
    map.insert(QStringLiteral("y"), QStringLiteral("why"));
    map.insert(QStringLiteral("inner"), QVariantMap{{"deep", 2.5}});
    program.setAttribute(QStringLiteral("map"), map);
    // program gets its children only after this line, so the tree relies on the handle and the
    // tree sharing one node.
    root.appendChild(program);

    VDataPack layer;
    layer.setName(QStringLiteral("layer"));
    layer.setAttribute(QStringLiteral("index"), -7);
    layer.setImage(makeTestImage());
    program.appendChild(layer);

    VDataPack empty;
    empty.setName(QString());
    program.appendChild(empty);

    VDataPack second;
    second.setName(QStringLiteral("program"));
    second.setAttribute(QStringLiteral("count"), 0);
    root.appendChild(second);
    return root;
}

// Node names take no part in pack equality; this compares them too.
inline bool sameNames(const VDataPack& a, const VDataPack& b)
{
    // Equal child counts make every index in the loop valid for both packs.
    if (a.name() != b.name() || a.childCount() != b.childCount())
        return false;
    for (int i = 0; i < a.childCount(); ++i) {
        if (!sameNames(a.childAt(i), b.childAt(i)))
            return false;
    }
    return true;
}

// Every child answers the node above it as its parent.
inline bool parentLinksSound(const VDataPack& p)
{
    for (int i = 0; i < p.childCount(); ++i) {
        const VDataPack c = p.childAt(i);
        // Parents are compared by node, since two handles can stand for the same node. The parent
        // of the pack passed in first is not looked at.
        if (c.parent().node() != p.node() || c.indexInParent() != i || !parentLinksSound(c))
            return false;
    }
    return true;
}

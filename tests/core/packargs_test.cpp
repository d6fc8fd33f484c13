/*
 * Checks how packArgs stores arguments by position under "_key0", "_key1" and so on, and how
 * unpackArgs reads them back. Plain values sit in the attribute itself, model objects travel as
 * guids, and records, lists, maps, images and packs go into child nodes whose index the attribute
 * holds. Several tests send the pack through its base64 text between the two steps. Targets often
 * start with a value, because the result depends on it: an absent position leaves the target
 * alone, an unconvertible plain value resets it, and lists of records are appended to.
 */
#include "core/packargs.h"
#include "core/programrecords.h"
#include "core/safeobject.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Gets its guid on construction, since the guid is what a packed pointer is reduced to and later
// found by.
struct Target : VSafeObject
{
    Target() { setGuid(VSafeObjectRegistry::createGuid()); }
};
// A separate class with a valid guid of its own, for the case where the object exists but the
// pointer it is read into has another class.
struct OtherTarget : VSafeObject
{
    OtherTarget() { setGuid(VSafeObjectRegistry::createGuid()); }
};

// A record that travels positionally, as the prize entries do.
struct Prize
{
    QString name;
    int count = 0;
    int drawn = 0;
};
// Only the order ties a value to its field: name is "_key0", count "_key1" and drawn "_key2" of
// the node. unpackRecord must list the fields in the same order.
void packRecord(const Prize& p, VDataPack& node)
{
    VDataPack::packArgs(node, p.name, p.count, p.drawn);
}
void unpackRecord(Prize& p, const VDataPack& node)
{
    VDataPack::unpackArgs(node, p.name, p.count, p.drawn);
}

// Keeps the order in which the pack visits its attributes, so comparing the result checks the
// order as well as the names.
QStringList keysOf(const VDataPack& pack)
{
    QStringList keys;
    pack.forEachAttribute([&](const QString& k, const QVariant&) { keys << k; });
    return keys;
}

TEST(PackArgs, PlainKindsRoundTripUnderConsecutiveKeys)
{
    VDataPack pack;
    const QVariantMap map{{"a", 1}, {"b", "x"}};
    // The byte array needs its explicit length, as its first byte is zero and would end a C
    // string. The value 1 << 40 does not fit in 32 bits, so a narrowed store would show.
    VDataPack::packArgs(pack, 7, long(8), true, qint64(1) << 40, 1.5f, 2.25, QString("text"),
             QStringList{"p", "q"}, QByteArray("\x00\x01", 2), QSize(3, 4), map);
    // Sorted as text, "_key10" would follow "_key1"; here it must come last, in argument order.
    EXPECT_EQ(keysOf(pack), (QStringList{"_key0", "_key1", "_key2", "_key3", "_key4", "_key5",
                                         "_key6", "_key7", "_key8", "_key9", "_key10"}));
    // The string list and the variant map count as plain too and take no child node.
    EXPECT_EQ(pack.childCount(), 0);
    // Argument 1 was a long, yet it is stored as an int, while the qint64 and the float keep their
    // own kinds.
    EXPECT_EQ(pack.arg(1).userType(), QMetaType::Int);
    EXPECT_EQ(pack.arg(3).userType(), QMetaType::LongLong);
    EXPECT_EQ(pack.arg(4).userType(), QMetaType::Float);

    // Through the text form, as a peer receives it.
    const VDataPack received = VDataPack::fromBase64(pack.toBase64());
    int i = 0;
    long l = 0;
    bool b = false;
    qint64 big = 0;
    float f = 0;
    double d = 0;
    QString s;
    // Starts filled to show that a string list is replaced as a whole, unlike the list of records
    // in a later test.
    QStringList list{"old"};
    QByteArray bytes;
    QSize size;
    QVariantMap m;
    VDataPack::unpackArgs(received, i, l, b, big, f, d, s, list, bytes, size, m);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(l, 8);
    EXPECT_TRUE(b);
    EXPECT_EQ(big, qint64(1) << 40);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, 2.25);
    EXPECT_EQ(s, "text");
    EXPECT_EQ(list, (QStringList{"p", "q"}));
    EXPECT_EQ(bytes, QByteArray("\x00\x01", 2));
    EXPECT_EQ(size, QSize(3, 4));
    EXPECT_EQ(m, map);
}

TEST(PackArgs, PlainReadsConvertOrFallBackToTheTypeDefault)
{
    struct Case
    {
        QVariant stored;
        int expected;
    };
    const Case cases[] = {{QString("123"), 123}, {QString("abc"), 0}, {QVariant(), 0}, {true, 1}};
    for (const auto& c : cases) {
        VDataPack pack;
        pack.setAttribute("_key0", c.stored);
        // 55 is none of the expected results, so a read that left the target alone would fail.
        // Text such as "abc" and an invalid variant both give 0.
        int value = 55;
        VDataPack::unpackArgs(pack, value);
        EXPECT_EQ(value, c.expected) << c.stored.toString().toStdString();
    }

    VDataPack pack;
    pack.setAttribute("_key0", QString("not a size"));
    int untouched = 9;
    // Starts valid, so the invalid size afterwards proves that the failed conversion wrote a
    // default QSize, which is -1 by -1.
    QSize size(1, 1);
    VDataPack::unpackArgs(pack, size, untouched);
    EXPECT_FALSE(size.isValid());
    EXPECT_EQ(untouched, 9);  // no "_key1": left as it was
}

TEST(PackArgs, ModelObjectsTravelAsGuids)
{
    Target target;
    OtherTarget other;
    VDataPack pack;
    // A null pointer is still given a position, with kNullObjectGuid as its text, so the arguments
    // after it keep their keys.
    const Target* none = nullptr;
    VDataPack::packArgs(pack, &target, none, &other);
    EXPECT_EQ(pack.arg(0).toString(), target.guid());
    EXPECT_EQ(pack.arg(1).toString(), kNullObjectGuid);

    Target* a = nullptr;
    // This pointer and the next start non-null, so null afterwards means that they were written.
    // The third position holds the guid of an OtherTarget, which does not fit a Target pointer.
    Target* b = &target;
    Target* wrongClass = &target;
    VDataPack::unpackArgs(pack, a, b, wrongClass);
    EXPECT_EQ(a, &target);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(wrongClass, nullptr);

    // A vanished object reads back as null.
    VDataPack gone;
    {
        // Destroyed at the end of the block, while the pack keeps the guid text.
        Target temporary;
        VDataPack::packArgs(gone, &temporary);
    }
    Target* c = &target;
    VDataPack::unpackArgs(gone, c);
    EXPECT_EQ(c, nullptr);
}

TEST(PackArgs, RecordsListsAndMapsGoIntoChildNodes)
{
    VDataPack pack;
    // Three children are there beforehand, so that a child index differs from the argument
    // position: arguments 0 to 3 land in children 3 to 6, seven children in all.
    for (int i = 0; i < 3; ++i)
        pack.appendChild(VDataPack());
    const QList<Prize> prizes{{"first", 1, 0}, {"second", 3, 2}};
    const QVector<int> numbers{4, 5, 6};
    QMap<QString, QString> map;
    map.insert("zeta", "1");
    map.insert("alpha", "2");
    VDataPack::packArgs(pack, Prize{"solo", 2, 1}, prizes, numbers, map);

    EXPECT_EQ(pack.arg(0).toInt(), 3);
    EXPECT_EQ(pack.arg(1).toInt(), 4);
    EXPECT_EQ(pack.arg(2).toInt(), 5);
    EXPECT_EQ(pack.arg(3).toInt(), 6);
    ASSERT_EQ(pack.childCount(), 7);
    // list node -> element node -> record node
    const VDataPack prizeList = pack.childAt(4);
    ASSERT_EQ(prizeList.childCount(), 2);
    EXPECT_EQ(prizeList.childAt(1).arg(0).toInt(), 0);
    // The element's "_key0" is 0, the index of its only child, and that child is the record node
    // with the name under its own "_key0".
    EXPECT_EQ(prizeList.childAt(1).firstChild().arg(0).toString(), "second");
    // map entries in ascending key order
    EXPECT_EQ(pack.childAt(6).childAt(0).arg(0).toString(), "alpha");
    EXPECT_EQ(pack.childAt(6).childAt(1).arg(0).toString(), "zeta");

    const VDataPack received = VDataPack::fromBase64(pack.toBase64());
    Prize solo;
    // Prefilled to show that reading adds to a list: "kept" stays at 0, and "first" and "second"
    // follow at 1 and 2.
    QList<Prize> readPrizes{{"kept", 9, 9}};
    QVector<int> readNumbers;
    // Reading merges into the map: "alpha" is overwritten, "other" stays and "zeta" is added.
    QMap<QString, QString> readMap{{"alpha", "old"}, {"other", "x"}};
    VDataPack::unpackArgs(received, solo, readPrizes, readNumbers, readMap);
    EXPECT_EQ(solo.name, "solo");
    EXPECT_EQ(solo.count, 2);
    ASSERT_EQ(readPrizes.size(), 3);  // appended after what was there
    EXPECT_EQ(readPrizes.at(0).name, "kept");
    EXPECT_EQ(readPrizes.at(2).name, "second");
    EXPECT_EQ(readPrizes.at(2).drawn, 2);
    EXPECT_EQ(readNumbers, numbers);
    EXPECT_EQ(readMap, (QMap<QString, QString>{{"alpha", "2"}, {"other", "x"}, {"zeta", "1"}}));
}

TEST(PackArgs, ImagesPacksAndPairs)
{
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    VDataPack inner;
    inner.setName("inner");
    inner.setAttribute("k", 1);
    const QList<std::pair<QString, int>> pairs{{"a", 1}, {"b", 2}};
    VDataPack pack;
    VDataPack::packArgs(pack, image, inner, pairs);
    // The same node, not a copy: after packing, inner still refers to a node that now belongs to
    // the pack's tree.
    EXPECT_EQ(pack.childAt(1).firstChild().node(), inner.node());  // moved under a wrapper

    const VDataPack received = VDataPack::fromBase64(pack.toBase64());
    QImage readImage;
    VDataPack readPack;
    QList<std::pair<QString, int>> readPairs;
    VDataPack::unpackArgs(received, readImage, readPack, readPairs);
    // Images compare equal only in the same pixel format, and the decoded one may come back in
    // another.
    EXPECT_EQ(readImage.convertToFormat(QImage::Format_ARGB32), image);
    EXPECT_EQ(readPack.name(), "inner");
    EXPECT_EQ(readPack.attribute("k").toInt(), 1);
    EXPECT_EQ(readPairs, pairs);
}

// A peer's pack may name a child that is not there or is empty: such a position
// reads as absent and nothing crashes.
TEST(PackArgs, DamagedChildIndexesReadAsAbsent)
{
    // With a single child in the pack, 5 is past the end, -1 is negative and "x" is no number.
    // Index 0 does name a child, but one with nothing in it.
    const QVariant indexes[] = {QVariant(5), QVariant(-1), QVariant(QString("x")), QVariant(0)};
    for (const QVariant& index : indexes) {
        SCOPED_TRACE(index.toString().toStdString());
        VDataPack pack;
        pack.appendChild(VDataPack());  // child 0: an empty node
        // Gives all six targets below the same bad index, one key for each.
        for (int i = 0; i < 6; ++i)
            pack.setAttribute(PackArgs::key(i), index);
        Prize prize{"keep", 1, 2};
        QImage image(1, 1, QImage::Format_ARGB32);
        VDataPack packValue;
        packValue.setName("keep");
        QList<Prize> prizes{{"one", 1, 1}};
        st_LayerInfoStru layer;
        layer.name = "mine";
        QMap<QString, QString> map{{"k", "v"}};
        VDataPack::unpackArgs(pack, prize, image, packValue, prizes, layer, map);
        EXPECT_EQ(prize.name, "keep");
        EXPECT_EQ(image.size(), QSize(1, 1));
        EXPECT_EQ(packValue.name(), "keep");
        // Still just the element from before: a damaged list position adds nothing.
        EXPECT_EQ(prizes.size(), 1);
        EXPECT_EQ(layer.name, "mine");
        EXPECT_EQ(map.size(), 1);
    }

    // A list element whose record index names no child gives a default element.
    VDataPack pack;
    pack.setAttribute("_key0", 0);
    VDataPack list;
    VDataPack element;
    // The element node has no children, so index 3 leads nowhere. The element itself still counts,
    // and the list gets one Prize with an empty name.
    element.setAttribute("_key0", 3);
    list.appendChild(element);
    pack.appendChild(list);
    QList<Prize> prizes;
    VDataPack::unpackArgs(pack, prizes);
    ASSERT_EQ(prizes.size(), 1);
    EXPECT_TRUE(prizes.at(0).name.isEmpty());
}

TEST(PackArgs, ProgramRecordsAreRecordArguments)
{
    st_LayerInfoStru layer;
    layer.guid = "{layer}";
    layer.name = "Layer 1";
    layer.lock = false;
    VDataPack pack;
    VDataPack::packArgs(pack, QString("first"), layer);
    // The plain string before it uses no child, so the layer is argument 1 but child 0. Its fields
    // are stored by name, not by position.
    EXPECT_EQ(pack.arg(1).toInt(), 0);
    EXPECT_EQ(pack.firstChild().attribute("name").toString(), "Layer 1");
    st_LayerInfoStru read;
    // Set to the opposite of the packed value, so that false afterwards can only come from the
    // pack.
    read.lock = true;
    // Reads position 1 alone, without a target for the string at position 0.
    VDataPack::unpackArg<1>(pack, read);
    EXPECT_EQ(read.guid, "{layer}");
    EXPECT_FALSE(read.lock);
}

}  // namespace

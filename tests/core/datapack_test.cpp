/*
 * Checks how a tree node with ordered attributes, a name and children behaves in memory, and then
 * its binary stream and base64 forms. Small helpers build parents with named children and flatten
 * keys or names into lists, so that a comparison covers order too. Copies of a pack share one
 * node, so independent trees come from clone or from building anew, and identity is checked by
 * node pointers. Equality passes over names, which is why the round trips pair it with sameNames.
 * Literal hex pins the stream layout, so a change shows even if writer and reader change together.
 */
#include "core/datapack.h"
#include "packfixtures.h"

#include <QBuffer>
#include <QDataStream>
#include <gtest/gtest.h>

namespace {

// Lists keys in stored order and repeats a key that is stored twice, so duplicates can be seen in
// the result.
QStringList keysOf(const VDataPack& p)
{
    QStringList keys;
    p.forEachAttribute([&](const QString& k, const QVariant&) { keys << k; });
    return keys;
}

QStringList namesOf(const QVector<VDataPack>& list)
{
    QStringList names;
    for (const VDataPack& p : list)
        names << p.name();
    return names;
}

VDataPack named(const QString& name)
{
    VDataPack p;
    p.setName(name);
    return p;
}

// The children live on through the parent's list after their own handles are gone. The reverse
// does not hold: a caller must keep the parent, because a child's link does not.
VDataPack parentWith(const QStringList& childNames)
{
    VDataPack p = named("P");
    for (const QString& n : childNames)
        p.appendChild(named(n));
    return p;
}

// --- the node and its attributes -------------------------------------------

TEST(DataPack, NewNodeIsNamedUnkownValidEmptyAndParentless)
{
    VDataPack p;
    EXPECT_TRUE(p.isValid());
    // The default name goes into the stream letter by letter, and kNewPackBytes holds the same six
    // letters, so the two can only change together.
    EXPECT_EQ(p.name(), "unkown");
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(p.childCount(), 0);
    EXPECT_FALSE(p.parent().isValid());
    EXPECT_EQ(p.indexInParent(), -1);

    // A null pack is empty as well, so isEmpty cannot tell it from a new node; isValid can.
    VDataPack null(nullptr);
    EXPECT_FALSE(null.isValid());
    EXPECT_TRUE(null.isEmpty());
}

TEST(DataPack, CopiesShareTheNode)
{
    VDataPack a;
    VDataPack b = a;
    b.setAttribute("k", 1);
    b.setName("shared");
    EXPECT_EQ(a.attribute("k"), 1);
    EXPECT_EQ(a.name(), "shared");
}

TEST(DataPack, SettingAnExistingKeyKeepsItsPlaceAndMergeAppendsNewKeys)
{
    VDataPack p;
    p.setAttribute("x", 1);
    p.setAttribute("y", 2);
    p.setAttribute("x", 3);
    EXPECT_EQ(keysOf(p), (QStringList{"x", "y"}));
    EXPECT_EQ(p.attribute("x"), 3);

    // This merges instead of replacing: x is not in the argument and must keep its 3.
    p.setAttributes(VOrderedVariantMap{{"y", 5}, {"z", 6}});
    EXPECT_EQ(keysOf(p), (QStringList{"x", "y", "z"}));
    EXPECT_EQ(p.attribute("x"), 3);
    EXPECT_EQ(p.attribute("y"), 5);
    EXPECT_EQ(p.attribute("z"), 6);
}

TEST(DataPack, ReadingAnAbsentKeyGivesTheDefaultAndAddsNothing)
{
    VDataPack p;
    EXPECT_EQ(p.attribute("missing", 7), 7);
    EXPECT_FALSE(p.attribute("missing").isValid());
    EXPECT_FALSE(p.hasAttribute("missing"));
    EXPECT_TRUE(p.isEmpty());
}

TEST(DataPack, PositionalArgumentKeys)
{
    VDataPack p;
    p.setAttribute("_key0", "zero");
    p.setAttribute("_key12", 12);
    // A near miss on purpose: arg(12) has to look up "_key12" without padding, and must not end up
    // at this entry.
    p.setAttribute("_key012", "padded");
    EXPECT_EQ(p.arg(0), "zero");
    EXPECT_EQ(p.arg(12), 12);
    EXPECT_FALSE(p.arg(3).isValid());
}

TEST(DataPack, DuplicateKeysFromPairsLastWinsAndMergeKeepsOne)
{
    // Building from pairs keeps both entries, and a lookup finds the later one. Merging them into
    // a pack goes key by key, so the second write replaces the first value and one entry is left.
    VOrderedVariantMap m{{"k", 1}, {"k", 2}};
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m.items.front().second, 1);
    EXPECT_EQ(m.items.back().second, 2);
    EXPECT_EQ(m.value("k"), 2);

    VDataPack p;
    p.setAttributes(m);
    EXPECT_EQ(p.attributes().size(), 1);
    EXPECT_EQ(p.attribute("k"), 2);
}

TEST(DataPack, CopiedAttributeStoreHasItsOwnIndex)
{
    VOrderedVariantMap a{{"k", 1}};
    VOrderedVariantMap b = a;
    // Writes through the lookup by key. If the copy's index still led to the original's items,
    // this would change a instead of b. The assignment and the move below are checked for the same
    // mistake.
    b.valueRef("k") = 2;
    EXPECT_EQ(a.value("k"), 1);
    EXPECT_EQ(b.value("k"), 2);
    a = b;
    b.valueRef("k") = 3;
    EXPECT_EQ(a.value("k"), 2);
    VOrderedVariantMap moved = std::move(b);
    moved.valueRef("k") = 4;
    EXPECT_EQ(moved.value("k"), 4);
    EXPECT_EQ(moved.size(), 1);
}

TEST(DataPack, Image)
{
    VDataPack p;
    EXPECT_TRUE(p.image().isNull());
    p.setImage(makeTestImage());
    EXPECT_EQ(p.image(), makeTestImage());
    // The image is an ordinary attribute under the key "image", so it can be overwritten; a value
    // of another type reads as a null image.
    p.setAttribute("image", 5);
    EXPECT_TRUE(p.image().isNull());
}

TEST(DataPack, IsEmpty)
{
    VDataPack p = named("only a name");
    EXPECT_TRUE(p.isEmpty());
    VDataPack withAttribute;
    withAttribute.setAttribute("a", 1);
    EXPECT_FALSE(withAttribute.isEmpty());
    VDataPack withChild;
    withChild.appendChild(VDataPack());
    EXPECT_FALSE(withChild.isEmpty());
}

// --- children --------------------------------------------------------------

TEST(DataPack, AppendMovesAChildFromItsFormerParent)
{
    VDataPack other = parentWith({"a", "b", "c"});
    VDataPack p = parentWith({"x"});
    VDataPack b = other.childAt(1);
    p.appendChild(b);
    EXPECT_EQ(namesOf(other.children()), (QStringList{"a", "c"}));
    EXPECT_EQ(namesOf(p.children()), (QStringList{"x", "b"}));
    EXPECT_EQ(b.parent().node(), p.node());
    EXPECT_EQ(b.indexInParent(), 1);

    // Appending a child of this same node moves it to the end.
    VDataPack q = parentWith({"1", "2", "3"});
    // The child has to leave its old place before it is added, or it would be listed twice: 1, 2,
    // 3 becomes 2, 3, 1.
    q.appendChild(q.firstChild());
    EXPECT_EQ(namesOf(q.children()), (QStringList{"2", "3", "1"}));
    EXPECT_TRUE(parentLinksSound(q));

    // appendTo is the same from the child's side.
    VDataPack c = named("c2");
    c.appendTo(q);
    EXPECT_EQ(q.childAt(3).name(), "c2");
}

TEST(DataPack, InsertChildPositions)
{
    struct Case
    {
        QStringList start;
        int index;
        QString moveFrom;  // name of an existing child to move, or a new one
        QStringList expected;
    };
    const Case cases[] = {
        {{"a", "b"}, 2, "n", {"a", "b", "n"}},
        {{"a", "b"}, 0, "n", {"n", "a", "b"}},
        {{"a", "b"}, 1, "n", {"a", "n", "b"}},
        {{}, 0, "n", {"n"}},
        // the index counts positions without the moved child
        {{"a", "b", "c"}, 2, "a", {"b", "c", "a"}},
        {{"a", "b", "c"}, 0, "c", {"c", "a", "b"}},
    };
    for (const Case& c : cases) {
        VDataPack p = parentWith(c.start);
        // Stands for a new node unless the loop finds a child of that name; then the handle leads
        // to the existing node, and inserting it is a move.
        VDataPack child = named(c.moveFrom);
        for (const VDataPack& existing : p.children()) {
            if (existing.name() == c.moveFrom)
                child = existing;
        }
        // Moving "a" to 2 in {a, b, c} first leaves {b, c}, where 2 is the end, so the result is
        // {b, c, a}. Counted with "a" still in place, it would land before "c" and give {b, a, c}.
        p.insertChild(child, c.index);
        EXPECT_EQ(namesOf(p.children()), c.expected) << c.start.join(",").toStdString() << " @" << c.index;
        EXPECT_TRUE(parentLinksSound(p));
    }
}

TEST(DataPack, ClearChildrenLeavesStaleLinksThatDetachToleratesAndAppendRepairs)
{
    VDataPack p = parentWith({"a", "b"});
    VDataPack c = p.childAt(1);
    // Only the list is emptied. The child still names p as its parent but is no longer found
    // there, which is why its index is -1.
    p.clearChildren();
    EXPECT_EQ(p.childCount(), 0);
    EXPECT_EQ(c.parent().node(), p.node());
    EXPECT_EQ(c.indexInParent(), -1);

    // Gives p a new child, so that detaching the stale one can be seen to clear its own link
    // without taking "z" out of the list.
    p.appendChild(named("z"));
    c.detach();
    EXPECT_FALSE(c.parent().isValid());
    EXPECT_EQ(namesOf(p.children()), QStringList{"z"});

    VDataPack q;
    q.appendChild(c);
    EXPECT_EQ(c.parent().node(), q.node());
    EXPECT_EQ(c.indexInParent(), 0);
}

TEST(DataPack, ParentLinkDoesNotKeepTheParentAlive)
{
    VDataPack child;
    {
        // This is the only handle to the parent, so the node goes away at the end of the block,
        // and the child's link must then read as no parent.
        VDataPack parent;
        parent.appendChild(child);
        EXPECT_TRUE(child.parent().isValid());
    }
    EXPECT_FALSE(child.parent().isValid());
    EXPECT_EQ(child.indexInParent(), -1);
    child.detach();  // nothing to leave
    EXPECT_FALSE(child.parent().isValid());
}

TEST(DataPack, ChildrenReturnsACopyOfTheList)
{
    VDataPack p = parentWith({"a"});
    QVector<VDataPack> list = p.children();
    // The list is a copy but its items are handles to the same nodes: adding to it leaves p alone,
    // while renaming through it reaches p's child.
    list.append(named("b"));
    list[0].setName("renamed");
    EXPECT_EQ(p.childCount(), 1);
    EXPECT_EQ(p.firstChild().name(), "renamed");
}

TEST(DataPack, OutOfRangeChildAccessGivesANullPack)
{
    VDataPack p = parentWith({"a"});
    EXPECT_FALSE(p.childAt(1).isValid());
    EXPECT_FALSE(p.childAt(-1).isValid());
    EXPECT_FALSE(VDataPack().firstChild().isValid());
}

TEST(DataPack, SortChildren)
{
    auto byName = [](VDataPack a, VDataPack b) { return a.name() < b.name(); };
    for (const QStringList& start : {QStringList{}, QStringList{"only"}, QStringList{"c", "a", "b"}}) {
        VDataPack p = parentWith(start);
        p.sortChildren(byName);
        QStringList sorted = start;
        sorted.sort();
        EXPECT_EQ(namesOf(p.children()), sorted);
        for (const VDataPack& c : p.children())
            EXPECT_EQ(c.parent().node(), p.node());
    }
}

// --- clone and equality ----------------------------------------------------

TEST(DataPack, CloneIsDeepAndEqual)
{
    VDataPack source = makeRichPack();
    VDataPack copy = source.clone();
    EXPECT_TRUE(copy == source);
    EXPECT_TRUE(sameNames(copy, source));
    EXPECT_FALSE(copy.parent().isValid());
    EXPECT_TRUE(parentLinksSound(copy));
    EXPECT_NE(copy.node(), source.node());
    EXPECT_NE(copy.firstChild().node(), source.firstChild().node());

    copy.firstChild().setName("renamed");
    copy.firstChild().setAttribute("size", QSize(1, 1));
    copy.setAttribute("count", 0);
    EXPECT_EQ(source.firstChild().name(), "program");
    EXPECT_EQ(source.firstChild().attribute("size"), QSize(1920, 1080));
    EXPECT_EQ(source.attribute("count"), 42);

    // A cloned child of a subtree has no parent.
    EXPECT_FALSE(source.firstChild().clone().parent().isValid());
}

TEST(DataPack, Equality)
{
    auto withAttrs = [](std::initializer_list<VOrderedVariantMap::Item> pairs) {
        VDataPack p;
        p.setAttributes(VOrderedVariantMap(pairs));
        return p;
    };
    struct Case
    {
        const char* what;
        VDataPack a, b;
        bool equal;
    };
    VDataPack same;
    VDataPack renamed = makeRichPack().clone();
    renamed.setName("other");
    renamed.firstChild().setName("other too");
    // Needs a tree of its own, since detaching a child changes the node that every copy shares.
    VDataPack oneChildLess = makeRichPack();
    oneChildLess.childAt(1).detach();
    VDataPack deepChange = makeRichPack();
    // A change two levels down must make the roots unequal, so the comparison has to go through
    // the whole tree.
    deepChange.firstChild().firstChild().setAttribute("index", 8);
    const Case cases[] = {
        {"two null packs", VDataPack(nullptr), VDataPack(nullptr), true},
        {"null and node", VDataPack(nullptr), VDataPack(), false},
        {"node and null", VDataPack(), VDataPack(nullptr), false},
        {"the same node", same, same, true},
        {"only names differ", makeRichPack(), renamed, true},
        {"other attribute order", withAttrs({{"a", 1}, {"b", 2}}), withAttrs({{"b", 2}, {"a", 1}}), false},
        {"other value", withAttrs({{"a", 1}}), withAttrs({{"a", 2}}), false},
        {"other key", withAttrs({{"a", 1}}), withAttrs({{"c", 1}}), false},
        {"extra attribute", withAttrs({{"a", 1}}), withAttrs({{"a", 1}, {"b", 1}}), false},
        {"one child less", makeRichPack(), oneChildLess, false},
        {"grandchild differs", makeRichPack(), deepChange, false},
        {"equal trees", makeRichPack(), makeRichPack(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
}

// --- stream and text forms -------------------------------------------------

const QByteArray kNewPackBytes = QByteArray::fromHex(
    "0000000000000000"            // no attributes
    "00000000"                    // no children
    "0000000c"                    // name length
    "0075006e006b006f0077006e");  // "unkown"

TEST(DataPackForm, NewPackWritesTheTwentyEightBytes)
{
    const QByteArray bytes = VDataPack().toByteArray();
    // 8 for the attribute count, 4 for the child count, 4 for the name length and 6 x 2 for the
    // letters.
    EXPECT_EQ(bytes.size(), 28);
    EXPECT_EQ(bytes.toHex(), kNewPackBytes.toHex());
    EXPECT_EQ(VDataPack().toBase64(), QString::fromLatin1(kNewPackBytes.toBase64()));
}

TEST(DataPackForm, ValueBytesFollowTheQt512Layout)
{
    struct Case
    {
        const char* what;
        QVariant value;
        const char* hex;  // type id, null flag, value
    };
    // The pieces of hex join into one string and are split only to show the fields: for -2 the
    // type is 2, the null flag 00 and the value fffffffe. A float keeps its own type id but takes
    // eight bytes, as a double does.
    const Case cases[] = {
        {"invalid", QVariant(), "00000000" "01"},
        {"int", -2, "00000002" "00" "fffffffe"},
        {"bool", true, "00000001" "00" "01"},
        {"qlonglong", qlonglong(1) << 40, "00000004" "00" "0000010000000000"},
        {"double", 1.5, "00000006" "00" "3ff8000000000000"},
        {"float, at double precision", 1.5f, "00000026" "00" "3ff8000000000000"},
        {"string", QStringLiteral("A"), "0000000a" "00" "00000002" "0041"},
        {"null string", QString(), "0000000a" "00" "ffffffff"},
        {"size", QSize(3, 4), "00000015" "00" "00000003" "00000004"},
        {"byte array", QByteArray("\x01\x02", 2), "0000000c" "00" "00000002" "0102"},
        {"string list", QStringList{"A"}, "0000000b" "00" "00000001" "00000002" "0041"},
        // the toolkit writes a map's entries from the last key to the first
        {"map", QVariantMap{{"a", 1}, {"b", 2}},
         "00000008" "00" "00000002" "00000002" "0062" "00000002" "00" "00000002"
         "00000002" "0061" "00000002" "00" "00000001"},
        {"null image", QVariant::fromValue(QImage()), "00000046" "00" "00000000"},
    };
    for (const Case& c : cases) {
        VDataPack p;
        // An empty name is written as a length of 0, the last four bytes expected below. A null
        // string would give ffffffff, as the "null string" case shows.
        p.setName("");
        p.setAttribute("k", c.value);
        const QByteArray expected = QByteArray::fromHex(
            QByteArray("0000000000000001" "00000002" "006b") + c.hex + "00000000" "00000000");
        EXPECT_EQ(p.toByteArray().toHex().toStdString(), expected.toHex().toStdString()) << c.what;
        // Reads the expected bytes, not the ones just written, so the reader is held to the layout
        // on its own.
        VDataPack back = VDataPack::fromBase64(QString::fromLatin1(expected.toBase64()));
        EXPECT_EQ(back.attribute("k"), c.value) << c.what;
        // The type is compared apart because QVariant equality converts between number types: 1.5
        // as a double would equal 1.5 as a float.
        EXPECT_EQ(back.attribute("k").userType(), c.value.userType()) << c.what;
    }
}

TEST(DataPackForm, ThreeLevelTreeRoundTripsThroughBothForms)
{
    const VDataPack source = makeRichPack();
    // Runs the same checks on the pack read from text and on the one read from the stream, which
    // the lambda builds on the spot.
    for (const VDataPack& back : {VDataPack::fromBase64(source.toBase64()), [&] {
             QByteArray bytes = source.toByteArray();
             QDataStream s(bytes);
             s.setVersion(QDataStream::Qt_5_12);
             VDataPack p;
             s >> p;
             return p;
         }()}) {
        EXPECT_TRUE(back == source);
        EXPECT_TRUE(sameNames(back, source));
        EXPECT_EQ(keysOf(back), keysOf(source));
        EXPECT_TRUE(parentLinksSound(back));
        EXPECT_FALSE(back.parent().isValid());
        EXPECT_EQ(back.firstChild().firstChild().image(), makeTestImage());
        EXPECT_EQ(back.attribute("gain").userType(), int(QMetaType::Float));
    }
}

TEST(DataPackForm, PackInsideAStreamOfAnotherVersionKeepsItsBytes)
{
    const VDataPack source = makeRichPack();
    QByteArray bytes;
    {
        QDataStream s(&bytes, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_5_15);
        s << qint32(7) << source << qint32(8);
        EXPECT_EQ(s.version(), QDataStream::Qt_5_15);
    }
    // The qint32 on either side takes four bytes, so what lies between them must be the pack
    // exactly as toByteArray writes it.
    EXPECT_EQ(bytes.mid(4, bytes.size() - 8), source.toByteArray());
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    qint32 before = 0, after = 0;
    VDataPack back;
    in >> before >> back >> after;
    EXPECT_EQ(before, 7);
    // The right number after the pack shows that reading it took its own bytes and not one more or
    // less.
    EXPECT_EQ(after, 8);
    EXPECT_TRUE(back == source);
    EXPECT_EQ(in.status(), QDataStream::Ok);
}

TEST(DataPackForm, DuplicateKeysSurviveTheStream)
{
    VDataPack p;
    // Assigned directly, because setAttributes would merge the pairs and leave one "k" to write.
    p.attributes() = VOrderedVariantMap{{"k", 1}, {"k", 2}};
    VDataPack back = VDataPack::fromBase64(p.toBase64());
    EXPECT_EQ(back.attributes().size(), 2);
    EXPECT_EQ(back.attribute("k"), 2);
    EXPECT_TRUE(back == p);
}

TEST(DataPackForm, ReadingIntoANodeAppendsAttributesAndReplacesChildren)
{
    VDataPack source;
    source.setName("read");
    source.setAttribute("a", 1);
    source.appendChild(named("new child"));
    const QByteArray bytes = source.toByteArray();

    VDataPack target = parentWith({"old"});
    VDataPack oldChild = target.firstChild();
    target.setAttribute("a", 0);
    target.setAttribute("z", 9);
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_5_12);
    s >> target;
    // The node's own entries come first and the one read is added behind them, although its key
    // exists already. Lookup takes the last, so "a" is now 1, not 0.
    EXPECT_EQ(keysOf(target), (QStringList{"a", "z", "a"}));
    EXPECT_EQ(target.attribute("a"), 1);
    EXPECT_EQ(namesOf(target.children()), QStringList{"new child"});
    EXPECT_EQ(target.name(), "read");
    EXPECT_TRUE(parentLinksSound(target));
    EXPECT_EQ(oldChild.indexInParent(), -1);
}

TEST(DataPackForm, TextDecodingSkipsSpacesAndLineBreaks)
{
    const VDataPack source = makeRichPack();
    const QString text = source.toBase64();
    EXPECT_FALSE(text.contains('\n'));
    EXPECT_EQ(text.size() % 4, 0);
    QString spaced;
    // Gaps follow the characters at 3, 10, 17, 24 and so on. Odd positions get a line break and
    // even ones two spaces, and as 7 and 4 share no factor, the gaps fall at every place within a
    // group of four.
    for (int i = 0; i < text.size(); ++i) {
        spaced += text[i];
        if (i % 7 == 3)
            spaced += (i % 2) ? QStringLiteral("\r\n") : QStringLiteral("  ");
    }
    const VDataPack back = VDataPack::fromBase64(spaced);
    EXPECT_TRUE(back == source);
    EXPECT_TRUE(sameNames(back, source));
}

TEST(DataPackForm, EmptyTextGivesAValidEmptyNodeWithAnEmptyName)
{
    // No text means no bytes, but the read still sets the name, so it is empty and not the default
    // of a new node.
    const VDataPack p = VDataPack::fromBase64(QString());
    EXPECT_TRUE(p.isValid());
    EXPECT_TRUE(p.isEmpty());
    EXPECT_TRUE(p.name().isEmpty());
}

TEST(DataPackForm, TextCutInAGrandchildKeepsTheRootAttributesOnly)
{
    const VDataPack source = makeRichPack();
    const QByteArray bytes = source.toByteArray();
    // The grandchild "layer" holds the image; cut inside its PNG data.
    const int at = bytes.indexOf("IDAT");
    ASSERT_GT(at, 0);
    // The root's attributes lie before the cut and survive. Its children and its name come later:
    // losing the end of one grandchild costs the root its whole list, and the name is never
    // reached.
    const VDataPack back = VDataPack::fromBase64(QString::fromLatin1(bytes.left(at).toBase64()));
    EXPECT_EQ(keysOf(back), keysOf(source));
    EXPECT_EQ(back.attribute("title"), source.attribute("title"));
    EXPECT_EQ(back.childCount(), 0);
    EXPECT_TRUE(back.name().isEmpty());
}

}  // namespace

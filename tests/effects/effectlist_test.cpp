// The effect list text read from stored files: value cutting, and texts that
// are damaged or made to harm the reader.
#include "effects/effectcatalogue.h"
#include "effects/effectlist.h"

#include <QDataStream>
#include <QImage>
#include <gtest/gtest.h>

namespace {

struct EffectListText : ::testing::Test
{
    static void SetUpTestSuite() { initEffectCatalogue(); }
};

QString base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// A stream made by hand: count, then for each effect its header and the raw
// bytes given as its values.
QByteArray stream(qint32 count, const std::function<void(QDataStream&)>& body)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << count;
    body(out);
    return bytes;
}

TEST_F(EffectListText, ValuesKeepAtMostFourDecimalsExceptTheCoverEffects)
{
    // Effect 25 has the parameters alpha, bright, saturation, contrast.
    const struct
    {
        QVariant value;
        QString expected;
    } cases[] = {
        {0.123456789, "0.1234"},
        {12, "12"},
        {QString("0.5"), "0.5"},
        {QString("-3.99999"), "-3.9999"},
        {1.5, "1.5"},
        {0.00001234, "0.0000"},      // exponent form: written out, never cut into "1.234e"
        {1.25e20, "125000000000000000000.0000"},
        {QString("1e-05"), "1e-05"},  // no ".": left as it is
        {QString("a.bcdefg"), "a.bcde"},
    };
    for (const auto& c : cases) {
        const QString text = writeEffectsStream({{25, true, false, {c.value}}});
        VDataPack node;
        readEffectList(text, node);
        ASSERT_EQ(node.childCount(), 1);
        EXPECT_EQ(node.childAt(0).attribute("alpha").toString(), c.expected) << c.value.toString().toStdString();
    }
    // The cover effect's values are never cut.
    VDataPack cover;
    readEffectList(writeEffectsStream({{kCoverEffectId, true, false, {0.123456789, QString("10|32_32,0.123456_0|0")}}}),
                   cover);
    EXPECT_EQ(cover.childAt(0).attribute("reverse").toString(), "0.123456789");
    EXPECT_EQ(cover.childAt(0).attribute("coverImage").toString(), "10|32_32,0.123456_0|0");
}

TEST_F(EffectListText, ValueCountsAgainstTheCatalogue)
{
    // Fewer values than parameters: the first parameters only. More: the
    // surplus is ignored. An unknown id keeps its header and gets no values.
    VDataPack node;
    readEffectList(writeEffectsStream({{25, true, true, {0.25}},
                                       {24, false, false, {0.5, 7, QString("x")}},
                                       {999, true, false, {1}}}),
                   node);
    ASSERT_EQ(node.childCount(), 3);
    EXPECT_EQ(node.childAt(0).attributes().size(), 5);  // name, type, enable, lineEdit, alpha
    EXPECT_EQ(node.childAt(0).attribute("alpha").toString(), "0.25");
    EXPECT_EQ(node.childAt(1).attributes().size(), 5);
    EXPECT_EQ(node.childAt(1).attribute("feather").toString(), "0.5");
    EXPECT_FALSE(node.childAt(1).attribute("enable").toBool());
    EXPECT_EQ(node.childAt(2).attribute("type").toUInt(), 999u);
    EXPECT_EQ(node.childAt(2).attributes().size(), 4);

    // A count of 0 leaves the node as it was.
    VDataPack untouched;
    untouched.setName("keep");
    readEffectList(writeEffectsStream({}), untouched);
    EXPECT_EQ(untouched.name(), "keep");
    EXPECT_EQ(untouched.childCount(), 0);
}

TEST_F(EffectListText, DamagedOrHostileTextsStopCleanly)
{
    const QList<VStoredEffect> good{{25, true, false, {1.0f, 0.5, 12, QString("0.5")}},
                                    {kCoverEffectId, false, true, {QString("true"), QString("10|32_32,0.1_0|0")}}};
    const QByteArray whole = QByteArray::fromBase64(writeEffectsStream(good).toLatin1());

    // Every truncation: no more effects than were written, and an effect that
    // lost part of its values has none at all.
    for (int cut = 0; cut < whole.size(); ++cut) {
        const QList<VStoredEffect> read = readEffectsStream(base64(whole.left(cut)));
        ASSERT_LE(read.size(), 2) << cut;
        for (int i = 0; i < read.size(); ++i) {
            const int written = good.at(i).values.size();
            EXPECT_TRUE(read.at(i).values.isEmpty() || read.at(i).values.size() == written) << cut;
        }
        VDataPack node;
        readEffectList(base64(whole.left(cut)), node);
        EXPECT_EQ(node.childCount(), read.size());
    }

    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const struct
    {
        const char* what;
        QByteArray bytes;
        int effects;  // how many the reader gives
    } cases[] = {
        {"count far beyond the bytes", stream(0x7fffffff, [](QDataStream& s) { s << qint32(25) << true << false << quint32(0); }), 1},
        {"negative count", stream(-5, [](QDataStream&) {}), 0},
        {"value count far beyond the bytes",
         stream(1, [](QDataStream& s) { s << qint32(25) << true << false << quint32(0xffffffff) << QVariant(1.5); }), 1},
        {"text whose length claims gigabytes",
         stream(1, [](QDataStream& s) { s << qint32(25) << true << false << quint32(1) << quint32(QMetaType::QString) << qint8(0) << quint32(0x7ffffffe); }), 1},
        {"picture value",
         stream(2, [&](QDataStream& s) {
             s << qint32(25) << true << false << quint32(1) << QVariant(picture);
             s << qint32(24) << true << false << quint32(1) << QVariant(0.5);
         }),
         1},
        {"nested lists", stream(1, [](QDataStream& s) {
             s << qint32(25) << true << false << quint32(1);
             for (int i = 0; i < 100000; ++i)
                 s << quint32(QMetaType::QVariantList) << qint8(0) << quint32(1);
         }), 1},
        {"user type by name",
         stream(1, [](QDataStream& s) { s << qint32(25) << true << false << quint32(1) << quint32(QMetaType::User) << qint8(0) << QByteArray("QImage"); }), 1},
    };
    for (const auto& c : cases) {
        const QList<VStoredEffect> read = readEffectsStream(base64(c.bytes));
        ASSERT_EQ(read.size(), c.effects) << c.what;
        for (const VStoredEffect& e : read)
            EXPECT_TRUE(e.values.isEmpty() || e.id == 24) << c.what;
    }

    // Garbage that is not Base64 at all reads as whatever bytes it decodes to.
    for (const char* garbage : {"!!!!", "@@@@@@@@@@@@", "AAAA", "/////////////w==", "\xff\xfe"}) {
        VDataPack node;
        readEffectList(QString::fromLatin1(garbage), node);
        EXPECT_LE(node.childCount(), 1) << garbage;
    }
}

}  // namespace

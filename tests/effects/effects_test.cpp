// The effect catalogue, cover masks and their text form, the applied effect
// object on a stand-in engine, and the effect-list text of file items.
#include "core/programrecords.h"
#include "effects/covermask.h"
#include "effects/effectcatalogue.h"
#include "effects/effectengine.h"
#include "effects/effectlist.h"
#include "effects/rendereffectobj.h"

#include <QBuffer>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>
#include <QStringList>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Records the effect calls as text ("set(effect1,stretch,1,TRUE)").
class RecordingEffects : public VEffectEngine
{
public:
    // One line per engine call, in call order. The tests compare whole lists, so an extra, missing
    // or reordered call fails them as surely as a wrong value does.
    QStringList calls;
    bool create = true;
    // The engine is a global slot: constructing the recorder fills it and destroying it clears it.
    // Effect objects declared after the recorder are destroyed before it, so their removal still
    // reaches it.
    RecordingEffects() { VEffectEngine::install(this); }
    ~RecordingEffects() override { VEffectEngine::install(nullptr); }

    // Handles are the counter cast to a pointer: 1 for the first effect, 2 for the next. They are
    // only printed, never dereferenced. With create off, the request is still logged, but null is
    // returned and the counter stays where it is.
    VEngineEffect* createEffect(const QString& key) override
    {
        calls << "create(" + key + ")";
        return create ? reinterpret_cast<VEngineEffect*>(quintptr(++m_count)) : nullptr;
    }
    void setEffectParam(VEngineEffect* e, const QString& name, int kind, const QString& value) override
    {
        calls << QStringLiteral("set(%1,%2,%3,%4)").arg(quintptr(e)).arg(name).arg(kind).arg(value);
    }
    // Copies the pixels, as the engine does during the call.
    void setEffectCover(VEngineEffect* e, const VCoverMask& mask) override
    {
        // Reads width * height * 4 bytes in one run, so the rows must lie without gaps at four
        // bytes a pixel. The checksum stands for the pixels in the call text; for an 8x8 mask it
        // covers 256 bytes.
        const CoverPictureRecord& r = mask.record();
        const QByteArray pixels(reinterpret_cast<const char*>(r.pixels), r.width * r.height * 4);
        calls << QStringLiteral("cover(%1,%2x%3,%4)").arg(quintptr(e)).arg(r.width).arg(r.height).arg(qChecksum(pixels.constData(), uint(pixels.size())));
    }
    void removeEffect(VEngineEffect* e) override { calls << QStringLiteral("remove(%1)").arg(quintptr(e)); }
    bool itemAddEffect(VEngineRenderItem*, VEngineEffect*) override { return true; }
    bool itemRemoveEffect(VEngineRenderItem*, VEngineEffect*) override { return true; }
    bool itemSetEffectEnable(VEngineRenderItem*, VEngineEffect*, bool) override { return true; }

private:
    int m_count = 0;
};

struct Effects : ::testing::Test
{
    // Runs once, before the first test of the suite. The catalogue is global, so every test here
    // reads the same tables.
    static void SetUpTestSuite() { initEffectCatalogue(); }
};

} // namespace

TEST_F(Effects, TheCatalogueNamesTwentyEightEffectsWithTheirParameters)
{
    // A fatal check, because first() and last() below need a list that is not empty.
    ASSERT_EQ(effectCatalogue.size(), 28);
    EXPECT_EQ(effectCatalogue.first().id, 26);
    EXPECT_EQ(effectCatalogue.last().key, "Adjust_rgb2");
    // Both outputs start with a marker text. Id 29 is not in the catalogue, and the markers
    // surviving the call show that an unknown id leaves the caller's strings alone instead of
    // clearing them.
    QString name = "unchanged", key = "unchanged";
    getEffectNameAndKey(29, name, key);
    EXPECT_EQ(name, "unchanged");
    getEffectNameAndKey(18, name, key);
    EXPECT_EQ(key, "Blur");
    EXPECT_EQ(name, QString::fromUtf8("模糊"));
    EXPECT_TRUE(getEffectParams(0).isEmpty());
    EXPECT_TRUE(getEffectParams(5).isEmpty());  // Invert has none
    EXPECT_EQ(getEffectParams(28).size(), 15);

    EXPECT_EQ(getEffectParamFloat(getEffectParams(26), "stretch"), 0.0f);  // "TRUE" is no number
    EXPECT_EQ(getEffectParamFloat(getEffectParams(20), "period"), 3500.0f);
    EXPECT_EQ(getEffectParamFloat(getEffectParams(20), "absent"), 0.0f);
    // A real boolean converts to 1, while the text "TRUE" above gives 0. How a parameter is stored
    // therefore decides what its number is.
    EXPECT_EQ(getEffectParamFloat({{"b", 1, QVariant(true)}}, "b"), 1.0f);
    EXPECT_EQ(getEffectParamFloat(getEffectParams(15), "featheramount"), 0.0025f);
    EXPECT_EQ(getEffectParams(27).at(4).value.toString().toFloat(), 1.02f) << "the text converts back to the float";

    // With two entries of the same name, setting the value changes the first and leaves the second
    // at 2. A name that is not in the list adds nothing, which the comparison with the copy shows.
    EffectParams twice{{"x", 0, 1.0f}, {"x", 0, 2.0f}};
    setEffectParamValue(twice, "x", 9.0f);
    EXPECT_EQ(twice.at(0).value.toFloat(), 9.0f);
    EXPECT_EQ(twice.at(1).value.toFloat(), 2.0f);
    const EffectParams before = twice;
    setEffectParamValue(twice, "nothing", 1);
    EXPECT_EQ(twice, before);

    for (const EffectDefinition& d : effectCatalogue) {
        if (d.id == 26) {
            EXPECT_EQ(d.icon, ":/effect/Resources/effect/icon_20texiao_caijian_big.png");
        } else if (d.id == 2) {
            EXPECT_EQ(d.icon, ":/effect/Resources/effect/icon_14texiao_mengceng.png");
        }
    }
    // These two ids are in no type table, so contains() is asked: value() would return a default
    // for them and hide the gap. The table has 19 entries against 28 effects, so callers have to
    // expect ids without a bit.
    EXPECT_FALSE(effectTypeBitById.contains(2));
    EXPECT_FALSE(effectTypeBitById.contains(3));
    EXPECT_EQ(effectTypeBitById.value(27), 0x400000);
    EXPECT_EQ(effectTypeBitById.size(), 19);
}

TEST_F(Effects, CoverDescriptionsRoundTripThroughTheirText)
{
    // Fields are split by "|": the kind comes first and the reverse flag last. For kind 10 the
    // middle field holds x_y pairs, the picture size first and then the corners, so
    // "10|1920_1080,0.5_1|1" is a 1920x1080 picture with one corner at (0.5, 1), reversed. Text
    // and written form may differ: "7" comes back as "7|0", and "11" as "11||0" with its empty
    // path kept.
    struct Case
    {
        QString text;
        int kind;
        QSize size;
        QVector<QPointF> points;
        bool reverse;
        QString path;
        QString written;  // what writing the parsed description gives
    } cases[] = {
        {"0|0", 0, {}, {}, false, "", "0|0"},
        {"3|1", 3, {}, {}, true, "", "3|1"},
        {"7", 7, {}, {}, false, "", "7|0"},
        {"11", 11, {}, {}, false, "", "11||0"},
        {"11|C:/mask.png|0", 11, {}, {}, false, "C:/mask.png", "11|C:/mask.png|0"},
        {"12", 12, {}, {}, false, "", "12"},
        {"10|1920_1080,0.5_1|1", 10, {1920, 1080}, {{0.5, 1}}, true, "", "10|1920_1080,0.5_1|1"},
        {"10|1920_1080,100_200,300.5_400,50_60|0", 10, {1920, 1080}, {{100, 200}, {300.5, 400}, {50, 60}}, false, "",
         "10|1920_1080,100_200,300.5_400,50_60|0"},
        {"10|1920_1080|0", 10, {1920, 1080}, {}, false, "", "10|1920_1080|0"},
        // A polygon whose picture has no height (a missing number reads as 0) is refused: no mask.
        {"10|1920,5|1", 12, {}, {}, false, "", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A fresh object for each case, so no field can pass with a value left by the case before.
        CoverShapeInfo info;
        parseCoverShapeInfo(c.text, info);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.size, c.size);
        EXPECT_EQ(info.points, c.points);
        EXPECT_EQ(info.reverse, c.reverse);
        EXPECT_EQ(info.imagePath, c.path);
        EXPECT_EQ(coverShapeInfoToString(info), c.written);
    }
    CoverShapeInfo kept;
    kept.kind = 5;
    parseCoverShapeInfo("", kept);
    EXPECT_EQ(kept.kind, 5) << "an empty text changes nothing";
    // Kind 12 is written as its bare number, so a reverse flag set on it is lost in the text.
    CoverShapeInfo twelve;
    twelve.kind = 12;
    twelve.reverse = true;
    EXPECT_EQ(coverShapeInfoToString(twelve), "12");
    // Coordinates are written with six significant digits: 1234.5678 becomes 1234.57. Corners with
    // more digits than that move slightly when a description is written and read again.
    CoverShapeInfo precise;
    precise.kind = 10;
    precise.size = {100, 100};
    precise.points = {{1234.5678, 2}};
    EXPECT_EQ(coverShapeInfoToString(precise), "10|100_100,1234.57_2|0");
}

// A mask description from a file or a peer is bounded before any picture is
// made of it: a 23000 x 23000 polygon took minutes and gigabytes on every
// open, a picture name that is a pipe held the main thread.
TEST_F(Effects, HostileMaskDescriptionsAreRefusedBeforeAPictureIsMade)
{
    // The loop includes its upper bound, so it adds kMaxCoverPoints + 1 corners, the smallest
    // count that has to be refused.
    QString manyCorners = "10|1920_1080";
    for (int i = 0; i <= kMaxCoverPoints; ++i)
        manyCorners += ",1_1";
    // 8 << 20 is 8388608 commas with nothing between them. Empty entries have to count towards the
    // corner limit too, or the whole text would be worked through.
    const QString endlessList = "10|1920_1080" + QString(8 << 20, QLatin1Char(',')) + "|0";
    // The reason is only a fragment of the expected message, so the wording around it can change.
    // Side length and pixel count are separate limits: 9000 x 10 is just 90,000 pixels but too
    // wide, while 8192 x 8192 is refused for its 67,108,864 pixels.
    struct Case
    {
        const char* what;
        QString text;
        const char* reason;
    } cases[] = {
        {"a 23000 x 23000 polygon", "10|23000_23000,0_0,23000_0,23000_23000|0", "23000 x 23000"},
        {"a picture wider than any mask", "10|9000_10,0_0,5_5|0", "9000 x 10"},
        {"more pixels than any mask", "10|8192_8192,0_0,5_5|0", "8192 x 8192"},
        {"a negative size", "10|-5_100,0_0|0", "-5 x 100"},
        {"too many corners", manyCorners, "more than"},
        {"eight million commas", endlessList, "more than"},
        {"a corner far outside", "10|1920_1080,0_0,1e30_5,5_5|0", "far outside"},
        {"a corner that is no number", "10|1920_1080,0_0,nan_5,5_5|0", "far outside"},
        {"a corner of infinity", "10|1920_1080,0_0,inf_5,5_5|0", "far outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer clock;
        clock.start();
        CoverShapeInfo info;
        // Starts from a valid kind, so finding 12 afterwards proves that the refusal overwrote it.
        // That differs from an empty text, which leaves the object as it was.
        info.kind = 3;
        QString why;
        EXPECT_FALSE(parseCoverShapeInfo(c.text, info, &why));
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << why.toStdString();
        EXPECT_EQ(info.kind, 12) << "a refused description is no mask";
        EXPECT_TRUE(info.points.isEmpty());
        EXPECT_TRUE(coverPictureFor(info).isNull());
        EXPECT_EQ(coverShapeInfoToString(info), "12");
        EXPECT_LT(clock.elapsed(), 5000);
    }
    // Corners a little outside the picture are kept: the mask clips them.
    CoverShapeInfo edge;
    // Accepted corners do not enlarge the picture: with corners at -20 and 150 it is still
    // 100x100, the size the text gives.
    EXPECT_TRUE(parseCoverShapeInfo("10|100_100,-20_-20,150_0,100_100|1", edge));
    EXPECT_EQ(edge.points.size(), 3);
    EXPECT_EQ(coverPictureFor(edge).size(), QSize(100, 100));

    // Picture files: a pipe is not waited on, a header past the limits is not decoded.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pipe = dir.filePath("mask.png");
    // Opening a named pipe for reading blocks until someone opens it for writing, and nobody does
    // here. A loader that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A PNG header (its checksums right) that declares 20000 x 20000 pixels.
    auto crc32 = [](const QByteArray& bytes) {
        // The CRC-32 that PNG chunks carry, computed bit by bit. The term 0u - (crc & 1u) is all
        // ones when the low bit is set and zero otherwise, so the polynomial is applied only for
        // set bits.
        quint32 crc = 0xFFFFFFFFu;
        for (char ch : bytes) {
            // The cast matters where char is signed: a byte of 0x80 or more would otherwise be
            // sign-extended and disturb the upper 24 bits.
            crc ^= uchar(ch);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    // A real small picture whose header is made to claim 20000 x 20000 pixels.
    QByteArray png;
    {
        QImage tiny(4, 4, QImage::Format_ARGB32);
        tiny.fill(Qt::green);
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(tiny.save(&out, "PNG"));
    }
    // A PNG starts with 8 signature bytes, then the header chunk's length (4) and type (4), so
    // width and height lie at offsets 16 and 20, both big-endian.
    png.replace(16, 8, be32(20000) + be32(20000));
    // The chunk checksum covers the type and its 13 data bytes, 17 bytes from offset 12, and is
    // stored right after them at 29. It has to be computed after the new size is in place, or the
    // header would be rejected as damaged and the size limit never tested.
    png.replace(29, 4, be32(crc32(png.mid(12, 17))));
    const QString huge = dir.filePath("huge.png");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png);
    }
    const QString good = dir.filePath("good.png");
    QImage small(8, 8, QImage::Format_ARGB32);
    small.fill(Qt::white);
    ASSERT_TRUE(small.save(good));
    ASSERT_EQ(QImageReader(huge).size(), QSize(20000, 20000)) << "the header reads";
    for (const QString& path : {pipe, huge, dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        QElapsedTimer clock;
        clock.start();
        CoverShapeInfo fromFile;
        // Parsing only takes over the path, so it succeeds for all three. The file is judged when
        // the picture is asked for, and the directory has to give no picture as well.
        ASSERT_TRUE(parseCoverShapeInfo("11|" + path + "|0", fromFile));
        EXPECT_TRUE(coverPictureFor(fromFile).isNull());
        EXPECT_LT(clock.elapsed(), 5000);
    }
    // The counterpart to the refusals: an ordinary small file still loads, so the null pictures
    // above do not come from a loader that refuses everything.
    EXPECT_EQ(loadCoverImageFile(good).size(), QSize(8, 8));
}

TEST_F(Effects, MaskPicturesComeFromTheirSourcesOrNotAtAll)
{
    const QImage square = renderCoverPolygon({100, 100}, {{10, 10}, {90, 10}, {90, 90}, {10, 90}});
    ASSERT_EQ(square.size(), QSize(100, 100));
    // The polygon's inside is fully transparent and the rest opaque black: (50, 50) lies within
    // the square from 10 to 90, (5, 5) outside it.
    EXPECT_EQ(qAlpha(square.pixel(50, 50)), 0);
    EXPECT_EQ(square.pixel(5, 5), qRgba(0, 0, 0, 255));
    EXPECT_TRUE(renderCoverPolygon({}, {{1, 1}}).isNull());
    // Kinds 10 and 11 take their picture from corners or a file and 12 has none, so there is no
    // built-in picture to load for them.
    for (int index : {10, 11, 12})
        EXPECT_TRUE(loadCoverShapeImage(index).isNull());
    EXPECT_TRUE(loadCoverImageFile("/nowhere/mask.png").isNull());

    CoverShapeInfo none;
    none.kind = 12;
    EXPECT_TRUE(coverPictureFor(none).isNull());
    CoverShapeInfo missingFile;
    missingFile.kind = 11;
    missingFile.imagePath = "/nowhere/mask.png";
    EXPECT_TRUE(coverPictureFor(missingFile).isNull());

    // Only a live mask's own address counts as one.
    auto mask = std::make_unique<VCoverMask>();
    mask->setPicture(square);
    ASSERT_TRUE(mask->hasPicture());
    const QString address = mask->addressText();
    // The text is the record's address as a decimal number. The record points into the mask's own
    // picture instead of holding a copy, so its pixels are valid only as long as the mask keeps
    // that picture.
    const auto* record = reinterpret_cast<const CoverPictureRecord*>(address.toULongLong());
    EXPECT_EQ(record->width, 100);
    EXPECT_EQ(record->height, 100);
    EXPECT_EQ(record->pixels, mask->picture().constBits());
    EXPECT_TRUE(VCoverMask::isLiveMaskAddress(address));
    // Covers zero, empty text, a number that belongs to no mask, a sign, hexadecimal, letters and
    // a number beyond 64 bits. Each has to be answered without reading memory at that address.
    for (const char* text : {"0", "", "12345", "-1", "0x10", "abc", "99999999999999999999999"})
        EXPECT_FALSE(VCoverMask::isLiveMaskAddress(text)) << text;
    mask.reset();
    EXPECT_FALSE(VCoverMask::isLiveMaskAddress(address));
}

TEST_F(Effects, AnAppliedEffectSendsEveryParameterAsTextAndKeepsTheList)
{
    RecordingEffects engine;
    {
        VRenderEffectObj blur(18);
        EXPECT_EQ(blur.key(), "Blur");
        // Construction only asks for the instance. The parameter list starts empty and no defaults
        // are sent until setParams is called.
        EXPECT_EQ(engine.calls, QStringList{"create(Blur)"});
        EXPECT_TRUE(blur.params().isEmpty());
        EXPECT_TRUE(blur.isEnabled());
        EXPECT_FALSE(blur.isLineEdit());
    }
    EXPECT_EQ(engine.calls.last(), "remove(1)");

    engine.calls.clear();
    VRenderEffectObj clip(26);
    clip.setParams(getEffectParams(26));
    EXPECT_EQ(engine.calls, (QStringList{"create(Clip)", "set(2,stretch,1,TRUE)", "set(2,up,0,0)", "set(2,down,0,0)",
                                         "set(2,left,0,0)", "set(2,right,0,0)", "set(2,mode,2,1)"}));
    // The create call and the six parameters of the first list make seven entries, so mid(7) is
    // what this call sent. The second list replaces the first instead of merging with it, which
    // leaves two parameters. Its boolean goes out as "false", while the catalogue's text "TRUE"
    // went out unchanged.
    clip.setParams({{"up", 0, 0.5f}, {"bx", 1, QVariant(false)}});
    EXPECT_EQ(engine.calls.mid(7), (QStringList{"set(2,up,0,0.5)", "set(2,bx,1,false)"}));
    EXPECT_EQ(clip.params().size(), 2);

    // No picture travels as text, whatever its name, kind or value (a live
    // mask's address included): the engine gets a cover only from a mask
    // object its owner hands over.
    VRenderEffectObj cover(kCoverEffectId);
    VCoverMask mask;
    mask.setPicture(renderCoverPolygon({8, 8}, {{0, 0}, {4, 0}, {4, 8}}));
    engine.calls.clear();
    // Of these six entries only "reverse" reaches the engine. "coverImage" is held back even with
    // the plain number kind 0, and "g_Tex" and "mask" are held back although their names differ,
    // so a check on that one name would not be enough.
    const EffectParams forged{{"reverse", 1, "TRUE"},
                              {"coverImage", 4, mask.addressText()},
                              {"coverImage", 3, "140737488355328"},
                              {"coverImage", 0, "4096"},
                              {"g_Tex", 3, "4096"},
                              {"mask", 4, mask.addressText()}};
    cover.setParams(forged);
    EXPECT_EQ(engine.calls, QStringList{"set(3,reverse,1,TRUE)"});
    EXPECT_EQ(cover.params(), forged) << "the list is kept as given";
    // The same rule holds for an effect that is not the cover effect: its number goes through, its
    // "coverImage" does not.
    VRenderEffectObj blur(18);
    engine.calls.clear();
    blur.setParams({{"sampleSpeed", 0, 3.0f}, {"coverImage", 2, "140737488355328"}});
    EXPECT_EQ(engine.calls, QStringList{"set(4,sampleSpeed,0,3)"});
    engine.calls.clear();
    cover.setCover(mask);
    const QImage& picture = mask.picture();
    // The expected text is built from the mask's own picture, so a match means that the engine saw
    // the same size and the same bytes.
    EXPECT_EQ(engine.calls, QStringList{QStringLiteral("cover(3,8x8,%1)")
                                            .arg(qChecksum(reinterpret_cast<const char*>(picture.constBits()),
                                                           uint(picture.sizeInBytes())))});
    VCoverMask empty;
    cover.setCover(empty);
    EXPECT_EQ(engine.calls.size(), 1) << "a mask without a picture keeps the engine's";

    // Without an engine instance nothing is sent or kept; an unknown id asks for
    // no instance at all (one without a picture stage would blank the picture).
    engine.create = false;
    engine.calls.clear();
    VRenderEffectObj failed(18);
    failed.setParams(getEffectParams(26));
    EXPECT_EQ(engine.calls, QStringList{"create(Blur)"});
    EXPECT_TRUE(failed.params().isEmpty());
    engine.calls.clear();
    VRenderEffectObj unknown(99);
    unknown.setParams(getEffectParams(26));
    EXPECT_TRUE(engine.calls.isEmpty()) << engine.calls.join(' ').toStdString();
    EXPECT_TRUE(unknown.params().isEmpty());
}

TEST_F(Effects, EffectListTextsBecomeEffectsNodesAndBack)
{
    // Needed before the record packing at the end of this test, which reaches the effect list
    // through the installed codec.
    installEffectListCodec();
    // An empty list: the text of the single count 0, no node.
    const QString empty = writeEffectsStream({});
    EXPECT_EQ(empty, "AAAAAA==");
    VDataPack untouched;
    untouched.setName("keep");
    readEffectList(empty, untouched);
    readEffectList(QString(), untouched);
    EXPECT_EQ(untouched.name(), "keep");

    // Values are stored by position without names, and reading gives them the names of the
    // effect's parameters: the second becomes "bright", the third "saturation". Decimals are cut,
    // not rounded: 0.123456789 turns into 0.1234, where rounding would give 0.1235.
    VStoredEffect hsla{25, true, false, {QVariant(1.0f), QVariant(0.123456789), QVariant(12), QVariant("0.5")}};
    VStoredEffect cover{kCoverEffectId, false, true, {QVariant("true"), QVariant("10|32_32,0.123456_0|0")}};
    const QString text = writeEffectsStream({hsla, cover});
    VDataPack node;
    readEffectList(text, node);
    ASSERT_EQ(node.name(), "Effects");
    ASSERT_EQ(node.childCount(), 2);
    const VDataPack first = node.childAt(0);
    EXPECT_EQ(first.name(), "effect");
    EXPECT_EQ(first.attribute("name").toString(), QString::fromUtf8("色度调整"));
    EXPECT_EQ(first.attribute("type").toInt(), 25);
    EXPECT_EQ(first.attribute("bright").toString(), "0.1234") << "at most four decimals";
    EXPECT_EQ(first.attribute("saturation").toString(), "12");
    EXPECT_EQ(node.childAt(1).attribute("coverImage").toString(), "10|32_32,0.123456_0|0") << "never cut";
    EXPECT_TRUE(node.childAt(1).attribute("lineEdit").toBool());

    CoverShapeInfo shape;
    // Besides the text, writing fills the shape from the cover effect's description, so the caller
    // gets kind, size and corners without parsing the list again.
    const QString back = writeEffectList(node, shape);
    EXPECT_EQ(shape.kind, 10);
    EXPECT_EQ(shape.size, QSize(32, 32));
    const QList<VStoredEffect> read = readEffectsStream(back);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read.at(0).values.size(), 4);
    EXPECT_FALSE(read.at(1).enabled);
    // Once in text form the list is stable.
    VDataPack again;
    // Compared with back and not with the first text, because the first pass through a node has
    // already shortened the decimals. From then on nothing more is lost.
    readEffectList(back, again);
    CoverShapeInfo shape2;
    EXPECT_EQ(writeEffectList(again, shape2), back);

    // A truncated stream gives what it could read.
    QByteArray bytes = QByteArray::fromBase64(text.toLocal8Bit());
    bytes.chop(6);
    const QList<VStoredEffect> partial = readEffectsStream(QString::fromLocal8Bit(bytes.toBase64()));
    ASSERT_GE(partial.size(), 1);
    EXPECT_EQ(partial.at(0).values.size(), 4);

    // The record packers use the installed codec.
    st_ProgramFileStru record;
    // Only the list text is set before packing. The cover shape of the loaded record therefore has
    // to come from the polygon description inside that text.
    record.effectList = back;
    VDataPack fileNode;
    fileNode.setName("file");
    packFileItemRecord(record, fileNode);
    st_ProgramFileStru loaded;
    unpackFileItemRecord(loaded, fileNode);
    EXPECT_EQ(loaded.effectList, back);
    EXPECT_EQ(loaded.coverShape.kind, 10);
}

// The effect catalogue, cover masks and their text form, the applied effect
// object on a stand-in engine, and the effect-list text of file items.
#include "core/programrecords.h"
#include "effects/covermask.h"
#include "effects/effectcatalogue.h"
#include "effects/effectengine.h"
#include "effects/effectlist.h"
#include "effects/rendereffectobj.h"

#include <QDataStream>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Records the effect calls as text ("set(effect1,stretch,1,TRUE)").
class RecordingEffects : public VEffectEngine
{
public:
    QStringList calls;
    bool create = true;
    RecordingEffects() { VEffectEngine::install(this); }
    ~RecordingEffects() override { VEffectEngine::install(nullptr); }

    VEngineEffect* createEffect(const QString& key) override
    {
        calls << "create(" + key + ")";
        return create ? reinterpret_cast<VEngineEffect*>(quintptr(++m_count)) : nullptr;
    }
    void setEffectParam(VEngineEffect* e, const QString& name, int kind, const QString& value) override
    {
        calls << QStringLiteral("set(%1,%2,%3,%4)").arg(quintptr(e)).arg(name).arg(kind).arg(value);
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
    static void SetUpTestSuite() { initEffectCatalogue(); }
};

} // namespace

TEST_F(Effects, TheCatalogueNamesTwentyEightEffectsWithTheirParameters)
{
    ASSERT_EQ(effectCatalogue.size(), 28);
    EXPECT_EQ(effectCatalogue.first().id, 26);
    EXPECT_EQ(effectCatalogue.last().key, "Adjust_rgb2");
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
    EXPECT_EQ(getEffectParamFloat({{"b", 1, QVariant(true)}}, "b"), 1.0f);
    EXPECT_EQ(getEffectParamFloat(getEffectParams(15), "featheramount"), 0.0025f);
    EXPECT_EQ(getEffectParams(27).at(4).value.toString().toFloat(), 1.02f) << "the text converts back to the float";

    EffectParams twice{{"x", 0, 1.0f}, {"x", 0, 2.0f}};
    setEffectParamValue(twice, "x", 9.0f);
    EXPECT_EQ(twice.at(0).value.toFloat(), 9.0f);
    EXPECT_EQ(twice.at(1).value.toFloat(), 2.0f);
    const EffectParams before = twice;
    setEffectParamValue(twice, "nothing", 1);
    EXPECT_EQ(twice, before);

    for (const EffectDefinition& d : effectCatalogue)
        if (d.id == 26)
            EXPECT_EQ(d.icon, ":/effect/Resources/effect/icon_20texiao_caijian_big.png");
        else if (d.id == 2)
            EXPECT_EQ(d.icon, ":/effect/Resources/effect/icon_14texiao_mengceng.png");
    EXPECT_FALSE(effectTypeBitById.contains(2));
    EXPECT_FALSE(effectTypeBitById.contains(3));
    EXPECT_EQ(effectTypeBitById.value(27), 0x400000);
    EXPECT_EQ(effectTypeBitById.size(), 19);
}

TEST_F(Effects, CoverDescriptionsRoundTripThroughTheirText)
{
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
        {"10|1920,5|1", 10, {1920, 0}, {{5, 0}}, true, "", "10|1920_0,5_0|1"},  // damaged items: missing numbers are 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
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
    CoverShapeInfo twelve;
    twelve.kind = 12;
    twelve.reverse = true;
    EXPECT_EQ(coverShapeInfoToString(twelve), "12");
    CoverShapeInfo precise;
    precise.kind = 10;
    precise.size = {100, 100};
    precise.points = {{1234.5678, 2}};
    EXPECT_EQ(coverShapeInfoToString(precise), "10|100_100,1234.57_2|0");
}

TEST_F(Effects, MaskPicturesComeFromTheirSourcesOrNotAtAll)
{
    const QImage square = renderCoverPolygon({100, 100}, {{10, 10}, {90, 10}, {90, 90}, {10, 90}});
    ASSERT_EQ(square.size(), QSize(100, 100));
    EXPECT_EQ(qAlpha(square.pixel(50, 50)), 0);
    EXPECT_EQ(square.pixel(5, 5), qRgba(0, 0, 0, 255));
    EXPECT_TRUE(renderCoverPolygon({}, {{1, 1}}).isNull());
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
    const auto* record = reinterpret_cast<const CoverPictureRecord*>(address.toULongLong());
    EXPECT_EQ(record->width, 100);
    EXPECT_EQ(record->height, 100);
    EXPECT_EQ(record->pixels, mask->picture().constBits());
    EXPECT_TRUE(VCoverMask::isLiveMaskAddress(address));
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
    clip.setParams({{"up", 0, 0.5f}, {"bx", 1, QVariant(false)}});
    EXPECT_EQ(engine.calls.mid(7), (QStringList{"set(2,up,0,0.5)", "set(2,bx,1,false)"}));
    EXPECT_EQ(clip.params().size(), 2);

    // A cover picture travels only as the address of a live mask of this program.
    VRenderEffectObj cover(kCoverEffectId);
    VCoverMask mask;
    mask.setPicture(renderCoverPolygon({8, 8}, {{0, 0}, {4, 0}, {4, 8}}));
    engine.calls.clear();
    cover.setParams({{"reverse", 1, "TRUE"}, {"coverImage", 4, mask.addressText()}});
    cover.setParams({{"reverse", 1, "TRUE"}, {"coverImage", 4, "140737488355328"}});
    EXPECT_EQ(engine.calls, (QStringList{"set(3,reverse,1,TRUE)", "set(3,coverImage,4," + mask.addressText() + ")",
                                         "set(3,reverse,1,TRUE)", "set(3,coverImage,4,0)"}));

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
    installEffectListCodec();
    // An empty list: the text of the single count 0, no node.
    const QString empty = writeEffectsStream({});
    EXPECT_EQ(empty, "AAAAAA==");
    VDataPack untouched;
    untouched.setName("keep");
    readEffectList(empty, untouched);
    readEffectList(QString(), untouched);
    EXPECT_EQ(untouched.name(), "keep");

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
    const QString back = writeEffectList(node, shape);
    EXPECT_EQ(shape.kind, 10);
    EXPECT_EQ(shape.size, QSize(32, 32));
    const QList<VStoredEffect> read = readEffectsStream(back);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read.at(0).values.size(), 4);
    EXPECT_FALSE(read.at(1).enabled);
    // Once in text form the list is stable.
    VDataPack again;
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
    record.effectList = back;
    VDataPack fileNode;
    fileNode.setName("file");
    packFileItemRecord(record, fileNode);
    st_ProgramFileStru loaded;
    unpackFileItemRecord(loaded, fileNode);
    EXPECT_EQ(loaded.effectList, back);
    EXPECT_EQ(loaded.coverShape.kind, 10);
}

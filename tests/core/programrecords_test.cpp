/*
 * Pins down how file items, programs and layers are stored: the key order, the value types, what a
 * missing key reads as, and the text form of a quad. The pack functions write a record into the
 * attributes of a node and the unpack functions fill a record from one, so most tests go through a
 * VDataPack. Effect lists need a codec that is installed from outside and stays in place until it
 * is replaced, so the test that sets one takes it out again.
 */
#include "core/programrecords.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Gives the keys in the order the pack hands them out, which is what the order tests compare.
QStringList keysOf(const VDataPack& pack)
{
    QStringList keys;
    pack.forEachAttribute([&](const QString& k, const QVariant&) { keys << k; });
    return keys;
}

bool looksLikeGuid(const QString& s)
{
    // Checks the braces, the length of 36 and lower-case hex digits or hyphens, but not where the
    // hyphens stand.
    return QRegularExpression("^\\{[0-9a-f-]{36}\\}$").match(s).hasMatch();
}

// The key order each writer produces, and the value each reader gives a key that
// the node lacks.
TEST(ProgramRecords, WritersUseTheFixedKeyOrder)
{
    // The lists are written out by hand rather than taken from the writers, so a key that is
    // added, dropped or moved makes the test fail.
    const QStringList fileKeys{
        "name", "guid", "cloneID", "offsettime", "starttime", "endtime", "playtime", "position",
        "type", "angle", "enableaudio", "locked", "loop", "startAlpha", "enableYCStretch",
        "resourceid", "playMode", "endMode", "nextPlayResourceId", "fAngle", "fAspect", "iVolume",
        "timeInterval", "keepAspect", "transparent", "width", "height", "startPage",
        "enableSpecifyStartPage", "playCount", "continueProgress", "enableTimeCut",
        "lotteryDisplayMode", "lostSigSrcState"};
    const QStringList programKeys{"name", "guid", "useFlag", "duration", "loop", "enable",
                                  "alpha", "brightness", "contrast", "saturation", "eclosion",
                                  "volume", "spacing", "lock", "isMain", "insertOffset"};
    const QStringList layerKeys{"guid", "enable", "mute", "lock", "select", "visible", "name"};

    VDataPack file, program, layer;
    // Default records are enough here: a key is written even when its field still has its initial
    // value.
    packFileItemRecord(st_ProgramFileStru(), file);
    packProgramRecord(st_ProgramInfoStru(), program);
    packLayerRecord(st_LayerInfoStru(), layer);
    EXPECT_EQ(keysOf(file), fileKeys);
    EXPECT_EQ(keysOf(program), programKeys);
    EXPECT_EQ(keysOf(layer), layerKeys);
    EXPECT_EQ(file.childCount(), 0);  // empty effect list: no "Effects" child
    EXPECT_EQ(file.name(), "unkown");  // writers do not name the node
    // A key that was not written reads as an invalid variant. A file item stores its length under
    // other keys than a program, which does have "duration".
    EXPECT_EQ(file.attribute("duration").userType(), QMetaType::UnknownType);
    EXPECT_EQ(file.attribute("starttime").userType(), QMetaType::LongLong);
    // The type is part of the stored form: the volume is written as a float even though it is read
    // back as a whole number.
    EXPECT_EQ(file.attribute("iVolume").userType(), QMetaType::Float);
    EXPECT_EQ(program.attribute("duration").userType(), QMetaType::LongLong);
}

TEST(ProgramRecords, ExistingKeysKeepTheirPlaceNewOnesFollow)
{
    VDataPack node;
    // The node already holds three keys, one of them unknown to the layer writer and two in
    // another order than the writer's own. Those three stay in front, and the missing layer keys
    // follow in the writer's order.
    node.setAttribute("llCurPos", qlonglong(5));
    node.setAttribute("visible", false);
    node.setAttribute("name", "old");
    st_LayerInfoStru layer;
    layer.name = "new";
    packLayerRecord(layer, node);
    EXPECT_EQ(keysOf(node),
              (QStringList{"llCurPos", "visible", "name", "guid", "enable", "mute", "lock", "select"}));
    EXPECT_EQ(node.attribute("name").toString(), "new");
    // The node held false; the default layer record is visible, so the old value was overwritten
    // in place.
    EXPECT_TRUE(node.attribute("visible").toBool());
}

TEST(ProgramRecords, AbsentKeysReadAsTheFixedValues)
{
    // Fresh records differ from the absent-key values; the readers must not keep them.
    st_ProgramFileStru file;
    // Set to something other than the expected result, so that a reader which skips a missing key
    // is caught.
    file.name = "x";
    file.layerIndex = 4;
    unpackFileItemRecord(file, VDataPack());
    EXPECT_TRUE(file.name.isEmpty());
    // Empty, not the "null" a fresh record carries: the absent-key value is the reader's own and
    // not the struct's initial value.
    EXPECT_TRUE(file.cloneID.isEmpty());
    EXPECT_EQ(file.iVolume, 0.0f);
    EXPECT_EQ(file.playCount, 0);
    EXPECT_EQ(file.timeInterval, 0);
    EXPECT_EQ(file.startPage, 0);
    EXPECT_FALSE(file.startAlpha);
    EXPECT_FALSE(file.transparent);
    EXPECT_FALSE(file.enableYCStretch);
    EXPECT_EQ(file.position, PointRect());
    EXPECT_EQ(file.layerIndex, 4);  // not a key of the record
    EXPECT_TRUE(looksLikeGuid(file.guid));
    const QString firstGuid = file.guid;
    unpackFileItemRecord(file, VDataPack());
    // Two reads of a node without a guid therefore never give the same identity; code that
    // compares records has to store the guid first.
    EXPECT_NE(file.guid, firstGuid);  // a new guid on every read

    st_ProgramInfoStru program;
    // Each field set here differs from what is expected below, for example volume 3 against 100,
    // so the checks prove that the reader assigned it.
    program.volume = 3;
    program.enable = false;
    program.isMain = false;
    program.alpha = 0.2f;
    program.useFlag = 8;
    program.bAutoPlay = true;
    unpackProgramRecord(program, VDataPack());
    EXPECT_EQ(program.volume, 100);
    EXPECT_TRUE(program.enable);
    EXPECT_TRUE(program.isMain);
    EXPECT_EQ(program.alpha, 1.0f);
    EXPECT_EQ(program.eclosion, 1.0f);
    EXPECT_EQ(program.useFlag, 1);
    EXPECT_FALSE(program.bAutoPlay);
    EXPECT_TRUE(looksLikeGuid(program.guid));

    st_LayerInfoStru layer;
    // Unlike the file item and program readers, the layer reader makes no new guid: a missing one
    // leaves the field empty.
    layer.guid = "{g}";
    layer.lock = false;
    unpackLayerRecord(layer, VDataPack());
    EXPECT_TRUE(layer.guid.isEmpty());
    EXPECT_EQ(layer.name, "layer");
    EXPECT_TRUE(layer.lock);
    EXPECT_TRUE(layer.enable);
    EXPECT_TRUE(layer.visible);
    EXPECT_FALSE(layer.mute);
}

TEST(ProgramRecords, FileItemRoundTrip)
{
    st_ProgramFileStru file;
    file.name = "clip";
    file.guid = "{file}";
    file.resourceid = "{media}";
    // Larger than 32 bits can hold, so a narrowing on the way would show.
    file.starttime = 1234567890123;
    file.iVolume = 37.6f;
    file.angle = 12.5f;
    file.position = {10.5, 11.5, -2.5, 0, 3, 4, 5, 6};
    file.playCount = 3;
    VDataPack node;
    // The file item writer has no keys for these two, but the reader does take them from the node.
    // They are set by hand to cover that and to show that the writer leaves foreign keys alone.
    node.setAttribute("llCurPos", qlonglong(777));
    node.setAttribute("autoPlay", true);
    packFileItemRecord(file, node);
    EXPECT_EQ(node.attribute("fAngle").toFloat(), 12.5f);
    // The fractions are lost on writing, with halves going to the even neighbour: 10.5 gives 10,
    // 11.5 gives 12 and -2.5 gives -2. The record read back below can therefore hold only these
    // whole numbers.
    EXPECT_EQ(node.attribute("position").toString(), "10,12,-2,0,3,4,5,6");

    st_ProgramFileStru read;
    // Going through the encoded text checks that the values survive saving, not just a copy in
    // memory.
    unpackFileItemRecord(read, VDataPack::fromBase64(node.toBase64()));
    EXPECT_EQ(read.name, "clip");
    EXPECT_EQ(read.guid, "{file}");
    EXPECT_EQ(read.cloneID, "null");
    EXPECT_EQ(read.starttime, 1234567890123);
    EXPECT_EQ(read.iVolume, 38.0f);  // read back as a whole number
    EXPECT_EQ(read.angle, 12.5f);
    EXPECT_EQ(read.playCount, 3);
    EXPECT_EQ(read.llCurPos, 777);
    EXPECT_TRUE(read.autoPlay);
    EXPECT_EQ(read.position, (PointRect{10, 12, -2, 0, 3, 4, 5, 6}));
}

TEST(ProgramRecords, EffectListTravelsAsAnEffectsChild)
{
    // Stand-in for the media manager's effect-list form: the text is the effect count.
    VEffectListCodec codec;
    // Used while packing: it turns the record's text into a node. The node is passed by value, but
    // the handle reaches the same data, so the name and children set here arrive in the packed
    // tree.
    codec.read = [](const QString& text, VDataPack node) {
        const int count = text.toInt();
        // The node is left untouched for an empty list, and the packed item then gets no child.
        if (count == 0)
            return;
        node.setName("Effects");
        for (int i = 0; i < count; ++i) {
            VDataPack effect;
            effect.setName("effect");
            effect.setAttribute("type", 2);
            node.appendChild(effect);
        }
    };
    // The opposite direction, used while unpacking: it turns the node back into text and fills the
    // cover shape. The kind 10 is a marker that shows the cover argument reaches the record.
    codec.write = [](const VDataPack& node, CoverShapeInfo& cover) {
        cover.kind = 10;
        return QString::number(node.childCount());
    };
    setEffectListCodec(codec);

    st_ProgramFileStru file;
    file.effectList = "2";
    VDataPack node;
    packFileItemRecord(file, node);
    ASSERT_EQ(node.childCount(), 1);
    EXPECT_EQ(node.firstChild().name(), "Effects");
    st_ProgramFileStru read;
    unpackFileItemRecord(read, node);
    EXPECT_EQ(read.effectList, "2");
    EXPECT_EQ(read.coverShape.kind, 10);

    // No effects: no child written, and a node without one leaves both fields alone.
    file.effectList = "0";
    VDataPack bare;
    packFileItemRecord(file, bare);
    EXPECT_EQ(bare.childCount(), 0);
    // The record still holds the values of the previous read, so unchanged fields show that the
    // reader did not touch them.
    unpackFileItemRecord(read, bare);
    EXPECT_EQ(read.effectList, "2");
    EXPECT_EQ(read.coverShape.kind, 10);

    // The codec outlives this test, so an empty one is put back for the tests that run afterwards.
    setEffectListCodec({});
}

TEST(ProgramRecords, QuadText)
{
    struct Case
    {
        const char* text;
        PointRect quad;
    };
    // Fewer than eight parts void the whole quad, while an unreadable or empty part costs only its
    // own number: in "0.5,-1.25,,4,5,6,7,8" just the third value becomes 0.
    const Case parse[] = {
        {"1,2,3,4,5,6,7,8", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"1,2,3,4,5,6,7", {}},                      // too short: all zero
        {"1,2,3,4,5,6,7,8,9", {1, 2, 3, 4, 5, 6, 7, 8}},  // extra parts ignored
        {"1,x,3,4,5,6,7,8", {1, 0, 3, 4, 5, 6, 7, 8}},    // a damaged number only
        {"0.5,-1.25,,4,5,6,7,8", {0.5, -1.25, 0, 4, 5, 6, 7, 8}},
        {"", {}},
    };
    for (const auto& c : parse)
        EXPECT_EQ(quadFromString(c.text), c.quad) << c.text;

    // Ties round to even.
    EXPECT_EQ(quadToIntString({0.5, 1.5, 2.5, -0.5, -1.5, 2.49, 2.51, -7}), "0,2,2,0,-2,2,3,-7");
    EXPECT_EQ(quadToIntString({10.5, 11.5, -2.5, 0, 0, 0, 0, 0}), "10,12,-2,0,0,0,0,0");
}

TEST(ProgramRecords, QuadTextListsTheCornersInOrder)
{
    // Only the nonzero coordinates are set, which shows the order of the text: left top, right
    // top, left bottom, right bottom. The corners go row by row and not around the outline.
    PointRect upright;
    upright.rtx = 1920;
    upright.lby = 1080;
    upright.rbx = 1920;
    upright.rby = 1080;
    EXPECT_EQ(quadToString(upright), QStringLiteral("0,0,1920,0,0,1080,1920,1080"));

    // This form keeps fractions but only six significant digits: 1234567 becomes 1.23457e+06, so
    // large coordinates do not come back exactly.
    const PointRect turned{0.5, -2.25, 1234567.0, 3.0, -0.125, 10, 7, 1e-7};
    EXPECT_EQ(quadToString(turned), QStringLiteral("0.5,-2.25,1.23457e+06,3,-0.125,10,7,1e-07"));
}

}  // namespace

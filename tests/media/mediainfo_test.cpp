/*
 * Checks how media records and clock settings turn into ordered key-value nodes and back. Saving
 * is tested for key order and text form, loading for what absent, short or out-of-range values
 * become. A record has two sets of starting values: those it is constructed with, and the plainer
 * ones that loading an empty node puts in their place. Relative paths also depend on a project
 * folder provider shared by the process, which a small guard sets and clears around the test.
 */
#include "media/mediainfo.h"
#include "media/simulateclockinfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns the keys in the order the node holds them, so comparing the lists checks the order as
// well as the names.
QStringList keysOf(const VDataPack& node)
{
    QStringList keys;
    for (const auto& item : node.attributes())
        keys << item.first;
    return keys;
}

// The keys in the order they are saved. The split parent and the video codec are not among them,
// which is why a round trip leaves those two fields alone.
const QStringList kBaseKeys = {"resourceid", "name",   "path",   "referPath", "type",     "excp",       "width",
                               "height",     "region", "aspect", "size",      "duration", "bAlwaysOpen"};

// Sets the process-wide provider for one scope and clears it on leaving, so that later code runs
// with no project open. The folder is captured by value and stays valid after the argument is
// gone.
struct ProjectFolder
{
    explicit ProjectFolder(const QString& folder) { setProjectFolderProvider([folder] { return folder; }); }
    ~ProjectFolder() { setProjectFolderProvider({}); }
};

} // namespace

TEST(MediaInfoRecord, FreshRecordWritesThirteenKeysInOrderWithConstructionValues)
{
    st_PlainMediaInfoStru record;
    VDataPack node;
    record.save(node);
    EXPECT_EQ(keysOf(node), kBaseKeys);
    EXPECT_EQ(node.attribute("type"), QVariant(1));
    EXPECT_EQ(node.attribute("width"), QVariant(1920));
    EXPECT_EQ(node.attribute("height"), QVariant(1080));
    EXPECT_EQ(node.attribute("aspect"), QVariant(1.0f));
    EXPECT_EQ(node.attribute("duration"), QVariant(qint64(60000)));
    EXPECT_EQ(node.attribute("excp").toString(), "Unkown Exception");
    EXPECT_EQ(node.attribute("region").toString(), "0,0,0,0,0,0,0,0");
    EXPECT_EQ(node.attribute("bAlwaysOpen"), QVariant(false));
}

TEST(MediaInfoRecord, SavingOntoAFilledNodeKeepsItsOrderAndAppendsNewKeys)
{
    VDataPack node;
    node.setAttribute("custom", 7);
    node.setAttribute("name", "old");
    st_PlainMediaInfoStru record;
    record.name = "new";
    record.save(node);
    // Setting a key that exists replaces its value in place, so "name" stays second; the other
    // twelve follow in their usual order.
    QStringList expected = {"custom", "name"};
    for (const QString& key : kBaseKeys)
        if (key != "name")
            expected << key;
    EXPECT_EQ(keysOf(node), expected);
    EXPECT_EQ(node.attribute("name").toString(), "new");
    EXPECT_EQ(node.attribute("custom").toInt(), 7);
}

TEST(MediaInfoRecord, RoundTripKeepsSavedFieldsAndLeavesUnsavedOnesAlone)
{
    st_PlainMediaInfoStru source;
    source.resourceid = "{11111111-2222-3333-4444-555555555555}";
    source.splitParentId = "parent";
    source.name = "clip";
    source.path = "/media/clip.mp4";
    source.referPath = "/media/ref.mp4";
    source.type = 2;
    source.excp = "bad";
    source.width = 640;
    source.height = 360;
    // The values are the corners' x and y in turn, from left top to right bottom. The halves are
    // there for the rounding: 10.5 becomes 10, where rounding up would give 11.
    source.region = PointRect{10.5, -3, 20, -3, 10.5, 7, 20, 7};
    source.aspect = 1.5f;
    source.videoCodec = "h264";
    source.size = 1234567890123;
    source.duration = 98765;
    source.bAlwaysOpen = true;
    VDataPack node;
    source.save(node);
    // Coordinates are written rounded (halves to even) with their sign.
    EXPECT_EQ(node.attribute("region").toString(), "10,-3,20,-3,10,7,20,7");

    st_PlainMediaInfoStru loaded;
    // Set beforehand to show that loading doesn't clear the fields a node can't supply.
    loaded.splitParentId = "kept";
    loaded.videoCodec = "kept codec";
    loaded.load(node);
    EXPECT_EQ(loaded.resourceid, source.resourceid);
    EXPECT_EQ(loaded.name, "clip");
    EXPECT_EQ(loaded.path, "/media/clip.mp4");
    EXPECT_EQ(loaded.referPath, "/media/ref.mp4");
    EXPECT_EQ(loaded.type, 2);
    EXPECT_EQ(loaded.excp, "bad");
    EXPECT_EQ(loaded.width, 640);
    EXPECT_EQ(loaded.height, 360);
    // The fraction is lost for good in the saved text, so the loaded corner is 10 and not 10.5.
    EXPECT_EQ(loaded.region.ltx, 10);
    EXPECT_EQ(loaded.region.lty, -3);
    EXPECT_EQ(loaded.region.rbx, 20);
    EXPECT_FLOAT_EQ(loaded.aspect, 1.5f);
    EXPECT_EQ(loaded.size, 1234567890123);
    EXPECT_EQ(loaded.duration, 98765);
    EXPECT_TRUE(loaded.bAlwaysOpen);
    EXPECT_EQ(loaded.splitParentId, "kept");
    EXPECT_EQ(loaded.videoCodec, "kept codec");
}

TEST(MediaInfoRecord, EmptyNodeLoadsAbsentKeyValuesAndANewGuidEachTime)
{
    st_PlainMediaInfoStru a, b;
    // Loading replaces the construction values even where the key is absent: the type goes from 1
    // to 0 and the width from 1920 to 0. The identifier is the exception, as a missing one is made
    // up anew on each load.
    a.load(VDataPack());
    b.load(VDataPack());
    EXPECT_TRUE(a.resourceid.startsWith('{'));
    EXPECT_NE(a.resourceid, b.resourceid);
    EXPECT_EQ(a.type, 0);
    EXPECT_EQ(a.width, 0);
    EXPECT_EQ(a.height, 0);
    EXPECT_EQ(a.aspect, 0.0f);
    EXPECT_EQ(a.duration, 0);
    EXPECT_EQ(a.excp, "");
    EXPECT_FALSE(a.bAlwaysOpen);
}

// The reason a failed medium shows: the one it learnt, never the stored
// default (which stays in the file as it always was).
TEST(MediaInfoRecord, TheShownReasonIsTheLearntOneOrUnknownNeverTheStoredDefault)
{
    const struct
    {
        const char* what;
        const char* stored;
        const char* shown;
    } cases[] = {
        {"a new record", nullptr, "原因未知"},
        {"the default read back from a file", "Unkown Exception", "原因未知"},
        {"an empty reason", "", "原因未知"},
        {"blanks only", "  ", "原因未知"},
        {"a learnt reason", "文件不存在", "文件不存在"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        st_PlainMediaInfoStru record;
        // A null text stands for a record that was never loaded, which still holds the reason it
        // was constructed with.
        if (c.stored) {
            VDataPack node;
            node.setAttribute("excp", QString::fromUtf8(c.stored));
            record.load(node);
        }
        EXPECT_EQ(record.shownReason(), QString::fromUtf8(c.shown));
        // What is saved is what the record holds.
        VDataPack saved;
        // The replacement text is for display; saving must write the held reason and not the shown
        // one.
        record.save(saved);
        EXPECT_EQ(saved.attribute("excp").toString(), record.excp);
    }
}

TEST(MediaInfoRecord, RegionTextTable)
{
    struct Case
    {
        const char* text;
        // These are the first and the eighth number of the text, so together they show whether the
        // whole list was taken.
        double ltx, rby;
    } cases[] = {
        {"1,2,3,4,5,6,7", 0, 0},          // seven numbers: the zero quadrilateral
        {"1,2,3,4,5,6,7,8,9", 1, 8},      // the ninth is ignored
        {"1.5,2,3,4,5,6,7,8.25", 1.5, 8.25},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        VDataPack node;
        node.setAttribute("region", QString::fromLatin1(c.text));
        st_PlainMediaInfoStru r;
        r.load(node);
        EXPECT_DOUBLE_EQ(r.region.ltx, c.ltx) << c.text;
        EXPECT_DOUBLE_EQ(r.region.rby, c.rby) << c.text;
    }
}

TEST(MediaInfoRecord, ProjectRelativePathsResolveInsideTheProjectFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("_media"));
    QFile file(dir.path() + "/_media/a.mp4");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The temporary folder may be reached through a symbolic link. An existing file is expected
    // under its resolved path, while a missing one can't be resolved and gets a cleaned absolute
    // path instead.
    const QString canonical = QFileInfo(file.fileName()).canonicalFilePath();

    {
        // The scope ends before the last two checks, which need the provider cleared again.
        ProjectFolder project(dir.path());
        struct Case
        {
            QString saved, expected;
        } cases[] = {
            {"_media\\a.mp4", canonical},
            {"_media/a.mp4", canonical},
            // A missing file keeps its place in the project folder.
            {"_media\\missing.mp4", QDir::cleanPath(QFileInfo(dir.path()).absoluteFilePath() + "/_media/missing.mp4")},
            {"_new\\sub\\b.mp4", QDir::cleanPath(QFileInfo(dir.path()).absoluteFilePath() + "/_new/sub/b.mp4")},
            {"d:\\a.mp4", "d:\\a.mp4"},
            {"/abs/a.mp4", "/abs/a.mp4"},
        };
        for (const auto& c : cases) {
            VDataPack node;
            node.setAttribute("path", c.saved);
            node.setAttribute("referPath", c.saved);
            st_PlainMediaInfoStru r;
            r.load(node);
            EXPECT_EQ(r.path, c.expected) << c.saved.toStdString();
            EXPECT_EQ(r.referPath, c.expected) << c.saved.toStdString();
        }
    }
    // With no project open a relative path has nowhere to point.
    EXPECT_EQ(resolveProjectRelativePath("_media\\a.mp4"), "");
    EXPECT_EQ(projectRelativeLocation("_media\\a.mp4"), "");
}

TEST(MediaInfoRecord, ColorTextTable)
{
    // The text has the alpha last and the record has it first: "255,128,0,64" becomes {64, 255,
    // 128, 0}. Too few parts give opaque black, but a part that is out of range or not a number
    // gives the invalid colour.
    struct Case
    {
        const char* text;
        VColorRecord color;
    } cases[] = {
        {"255,128,0,64", {64, 255, 128, 0}},
        {"1,2,3", {255, 0, 0, 0}},  // fewer than four parts: opaque black
        {"", {255, 0, 0, 0}},
        {"256,0,0,255", VColorRecord::invalid()},  // components outside 0..255: the invalid colour
        {"0,-1,0,255", VColorRecord::invalid()},
        {"0,0,0,300", VColorRecord::invalid()},
        {"red,0,0,255", VColorRecord::invalid()},
        {"0,0,0,255,9", {255, 0, 0, 0}},  // further parts are ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorFromText(c.text), c.color) << c.text;
    EXPECT_EQ(colorToText({64, 255, 128, 0}), "255,128,0,64");
    EXPECT_FALSE(colorFromText("1,2,3,999").isValid());
    EXPECT_TRUE(colorFromText("1,2,3,4").isValid());
}

TEST(MediaInfoRecord, FactoryGivesThePlainRecordForUnregisteredKinds)
{
    auto record = createMediaInfo(1);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->type, 1);
    EXPECT_EQ(record->width, 1920);
}

TEST(SimulateClockSettings, TenKeysInOrderRoundTrip)
{
    st_SimulateClockMediaStru::_SimulateClockInfo info;
    EXPECT_EQ(info.font.pointSize(), 40);
    EXPECT_EQ(info.state, 11);
    EXPECT_EQ(info.fixedText, "北京");
    info.fixedText = "Paris";
    info.state = 5;
    // Alpha comes first here and last in the text, so this is saved as "10,20,30,128".
    info.hourHandColor = {128, 10, 20, 30};
    info.font.setItalic(true);
    VDataPack node;
    info.save(node);
    EXPECT_EQ(keysOf(node), (QStringList{"font", "hourHandColor", "minuteHandColor", "secondHandColor",
                                         "secondPointColor", "minutePointColor", "fixedText", "backColor",
                                         "fontColor", "state"}));
    EXPECT_EQ(node.attribute("hourHandColor").toString(), "10,20,30,128");
    EXPECT_EQ(node.attribute("backColor").toString(), "0,0,0,0");
    EXPECT_EQ(node.attribute("fontColor").toString(), "255,255,255,255");
    EXPECT_EQ(node.attribute("state").toString(), "5");

    st_SimulateClockMediaStru::_SimulateClockInfo back;
    back.load(node);
    EXPECT_EQ(back.font, info.font);
    EXPECT_EQ(back.hourHandColor, info.hourHandColor);
    // Not changed above, so this is the construction value, opaque green, carried through the text
    // and back.
    EXPECT_EQ(back.secondPointColor, (VColorRecord{255, 0, 255, 0}));
    EXPECT_EQ(back.fixedText, "Paris");
    EXPECT_EQ(back.state, 5);

    // Absent keys: opaque black colours, no text, no flags.
    st_SimulateClockMediaStru::_SimulateClockInfo empty;
    // As with the media record, absent keys overwrite the construction values: the state goes from
    // 11 to 0 and the text becomes empty.
    empty.load(VDataPack());
    EXPECT_EQ(empty.backColor, VColorRecord{});
    EXPECT_EQ(empty.state, 0);
    EXPECT_TRUE(empty.fixedText.isEmpty());
}

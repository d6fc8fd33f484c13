// The subtitle item and its text image: scrolling windows and their wrap, the
// pictures a still subtitle hands out, its name, its record through save and
// load of the library (pictures taken on the engine's thread are in
// threads/). Texts are drawn with a pinned, installed font.
#include "core/safeobject.h"
#include "media/entrancemediaitem.h"
#include "media/mediamanager.h"
#include "media/subtitlemediaitem.h"
#include "media/textimage.h"
#include "media/thumbnails.h"
#include "platform/fontaliases.h"
#include "tests/media/enginepictures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <climits>
#include <functional>

namespace {

using Prop = st_SubtitleMediaStru::_SubtitleProp;

// Settings with a fixed font and two opaque colours, so that pictures can be compared pixel by
// pixel and yellow text told from the dark blue behind it. The defaults give a still subtitle:
// direction 0 does not scroll, and an area of 0 x 0 means there is no window, so the picture is as
// large as the text.
Prop pinned(const QString& text, int direction = 0, int speed = 1, int aw = 0, int ah = 0)
{
    Prop p;
    p.text = text;
    p.font = QFont(QStringLiteral("Liberation Sans"), 20);
    p.frontColor = QColor(255, 255, 0, 255);
    p.bkColor = QColor(0, 0, 80, 255);
    p.scrollDirection = direction;
    p.scrollSpeed = speed;
    p.areaWidth = aw;
    p.areaHeight = ah;
    return p;
}

// Waiting for the pools does not deliver what they posted to this thread, so events are run after
// each wait. Handling those events may start new pool work, which the next of the three rounds
// waits for.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        VMediaManager::instance()->initPool()->waitForDone();
        VThumbnailManager::instance()->pool()->waitForDone();
        QCoreApplication::processEvents();
    }
}

}  // namespace

TEST(SubtitleTextImage, EachDirectionStepsBySpeedAndWrapsAtTheImageEdge)
{
    struct Case
    {
        int direction;
        int firstOffset;  // after one step from 0; -1: the wrap value
        bool horizontal;
    };
    // Directions 1 and 3 count down, so the first step from 0 goes to the wrap value. Directions 2
    // and 4 count up, so at speed 4 the first step gives 4.
    const Case cases[] = {{1, -1, true}, {2, 4, true}, {3, -1, false}, {4, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        VTextImage image;
        image.render(pinned(QStringLiteral("Scrolling text ABC"), c.direction, 4, 200, 50));
        const QSize whole = image.imageSize();
        int tw = 0, th = 0;
        image.size(&tw, &th);
        // The image is the text plus twice the window in each direction: 2 x 200 = 400 wider and 2
        // x 50 = 100 higher.
        EXPECT_EQ(whole, QSize(tw + 400, th + 100));
        // The largest offset at which the window still lies wholly inside the image. For a
        // horizontal scroll that is text width + 400 - 200, for a vertical one text height + 100 -
        // 50.
        const int wrap = c.horizontal ? whole.width() - 200 : whole.height() - 50;
        EXPECT_EQ(image.offset(), 0);
        image.step();
        EXPECT_EQ(image.offset(), c.firstOffset < 0 ? wrap : c.firstOffset);
        // Walk a whole round: the offset stays inside 0..wrap and comes back.
        QList<int> seen;
        // At 4 pixels a step, wrap / 4 steps cross the range and three more carry the offset past
        // the edge. With a wrap of 402 that is 100 + 3 = 103 steps.
        for (int i = 0; i < wrap / 4 + 3; ++i) {
            image.step();
            seen << image.offset();
            ASSERT_GE(image.offset(), 0);
            ASSERT_LE(image.offset(), wrap);
        }
        // Either end is accepted, because the direction decides at which one a new round begins.
        EXPECT_TRUE(seen.contains(0) || seen.contains(wrap));
        EXPECT_EQ(image.frame().size(), QSize(200, 50));
    }
}

TEST(SubtitleTextImage, AHorizontalWindowMovesOverTheTextBySpeedPixels)
{
    VTextImage image;
    image.render(pinned(QStringLiteral("Moving WINDOW over text"), 2, 4, 200, 50));
    // The first step puts the window at offset 4 and the second at 8, so the two pictures overlap
    // in 200 - 4 = 196 columns.
    image.step();
    const QImage first = image.frame();
    image.step();
    const QImage second = image.frame();
    ASSERT_EQ(first.size(), QSize(200, 50));
    // What was at x + 4 is now at x: the window moved 4 pixels to the right.
    EXPECT_EQ(first.copy(4, 0, 196, 50), second.copy(0, 0, 196, 50));
    // A window showing nothing but background would also pass the shifted comparison above; this
    // check rules that out.
    EXPECT_NE(first, second);
    // Moving far enough shows the text (yellow) in the window.
    bool yellow = false;
    // 200 steps of 4 pixels allow up to 800 pixels of travel, and the search ends at the first
    // yellow pixel.
    for (int i = 0; i < 200 && !yellow; ++i) {
        image.step();
        const QImage f = image.frame();
        // Every second column and row is enough to hit a letter. The limits leave room for
        // softened letter edges, while the background (0, 0, 80) already fails on red.
        for (int x = 0; x < f.width() && !yellow; x += 2)
            for (int y = 0; y < f.height() && !yellow; y += 2)
                yellow = qRed(f.pixel(x, y)) > 200 && qGreen(f.pixel(x, y)) > 200 && qBlue(f.pixel(x, y)) < 120;
    }
    EXPECT_TRUE(yellow);
}

TEST(SubtitleTextImage, WithoutAnAreaEveryPictureIsTheWholeTextAndAnEmptyTextHasNone)
{
    for (int direction : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(direction);
        VTextImage image;
        image.render(pinned(QStringLiteral("Whole"), direction, 3));
        image.step();
        int tw = 0, th = 0;
        image.size(&tw, &th);
        EXPECT_GT(tw, 0);
        // With an area of 0 x 0 the margins are 0 as well, so stepping in any direction has
        // nowhere to move the window.
        EXPECT_EQ(image.frame().size(), QSize(tw, th));
    }
    VTextImage empty;
    empty.render(pinned(QString(), 2, 4, 100, 20));
    empty.step();
    // The bound is the two margins of 100 beside a text of no width. A null picture has width 0
    // and passes too.
    EXPECT_TRUE(empty.frame().size().width() <= 200);  // the margins alone, never a crash

    // A record with an absurd font size draws nothing rather than taking gigabytes.
    Prop huge = pinned(QStringLiteral("Far too large a text"), 2, 4, 16384, 16384);
    // Setting a pixel size replaces the point size of 20 that pinned() chose.
    huge.font.setPixelSize(30000);
    VTextImage tooLarge;
    tooLarge.render(huge);
    tooLarge.step();
    EXPECT_TRUE(tooLarge.frame().isNull());
}

TEST(SubtitleTextImage, WhetherAnImageMayBeDrawnIsDecidedFromItsSizeAlone)
{
    // Sides, pixels and the memory for three copies; an unknown memory (-1)
    // leaves the fixed limits.
    const struct
    {
        // The rows sit on both sides of each limit: a side of 32767 passes and 32768 does not;
        // 8192 x 4096 = 33554432 pixels pass and one more row does not. A side of 0 is refused as
        // well.
        QSize size;
        // In bytes. An image of 1000 x 100 at 4 bytes a pixel, three times over, needs 1200000:
        // exactly that much is enough, one byte less is not.
        qint64 available;
        bool fits;
    } images[] = {
        {{1000, 100}, -1, true},
        {{32767, 100}, -1, true},
        {{32768, 100}, -1, false},
        {{8192, 4096}, -1, true},
        {{8192, 4097}, -1, false},
        {{1000, 100}, 1000 * 100 * 4 * 3, true},
        {{1000, 100}, 1000 * 100 * 4 * 3 - 1, false},
        {{0, 100}, -1, false},
        {{INT_MAX, INT_MAX}, -1, false},
    };
    // For the last row the product of the sides does not fit in an int, so the size has to be
    // refused without relying on 32-bit arithmetic.
    for (const auto& i : images)
        EXPECT_EQ(VTextImage::fitsImage(i.size, i.available), i.fits) << i.size.width() << "x" << i.size.height();
    // The width would be 10 + 2 x INT_MAX and is held at INT_MAX; the height is the plain sum 10 +
    // 2 x 5 = 20.
    EXPECT_EQ(VTextImage::imageSizeOf(QSize(10, 10), QSize(INT_MAX, 5)), QSize(INT_MAX, 20)) << "no wrap-around";
    const Prop settings = pinned(QStringLiteral("Sized"), 0, 1, 100, 30);
    const QSize text = VTextImage::measureText(settings);
    // The settings alone give the same size that render() would use: the measured text plus twice
    // the window of 100 x 30.
    EXPECT_EQ(VTextImage::imageSizeOf(settings), text + QSize(200, 60));

    // What render draws is what the check allows: an image past the side limit stays empty.
    Prop wide = pinned(QStringLiteral("Wide"), 2, 4, 16384, 10);
    // Only the width is too large here: the margins alone take 2 x 16384 = 32768 pixels, one more
    // than a side may have, before any text is added.
    VTextImage image;
    image.render(wide);
    EXPECT_TRUE(image.frame().isNull());
    EXPECT_EQ(image.imageSize(), QSize(0, 0));
}

TEST(SubtitleItem, AStillSubtitleHandsOutAPictureOnlyAfterAChangeOrWhenForced)
{
    // A new item counts as changed, so the first unforced call gets a picture and the second gets
    // a null one.
    VSubtitleMediaItem item(VSafeObjectRegistry::createGuid(), pinned(QStringLiteral("Still")));
    EXPECT_FALSE(item.currentImage(false).isNull());
    EXPECT_TRUE(item.currentImage(false).isNull());
    // Forcing returns the picture again but does not mark it as changed, so the unforced call
    // after it is null once more.
    EXPECT_FALSE(item.currentImage(true).isNull());
    EXPECT_TRUE(item.currentImage(false).isNull());
    // New settings on the same item count as a change and release exactly one more unforced
    // picture.
    item.applyProperties(pinned(QStringLiteral("Changed")));
    EXPECT_FALSE(item.currentImage(false).isNull());
    EXPECT_TRUE(item.currentImage(false).isNull());
    EXPECT_FALSE(item.isScrolling());

    // A scrolling one hands out a new window every time.
    item.applyProperties(pinned(QStringLiteral("Scrolling now"), 2, 4, 100, 30));
    EXPECT_TRUE(item.isScrolling());
    const QImage a = item.currentImage(false);
    const QImage b = item.currentImage(false);
    EXPECT_FALSE(a.isNull());
    EXPECT_FALSE(b.isNull());
    EXPECT_EQ(a.size(), QSize(100, 30));
    // Once there is an area, the item reports the size of the window, not that of the text.
    EXPECT_EQ(item.info().width, 100);
    EXPECT_EQ(item.info().height, 30);
}

TEST(SubtitleItem, ItsNameIsItsTextCutTo25CharactersAndItsSizeItsFirstPicture)
{
    const QString text = QStringLiteral("abcdefghij  klmnopqrst\nuvwxyz0123");  // 30 once simplified
    VSubtitleMediaItem item(VSafeObjectRegistry::createGuid(), pinned(text));
    // The text is simplified before it is cut: the double space and the line break each become one
    // space. The 25 characters kept are 10 + 1 + 10 + 1 + 3, and the dots come on top of them.
    EXPECT_EQ(item.name(), QStringLiteral("abcdefghij klmnopqrst uvw..."));
    EXPECT_EQ(item.type(), 16);
    EXPECT_EQ(item.mimeType(), QStringLiteral("vmedia/subtitle"));
    // These settings have no area, so the size reported is that of the drawn text.
    const QImage first = item.currentImage(true);
    EXPECT_EQ(QSize(item.info().width, item.info().height), first.size());
    EXPECT_EQ(first.format(), QImage::Format_ARGB32);
    VSubtitleMediaItem shortOne(VSafeObjectRegistry::createGuid(), pinned(QStringLiteral("  short   text ")));
    // A text below the limit gets no dots, but the spaces around and inside it are still
    // simplified.
    EXPECT_EQ(shortOne.name(), QStringLiteral("short text"));
}

TEST(SubtitleItem, StoredKeysReadBackAndBadValuesGiveTheDocumentedDefaults)
{
    Prop written = pinned(QStringLiteral("Line one\nLine two"), 3, 2, 320, 64);
    written.align = 4;
    written.valign = 32;
    written.setFixedArea = true;
    written.bkColor = QColor(10, 20, 30, 40);
    VDataPack node;
    written.save(node);
    // The list is compared in order, so a key that is added, renamed or moved in the record makes
    // this test fail.
    QStringList keys;
    node.forEachAttribute([&keys](const QString& k, const QVariant&) { keys << k; });
    EXPECT_EQ(keys, QStringList({"text", "font", "frontColor", "bkColor", "align", "valign", "areaWidth",
                                 "areaHeight", "scrollSpeed", "scrollDirection", "setFixedArea"}));
    // Colours are stored as red, green, blue and alpha in decimal, separated by commas.
    EXPECT_EQ(node.attribute("bkColor").toString(), QStringLiteral("10,20,30,40"));
    Prop read;
    // Set before load() so that the check below can tell a value left alone from one that was
    // overwritten.
    read.duration = 1234;
    read.load(node);
    EXPECT_TRUE(read.sameStored(written));
    EXPECT_EQ(read.font.family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(read.duration, 1234) << "the duration is not stored";

    struct Bad
    {
        const char* key;
        QVariant value;
        std::function<bool(const Prop&)> expected;
    };
    // A colour without four parts falls back as a whole to opaque black. With four parts only the
    // unreadable ones become 0, so "x,12,y,255" gives (0, 12, 0, 255). A negative area becomes 0,
    // and one that is too large must come back as 16384 at most.
    const Bad bad[] = {
        {"frontColor", "255,0,0", [](const Prop& p) { return p.frontColor == QColor(0, 0, 0, 255); }},
        {"frontColor", "x,12,y,255", [](const Prop& p) { return p.frontColor == QColor(0, 12, 0, 255); }},
        {"areaWidth", -5000, [](const Prop& p) { return p.areaWidth == 0; }},
        {"areaHeight", 1 << 30, [](const Prop& p) { return p.areaHeight <= 16384; }},
        {"font", "not a font", [](const Prop& p) { return !p.font.family().isNull(); }},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.key);
        // Each row starts from a fresh good record and spoils one key, so a failure points to that
        // key alone.
        VDataPack changed;
        written.save(changed);
        changed.setAttribute(QString::fromLatin1(b.key), b.value);
        Prop p;
        p.load(changed);
        EXPECT_TRUE(b.expected(p));
    }
    VDataPack empty;
    Prop fromNothing;
    fromNothing.load(empty);
    EXPECT_TRUE(fromNothing.text.isEmpty());
    EXPECT_EQ(fromNothing.areaWidth, 0);
    EXPECT_FALSE(fromNothing.setFixedArea);
}

TEST(SubtitleItem, TheLibraryKeepsItsSettingsAndTheOperatorsNameThroughSaveAndLoad)
{
    VMediaManager* manager = VMediaManager::instance();
    manager->createDefaultGroups();
    VMediaGroup* media = manager->getMediaGroup(1);
    ASSERT_NE(media, nullptr);
    Prop settings = pinned(QStringLiteral("Saved subtitle"), 2, 3, 300, 60);
    settings.align = 4;
    settings.duration = 5000;
    // The cast gives null both when nothing was added and when the item is of another kind, so one
    // check covers both.
    auto* item = dynamic_cast<VSubtitleMediaItem*>(manager->addSubtitle(QStringLiteral("{sub-saved}"), media, settings));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->group(), media);
    EXPECT_EQ(item->info().duration, 5000);
    item->rename(QStringLiteral("Lobby ticker"), false);
    settle();

    VDataPack saved;
    manager->saveMedialibs(saved);
    // Emptying the library first makes sure that the item found after loading was built from the
    // record and is not the one still in memory.
    manager->clear();
    settle();
    EXPECT_EQ(manager->getMediaItem(QStringLiteral("{sub-saved}")), nullptr);
    ASSERT_TRUE(manager->loadMedialibs(saved, false, nullptr));
    settle();
    auto* loaded = dynamic_cast<VSubtitleMediaItem*>(manager->getMediaItem(QStringLiteral("{sub-saved}")));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->settings().sameStored(settings));
    // The name given by rename() wins over the one the item would take from its text, "Saved
    // subtitle".
    EXPECT_EQ(loaded->name(), QStringLiteral("Lobby ticker"));
    EXPECT_EQ(loaded->info().duration, 60000) << "the display duration is not stored";
    // Forced, so that the answer does not depend on whether the picture was already handed out
    // while loading.
    EXPECT_EQ(loaded->currentImage(true).size(), QSize(300, 60));
    manager->clear();
    settle();
}

TEST(SubtitleItem, TheSubtitleToolTileMakesASubtitleOfTheDefaultSettings)
{
    registerToolTiles();  // the start-up fills the tile table
    VMediaManager* manager = VMediaManager::instance();
    manager->createDefaultGroups();
    // This 16 is the number of a group; the 16 compared with entranceKind() below is the type of
    // the items a tile makes.
    VMediaGroup* tools = manager->getMediaGroup(16);
    ASSERT_NE(tools, nullptr);
    VMediaItemBase* tile = nullptr;
    for (VMediaItemBase* t : tools->mediaItems(false))
        if (auto* e = dynamic_cast<VEntranceMeidaItem*>(t); e && e->entranceKind() == 16)
            tile = t;
    ASSERT_NE(tile, nullptr);
    // Without its kind's command a tile makes nothing.
    const VMediaManager::EntranceCommand installed = VMediaManager::entranceCommand(VSubtitleMediaItem::kMediaType);
    // Commands are registered for the whole process, not for one manager, so the one in place was
    // kept above to be put back later.
    VMediaManager::registerEntranceCommand(VSubtitleMediaItem::kMediaType, nullptr);
    EXPECT_EQ(manager->createFromEntrance(QStringLiteral("{sub-none}"), manager->getMediaGroup(1), tile), nullptr);
    // The tile runs the command its kind registered; the commands' adding
    // command makes the item with addSubtitle of a new subtitle's settings
    // (and tells the peers, which this program has none of).
    VMediaManager::registerEntranceCommand(VSubtitleMediaItem::kMediaType, [manager](const QString& id, VMediaGroup* g) {
        return manager->addSubtitle(id, g, Prop());
    });
    VMediaItemBase* made = manager->createFromEntrance(QStringLiteral("{sub-tile}"), manager->getMediaGroup(1), tile);
    // Put back before the next ASSERT, which leaves the test at once on failure and would
    // otherwise leave this test's command in place for later tests.
    VMediaManager::registerEntranceCommand(VSubtitleMediaItem::kMediaType, installed);
    auto* subtitle = dynamic_cast<VSubtitleMediaItem*>(made);
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->guid(), QStringLiteral("{sub-tile}"));
    EXPECT_TRUE(subtitle->settings().sameStored(Prop()));
    EXPECT_EQ(manager->getMediaItem(QStringLiteral("{sub-tile}")), made);
    manager->clear();
    settle();
}

TEST(SubtitleFonts, TheFontNamesOfRecordsResolveToInstalledFonts)
{
    // Has to come before any lookup below: the toolkit keeps the font it once resolved for a name,
    // so an alias added afterwards would not be seen.
    ASSERT_TRUE(installFontAliases());
    // What fontconfig now matches for each name (the toolkit asks it the same
    // way, before it caches the answer for the process).
    auto matched = [](const char* family) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
        // A null configuration means the current one, whose rules, aliases included, are applied
        // to the pattern here. FcFontMatch() expects this step and the default substitution to
        // have been done first.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        QString name;
        FcChar8* value = nullptr;
        // The string returned still belongs to match, so it is copied into name before match is
        // destroyed.
        if (match && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
            name = QString::fromUtf8(reinterpret_cast<const char*>(value));
        if (match)
            FcPatternDestroy(match);
        // The caller owns the parsed pattern as well as the match, and destroys the two
        // separately.
        FcPatternDestroy(pattern);
        return name;
    };
    const struct
    {
        const char* family;
        const char* installed;
    } cases[] = {{"微软雅黑", "Noto Sans CJK SC"}, {"Microsoft YaHei", "Noto Sans CJK SC"},
                 {"宋体", "Noto Serif CJK SC"},   {"Arial", "Liberation Sans"},
                 {"Times New Roman", "Liberation Serif"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        // Fontconfig answers with its nearest font when the wanted one is absent, so this fails on
        // a machine without the Noto CJK and Liberation fonts listed above.
        EXPECT_EQ(matched(c.family), QString::fromLatin1(c.installed));
    }
    // A name the toolkit has not resolved before takes the alias too.
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("KaiTi"), 20)).family(), QStringLiteral("Noto Serif CJK SC"));
}

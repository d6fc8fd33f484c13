// The library's subtitle commands with the program's start-up wiring: the add
// hook makes a subtitle with the settings a page hands over (a new
// subtitle's when it hands over none, nothing for anything that is no
// subtitle settings), and the settings hook gives the item new ones. A
// subtitle or weather tile dropped on a program makes its item through the
// adding command, which goes to the LAN peers.
#include "commands/mediaaddcommands.h"
#include "commands/weathercommands.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/globalinitializer.h"
#include "core/invoker.h"
#include "media/entrancemediaitem.h"
#include "media/weathermediaitem.h"
#include "tests/media/weatherserver.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/subtitlemediaitem.h"
#include "panels/medialib/mediaaddservices.h"
#include "panels/medialib/mediapageservices.h"
#include "tests/recordinglink.h"
#include "floorregistrations.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using SubtitleProp = st_SubtitleMediaStru::_SubtitleProp;

// The pointers belong to the media manager and must not be used after its clear().
QList<VMediaItemBase*> subtitles()
{
    QList<VMediaItemBase*> found;
    VMediaManager::instance()->getMediaItemsByType(VSubtitleMediaItem::kMediaType, found);
    return found;
}

}  // namespace

// Runs the add hook once for each kind of settings value, then the settings hook on the first item
// made, once with valid settings and once with a value of another type.
TEST(SubtitleHooks, TheLibrarysHooksAddAndSetSubtitlesThroughTheirCommands)
{
    InvokerHelper::instance()->enable();
    // Has to come before the hooks are read below; the assertion on add and set ends the test if
    // either is still empty, since calling an empty std::function throws.
    installLinkedFloors();
    VMediaManager* media = VMediaManager::instance();
    media->createDefaultGroups();
    VMediaGroup* group = media->getMediaGroup(1);
    ASSERT_NE(group, nullptr);
    const auto& add = mediaAddServices().addSubtitle;
    const auto& set = mediaPageServices().subtitleSetting;
    ASSERT_TRUE(add && set) << "the start-up left the subtitle hooks unset";

    SubtitleProp titles;
    titles.text = QStringLiteral("Welcome to the hall");
    titles.font = QFont(QStringLiteral("Liberation Sans"), 36);
    titles.areaWidth = 480;
    titles.areaHeight = 64;
    titles.bkColor = QColor(20, 20, 20, 200);
    struct Case
    {
        const char* what;
        QString guid;
        // Three states are covered: a variant holding settings, an invalid variant, which means a
        // new subtitle's defaults, and a variant of a wrong type, which must be refused.
        QVariant properties;
        bool made;
        SubtitleProp expected;
    } cases[] = {
        {"the page's settings", QStringLiteral("{9c000000-0000-4000-8000-000000000001}"), QVariant::fromValue(titles),
         true, titles},
        {"no settings", QStringLiteral("{9c000000-0000-4000-8000-000000000002}"), QVariant(), true, SubtitleProp()},
        {"a text in place of settings", QStringLiteral("{9c000000-0000-4000-8000-000000000003}"),
         QVariant(QStringLiteral("Welcome")), false, SubtitleProp()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* item = dynamic_cast<VSubtitleMediaItem*>(add(c.guid, group, c.properties));
        EXPECT_EQ(item != nullptr, c.made);
        // The returned pointer alone would not show an item that was registered but not returned,
        // so the manager is asked by guid as well.
        EXPECT_EQ(media->getMediaItem(c.guid) != nullptr, c.made);
        if (item) {
            EXPECT_TRUE(item->settings().sameStored(c.expected));
            EXPECT_EQ(item->group(), group);
        }
    }
    // Two of the three cases made an item; the refused one left none behind.
    ASSERT_EQ(subtitles().size(), 2);

    auto* item = dynamic_cast<VSubtitleMediaItem*>(media->getMediaItem(cases[0].guid));
    ASSERT_NE(item, nullptr);
    SubtitleProp changed = titles;
    changed.text = QStringLiteral("Doors close in five minutes");
    // A direction together with a speed makes the item count as scrolling, which isScrolling()
    // confirms below.
    changed.scrollDirection = 2;
    changed.scrollSpeed = 4;
    set(item, QVariant::fromValue(changed), true);
    EXPECT_TRUE(item->settings().sameStored(changed));
    EXPECT_TRUE(item->isScrolling());
    // The item is renamed after its text. This text has 27 characters, so the name keeps the first
    // 25, up to "minut", and adds three dots.
    EXPECT_EQ(item->name(), QStringLiteral("Doors close in five minut..."));
    // Anything but subtitle settings changes nothing.
    set(item, QVariant(42), false);
    EXPECT_TRUE(item->settings().sameStored(changed));

    // The order matters: first the pool's work ends, then events already posted to this thread are
    // delivered, and only then are the items cleared.
    media->initPool()->waitForDone();
    QCoreApplication::sendPostedEvents();
    media->clear();
}

TEST(SubtitleHooks, SubtitleAndWeatherTilesMakeTheirItemsThroughTheAddingCommands)
{
    InvokerHelper::instance()->enable();
    installLinkedFloors();
    VMediaManager* media = VMediaManager::instance();
    media->createDefaultGroups();
    VMediaGroup* group = media->getMediaGroup(1);
    ASSERT_NE(group, nullptr);
    WeatherTestServer service;
    // The configuration is shared by the whole process, so the address is kept here and put back
    // at the end of the test.
    const QString savedAddress = VConfiger::instance()->getString(QStringLiteral("WeatherServiceAddress"));
    VConfiger::instance()->setValue(QStringLiteral("WeatherServiceAddress"), service.address());
    RecordingLink link;
    // The command manager gets the address of a local object, so the link has to be taken away
    // again before this test returns.
    VCMD::VCommandManager::instance()->setLanLink(&link);

    struct Case
    {
        int kind;
        int itemType;
        // The whole list is compared, so a tile has to send exactly one command, of this type; a
        // second one would fail the test too.
        QList<int> forwarded;
    } cases[] = {
        {VSubtitleMediaItem::kMediaType, VSubtitleMediaItem::kMediaType, {CmdImpl::Media::AddSubtitle::Type}},
        {VWeatherMediaItem::kMediaType, VWeatherMediaItem::kMediaType, {CmdImpl::Media::AddWeather::Type}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Drops the commands of the case before, so that types() holds only what this tile caused.
        link.clear();
        VEntranceDescription description;
        description.name = QStringLiteral("tile");
        description.kind = c.kind;
        // The tile lives on the stack with a guid of its own. The item made from it gets a
        // different guid, and its type follows the kind in the description.
        VEntranceMeidaItem tile(VSafeObjectRegistry::createGuid(), description);
        VMediaItemBase* item = media->createFromEntrance(VSafeObjectRegistry::createGuid(), group, &tile);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->type(), c.itemType);
        EXPECT_EQ(item->group(), group);
        EXPECT_EQ(link.types(), c.forwarded);
    }
    // What is no tool tile makes nothing.
    EXPECT_EQ(media->createFromEntrance(VSafeObjectRegistry::createGuid(), group,
                                       media->getMediaItem(QStringLiteral("{none}"))),
              nullptr);

    VCMD::VCommandManager::instance()->setLanLink(nullptr);
    VConfiger::instance()->setValue(QStringLiteral("WeatherServiceAddress"), savedAddress);
    media->initPool()->waitForDone();
    QCoreApplication::sendPostedEvents();
    media->clear();
}

// The subtitle and weather editors with the program's start-up wiring: the
// library's add action opens the subtitle editor and Ok adds the subtitle
// through the adding command; the entry's edit action opens the editor on the
// item and Ok runs the subtitle setting command; the weather entry's edit
// action opens the weather editor, whose provinces and cities come from the
// city list, and Ok runs the weather setting command, which fetches from the
// weather service (here on the loopback interface). Every command reaches
// the LAN link with settings a peer accepts, colours in their text form.
#include "commands/mediaaddcommands.h"
#include "commands/mediasettingcommands.h"
#include "commands/weathercommands.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/globalinitializer.h"
#include "core/invoker.h"
#include "core/packargs.h"
#include "dialogs/subtitledlg.h"
#include "dialogs/weatherdlg.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/subtitlemediaitem.h"
#include "media/weathermediaitem.h"
#include "panels/medialib/kindpages.h"
#include "panels/medialib/medialibadd.h"
#include "tests/media/weatherserver.h"
#include "tests/panels/medialib/mediadisplaywidgetfixture.h"
#include "tests/ui/guitestkit.h"
#include "ui/uilib/colordialogs.h"
#include "tests/recordinglink.h"
#include "floorregistrations.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// Returns the manager's own pointers in a new list; they are valid only as long as the items are.
QList<VMediaItemBase*> itemsOfKind(int kind)
{
    QList<VMediaItemBase*> found;
    VMediaManager::instance()->getMediaItemsByType(kind, found);
    return found;
}

// Puts a recording LAN link and a local weather server in place of the real ones for each test,
// and takes both away afterwards. The manager, the configuration and the command manager are
// shared by the process, so whatever SetUp changes in them has to be undone in TearDown.
class TextEditorsPath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // As at the program's start: commands run on this (main) thread and every layer's hooks are filled.
        InvokerHelper::instance()->enable();
        installLinkedFloors();
        media = VMediaManager::instance();
        // The manager outlives a single test, so the groups may still be there from an earlier
        // one; they are made only when group 1 is missing.
        if (!media->getMediaGroup(1))
            media->createDefaultGroups();
        group = media->getMediaGroup(1);
        m_savedAddress = VConfiger::instance()->getString(QStringLiteral("WeatherServiceAddress"));
        // Set before any test makes a weather item, so that its requests go to the local server.
        VConfiger::instance()->setValue(QStringLiteral("WeatherServiceAddress"), service.address());
        VCMD::VCommandManager::instance()->setLanLink(&link);
        parent.resize(1200, 900);
        parent.show();
    }
    void TearDown() override
    {
        // The link is a member of this fixture, so the command manager must let go of it before
        // the fixture is destroyed.
        VCMD::VCommandManager::instance()->setLanLink(nullptr);
        VConfiger::instance()->setValue(QStringLiteral("WeatherServiceAddress"), m_savedAddress);
        // The entries refer to media items, so they go before the items are cleared.
        container.reset();
        media->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        media->clear();
        // Delivers what clear() itself may have posted, so that nothing is left over for the next
        // test.
        QCoreApplication::sendPostedEvents();
    }
    // The library entry of the item, as the list shows it.
    TestEntry* entryOf(VMediaItemBase* item)
    {
        // Made on the container, which TearDown drops; the tests do not delete entries themselves.
        auto* entry = new TestEntry(container.get());
        entry->setMediaItem(item);
        return entry;
    }

    // Neither pointer is owned here: the manager is a singleton and the group belongs to it.
    VMediaManager* media = nullptr;
    VMediaGroup* group = nullptr;
    WeatherTestServer service;
    RecordingLink link;
    QWidget parent;
    std::unique_ptr<TestContainer> container = std::make_unique<TestContainer>();

private:
    QString m_savedAddress;
};

}  // namespace

// Takes one subtitle through three rounds: added with Ok, edited with Ok, edited with Cancel.
// After each round both the item and the commands on the link are checked, because a change that
// stays local would be missed by looking at the item alone.
TEST_F(TextEditorsPath, TheLibraryAddsAndEditsSubtitlesThroughTheEditorAndItsCommands)
{
    ASSERT_NE(group, nullptr);
    bool shown = false;
    // The handler has to be set up before addSubtitle is called: that call returns only when the
    // dialog closes, and it is the click in here that closes it.
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* frame) {
        auto* page = frame ? frame->findChild<VSubtitle*>() : nullptr;
        // A fatal assertion inside the lambda leaves only the lambda. The flag "shown" then stays
        // false, and the test body checks it after the call.
        ASSERT_NE(page, nullptr);
        shown = true;
        EXPECT_EQ(frame->windowTitle(), QString::fromUtf8("字幕"));
        // The widgets are looked up by object name, so renaming them in the form makes findChild
        // return null here.
        page->findChild<QTextEdit*>("textEdit")->setPlainText(QStringLiteral("Doors open at eight"));
        // The index of the scroll box is stored as the direction: choosing 2 gives scrollDirection
        // 2 below.
        page->findChild<QComboBox*>("cbScroll")->setCurrentIndex(2);
        QCoreApplication::processEvents();
        wrapper->grab().save(UiTest::screenshotPath("subtitle_editor_new.png"));
        QTest::mouseClick(UiTest::buttonWithCode(frame, VFrameDialog::Ok), Qt::LeftButton);
    });
    ASSERT_TRUE(MediaAdd::addSubtitle(VMediaAddTarget{&parent, group, group}));
    ASSERT_TRUE(shown) << "the subtitle editor never showed";
    QList<VMediaItemBase*> found = itemsOfKind(VSubtitleMediaItem::kMediaType);
    ASSERT_EQ(found.size(), 1);
    auto* item = dynamic_cast<VSubtitleMediaItem*>(found.first());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->settings().text, QStringLiteral("Doors open at eight"));
    EXPECT_EQ(item->settings().scrollDirection, 2);
    EXPECT_EQ(item->group(), group);
    ASSERT_EQ(link.commands.size(), 1);
    EXPECT_EQ(link.commands[0]->typeId(), int(CmdImpl::Media::AddSubtitle::Type));
    const VDataPack added = link.commands[0]->arguments();
    EXPECT_EQ(CmdImpl::Media::AddSubtitle::checkValues(added), QString()) << "a peer accepts the settings";
    VDataPack addedSettings;
    // The settings are the argument at index 2 of the adding command, but at index 1 of the two
    // setting commands further down.
    PackArgs::readAt(added, 2, addedSettings);
    // Colours are written as red,green,blue,alpha. These two were not touched in the dialog, so
    // the values are a new subtitle's: opaque white on opaque black.
    EXPECT_EQ(addedSettings.attribute("frontColor").toString(), "255,255,255,255");
    EXPECT_EQ(addedSettings.attribute("bkColor").toString(), "0,0,0,255");

    // The entry's edit action: the editor shows the item; Ok runs the setting command.
    link.clear();
    UiTest::whenShown([&](QDialog*, VFrameDialog* frame) {
        auto* page = frame ? frame->findChild<VSubtitle*>() : nullptr;
        ASSERT_NE(page, nullptr);
        EXPECT_NE(UiTest::buttonWithCode(frame, VFrameDialog::Apply), nullptr);
        auto* text = page->findChild<QTextEdit*>("textEdit");
        EXPECT_EQ(text->toPlainText(), QStringLiteral("Doors open at eight"));
        text->setPlainText(QStringLiteral("Doors close at ten"));
        // The colour dialog opens within the click on the button below, so its handler has to be
        // waiting before that click.
        UiTest::whenRunning<VUILIB::VSubColorDialog>([](VUILIB::VSubColorDialog* d) {
            d->setCurrentColor(QColor(12, 34, 56));
            d->accept();
        });
        page->findChild<VUILIB::VColorSelectBtn*>("btnFColor")->click();
        QTest::mouseClick(UiTest::buttonWithCode(frame, VFrameDialog::Ok), Qt::LeftButton);
    });
    TestEntry* entry = entryOf(item);
    // Opens the editor and returns after it has closed, so the results can be checked straight
    // away.
    entry->onMenuItemTriggered(1404);
    EXPECT_EQ(item->settings().text, QStringLiteral("Doors close at ten"));
    EXPECT_EQ(item->settings().frontColor, QColor(12, 34, 56));
    // The name follows the new text. With 18 characters it is short enough to be used whole.
    EXPECT_EQ(item->name(), QStringLiteral("Doors close at ten"));
    ASSERT_EQ(link.commands.size(), 1);
    EXPECT_EQ(link.commands[0]->typeId(), int(CmdImpl::Media::SubtitleSetting::Type));
    const VDataPack set = link.commands[0]->arguments();
    EXPECT_EQ(CmdImpl::Media::SubtitleSetting::checkValues(set), QString());
    VDataPack setSettings;
    PackArgs::readAt(set, 1, setSettings);
    // The colour was chosen without an alpha value, which QColor takes as 255, so it travels with
    // a fourth number.
    EXPECT_EQ(setSettings.attribute("frontColor").toString(), "12,34,56,255");

    // Cancel changes nothing and sends nothing.
    link.clear();
    // The text is changed before Cancel, so the test would notice an editor that writes to the
    // item while the operator is still typing.
    UiTest::whenShown([&](QDialog*, VFrameDialog* frame) {
        frame->findChild<QTextEdit*>("textEdit")->setPlainText(QStringLiteral("Never mind"));
        QTest::mouseClick(UiTest::buttonWithCode(frame, VFrameDialog::Cancel), Qt::LeftButton);
    });
    entry->onMenuItemTriggered(1404);
    EXPECT_EQ(item->settings().text, QStringLiteral("Doors close at ten"));
    EXPECT_TRUE(link.commands.isEmpty());
}

// Follows the chosen city all the way: from the two boxes to the key in the request, then into the
// item's settings and into the command for the peers.
TEST_F(TextEditorsPath, TheWeatherEntryOpensTheWeatherEditorAndOkRunsTheWeatherCommand)
{
    ASSERT_NE(group, nullptr);
    // The item is made directly by the manager. The link is not cleared afterwards, so the single
    // command expected at the end also shows that this step sent none.
    auto* item = dynamic_cast<VWeatherMediaItem*>(media->addWeather(VSafeObjectRegistry::createGuid(), group));
    ASSERT_NE(item, nullptr);
    // Forgets any request made while the item was created; the comparison below is then about Ok
    // alone.
    service.requests.clear();
    bool shown = false;
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* frame) {
        auto* page = frame ? frame->findChild<VWeatherDlg*>() : nullptr;
        ASSERT_NE(page, nullptr);
        shown = true;
        EXPECT_EQ(frame->windowTitle(), QString::fromUtf8("天气"));
        EXPECT_NE(UiTest::buttonWithCode(frame, VFrameDialog::Apply), nullptr);
        auto* provinces = page->findChild<QComboBox*>("ProviceBox");
        auto* cities = page->findChild<QComboBox*>("CityBox");
        // The province comes first because it fills the city box. The two cities of 广东 must be
        // there at once, without waiting for an event.
        provinces->setCurrentText(QString::fromUtf8("广东"));
        EXPECT_EQ(cities->count(), 2);
        cities->setCurrentText(QString::fromUtf8("深圳"));
        // The space at the end is deliberate: the prefix has to be stored untrimmed, as the check
        // on _preTemp shows.
        page->findChild<QLineEdit*>("TempEdit")->setText(QStringLiteral("Temperature "));
        QCoreApplication::processEvents();
        wrapper->grab().save(UiTest::screenshotPath("weather_editor_entry.png"));
        QTest::mouseClick(UiTest::buttonWithCode(frame, VFrameDialog::Ok), Qt::LeftButton);
    });
    entryOf(item)->onMenuItemTriggered(1404);
    ASSERT_TRUE(shown) << "the weather editor never showed";
    // Exactly one request is allowed, and it carries the key of 深圳 rather than the city's name.
    EXPECT_EQ(service.requests, QStringList{"GET /WeatherApi?citykey=101280601 HTTP/1.1"});
    EXPECT_EQ(item->settings()._strPlace, QString::fromUtf8("深圳"));
    EXPECT_EQ(item->settings()._preTemp, QStringLiteral("Temperature "));
    // Nobody typed this temperature into the editor; it comes from the answer of the test server.
    EXPECT_EQ(item->settings()._strTemp, QStringLiteral("23"));
    ASSERT_EQ(link.commands.size(), 1);
    EXPECT_EQ(link.commands[0]->typeId(), int(CmdImpl::Media::WeatherSetting::Type));
    const VDataPack pack = link.commands[0]->arguments();
    EXPECT_EQ(CmdImpl::Media::WeatherSetting::checkValues(pack), QString());
    VDataPack settings;
    PackArgs::readAt(pack, 1, settings);
    EXPECT_EQ(settings.attribute("_strPlace").toString(), QString::fromUtf8("深圳"));
    const QStringList colour = settings.attribute("_color").toString().split(',');
    EXPECT_EQ(colour.size(), 4) << "colours travel as red,green,blue,alpha";
}

// Removes the item from inside the open editor and then presses Ok. The page has to notice that
// the item is gone, report false and neither send a command nor ask the weather service.
TEST_F(TextEditorsPath, AnItemRemovedWhileItsEditorIsOpenIsLeftAlone)
{
    ASSERT_NE(group, nullptr);
    auto* item = dynamic_cast<VWeatherMediaItem*>(media->addWeather(VSafeObjectRegistry::createGuid(), group));
    ASSERT_NE(item, nullptr);
    // Copied while the item exists: after the removal the pointer must not be followed, and the
    // guid is what the final lookup uses.
    const QString guid = item->guid();
    service.requests.clear();
    // The page runs without the entry: the library's own entry goes with the item.
    const VKindPage* registered = kindPages().find(VWeatherMediaItem::kMediaType, E_KindPage::Settings);
    ASSERT_NE(registered, nullptr);
    const auto& page = registered->run;
    ASSERT_TRUE(page);
    EXPECT_EQ(registered->frame.title, QString::fromUtf8("天气"));
    UiTest::whenShown([&](QDialog*, VFrameDialog* frame) {
        ASSERT_TRUE(media->removeMediaItem(item, true));
        QTest::mouseClick(UiTest::buttonWithCode(frame, VFrameDialog::Ok), Qt::LeftButton);
    });
    // Title and buttons are given by hand because the page is run directly and not through an
    // entry's menu.
    VPageFrame frame;
    frame.title = QString::fromUtf8("天气");
    frame.buttons = VFrameDialog::Ok | VFrameDialog::Cancel | VFrameDialog::Apply;
    // False although Ok was clicked: with the item gone there is nothing to apply the settings to.
    EXPECT_FALSE(page(&parent, item, frame));
    EXPECT_EQ(media->getMediaItem(guid), nullptr);
    // The link was never cleared in this test, so neither creating the item, removing it nor
    // pressing Ok may have sent anything.
    EXPECT_TRUE(link.commands.isEmpty());
    EXPECT_TRUE(service.requests.isEmpty());
}

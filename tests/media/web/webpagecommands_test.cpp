// The web page's two commands as the issuing host runs them and as a LAN
// peer replays them, and the library's hooks that run them: a peer builds a
// browser of its own from the carried address and state, the issuer never
// does; peers' packs with other addresses or oversized states are refused;
// what travels holds no user-info.
#include "commands/webpagecommands.h"
#include "core/commandmanager.h"
#include "media/web/browserview.h"
#include "media/web/webaddress.h"
#include "panels/medialib/mediaaddservices.h"
#include "panels/medialib/kindpages.h"
#include "panels/medialib/mediapageservices.h"
#include "ui/framedialog.h"
#include "webpagefixture.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

using namespace WebPageTest;
using CmdImpl::Media::AddWebBrowser;
using CmdImpl::Media::BrowserSetting;

namespace {

// Counts the browsers made from saved state for the case's duration.
class CountedFromState
{
public:
    // Keeps the present hook and puts a counting one in its place that passes the call on, so
    // browsers are still built. The new hook captures this object, so the destructor must restore
    // the old one before the object goes.
    CountedFromState() : m_saved(webPageServices().fromState)
    {
        webPageServices().fromState = [this](const QByteArray& state, const QString& url) {
            ++made;
            return m_saved(state, url);
        };
    }
    ~CountedFromState() { webPageServices().fromState = m_saved; }
    int made = 0;

private:
    std::function<VBrowserView*(const QByteArray&, const QString&)> m_saved;
};

// Feeds a pack in as if a peer had sent it, then drains so the caller can check the outcome. The
// pack is taken by value, so the caller's own stays usable.
void replay(int typeId, VDataPack pack)
{
    VCMD::VCommandManager::instance()->onPeerCommand(typeId, std::move(pack));
    drain();
}

// A browser counts as off screen only when it is marked so, is a top-level window, is visible and
// stands at the far corner. A null browser gives false.
bool isOffscreen(VBrowser* browser)
{
    return browser && browser->property("offscreen").toBool() && browser->isWindow() && browser->isVisible() &&
           browser->pos() == QPoint(-32768, -32768);
}

class WebPageCommands : public Fixture
{
};

TEST_F(WebPageCommands, AddedOnTheIssuerWithItsBrowserAndOnAPeerWithOneOfItsOwn)
{
    CountedFromState counted;
    VMediaManager* library = VMediaManager::instance();
    VMediaGroup* group = libraryGroup();
    VBrowser* picked = offscreenBrowser({page("Added")}, page("Added"));
    ASSERT_TRUE(BrowserTest::waitRendered(picked, kRed, kBlue));
    const QString hostId = VSafeObjectRegistry::createGuid();
    // The command gets the live browser along with the id. Run on the issuer, it must put that
    // very browser into the item, so the count of browsers made from state stays 0.
    auto command = std::make_shared<AddWebBrowser>(hostId, group, picked);
    EXPECT_TRUE(VCMD::runCommand(command).isEmpty());
    auto* onHost = dynamic_cast<VBrowserMediaItem*>(library->getMediaItem(hostId));
    ASSERT_NE(onHost, nullptr);
    EXPECT_EQ(onHost->browser(), picked);
    EXPECT_EQ(onHost->group(), group);
    EXPECT_EQ(onHost->name(), QStringLiteral("Added"));
    EXPECT_EQ(counted.made, 0);

    // The same pack on a peer, for an item of another id.
    VDataPack pack = command->arguments();
    EXPECT_EQ(pack.arg(2).toString(), page("Added"));
    // Argument order of the add pack: 0 the item id, 1 the group, 2 the address, 3 the browser
    // state.
    EXPECT_EQ(pack.attribute(PackArgs::key(3)).toByteArray(), picked->saveState());
    const QString peerId = VSafeObjectRegistry::createGuid();
    // One library plays both host and peer here, so the pack needs a fresh id; with the old one it
    // would name the item the host has just added.
    pack.setAttribute(PackArgs::key(0), peerId);
    replay(AddWebBrowser::Type, pack);
    auto* onPeer = dynamic_cast<VBrowserMediaItem*>(library->getMediaItem(peerId));
    ASSERT_NE(onPeer, nullptr);
    EXPECT_EQ(counted.made, 1);
    EXPECT_NE(onPeer->browser(), picked);
    EXPECT_TRUE(isOffscreen(browserOf(onPeer)));
    // The peer's browser loads the page itself and the name follows the page title, so it arrives
    // later; on the issuer the page was already rendered.
    ASSERT_TRUE(waitFor([&] { return onPeer->name() == QStringLiteral("Added"); }));
    EXPECT_TRUE(BrowserTest::waitRendered(browserOf(onPeer), kRed, kBlue));
}

TEST_F(WebPageCommands, PeersPacksWithOtherAddressesOrOversizedStatesAreRefused)
{
    CountedFromState counted;
    VMediaGroup* group = libraryGroup();
    VBrowser* browser = offscreenBrowser({page("Guarded")}, page("Guarded"));
    ASSERT_TRUE(BrowserTest::waitRendered(browser, kRed, kBlue));
    // A working item to aim the setting packs at; its browser has to survive every one of them.
    auto* item = dynamic_cast<VBrowserMediaItem*>(
        VMediaManager::instance()->addWebPage(VSafeObjectRegistry::createGuid(), group, browser));
    ASSERT_NE(item, nullptr);
    // The three bad addresses come with an empty state, so the address alone must refuse them. The
    // last case has a good address and a state one byte past the limit, so only the size can.
    struct Case
    {
        const char* what;
        QString address;
        QByteArray state;
    } cases[] = {
        {"a file address", QStringLiteral("file:///etc/passwd"), {}},
        {"a script address", QStringLiteral("javascript:alert(1)"), {}},
        {"a web address without a host", QStringLiteral("http://"), {}},
        {"a state past the limit", page("Guarded"), QByteArray(WebAddress::kMaxStateBytes + 1, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = VSafeObjectRegistry::createGuid();
        VDataPack add;
        VDataPack::packArgs(add, id, group->guid(), c.address, c.state);
        replay(AddWebBrowser::Type, add);
        EXPECT_EQ(VMediaManager::instance()->getMediaItem(id), nullptr);

        VDataPack setting;
        VDataPack::packArgs(setting, item->guid(), c.address, c.state);
        replay(BrowserSetting::Type, setting);
        // A refused setting must leave the item with the same browser object, not with an equal
        // one built anew.
        EXPECT_EQ(item->browser(), browser);
    }
    // Four cases with two packs each make eight replays, and none may get as far as building a
    // browser: the check has to come before the state is used.
    EXPECT_EQ(counted.made, 0);
}

TEST_F(WebPageCommands, SettingsOnTheIssuerKeepItsBrowserAndAPeerReplacesIt)
{
    CountedFromState counted;
    VBrowser* browser = offscreenBrowser({page("First")}, page("First"));
    auto* item = dynamic_cast<VBrowserMediaItem*>(
        VMediaManager::instance()->addWebPage(VSafeObjectRegistry::createGuid(), libraryGroup(), browser));
    ASSERT_NE(item, nullptr);
    // Waits for the first title, so that the first page has arrived before the browser is sent on
    // to the second.
    ASSERT_TRUE(waitFor([&] { return item->name() == QStringLiteral("First"); }));

    // The operator browsed on to another page in the item's window.
    browser->load(QUrl(page("Second", kYellow, kBlue)));
    ASSERT_TRUE(BrowserTest::waitRendered(browser, kYellow, kBlue));
    // Set up after the second page is drawn, so the single change counted below is the one the
    // command makes.
    QSignalSpy thumbnails(item, &VMediaItemBase::thumbnailChangedSignal);
    auto command = std::make_shared<BrowserSetting>(item, browser);
    VCMD::runCommand(command);
    EXPECT_EQ(item->browser(), browser);
    EXPECT_EQ(counted.made, 0);
    EXPECT_TRUE(isOffscreen(browser));
    EXPECT_EQ(thumbnails.count(), 1);
    EXPECT_TRUE(BrowserTest::showsHalves(item->thumbnail().toImage(), kYellow, kBlue));

    // Becomes null when the old browser is deleted, which the case waits for below. From the
    // replay on, the raw pointer is only compared, not followed.
    QPointer<QObject> previous = browser;
    // The issuer's own pack, replayed for the same item: as a peer it cannot use the issuer's
    // browser, so it builds one from the carried state and drops the old one.
    replay(BrowserSetting::Type, command->arguments());
    EXPECT_EQ(counted.made, 1);
    EXPECT_NE(item->browser(), browser);
    EXPECT_TRUE(waitFor([&] { return previous.isNull(); }));
    EXPECT_TRUE(isOffscreen(browserOf(item)));
    EXPECT_TRUE(BrowserTest::waitRendered(browserOf(item), kYellow, kBlue));
}

TEST_F(WebPageCommands, WhatTravelsHoldsNoUserInfo)
{
    // The same page with a user name and password added; the plain address is what both packs are
    // expected to carry.
    QUrl withUser(page("Private"));
    withUser.setUserInfo(QStringLiteral("operator:s3cret-token"));
    VBrowser* browser = offscreenBrowser({withUser.toString()}, withUser.toString());
    ASSERT_TRUE(BrowserTest::waitRendered(browser, kRed, kBlue));
    auto* item = dynamic_cast<VBrowserMediaItem*>(
        VMediaManager::instance()->addWebPage(VSafeObjectRegistry::createGuid(), libraryGroup(), browser));
    ASSERT_NE(item, nullptr);
    BrowserSetting setting(item, browser);
    EXPECT_EQ(setting.arguments().arg(1).toString(), page("Private"));
    // The address inside the saved state has to be stripped as well, so the raw bytes are
    // searched. In this pack the address is argument 1 and the state 2, as there is no group.
    EXPECT_FALSE(setting.arguments().attribute(PackArgs::key(2)).toByteArray().contains("s3cret-token"));

    // A second browser, because the first already belongs to the item.
    VBrowser* another = offscreenBrowser({withUser.toString()}, withUser.toString());
    ASSERT_TRUE(BrowserTest::waitRendered(another, kRed, kBlue));
    AddWebBrowser add(VSafeObjectRegistry::createGuid(), libraryGroup(), another);
    EXPECT_EQ(add.arguments().arg(2).toString(), page("Private"));
    EXPECT_FALSE(add.arguments().attribute(PackArgs::key(3)).toByteArray().contains("s3cret-token"));
    // Never run: the command lets its browser go.
}

class WebPageLibrary : public Fixture
{
};

TEST_F(WebPageLibrary, TheAddHookMakesTheItemAroundThePickedBrowser)
{
    const auto& add = mediaAddServices().addWebBrowser;
    ASSERT_TRUE(add);
    VBrowser* picked = offscreenBrowser({page("Picked")}, page("Picked"));
    ASSERT_TRUE(BrowserTest::waitRendered(picked, kRed, kBlue));
    const QString id = VSafeObjectRegistry::createGuid();
    auto* item = dynamic_cast<VBrowserMediaItem*>(add(id, libraryGroup(), picked));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->guid(), id);
    EXPECT_EQ(item->browser(), picked);
    EXPECT_EQ(item->name(), QStringLiteral("Picked"));
    // The hook accepts a plain widget pointer, so it has to check the type. It returns null for
    // anything but a browser and still disposes of the widget it was handed; the wait allows for a
    // later deletion.
    QPointer<QWidget> notABrowser = new QWidget;
    EXPECT_EQ(add(VSafeObjectRegistry::createGuid(), libraryGroup(), notABrowser), nullptr);
    EXPECT_TRUE(waitFor([&] { return notABrowser.isNull(); }));
}

TEST_F(WebPageLibrary, TheSettingsRunTheItemsBrowserAsAWindowAndHandItBack)
{
    const VKindPage* registered = kindPages().find(VBrowserMediaItem::kMediaType, E_KindPage::Settings);
    ASSERT_NE(registered, nullptr);
    const auto& window = registered->run;
    ASSERT_TRUE(window);
    VBrowser* browser = offscreenBrowser({page("Window")}, page("Window"));
    auto* item = dynamic_cast<VBrowserMediaItem*>(
        VMediaManager::instance()->addWebPage(VSafeObjectRegistry::createGuid(), libraryGroup(), browser));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(waitFor([&] { return item->name() == QStringLiteral("Window"); }));

    QWidget parent;
    parent.resize(1000, 700);
    parent.show();
    // Both answers must hand the same browser back off screen; they differ only in the return
    // value, which is true for Ok alone.
    for (int answer : {int(VFrameDialog::Cancel), int(VFrameDialog::Ok)}) {
        SCOPED_TRACE(answer);
        bool wasShown = false;
        QTimer closer;
        // The settings call blocks in the dialog's own event loop, so this timer has to close it
        // from inside. It tries every 50 ms until the browser is visible within the active dialog,
        // then notes the state and answers.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !browser->isVisible() || browser->window() != dialog)
                return;
            wasShown = !browser->property("offscreen").toBool();
            dialog->grab().save(BrowserTest::screenshotPath(QStringLiteral("webpage_settings_window.png")));
            dialog->done(answer);
        });
        closer.start(50);
        EXPECT_EQ(window(&parent, item, VPageFrame{}), answer == VFrameDialog::Ok);
        EXPECT_TRUE(wasShown);
        EXPECT_EQ(item->browser(), browser);
        EXPECT_TRUE(isOffscreen(browser));
    }

    // A web page without a browser shows nothing.
    item->setBrowser(nullptr);
    // No timer is left to close a dialog at this point, so the call has to return false without
    // opening one.
    EXPECT_FALSE(window(&parent, item, VPageFrame{}));
    // Taking the browser off the item did not delete it, so it can be given back before the case
    // ends.
    item->setBrowser(browser);
}

}  // namespace

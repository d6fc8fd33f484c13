// The web page of the library on the real web engine: its name follows the
// page, its frames follow the view's size, it is saved and loaded with the
// project, and addresses from projects are opened only when they are http or
// https; a refresh that comes after the item went does nothing.
#include "core/datapack.h"
#include "media/web/webaddress.h"
#include "tests/logcapture.h"
#include "tests/media/fakemediaengine.h"
#include "webpagefixture.h"

#include <QBuffer>
#include <QPainter>
#include <QTest>
#include <QWebEngineView>
#include <QDataStream>

#include <atomic>
#include <memory>
#include <thread>

using namespace WebPageTest;

namespace {

// A user of the item's core that hears of size changes.
class SizeUser : public VCoreMediaUser
{
public:
    // Keeps the flag of every notice, so one comparison checks both how many came and of what
    // kind: {false} means a single notice that was not the first one.
    void onMediaSizeChanged(VCoreMediaCreator*, bool first) override { told.append(first); }
    QList<bool> told;
};

// The image the engine's thread would get now.
QImage requestFromEngineThread(const VBrowserMediaItem* item)
{
    QImage image;
    // The request runs on a thread of its own, and the join holds the calling thread without
    // turning its event loop. A render that the request queues is therefore still pending when
    // this returns, and runs at the caller's next drain().
    std::thread engine([&] { image = item->currentImage(false); });
    engine.join();
    return image;
}

VDataPack savedNode(VBrowserMediaItem* item)
{
    VDataPack node;
    item->save(node);
    return node;
}

// The state travels as base64 text in the node's browserStream attribute; decoding it gives bytes
// that can be compared with what saveState() returns.
QByteArray savedState(const VDataPack& node)
{
    return QByteArray::fromBase64(node.attribute(QStringLiteral("browserStream")).toString().toLatin1());
}

// Each call draws a fresh guid, so two items built from such nodes never meet under one id. The
// stream is stored as given: a caller with a state must encode it as base64 first, and an empty
// string stands for no state.
VDataPack webPageNode(const QString& name, const QString& path, const QString& stream)
{
    VDataPack node;
    node.setName(QStringLiteral("file"));
    node.setAttribute(QStringLiteral("resourceid"), VSafeObjectRegistry::createGuid());
    node.setAttribute(QStringLiteral("type"), VBrowserMediaItem::kMediaType);
    node.setAttribute(QStringLiteral("name"), name);
    node.setAttribute(QStringLiteral("path"), path);
    node.setAttribute(QStringLiteral("browserStream"), stream);
    return node;
}

// A browser state naming the addresses, as the browser writes one.
QByteArray stateNaming(const QStringList& urls)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The order and types of the fields are the format, as QDataStream writes no field names. The
    // literal goes out as a C string with its length, not as a QString, so a reader has to take it
    // back the same way.
    out << "1.2" << false << QRect(0, 0, 640, 420) << urls;
    return bytes;
}

// A browser that counts its renders, for the case whose item is gone.
// The web engine names a page without a title after its address; this one
// has the title it is given.
class CountingView : public QObject, public VBrowserView
{
public:
    explicit CountingView(std::shared_ptr<std::atomic<int>> renders, const QString& title = QStringLiteral("Counting"))
        : m_renders(std::move(renders)), m_title(title)
    {
    }
    QObject* browserObject() override { return this; }
    QWidget* browserWidget() override { return nullptr; }
    QUrl url() const override { return QUrl(QStringLiteral("http://127.0.0.1/")); }
    QString title() const override { return m_title; }
    QIcon icon() const override { return {}; }
    QSize viewSize() const override { return {64, 32}; }
    void load(const QUrl&) override {}
    // Leaves the device untouched and only counts, so a test can tell how often it was asked to
    // render.
    void render(QPaintDevice*) override { ++*m_renders; }
    QByteArray saveState() const override { return {}; }

private:
    // Shared with the test, which still reads the count after the view itself has been destroyed.
    std::shared_ptr<std::atomic<int>> m_renders;
    QString m_title;
};

class WebPageItem : public Fixture
{
};

TEST_F(WebPageItem, TheNameFollowsThePageTitle)
{
    auto item = std::make_unique<VBrowserMediaItem>(VSafeObjectRegistry::createGuid(),
                                                    offscreenBrowser({page("Alpha")}, page("Alpha")));
    // Type and mime type are written out here instead of taken from the class's constants, so a
    // change of either value fails the test.
    EXPECT_EQ(item->type(), 4096);
    EXPECT_EQ(item->mimeType(), QStringLiteral("vmedia/browser"));
    EXPECT_EQ(item->initState(), InitReady);
    ASSERT_TRUE(waitFor([&] { return item->name() == QStringLiteral("Alpha"); }));
    EXPECT_FALSE(item->thumbnail().isNull());

    item->setPath(page("Gamma"));
    ASSERT_TRUE(waitFor([&] { return item->name() == QStringLiteral("Gamma"); }));

    // A render names the item after the title it finds (the browser moved on by itself).
    browserOf(item.get())->load(QUrl(page("Beta")));
    ASSERT_TRUE(waitFor([&] { return browserOf(item.get())->title() == QStringLiteral("Beta"); }));
    // Puts a wrong name in place first, as the item may already have heard of the new title by
    // itself. No event runs between here and the checks, so "Beta" can only come from
    // refreshFrame().
    item->rename(QStringLiteral("Old"), false);
    item->refreshFrame();
    EXPECT_EQ(item->name(), QStringLiteral("Beta"));
    EXPECT_EQ(item->path(), page("Beta"));
}

// A browser off screen whose page is painted only some renders after its
// load has ended, as a browser a project opened (or recovered) paints its
// page. A web view (never shown) gives it the browser's signals.
class LatePaintingView : public QWebEngineView, public VBrowserView
{
public:
    // The count says how many renders leave the device as it was: with 3, renders one to three
    // paint nothing and the fourth paints the page.
    explicit LatePaintingView(int blankRenders) : m_blankRenders(blankRenders) {}
    QObject* browserObject() override { return this; }
    QWidget* browserWidget() override { return nullptr; }
    QUrl url() const override { return QUrl(QStringLiteral("http://127.0.0.1/late")); }
    QString title() const override { return QStringLiteral("Late"); }
    QIcon icon() const override { return {}; }
    QSize viewSize() const override { return {64, 32}; }
    void load(const QUrl&) override {}
    void render(QPaintDevice* device) override
    {
        // Counts before comparing, and goes on counting once the page is painted, so the test can
        // also see renders that come too late.
        if (++renders <= m_blankRenders)
            return;
        QPainter painter(device);
        // The two bands fill the 64 x 32 of viewSize(): rows 0 to 15 red, rows 16 to 31 blue.
        painter.fillRect(0, 0, 64, 16, Qt::red);
        painter.fillRect(0, 16, 64, 16, Qt::blue);
    }
    QByteArray saveState() const override { return {}; }
    // Raises the web view's own signal by hand; no page is loaded, so the moment of the load's end
    // is in the test's hands.
    void finishLoad() { emit loadFinished(true); }

    int renders = 0;

private:
    int m_blankRenders;
};

TEST_F(WebPageItem, APagePaintedAfterItsLoadShowsInTheThumbnail)
{
    auto* view = new LatePaintingView(3);
    VBrowserMediaItem item(VSafeObjectRegistry::createGuid(), view);
    view->finishLoad();
    // Looks at one point near the top and one near the bottom, away from the edge between the
    // colours. The null check comes first because a null image has no pixels to read.
    const auto shows = [&] {
        const QImage thumbnail = item.thumbnail().toImage();
        return !thumbnail.isNull() && thumbnail.pixelColor(32, 4) == QColor(Qt::red) &&
               thumbnail.pixelColor(32, 28) == QColor(Qt::blue);
    };
    // Four times the span of all retries, so a slow machine does not fail the test while the
    // retries are still going on.
    EXPECT_TRUE(waitFor(shows, VBrowserMediaItem::kThumbnailRetryMs * VBrowserMediaItem::kThumbnailTries * 4))
        << "the thumbnail stays as the page was at its load's end (" << view->renders << " renders)";
    // The count is taken once the thumbnail is right. Three more retry intervals then give a retry
    // that had not been stopped time to raise it.
    const int renders = view->renders;
    // Painted: no more renders for the thumbnail.
    QTest::qWait(VBrowserMediaItem::kThumbnailRetryMs * 3);
    EXPECT_EQ(view->renders, renders);
}

TEST_F(WebPageItem, ABlankTitleNamesThePageLoading)
{
    const struct
    {
        // A null title and one of blanks both give "Loading", while spaces around a real title are
        // cut off and the title kept.
        QString title;
        QString name;
    } cases[] = {{QString(), QStringLiteral("Loading")},
                 {QStringLiteral(" \t "), QStringLiteral("Loading")},
                 {QStringLiteral("  Padded  "), QStringLiteral("Padded")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        auto renders = std::make_shared<std::atomic<int>>(0);
        VBrowserMediaItem item(VSafeObjectRegistry::createGuid(), new CountingView(renders, c.title));
        EXPECT_EQ(item.pageName(), c.name);
        // With another name in place, the check after refreshFrame() shows that the refresh itself
        // set the name, not the constructor.
        item.rename(QStringLiteral("Before"), false);
        item.refreshFrame();
        EXPECT_EQ(item.name(), c.name);
    }
    drain();
}

TEST_F(WebPageItem, AResizedViewDeliversItsSizeOnTheNextRequestAndTellsTheUsers)
{
    // Declared before the item, so the item is destroyed while the engine still stands.
    FakeMediaEngine engine;
    auto item = std::make_unique<VBrowserMediaItem>(VSafeObjectRegistry::createGuid(),
                                                    offscreenBrowser({page("Sized")}, page("Sized")));
    VBrowser* browser = browserOf(item.get());
    ASSERT_TRUE(waitFor([&] { return item->name() == QStringLiteral("Sized"); }));
    // The size is read from the view instead of being taken as the browser's 640 x 420, since
    // frames follow the view and not the browser around it.
    const QSize before = browser->viewSize();
    EXPECT_EQ(QSize(item->info().width, item->info().height), before);
    SizeUser user;
    ASSERT_NE(user.acquireCore(item.get()), nullptr);
    EXPECT_EQ(requestFromEngineThread(item.get()).size(), before);
    // Runs the render which that request queued while the view still has its old size. Left
    // pending, it would run after the resize, and the next request would already get the new size.
    drain();

    browser->resize(browser->width() + 160, browser->height() + 90);
    ASSERT_TRUE(waitFor([&] { return browser->viewSize() != before; }));
    const QSize after = browser->viewSize();
    // The first request after the resize asks for the render and still hands out the old frame.
    EXPECT_EQ(requestFromEngineThread(item.get()).size(), before);
    drain();
    // The drain above rendered the page at its new size, so this second request is the first to
    // receive it.
    const QImage next = requestFromEngineThread(item.get());
    EXPECT_EQ(next.size(), after);
    drain();
    EXPECT_EQ(QSize(item->info().width, item->info().height), after);
    // Exactly one notice came for the resize, and it is not marked as the first; taking the core
    // earlier added none.
    EXPECT_EQ(user.told, QList<bool>{false});
    // The frames are the page at its new size: red above blue.
    EXPECT_TRUE(waitFor([&] {
        // Each request hands out the frame made so far and asks for another, and the drain makes
        // it. Without the drain inside the loop the frame would not move on to the painted page.
        const QImage frame = requestFromEngineThread(item.get());
        drain();
        return frame.size() == after && BrowserTest::showsHalves(frame, kRed, kBlue);
    }));
    user.releaseAllCores();
}

TEST_F(WebPageItem, SavedAndLoadedWithTheProjectItKeepsAddressNameAndState)
{
    VMediaManager* library = VMediaManager::instance();
    const QString id = VSafeObjectRegistry::createGuid();
    // The pages differ in their upper colour, and the second is the current one. A load that
    // opened the first address of the list would show red instead of yellow.
    const QStringList pages{page("One"), page("Two", kYellow, kBlue)};
    auto* item = dynamic_cast<VBrowserMediaItem*>(
        library->addWebPage(id, libraryGroup(), offscreenBrowser(pages, pages.at(1))));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(library->getMediaItem(id), item);
    ASSERT_TRUE(waitFor([&] { return item->name() == QStringLiteral("Two"); }));
    // Renamed only after the title has arrived, as the title would otherwise replace the user's
    // name.
    item->rename(QStringLiteral("Lobby wall"), false);
    const QByteArray state = item->browser()->saveState();
    const VDataPack node = savedNode(item);
    EXPECT_EQ(node.attribute(QStringLiteral("path")).toString(), pages.at(1));
    EXPECT_EQ(savedState(node), state);

    VDataPack project;
    library->saveMedialibs(project);
    // The old item has to be gone before the load, or the lookup by the same id could find it
    // instead of the loaded one.
    library->clear();
    drain();
    ASSERT_EQ(library->getMediaItem(id), nullptr);
    ASSERT_TRUE(library->loadMedialibs(project, false, nullptr));
    auto* loaded = dynamic_cast<VBrowserMediaItem*>(library->getMediaItem(id));
    ASSERT_NE(loaded, nullptr);
    // Checked before the event loop turns again, because a render names the item after its page's
    // title.
    EXPECT_EQ(loaded->name(), QStringLiteral("Lobby wall"));
    ASSERT_TRUE(waitFor([&] { return loaded->path() == pages.at(1); }));
    ASSERT_TRUE(waitFor([&] { return loaded->browser()->saveState() == state; }));
    QImage frame;
    EXPECT_TRUE(BrowserTest::waitRendered(browserOf(loaded), kYellow, kBlue, &frame));
}

// With no state the saved address is not opened, even though this server could give the page: the
// browser goes to its default start page, and only the name is taken from the node.
TEST_F(WebPageItem, AnEmptyStateGivesTheDefaultBrowserAndKeepsTheSavedName)
{
    const QString saved = page("Saved");
    std::unique_ptr<VMediaItemBase> item(createBrowserMediaItem(webPageNode("Kept name", saved, QString())));
    auto* web = dynamic_cast<VBrowserMediaItem*>(item.get());
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->name(), QStringLiteral("Kept name"));
    ASSERT_TRUE(waitFor([&] { return web->path() == VBrowser::defaultStartPage(); }))
        << web->path().toStdString();
    EXPECT_FALSE(server.paths().contains(QUrl(saved).path()));
}

TEST_F(WebPageItem, OnlyWebAddressesFromAProjectAreOpened)
{
    const QString served = page("Served");
    // One byte over the limit before encoding, and base64 makes it longer still, so it is too
    // large whichever form is measured.
    const QByteArray big(WebAddress::kMaxStateBytes + 1, 'x');
    struct Case
    {
        const char* what;
        QString path;
        QByteArray state;
        // A word the log line must hold beside "web page". An empty state leads to the default
        // page even with a good path, so in the first two cases this line is what shows the
        // refusal.
        const char* logged;
    } cases[] = {
        {"a file address", QStringLiteral("file:///etc/passwd"), {}, "file"},
        {"a script address", QStringLiteral("javascript:alert(1)"), {}, "javascript"},
        {"a state naming a file beside the path", QStringLiteral("file:///etc/hostname"),
         stateNaming({QStringLiteral("file:///etc/hostname")}), "file"},
        {"a state past the limit", served, big, "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        std::unique_ptr<VMediaItemBase> item(
            createBrowserMediaItem(webPageNode("Guarded", c.path, QString::fromLatin1(c.state.toBase64()))));
        auto* web = dynamic_cast<VBrowserMediaItem*>(item.get());
        ASSERT_NE(web, nullptr);
        ASSERT_TRUE(waitFor([&] { return web->path() == VBrowser::defaultStartPage(); }))
            << web->path().toStdString();
        EXPECT_FALSE(log.matching({QStringLiteral("web page"), QString::fromLatin1(c.logged)}).isEmpty())
            << log.lines().join('\n').toStdString();
        EXPECT_FALSE(server.paths().contains(QUrl(served).path()));
        // The item goes and its queued work runs while this case's log capture is still in place,
        // so nothing spills into the next case.
        item.reset();
        drain();
    }

    // The path of a living page: only web addresses are opened.
    auto item = std::make_unique<VBrowserMediaItem>(VSafeObjectRegistry::createGuid(),
                                                    offscreenBrowser({page("Stay")}, page("Stay")));
    ASSERT_TRUE(waitFor([&] { return item->name() == QStringLiteral("Stay"); }));
    LogCapture log;
    item->setPath(QStringLiteral("file:///etc/hostname"));
    item->setPath(QStringLiteral("javascript:alert(1)"));
    EXPECT_EQ(log.matching({QStringLiteral("address refused")}).size(), 2) << log.lines().join('\n').toStdString();
    // Gives a load that had been let through its chance to act, so the unchanged path below means
    // that neither address was taken.
    drain();
    EXPECT_EQ(item->path(), page("Stay"));
}

TEST_F(WebPageItem, UserNamesAndPasswordsAreNotSaved)
{
    QUrl withUser(page("Private"));
    withUser.setUserName(QStringLiteral("operator"));
    withUser.setPassword(QStringLiteral("s3cret-token"));
    auto item = std::make_unique<VBrowserMediaItem>(
        VSafeObjectRegistry::createGuid(), offscreenBrowser({withUser.toString()}, withUser.toString()));
    ASSERT_TRUE(waitFor([&] { return item->name() == QStringLiteral("Private"); }));
    const VDataPack node = savedNode(item.get());
    // The address keeps its page and loses only the user name and password.
    EXPECT_EQ(node.attribute(QStringLiteral("path")).toString(), page("Private"));
    EXPECT_FALSE(savedState(node).contains("s3cret-token"));
    EXPECT_FALSE(savedState(node).contains("operator"));
    EXPECT_FALSE(item->path().contains(QStringLiteral("s3cret-token")));
}

TEST_F(WebPageItem, ARefreshThatComesAfterTheItemWentDoesNothing)
{
    auto renders = std::make_shared<std::atomic<int>>(0);
    auto item = std::make_unique<VBrowserMediaItem>(VSafeObjectRegistry::createGuid(), new CountingView(renders));
    EXPECT_EQ(item->name(), QStringLiteral("Counting"));
    // A request from the engine's thread queues one render, however often it asks.
    const int before = renders->load();
    requestFromEngineThread(item.get());
    requestFromEngineThread(item.get());
    drain();
    EXPECT_EQ(renders->load(), before + 1);

    requestFromEngineThread(item.get());
    // The item goes while its render is still queued. The drain then reaches that queued work,
    // which must neither touch the destroyed item nor raise the count.
    item.reset();
    drain();
    EXPECT_EQ(renders->load(), before + 1);
}

}  // namespace

// The browser dialog on the real engine: it opens a page, opens a second tab,
// comes back from its saved state with both tabs; it refuses addresses that
// are not http or https; the media library's picker keeps it on Ok and drops
// it on Cancel.
#include "browserfixture.h"
#include "ui/guitestkit.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QToolTip>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
using namespace BrowserTest;

namespace {

// Runs browsers against pages from the fixture's own server, which have a title and two colours,
// one above the other. A case first waits for the title and full load progress, then checks the
// colours in a rendered or grabbed picture, since loading and painting finish at different times.
// Browsers passed through keep are deleted after the case, so a case must hand over those it
// creates or receives.
class BrowserDialog : public Fixture
{
};

}  // namespace

TEST_F(BrowserDialog, OpensAPageAndASecondTabAndRestoresBothFromItsState)
{
    const QString first = server.page(QStringLiteral("first"), kRed, kBlue);
    const QString second = server.page(QStringLiteral("second"), kGreen, kYellow);
    VBrowser* browser = shownBrowser({first}, first);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
    ASSERT_TRUE(waitLoaded(browser->currentView(), QStringLiteral("first")));
    EXPECT_TRUE(waitRendered(browser, kRed, kBlue));

    // A second tab, and its address typed into the address line.
    WebView* secondView = browser->tabWidget()->createTab();
    ASSERT_EQ(browser->tabWidget()->count(), 2);
    EXPECT_EQ(browser->currentView(), secondView);
    browser->urlLineEdit()->lineEdit()->setText(second);
    QTest::keyClick(browser->urlLineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitLoaded(secondView, QStringLiteral("second")));
    EXPECT_EQ(browser->url(), QUrl(second));
    EXPECT_EQ(browser->title(), QStringLiteral("second"));
    EXPECT_EQ(browser->tabWidget()->tabText(1), QStringLiteral("second"));
    // waitRendered sizes its picture from viewSize, so this must match the tab now shown.
    EXPECT_EQ(browser->viewSize(), secondView->size());
    EXPECT_TRUE(waitRendered(browser, kGreen, kYellow));

    // The dialog as the operator sees it: the second page inside it, under the toolbar.
    QImage shot;
    // The page's place in the browser's own coordinates, because the grab starts at the browser's
    // top-left corner and the toolbar has to be cut away before the halves are compared.
    const QRect page(secondView->mapTo(browser, QPoint(0, 0)), secondView->size());
    EXPECT_TRUE(BrowserTest::waitUntil([&] { return showsHalves((shot = onScreen(browser)).copy(page), kGreen, kYellow); },
                                kLoadDeadline));
    shot.save(screenshotPath(QStringLiteral("browser_two_tabs.png")));

    // Back from its saved state, the second tab current: both pages load and
    // the current one renders off screen, where the web-page item keeps it.
    const QByteArray state = browser->saveState();
    // The address passed beside the state picks the current tab; here it agrees with the tab that
    // was current when the state was saved.
    VBrowser* restored = keep(VBrowser::fromState(state, second));
    ASSERT_EQ(restored->tabWidget()->count(), 2);
    EXPECT_EQ(restored->tabWidget()->currentIndex(), 1);
    EXPECT_TRUE(waitLoaded(restored->tabWidget()->webView(0), QStringLiteral("first")));
    EXPECT_TRUE(waitLoaded(restored->tabWidget()->webView(1), QStringLiteral("second")));
    EXPECT_EQ(restored->title(), QStringLiteral("second"));
    EXPECT_EQ(restored->url(), QUrl(second));
    EXPECT_TRUE(restored->property("offscreen").toBool());
    EXPECT_EQ(restored->parentWidget(), nullptr);
    // Parked far outside the screen instead of hidden: the widget stays visible, and bypassing the
    // window manager keeps that from placing it elsewhere.
    EXPECT_EQ(restored->pos(), QPoint(-32768, -32768));
    EXPECT_TRUE(restored->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(restored->windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_TRUE(restored->isVisible());
    // Works off screen because it paints the browser into an image and does not grab the screen.
    EXPECT_TRUE(waitRendered(restored, kGreen, kYellow));

    // The same state with the first address as the caller's makes the first tab current.
    VBrowser* firstCurrent = keep(VBrowser::fromState(state, first));
    ASSERT_EQ(firstCurrent->tabWidget()->count(), 2);
    EXPECT_EQ(firstCurrent->tabWidget()->currentIndex(), 0);
}

TEST_F(BrowserDialog, RefusesTypedAddressesThatAreNotHttpOrHttps)
{
    const QString start = server.page(QStringLiteral("start"), kRed, kBlue);
    const QString after = server.page(QStringLiteral("after"), kGreen, kYellow);
    VBrowser* browser = shownBrowser({start}, start);
    ASSERT_TRUE(waitLoaded(browser->currentView(), QStringLiteral("start")));
    WebView* view = browser->currentView();
    // The spies are set up after the start page has loaded, so they record only what the addresses
    // below cause.
    QSignalSpy urls(view, &QWebEngineView::urlChanged);
    QSignalSpy titles(view, &QWebEngineView::titleChanged);
    QSignalSpy starts(view, &QWebEngineView::loadStarted);

    const QStringList refused = {QStringLiteral("file:///etc/hostname"),
                                 QStringLiteral("javascript:document.title='pwned'"),
                                 QStringLiteral("/etc/hostname"),
                                 QStringLiteral("data:text/html,<title>pwned</title>"),
                                 QStringLiteral("ftp://127.0.0.1/"),
                                 QStringLiteral("about:blank")};
    for (const QString& typed : refused) {
        SCOPED_TRACE(typed.toStdString());
        // Dismisses the message for the preceding address, which has the same text.
        QToolTip::hideText();
        browser->urlLineEdit()->lineEdit()->setText(typed);
        QTest::keyClick(browser->urlLineEdit(), Qt::Key_Return);
        EXPECT_TRUE(BrowserTest::waitUntil([] { return QToolTip::isVisible(); }, 5000));
        // The message says that only http or https addresses can be opened.
        EXPECT_EQ(QToolTip::text(), QStringLiteral("只能打开 http 或 https 网址"));
        EXPECT_EQ(browser->url(), QUrl(start));
    }
    // Calls from the item and the commands are held to the same rule.
    browser->load(QUrl(QStringLiteral("file:///etc/hostname")));
    browser->load(QUrl(QStringLiteral("javascript:document.title='pwned'")));

    // A plain address typed after them loads, and nothing before it did.
    browser->urlLineEdit()->lineEdit()->setText(after);
    QTest::keyClick(browser->urlLineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitLoaded(view, QStringLiteral("after")));
    // Loading is asynchronous, so a refused address might show up late. Waiting for the last page
    // first gives it time to appear in the spies, where the only address may be that page's.
    ASSERT_GE(urls.size(), 1);
    for (const QList<QVariant>& changed : qAsConst(urls))
        EXPECT_EQ(changed.at(0).toUrl(), QUrl(after));
    // Both the javascript and the data address would set this title if they ran.
    for (const QList<QVariant>& changed : qAsConst(titles))
        EXPECT_NE(changed.at(0).toString(), QStringLiteral("pwned"));
    // The one start belongs to the plain address; a refused one that began loading would add
    // another.
    EXPECT_EQ(starts.size(), 1);
}

TEST_F(BrowserDialog, AllowsOnlyHttpAndHttpsAddresses)
{
    // The upper-case address passes because QUrl lowers the scheme. The last one starts with http
    // but has an unclosed bracket, so QUrl finds it invalid.
    const struct
    {
        const char* address;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1/", true},          {"https://example.org/a?b=c", true},
        {"HTTPS://EXAMPLE.ORG/", true},       {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},       {"data:text/html,x", false},
        {"ftp://example.org/", false},        {"qrc:/dialog/x.png", false},
        {"", false},                          {"http://[::1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(VBrowser::isAllowedAddress(QUrl(QString::fromLatin1(c.address))), c.allowed);
    }
    EXPECT_TRUE(VBrowser::isAllowedAddress(QUrl(VBrowser::defaultStartPage())));
    EXPECT_EQ(QUrl(VBrowser::defaultStartPage()).scheme(), QStringLiteral("https"));
}

TEST_F(BrowserDialog, KeepsPlugInsOffAndJavaScriptOn)
{
    QList<QWebEngineSettings*> settings = {QWebEngineSettings::globalSettings(),
                                           QWebEngineProfile::defaultProfile()->settings()};
    // Sets both attributes to the opposite of what is expected, so the checks below pass only if
    // creating the browser changes them.
    for (QWebEngineSettings* s : settings) {
        s->setAttribute(QWebEngineSettings::PluginsEnabled, true);
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    }
    const QString page = server.page(QStringLiteral("script"), kRed, kBlue);
    VBrowser* browser = keep(new VBrowser(QRect(0, 0, 640, 400), false, page, nullptr));
    for (QWebEngineSettings* s : settings) {
        EXPECT_FALSE(s->testAttribute(QWebEngineSettings::PluginsEnabled));
        EXPECT_TRUE(s->testAttribute(QWebEngineSettings::JavascriptEnabled));
    }
    EXPECT_FALSE(browser->currentView()->settings()->testAttribute(QWebEngineSettings::PluginsEnabled));
    // These settings outlive the browser and are shared across the process, so the plug-in value
    // is put back to its default for later cases.
    for (QWebEngineSettings* s : settings)
        s->resetAttribute(QWebEngineSettings::PluginsEnabled);
}

TEST_F(BrowserDialog, PickerKeepsTheBrowserOffScreenOnOkAndDropsItOnCancel)
{
    for (const int answer : {int(VFrameDialog::Ok), int(VFrameDialog::Cancel)}) {
        SCOPED_TRACE(answer);
        QWidget parent;
        parent.resize(640, 480);
        parent.show();
        // Becomes null when the browser is deleted, which is how the Cancel round sees it go.
        QPointer<VBrowser> running;
        bool modal = false;
        bool stayedOpen = false;
        const QString page = server.page(QStringLiteral("picked"), kRed, kBlue);
        // Registered before pickPage, which does not return until the dialog is answered; the
        // handler works on the open dialog and its click ends the call.
        UiTest::whenRunning<VBrowser>([&](VBrowser* browser) {
            running = browser;
            QWidget* wrapper = browser->parentWidget();
            modal = QApplication::activeModalWidget() == wrapper;
            if (answer == VFrameDialog::Ok) {
                // Return in the address line loads the page; it does not press Ok.
                browser->urlLineEdit()->lineEdit()->setText(page);
                QTest::keyClick(browser->urlLineEdit(), Qt::Key_Return);
                // True only if the page loaded while the dialog was still up, so Return did not
                // accept it.
                stayedOpen = waitLoaded(browser->currentView(), QStringLiteral("picked")) && wrapper->isVisible();
                WebView* view = browser->currentView();
                const QRect page(view->mapTo(wrapper, QPoint(0, 0)), view->size());
                QImage shot;
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return showsHalves((shot = onScreen(wrapper)).copy(page), kRed, kBlue); }, kLoadDeadline));
                shot.save(screenshotPath(QStringLiteral("browser_picker.png")));
            }
            UiTest::buttonWithCode(browser, answer)->click();
        });
        VBrowser* picked = VBrowser::pickPage(&parent);
        // Shows that the handler ran. It must hold after Cancel too: the browser still exists when
        // pickPage returns.
        ASSERT_TRUE(running);
        EXPECT_TRUE(modal);
        if (answer == VFrameDialog::Ok) {
            // The picked browser comes back without a parent, so the local parent widget will not
            // delete it and the fixture has to.
            keep(picked);
            EXPECT_EQ(picked, running.data());
            EXPECT_TRUE(picked->property("offscreen").toBool());
            EXPECT_EQ(picked->parentWidget(), nullptr);
            EXPECT_EQ(picked->pos(), QPoint(-32768, -32768));
            EXPECT_TRUE(picked->isVisible());
            EXPECT_TRUE(stayedOpen);
            EXPECT_EQ(picked->url(), QUrl(page));
            EXPECT_TRUE(waitRendered(picked, kRed, kBlue));
        } else {
            EXPECT_EQ(picked, nullptr);
            // The deletion comes later, once the event loop runs, so it needs a wait.
            EXPECT_TRUE(BrowserTest::waitUntil([&] { return running.isNull(); }, 10000));
        }
    }
}

// The browser view on the real engine: new windows open as tabs of the same
// tab widget, the tab icon follows the load state, the short context menu in
// either language, and the question after the render process was killed.
#include "browserfixture.h"
#include "logcapture.h"
#include "ui/guitestkit.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include <csignal>
#include <sys/types.h>

namespace {

class BrowserView : public BrowserFixture
{
};

QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

bool showsIcon(WebView* view, const char* resource)
{
    return iconImage(view->favIcon()) == iconImage(QIcon(QString::fromLatin1(resource)));
}

TEST_F(BrowserView, AWindowOpenedByThePageIsANewCurrentTabOfTheSameBrowser)
{
    PageServer server([](const PageRequest& r) {
        if (r.path() == "/second")
            return page("second");
        return page("first", "<script>window.open('/second')</script>");
    });
    ASSERT_TRUE(load(view, server.url()));
    ASSERT_TRUE(waitFor([&] { return tabs->count() == 2; }));
    EXPECT_EQ(tabs->currentIndex(), 1);
    WebView* opened = tabs->currentWebView();
    ASSERT_NE(opened, view);
    EXPECT_TRUE(titleBecomes(opened, QStringLiteral("second")));
    EXPECT_EQ(opened->url().path(), QStringLiteral("/second"));
}

TEST_F(BrowserView, TheTabIconFollowsTheLoadUntilThePageHasItsOwn)
{
    // The page is held back so that the load stays in progress.
    PageServer server([](const PageRequest& r) {
        if (r.path() == "/")
            return QByteArray();
        return httpAnswer("404 Not Found", "");
    });
    qRegisterMetaType<QWebEnginePage::WebAction>();
    QSignalSpy icons(view, &WebView::favIconChanged);
    QSignalSpy actions(view, &WebView::webActionEnabledChanged);
    EXPECT_TRUE(showsIcon(view, ":text-html.png"));
    view->load(server.url());
    ASSERT_TRUE(waitFor([&] { return !server.requests.isEmpty(); }));
    EXPECT_EQ(view->loadProgress(), 0);
    EXPECT_TRUE(showsIcon(view, ":view-refresh.png"));
    ASSERT_FALSE(icons.isEmpty());
    EXPECT_EQ(iconImage(icons.last().at(0).value<QIcon>()), iconImage(QIcon(":view-refresh.png")));

    // The end of this load is waited for as such: the progress reaches 100
    // before the load has finished.
    QSignalSpy finished(view, &QWebEngineView::loadFinished);
    server.release(page("held"));
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }));
    EXPECT_TRUE(finished.last().at(0).toBool());
    EXPECT_EQ(view->title(), QStringLiteral("held"));
    EXPECT_EQ(view->loadProgress(), 100);
    EXPECT_TRUE(showsIcon(view, ":text-html.png"));

    // A port nobody listens on: the load fails.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    EXPECT_FALSE(load(view, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort))));
    EXPECT_EQ(view->loadProgress(), -1);
    EXPECT_TRUE(showsIcon(view, ":dialog-error.png"));
    EXPECT_EQ(iconImage(icons.last().at(0).value<QIcon>()), iconImage(QIcon(":dialog-error.png")));

    // After two visits the Back action is enabled, and the view says so.
    bool backEnabled = false;
    for (const QList<QVariant>& args : actions)
        if (args.at(0).value<QWebEnginePage::WebAction>() == QWebEnginePage::Back)
            backEnabled = args.at(1).toBool();
    EXPECT_TRUE(backEnabled);
}

struct MenuCase
{
    const char* name;
    int language;
    bool onLink;
    QStringList texts;
};

TEST_F(BrowserView, TheContextMenuOffersLinkAndHistoryActionsInTheSettingsLanguage)
{
    const MenuCase cases[] = {
        {"chinese on a link", 0, true, {"打开链接", "复制链接", "", "后退", "前进", "刷新"}},
        {"chinese on the page", 0, false, {"后退", "前进", "刷新"}},
        {"english on a link", 1, true, {"Open link in this window", "Copy link address", "", "Back", "Forward", "Reload"}},
        {"english on the page", 1, false, {"Back", "Forward", "Reload"}},
    };
    PageServer server([](const PageRequest& r) {
        if (r.path() == "/link")
            return page("linked",
                        "<a href='/target' style='display:block;position:fixed;left:0;top:0;width:100%;height:50%'>"
                        "target</a>");
        return page("plain", "<p>nothing to follow</p>");
    });
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = VConfiger::instance()->getInt(QStringLiteral("Language"));
        VConfiger::instance()->setValue(QStringLiteral("Language"), c.language);
        // A fresh tab each time: the texts are set on the page's own actions.
        WebView* target = tabs->createTab();
        ASSERT_TRUE(load(target, server.url(c.onLink ? "/link" : "/")));
        ASSERT_TRUE(waitFor([&] { return target->focusProxy() && target->focusProxy()->isVisible(); }));
        QMenu* menu = nullptr;
        // The engine answers the right click once the page has laid out.
        ASSERT_TRUE(waitFor([&] {
            QTest::mouseClick(target->focusProxy(), Qt::RightButton, {}, QPoint(40, 40));
            for (int i = 0; i < 50 && !menu; ++i) {
                QTest::qWait(10);
                for (QMenu* m : target->findChildren<QMenu*>())
                    if (m->isVisible())
                        menu = m;
            }
            return menu != nullptr;
        }));
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QString() : action->text());
        EXPECT_EQ(texts, c.texts);
        if (c.language == 0 && c.onLink) {
            // The menu is a window of its own: take the screen around both.
            const QRect area = window->frameGeometry().united(menu->geometry());
            QGuiApplication::primaryScreen()
                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                .save(UiTest::screenshotPath("browser_context_menu.png"));
        }
        menu->close();
        EXPECT_TRUE(waitFor([&] { return target->findChildren<QMenu*>().isEmpty(); }));
        VConfiger::instance()->setValue(QStringLiteral("Language"), before);
    }
}

TEST_F(BrowserView, AKilledRenderProcessAsksToReloadAndAnOffScreenOneIsLeftAlone)
{
    PageServer server([](const PageRequest&) { return page("alive"); });
    {
        SCOPED_TRACE("on screen");
        ASSERT_TRUE(load(view, server.url()));
        const int served = server.requestsFor("/").size();
        UiTest::TipAnswers answers(VFrameDialog::Yes);
        const qint64 pid = view->page()->renderProcessPid();
        ASSERT_GT(pid, 0);
        ::kill(pid_t(pid), SIGKILL);
        ASSERT_TRUE(waitFor([&] { return !answers.seen.isEmpty(); }));
        EXPECT_TRUE(answers.seen[0].startsWith(QStringLiteral("渲染过程被杀死|使用代码退出渲染过程：")))
            << answers.seen[0].toStdString();
        EXPECT_TRUE(answers.seen[0].endsWith(QStringLiteral("\n你想重新加载页面吗？")));
        // Yes reloads the page from the server.
        EXPECT_TRUE(waitFor([&] { return server.requestsFor("/").size() > served; }));
        EXPECT_TRUE(titleBecomes(view, QStringLiteral("alive")));
    }
    {
        SCOPED_TRACE("off screen");
        markOffscreen();
        ASSERT_TRUE(waitFor([&] { return view->page()->renderProcessPid() > 0 && view->title() == "alive"; }));
        LogCapture log;
        ModalWatch modals;
        ::kill(pid_t(view->page()->renderProcessPid()), SIGKILL);
        ASSERT_TRUE(waitFor([&] { return !log.matching({"render process of an off-screen page ended"}).isEmpty(); }));
        EXPECT_TRUE(modals.seen.isEmpty());
    }
}

}  // namespace

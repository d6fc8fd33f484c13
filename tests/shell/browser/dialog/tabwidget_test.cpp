// The browser's tabs: close buttons, the tab bar's context menu, closing
// tabs down to a fresh one, double clicks on the tab row.
#include "browserfixture.h"

#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

using namespace BrowserTest;

namespace {

// Drives the tab widget the way an operator would, through closing, the context menu, double
// clicks and page loads, and checks which tabs remain and which is current. Most tests start from
// tabs(), which gives a shown widget with numbered tabs; the last uses a whole browser to follow
// signals and the address line. contextMenu() asks for the menu through the tab bar's signal and
// reads it from a timer while it is open. Views are compared by pointer, since indexes shift when
// tabs close.
class BrowserTabs : public Fixture
{
protected:
    // A shown tab widget with count fresh tabs, each titled by its number.
    TabWidget* tabs(int count)
    {
        auto* widget = keep(new TabWidget);
        widget->resize(800, 500);
        widget->show();
        // Relies on a new widget being empty and createTab() appending, so that tab i is the one
        // just made. The numbers also replace the caption of a fresh tab, which lets a test tell a
        // new tab from an old one.
        for (int i = 0; i < count; ++i) {
            widget->createTab();
            widget->setTabText(i, QString::number(i));
        }
        return widget;
    }
};

bool hasCloseButton(TabWidget* tabs, int index)
{
    // isVisibleTo() asks whether the button would show if its parent did, so the answer does not
    // depend on the window being on screen. Both sides are tried because the style decides where
    // the close button goes.
    auto visible = [](QWidget* w) { return w && w->isVisibleTo(w->parentWidget()); };
    return visible(tabs->tabBar()->tabButton(index, QTabBar::RightSide)) ||
           visible(tabs->tabBar()->tabButton(index, QTabBar::LeftSide));
}

// The entries of the tab bar's context menu at the point ("-" for a separator,
// the text and the shortcut otherwise); the entry named trigger, if any, is chosen.
QStringList contextMenu(TabWidget* tabs, const QPoint& point, const QString& trigger = QString())
{
    QStringList entries;
    QTimer poll;
    // The timer must be set up and running before the signal is emitted, because the menu is read
    // while the emit is still in progress. The lambda holds references to locals, which is sound
    // as the timer ends with this function.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // The popup may not be up yet at this tick; the timer keeps running and looks again 20 ms
        // later.
        if (!menu)
            return;
        poll.stop();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                entries << QStringLiteral("-");
                continue;
            }
            const QString keys = action->shortcut().toString();
            // The text keeps its & mnemonic, so expected entries and the trigger name must contain
            // it as well.
            entries << (keys.isEmpty() ? action->text() : action->text() + QLatin1Char('\t') + keys);
            if (action->text() == trigger)
                chosen = action;
        }
        // Triggering waits until the loop is done, so that the list is complete before the action
        // changes any tabs. An action triggered from code does not close its menu, hence the
        // explicit close() after it.
        if (chosen)
            chosen->trigger();
        menu->close();
    });
    poll.start(20);
    // Emitting the signal replaces a real right click; the point is in the tab bar's coordinates,
    // as tabRect() gives them. If no menu opens, the returned list is empty.
    emit tabs->tabBar()->customContextMenuRequested(point);
    return entries;
}

QString keys(QKeySequence::StandardKey key)
{
    // The key text is taken from Qt's standard binding, as it differs between platforms. The
    // leading tab character matches the separator contextMenu() puts between text and shortcut.
    return QLatin1Char('\t') + QKeySequence(key).toString();
}

}  // namespace

TEST_F(BrowserTabs, CloseButtonsShowOnlyWithMoreThanOneTab)
{
    TabWidget* widget = tabs(1);
    EXPECT_FALSE(hasCloseButton(widget, 0));
    // The second tab brings back the first one's button too, so the existing tab has to be updated
    // and not just the new one.
    widget->createTab();
    EXPECT_TRUE(hasCloseButton(widget, 0));
    EXPECT_TRUE(hasCloseButton(widget, 1));
    widget->closeTab(1);
    ASSERT_EQ(widget->count(), 1);
    EXPECT_FALSE(hasCloseButton(widget, 0));
}

TEST_F(BrowserTabs, ContextMenuOffersClosingOnlyWithMoreThanOneTab)
{
    const QString add = QStringLiteral("添加新标签页(&T)") + keys(QKeySequence::AddTab);
    const QString clone = QStringLiteral("克隆标签页");
    const QString close = QStringLiteral("关闭标签页(&C)") + keys(QKeySequence::Close);
    const QString closeOthers = QStringLiteral("关闭其他标签页(&O)");
    const QString reload = QStringLiteral("重新加载") + keys(QKeySequence::Refresh);
    const QString reloadAll = QStringLiteral("重新加载所有标签页");
    // Two things shape the menu: being over a tab adds cloning and reloading that tab, and having
    // more than one tab adds the closing group, but only when over one.
    const struct
    {
        const char* name;
        int count;
        bool overTab;
        QStringList entries;
    } cases[] = {
        {"one tab, over it", 1, true, {add, clone, "-", reload, reloadAll}},
        {"two tabs, over one", 2, true, {add, clone, "-", close, closeOthers, "-", reload, reloadAll}},
        {"one tab, beside it", 1, false, {add, "-", reloadAll}},
        {"two tabs, beside them", 2, false, {add, "-", reloadAll}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TabWidget* widget = tabs(c.count);
        const QRect last = widget->tabBar()->tabRect(c.count - 1);
        // 50 pixels past the bar's right edge no tab can be hit, while the height stays that of
        // the tab row.
        const QPoint point = c.overTab ? last.center() : QPoint(widget->tabBar()->width() + 50, last.center().y());
        EXPECT_EQ(contextMenu(widget, point), c.entries);
        // No trigger was given, so opening and closing the menu must leave the tabs alone.
        EXPECT_EQ(widget->count(), c.count);
    }
}

TEST_F(BrowserTabs, ContextMenuActsOnTheTabUnderThePoint)
{
    // "Close other tabs" on the middle of five leaves only that one.
    TabWidget* five = tabs(5);
    // Remembered by pointer because the view moves from index 2 to index 0 once the others are
    // gone.
    WebView* middle = five->webView(2);
    contextMenu(five, five->tabBar()->tabRect(2).center(), QStringLiteral("关闭其他标签页(&O)"));
    ASSERT_EQ(five->count(), 1);
    EXPECT_EQ(five->webView(0), middle);
    EXPECT_EQ(five->currentWebView(), middle);

    // "Close tab" closes the tab under the point, not the current one.
    TabWidget* three = tabs(3);
    WebView* first = three->webView(0);
    WebView* last = three->webView(2);
    contextMenu(three, three->tabBar()->tabRect(1).center(), QStringLiteral("关闭标签页(&C)"));
    ASSERT_EQ(three->count(), 2);
    EXPECT_EQ(three->webView(0), first);
    EXPECT_EQ(three->webView(1), last);

    // "Clone tab" opens a new current tab on the address of the tab under the point.
    const QUrl address(server.page(QStringLiteral("clone"), kRed, kBlue));
    // The address is set as the tab's data without loading it in the view, so the clone can only
    // have got it from there.
    three->tabBar()->setTabData(0, address);
    contextMenu(three, three->tabBar()->tabRect(0).center(), QStringLiteral("克隆标签页"));
    ASSERT_EQ(three->count(), 3);
    EXPECT_EQ(three->currentIndex(), 2);
    // requestedUrl() is enough here: the test needs the clone to head for the address, not to
    // finish loading it.
    EXPECT_TRUE(BrowserTest::waitUntil([&] { return three->currentWebView()->page()->requestedUrl() == address; },
                                kLoadDeadline));

    // "Add new tab" beside the tabs.
    contextMenu(three, QPoint(three->tabBar()->width() + 50, 5), QStringLiteral("添加新标签页(&T)"));
    EXPECT_EQ(three->count(), 4);
    EXPECT_EQ(three->currentIndex(), 3);
}

TEST_F(BrowserTabs, ClosingTheLastTabLeavesAFreshNewTab)
{
    TabWidget* widget = tabs(1);
    // A QPointer turns null when the view is deleted, which is how the wait further down sees that
    // the closed view is really gone and not merely taken out of the tabs.
    QPointer<WebView> only = widget->webView(0);
    widget->closeTab(0);
    ASSERT_EQ(widget->count(), 1);
    EXPECT_NE(widget->webView(0), only.data());
    EXPECT_EQ(widget->currentIndex(), 0);
    EXPECT_EQ(widget->tabText(0), QStringLiteral("新标签页"));
    EXPECT_TRUE(BrowserTest::waitUntil([&] { return only.isNull(); }, 5000));

    // The page itself asks to close its window.
    WebView* view = widget->webView(0);
    view->load(QUrl(server.closingPage()));
    ASSERT_TRUE(waitLoaded(view, QStringLiteral("closing")));
    QPointer<WebView> closing = view;
    // The script runs asynchronously in the page, so the replacement of the view is waited for
    // instead of being checked at once.
    view->page()->runJavaScript(QStringLiteral("window.close()"));
    EXPECT_TRUE(BrowserTest::waitUntil([&] { return widget->webView(0) != closing.data(); }, kLoadDeadline));
    ASSERT_EQ(widget->count(), 1);
    EXPECT_EQ(widget->tabText(0), QStringLiteral("新标签页"));
    EXPECT_TRUE(widget->webView(0)->url().isEmpty());
}

TEST_F(BrowserTabs, ClosingTheFocusedTabGivesTheFocusToTheNewCurrentOne)
{
    TabWidget* widget = tabs(3);
    // A widget gets keyboard focus only in an active window, so activation has to come before the
    // focus checks.
    widget->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget));
    widget->setCurrentIndex(2);
    widget->webView(2)->setFocus();
    ASSERT_TRUE(BrowserTest::waitUntil([&] { return widget->webView(2)->hasFocus(); }, 5000));
    widget->closeTab(2);
    // The last of three tabs was closed, so index 2 no longer exists and the current tab becomes
    // index 1.
    EXPECT_EQ(widget->currentIndex(), 1);
    EXPECT_TRUE(BrowserTest::waitUntil([&] { return widget->webView(1)->hasFocus(); }, 5000));
}

TEST_F(BrowserTabs, DoubleClickBesideTheTabsOpensANewCurrentTab)
{
    TabWidget* widget = tabs(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
    // On a tab: nothing new.
    QTest::mouseDClick(widget->tabBar(), Qt::LeftButton, {}, widget->tabBar()->tabRect(0).center());
    EXPECT_EQ(widget->count(), 1);
    // In the empty part of the tab row.
    const QRect bar = widget->tabBar()->geometry();
    // The event goes to the tab widget itself, since the spot lies outside the tab bar; bar is in
    // the widget's coordinates, so its edges can be used directly.
    QTest::mouseDClick(widget, Qt::LeftButton, {}, QPoint(bar.right() + 100, bar.center().y()));
    ASSERT_EQ(widget->count(), 2);
    EXPECT_EQ(widget->currentIndex(), 1);
    EXPECT_EQ(widget->tabText(1), QStringLiteral("新标签页"));
    // Below the tab row, on the page: nothing new.
    QTest::mouseDClick(widget, Qt::LeftButton, {}, QPoint(bar.right() + 100, bar.bottom() + 100));
    EXPECT_EQ(widget->count(), 2);
}

TEST_F(BrowserTabs, AddressLineAndRepeatedSignalsFollowOnlyTheCurrentTab)
{
    const QString a = server.page(QStringLiteral("a"), kRed, kBlue);
    const QString b = server.page(QStringLiteral("b"), kGreen, kYellow);
    const QString c = server.page(QStringLiteral("c"), kBlue, kRed);
    VBrowser* browser = shownBrowser({a, b}, a);
    TabWidget* widget = browser->tabWidget();
    ASSERT_TRUE(waitLoaded(widget->webView(0), QStringLiteral("a")));
    ASSERT_TRUE(waitLoaded(widget->webView(1), QStringLiteral("b")));
    EXPECT_EQ(widget->currentIndex(), 0);
    QLineEdit* line = browser->urlLineEdit()->lineEdit();
    EXPECT_EQ(line->text(), a);
    widget->setCurrentIndex(1);
    // Checked without waiting: switching tabs has to change the line at once.
    EXPECT_EQ(line->text(), b);
    EXPECT_EQ(browser->urlLineEdit()->webView(), widget->webView(1));
    widget->setCurrentIndex(0);

    // A page loading in the other tab names its tab, and nothing else.
    QSignalSpy titles(widget, &TabWidget::titleChanged);
    QSignalSpy urls(widget, &TabWidget::urlChanged);
    // All three spies start after the switch back to the first tab, so whatever they record comes
    // from the load in the other tab.
    QSignalSpy finished(browser, &VBrowser::loadFinished);
    widget->webView(1)->load(QUrl(c));
    ASSERT_TRUE(waitLoaded(widget->webView(1), QStringLiteral("c")));
    EXPECT_EQ(widget->tabText(1), QStringLiteral("c"));
    EXPECT_EQ(widget->tabToolTip(1), QStringLiteral("c"));
    EXPECT_EQ(widget->tabBar()->tabData(1).toUrl(), QUrl(c));
    EXPECT_EQ(titles.size(), 0);
    EXPECT_EQ(urls.size(), 0);
    EXPECT_EQ(finished.size(), 0);
    EXPECT_EQ(line->text(), a);
    EXPECT_EQ(browser->url(), QUrl(a));

    // The same in the current tab is repeated by the tabs and the browser.
    widget->setCurrentIndex(1);
    EXPECT_EQ(browser->url(), QUrl(c));
    widget->webView(1)->load(QUrl(b));
    ASSERT_TRUE(waitLoaded(widget->webView(1), QStringLiteral("b")));
    // The view may finish before the browser has passed the signal on, so the repeat gets its own
    // wait.
    EXPECT_TRUE(BrowserTest::waitUntil([&] { return finished.size() >= 1; }, 5000));
    EXPECT_TRUE(finished.last().at(0).toBool());
    // last() on an empty list is invalid, so the count is asserted first. It is a lower bound,
    // because switching and loading may bring several signals and only the final value matters.
    ASSERT_GE(titles.size(), 1);
    EXPECT_EQ(titles.last().at(0).toString(), QStringLiteral("b"));
    ASSERT_GE(urls.size(), 1);
    EXPECT_EQ(urls.last().at(0).toUrl(), QUrl(b));
    EXPECT_EQ(line->text(), b);
}

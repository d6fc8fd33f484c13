/*
 * Keeps a row of web views as tabs and repeats the signals of the current one to the outside. A
 * new view gets its page, then its connections, and only then its place in the row. Tabs can be
 * dragged and closed, so the connections hold the view and look up its index when a signal
 * arrives. Switching tabs emits only currentViewChanged, so a receiver has to read title, address
 * and progress from the new view itself. Closing the last tab puts a fresh one in its place.
 */
#include "shell/browser/tabwidget.h"

#include "shell/browser/webpage.h"
#include "shell/browser/webview.h"

#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QWebEngineProfile>

TabWidget::TabWidget(QWidget* parent) : QTabWidget(parent), m_profile(QWebEngineProfile::defaultProfile())
{
    QTabBar* bar = tabBar();
    bar->setTabsClosable(false);
    // When the current tab is closed, the tab that was current before it is selected, not simply
    // its neighbour.
    bar->setSelectionBehaviorOnRemove(QTabBar::SelectPreviousTab);
    bar->setMovable(true);
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this, &TabWidget::handleContextMenuRequested);
    connect(bar, &QTabBar::tabCloseRequested, this, &TabWidget::closeTab);
    // The index is -1 when the double click hit the bar but no tab.
    connect(bar, &QTabBar::tabBarDoubleClicked, this, [this](int index) {
        if (index == -1)
            createTab();
    });
    setDocumentMode(true);
    setElideMode(Qt::ElideRight);
    // The style's own close mark is drawn dark on the dark tabs.
    setStyleSheet(QStringLiteral(
        "QTabBar::close-button { image: url(:/dialog/Resources/dialog/icon_tabclose.png); subcontrol-position: right; }"
        "QTabBar::close-button:hover { image: url(:/dialog/Resources/dialog/icon_tabclose_hover.png); }"));
    connect(this, &QTabWidget::currentChanged, this, &TabWidget::handleCurrentChanged);
}

// Null for an index out of range, including the -1 of an empty widget, because widget() then
// returns null.
WebView* TabWidget::webView(int index) const
{
    return qobject_cast<WebView*>(widget(index));
}

WebView* TabWidget::currentWebView() const
{
    return webView(currentIndex());
}

// The null test matters in an empty widget, where currentWidget() is null too and would equal a
// null view.
bool TabWidget::isCurrent(const WebView* view) const
{
    return view && currentWidget() == view;
}

// The count already includes the new tab here: a single tab shows no close button, and the second
// one brings the buttons to both.
void TabWidget::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    setTabsClosable(count() > 1);
}

void TabWidget::tabRemoved(int index)
{
    QTabWidget::tabRemoved(index);
    setTabsClosable(count() > 1);
}

void TabWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The tab bar is only as wide as its tabs; the rest of its row belongs to us.
    const QRect bar = tabBar()->geometry();
    if (event->button() == Qt::LeftButton && event->pos().y() >= bar.top() && event->pos().y() <= bar.bottom() &&
        !bar.contains(event->pos())) {
        createTab();
        return;
    }
    QTabWidget::mouseDoubleClickEvent(event);
}

// The page is a child of the view and goes with it. It must be set before setupView, which
// connects to view->page() and would otherwise be tied to a page that is then replaced.
WebView* TabWidget::makeView()
{
    auto* view = new WebView(this);
    view->setPage(new WebPage(m_profile, view));
    setupView(view);
    return view;
}

WebView* TabWidget::createTab()
{
    WebView* view = createBackgroundTab();
    setCurrentWidget(view);
    return view;
}

WebView* TabWidget::createBackgroundTab()
{
    WebView* view = makeView();
    // Taken before addTab: in an empty widget the added view becomes current at once and would be
    // measured itself. With no current tab the size is invalid and the resize is skipped.
    const QSize currentSize = currentWidget() ? currentWidget()->size() : QSize();
    addTab(view, view->favIcon(), tr("新标签页"));
    // A view that was never laid out would load at a size of nothing.
    if (currentSize.isValid())
        view->resize(currentSize);
    return view;
}

void TabWidget::closeTab(int index)
{
    WebView* view = webView(index);
    if (!view)
        return;
    // Asked before the removal, because a view that leaves the row is hidden and loses the focus.
    const bool hadFocus = view->hasFocus();
    // Only takes the view out of the row; the widget lives on until deleteLater below.
    removeTab(index);
    if (hadFocus && count() > 0) {
        if (WebView* current = currentWebView())
            current->setFocus();
    }
    if (count() == 0)
        setCurrentWidget(createBackgroundTab());
    // Deferred because the call can come from a signal of the view's own page
    // (windowCloseRequested), which must not lose its sender while it is being delivered.
    view->deleteLater();
}

void TabWidget::back()
{
    if (WebView* view = currentWebView())
        view->back();
}

void TabWidget::forward()
{
    if (WebView* view = currentWebView())
        view->forward();
}

void TabWidget::reload()
{
    if (WebView* view = currentWebView())
        view->reload();
}

void TabWidget::reloadAllTabs()
{
    for (int i = 0; i < count(); ++i)
        if (WebView* view = webView(i))
            view->reload();
}

void TabWidget::reloadTab(int index)
{
    if (WebView* view = webView(index))
        view->reload();
}

void TabWidget::cloneTab(int index)
{
    // The address was stored by the urlChanged connection in setupView. A tab that has not
    // reported one yet gives an invalid address, and its clone stays empty.
    const QUrl url = tabBar()->tabData(index).toUrl();
    WebView* view = createTab();
    if (url.isValid())
        view->load(url);
}

// Works from high to low so that a removal never shifts an index still to be closed. With five
// tabs and index 2 it closes 4, 3, 1 and 0; the kept tab prevents closeTab from opening a
// replacement.
void TabWidget::closeOtherTabs(int index)
{
    for (int i = count() - 1; i > index; --i)
        closeTab(i);
    for (int i = index - 1; i >= 0; --i)
        closeTab(i);
}

// The view is null when the last tab has just been removed, so receivers must accept null.
void TabWidget::handleCurrentChanged(int index)
{
    emit currentViewChanged(webView(index));
}

void TabWidget::handleContextMenuRequested(const QPoint& pos)
{
    QMenu menu;
    menu.addAction(tr("添加新标签页(&T)"), this, &TabWidget::createTab, QKeySequence::AddTab);
    // The position is in the tab bar's coordinates; -1 means the empty part of the bar, where the
    // entries for a single tab are left out.
    const int index = tabBar()->tabAt(pos);
    if (index != -1) {
        menu.addAction(tr("克隆标签页"), this, [this, index] { cloneTab(index); });
        if (count() > 1) {
            menu.addSeparator();
            menu.addAction(tr("关闭标签页(&C)"), this, [this, index] { closeTab(index); }, QKeySequence::Close);
            menu.addAction(tr("关闭其他标签页(&O)"), this, [this, index] { closeOtherTabs(index); });
        }
        menu.addSeparator();
        menu.addAction(tr("重新加载"), this, [this, index] { reloadTab(index); }, QKeySequence::Refresh);
    } else {
        menu.addSeparator();
    }
    menu.addAction(tr("重新加载所有标签页"), this, &TabWidget::reloadAllTabs);
    menu.exec(QCursor::pos());
}

void TabWidget::setupView(WebView* view)
{
    connect(view, &QWebEngineView::titleChanged, this, [this, view](const QString& title) {
        const int index = indexOf(view);
        if (index == -1)
            return;
        setTabText(index, title);
        setTabToolTip(index, title);
        if (isCurrent(view))
            emit titleChanged(title);
    });
    connect(view, &QWebEngineView::urlChanged, this, [this, view](const QUrl& url) {
        const int index = indexOf(view);
        if (index == -1)
            return;
        // Kept for background tabs as well, since cloneTab reads it for whichever tab was clicked.
        tabBar()->setTabData(index, url);
        if (isCurrent(view))
            emit urlChanged(url);
    });
    connect(view, &QWebEngineView::loadProgress, this, [this, view](int progress) {
        if (isCurrent(view))
            emit loadProgress(progress);
    });
    connect(view->page(), &QWebEnginePage::linkHovered, this, [this, view](const QString& link) {
        if (isCurrent(view))
            emit linkHovered(link);
    });
    connect(view, &WebView::favIconChanged, this, [this, view](const QIcon& icon) {
        const int index = indexOf(view);
        if (index == -1)
            return;
        setTabIcon(index, icon);
        if (isCurrent(view))
            emit favIconChanged(icon);
    });
    connect(view, &WebView::webActionEnabledChanged, this,
            [this, view](QWebEnginePage::WebAction action, bool enabled) {
                if (isCurrent(view))
                    emit webActionEnabledChanged(action, enabled);
            });
    connect(view->page(), &QWebEnginePage::windowCloseRequested, this, [this, view] {
        const int index = indexOf(view);
        if (index != -1)
            closeTab(index);
    });
}

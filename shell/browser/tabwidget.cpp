#include "shell/browser/tabwidget.h"

#include "shell/browser/webpage.h"
#include "shell/browser/webview.h"

#include <QWebEngineProfile>

TabWidget::TabWidget(QWidget* parent) : QTabWidget(parent), m_profile(QWebEngineProfile::defaultProfile())
{
    connect(this, &QTabWidget::currentChanged, this, &TabWidget::handleCurrentChanged);
}

WebView* TabWidget::webView(int index) const
{
    return qobject_cast<WebView*>(widget(index));
}

WebView* TabWidget::currentWebView() const
{
    return webView(currentIndex());
}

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
    addTab(view, view->favIcon(), tr("新标签页"));
    return view;
}

void TabWidget::closeTab(int index)
{
    if (WebView* view = webView(index)) {
        removeTab(index);
        view->deleteLater();
    }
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

void TabWidget::handleCurrentChanged(int index)
{
    emit currentViewChanged(webView(index));
}

void TabWidget::handleContextMenuRequested(const QPoint&)
{
}

void TabWidget::setupView(WebView*)
{
}

#include "shell/browser/webview.h"

#include "shell/browser/tabwidget.h"
#include "shell/browser/webpage.h"

#include <QContextMenuEvent>

WebView::WebView(TabWidget* tabs) : QWebEngineView(tabs), m_tabs(tabs)
{
    connect(this, &QWebEngineView::loadStarted, this, [this] {
        m_loadProgress = 0;
        emit favIconChanged(favIcon());
    });
    connect(this, &QWebEngineView::loadProgress, this, [this](int progress) { m_loadProgress = progress; });
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        m_loadProgress = ok ? 100 : -1;
        emit favIconChanged(favIcon());
    });
    connect(this, &QWebEngineView::iconChanged, this, [this] { emit favIconChanged(favIcon()); });
    connect(this, &QWebEngineView::renderProcessTerminated, this, &WebView::handleRenderProcessTerminated);
}

void WebView::setPage(WebPage* page)
{
    QWebEngineView::setPage(page);
}

QIcon WebView::favIcon() const
{
    return icon();
}

QWebEngineView* WebView::createWindow(QWebEnginePage::WebWindowType type)
{
    switch (type) {
    case QWebEnginePage::WebBrowserWindow:
    case QWebEnginePage::WebBrowserTab:
    case QWebEnginePage::WebDialog:
        return m_tabs ? m_tabs->createTab() : nullptr;
    case QWebEnginePage::WebBrowserBackgroundTab:
        return m_tabs ? m_tabs->createBackgroundTab() : nullptr;
    }
    return nullptr;
}

void WebView::contextMenuEvent(QContextMenuEvent* event)
{
    QWebEngineView::contextMenuEvent(event);
}

void WebView::handleRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus, int)
{
}

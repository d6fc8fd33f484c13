#include "shell/browser/webview.h"

#include "core/configer.h"
#include "shell/browser/tabwidget.h"
#include "shell/browser/webpage.h"
#include "ui/framedialog.h"
#include "ui/tipdlg.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDebug>
#include <QMenu>
#include <QTimer>
#include <QWebEngineContextMenuData>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

WebView::WebView(TabWidget* tabs) : QWebEngineView(tabs), m_tabs(tabs)
{
    QWebEngineProfile* profile = tabs ? tabs->profile() : QWebEngineProfile::defaultProfile();
    profile->cookieStore()->loadAllCookies();
    connect(this, &QWebEngineView::loadStarted, this, [this] {
        // The number must change before the signal goes out, because favIcon() reads it to choose
        // between the waiting, document and error pictures.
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

// The base class's setPage is not virtual, so a call through a QWebEngineView pointer skips these
// connections. The page must not be null, as its actions are read first.
void WebView::setPage(WebPage* page)
{
    for (QWebEnginePage::WebAction which :
         {QWebEnginePage::Forward, QWebEnginePage::Back, QWebEnginePage::Reload, QWebEnginePage::Stop}) {
        QAction* action = page->action(which);
        // QAction::changed fires for a new text as well as for a new enabled state, so setting
        // texts in contextMenuEvent can repeat the signal with an unchanged value.
        connect(action, &QAction::changed, this,
                [this, action, which] { emit webActionEnabledChanged(which, action->isEnabled()); });
    }
    QWebEngineView::setPage(page);
}

// The page's own icon wins even after a failed load. Without one, -1 gives the error picture, 100
// the document and anything between, such as 40, the refresh picture.
QIcon WebView::favIcon() const
{
    const QIcon pageIcon = icon();
    if (!pageIcon.isNull())
        return pageIcon;
    if (m_loadProgress < 0)
        return QIcon(QStringLiteral(":dialog-error.png"));
    if (m_loadProgress >= 100)
        return QIcon(QStringLiteral(":text-html.png"));
    return QIcon(QStringLiteral(":view-refresh.png"));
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
    // popup() returns at once, so the menu has to outlive this function and deletes itself on
    // closing. The actions belong to the page and survive it, keeping the texts set here.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // In English the engine's own action texts stay; otherwise ours are set.
    const bool english = VConfiger::instance()->getInt(QStringLiteral("Language")) == 1;
    auto add = [&](QWebEnginePage::WebAction which, const QString& text) {
        QAction* action = pageAction(which);
        if (!english)
            action->setText(text);
        menu->addAction(action);
    };
    const QWebEngineContextMenuData& data = page()->contextMenuData();
    if (data.isValid() && data.linkUrl().isValid()) {
        add(QWebEnginePage::OpenLinkInThisWindow, tr("打开链接"));
        add(QWebEnginePage::CopyLinkToClipboard, tr("复制链接"));
        menu->addSeparator();
    }
    add(QWebEnginePage::Back, tr("后退"));
    add(QWebEnginePage::Forward, tr("前进"));
    add(QWebEnginePage::Reload, tr("刷新"));
    menu->popup(event->globalPos());
}

void WebView::handleRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    QString title;
    switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
        title = tr("渲染过程正常退出");
        break;
    case QWebEnginePage::AbnormalTerminationStatus:
        title = tr("渲染过程异常退出");
        break;
    case QWebEnginePage::CrashedTerminationStatus:
        title = tr("渲染过程崩溃了");
        break;
    case QWebEnginePage::KilledTerminationStatus:
        title = tr("渲染过程被杀死");
        break;
    }
    // Off screen nobody sees the question, and a modal box there would block
    // the program out of sight: the page stays as it is and the end is logged.
    if (window()->property("offscreen").toBool()) {
        qWarning().noquote() << QStringLiteral("WebView: the render process of an off-screen page ended (%1, code %2);"
                                               " not asking to reload")
                                    .arg(title)
                                    .arg(exitCode);
        return;
    }
    const QString text = tr("使用代码退出渲染过程：%1\n你想重新加载页面吗？").arg(exitCode);
    if (VTipDlg::question(window(), title, text, VFrameDialog::Yes | VFrameDialog::No, VFrameDialog::NoButton) ==
        VFrameDialog::Yes) {
        // Reloading from the event loop lets the engine finish delivering the termination signal
        // first. With this as context, the call is dropped if the view is destroyed before then.
        QTimer::singleShot(0, this, [this] { reload(); });
    }
}

#pragma once

// The embedded browser: a small tabbed web browser inside the dialog frame.
// The media library runs one modally to pick a page; on Ok it lives on off
// screen inside the web-page item, which renders its current page.
#include "media/web/browserview.h"
#include "media/web/webaddress.h"
#include "ui/framedialog.h"

#include <QByteArray>
#include <QIcon>
#include <QRect>
#include <QStringList>
#include <QUrl>

class QCompleter;
class TabWidget;
class UrlLineEdit;
class WebView;
namespace VUILIB {
class VToolButton;
}

class VBrowser : public VFrameDialog, public VBrowserView
{
    Q_OBJECT
public:
    // One tab showing the address.
    VBrowser(const QRect& geometry, bool maximized, const QString& url, QWidget* parent = nullptr);
    // One tab per address; the first whose address equals currentUrl becomes current,
    // else the last stays current.
    VBrowser(const QRect& geometry, bool maximized, const QStringList& urls, const QString& currentUrl,
             QWidget* parent = nullptr);
    // The default start page at (0, 0, 960, 570), not maximised.
    explicit VBrowser(QWidget* parent = nullptr);
    ~VBrowser() override;

    QByteArray saveState() const override;
    // A browser from a saved state, hidden off screen at once. Only http and
    // https addresses are kept (at most kMaxTabs of them); a state larger than
    // kMaxStateSize, or one left without an address, gives the default browser.
    static VBrowser* fromState(const QByteArray& state, const QString& currentUrl);
    // Alive and painted at (-32768, -32768) as a tool window without a parent,
    // out of the window manager's hands; marks the browser with the dynamic
    // property "offscreen" = true.
    static void hideOffscreen(VBrowser* browser);
    // Runs a new default browser modally over the parent for the operator to
    // pick a page. Cancel: the browser is deleted later and null returned; any
    // other answer: the browser, hidden off screen and alive for its new owner.
    static VBrowser* pickPage(QWidget* parent);
    static constexpr int kMaxTabs = 32;
    static constexpr int kMaxStateSize = WebAddress::kMaxStateBytes;

    QObject* browserObject() override { return this; }
    QWidget* browserWidget() override { return this; }
    QUrl url() const override;
    QString title() const override;
    QIcon icon() const override;
    QSize viewSize() const override;
    void load(const QUrl& url) override;
    void render(QPaintDevice* device) override;

    static QString defaultStartPage();
    // Whether the browser opens the address: http and https only.
    static bool isAllowedAddress(const QUrl& url);

    TabWidget* tabWidget() const { return m_tabs; }
    UrlLineEdit* urlLineEdit() const { return m_urlLineEdit; }
    WebView* currentView() const { return m_view; }
    // The addresses visited, in order of first visit, that the address line completes from.
    QStringList visitedUrls() const { return m_visitedUrls; }

signals:
    void loadFinished(bool ok);
    void iconChanged(const QIcon& icon);

public slots:
    void lineEditReturnPressed();
    void vebViewChanged(const QUrl& url);
    void changeView(WebView* view);

private:
    void build(const QRect& geometry, bool maximized, const QStringList& urls, const QString& currentUrl);
    void buildLayout();
    VUILIB::VToolButton* makeToolButton(const QString& image);

    VUILIB::VToolButton* m_back = nullptr;
    VUILIB::VToolButton* m_forward = nullptr;
    VUILIB::VToolButton* m_reload = nullptr;
    UrlLineEdit* m_urlLineEdit = nullptr;
    TabWidget* m_tabs = nullptr;
    WebView* m_view = nullptr;
    QStringList m_visitedUrls;
    QCompleter* m_completer = nullptr;
    QList<QMetaObject::Connection> m_viewConnections;
};

#pragma once

// The embedded browser: a small tabbed web browser inside the dialog frame.
// The media library runs one modally to pick a page; on Ok it lives on off
// screen inside the web-page item, which renders its current page.
#include "media/web/browserview.h"
#include "ui/framedialog.h"

#include <QByteArray>
#include <QIcon>
#include <QRect>
#include <QStringList>
#include <QUrl>

class QWebEngineView;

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
    // A browser from a saved state, hidden off screen at once.
    static VBrowser* fromState(const QByteArray& state, const QString& currentUrl);
    static void hideOffscreen(VBrowser* browser);

    QObject* browserObject() override { return this; }
    QWidget* browserWidget() override { return this; }
    QUrl url() const override;
    QString title() const override;
    QIcon icon() const override;
    QSize viewSize() const override;
    void load(const QUrl& url) override;
    void render(QPaintDevice* device) override;

    static QString defaultStartPage();

signals:
    void loadFinished(bool ok);
    void iconChanged(const QIcon& icon);

private:
    void build(const QRect& geometry, bool maximized, const QStringList& urls, const QString& currentUrl);

    QWebEngineView* m_view = nullptr;
};

#pragma once

// What a web-page item needs of the embedded browser that shows its page.
// The browser itself is a shell window; the item reaches it only through this
// interface and the hooks below, which the shell fills at start-up.
#include <QByteArray>
#include <QIcon>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>

class QObject;
class QPaintDevice;
class QWidget;

class VBrowserView
{
public:
    virtual ~VBrowserView() = default;

    // The browser as a QObject: it emits loadFinished(bool) and iconChanged(const QIcon&)
    // for its current page.
    virtual QObject* browserObject() = 0;
    virtual QWidget* browserWidget() = 0;

    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    virtual QIcon icon() const = 0;
    virtual QSize viewSize() const = 0;
    virtual void load(const QUrl& url) = 0;
    // Main thread only: paints the current page at (0, 0) of the device.
    virtual void render(QPaintDevice* device) = 0;
    virtual QByteArray saveState() const = 0;
};

struct VWebPageServices
{
    // A new browser from a saved state and the current address, already hidden
    // off screen (an empty state gives the default browser).
    std::function<VBrowserView*(const QByteArray& state, const QString& url)> fromState;
    // Detaches the browser from any parent and keeps it alive and painted off screen.
    std::function<void(VBrowserView* browser)> hideOffscreen;
};

VWebPageServices& webPageServices();

/*
 * Follows the application's screens and reports changes in their number, size and work area as
 * signals. The constructor hooks up the screens already present and those added later; each
 * screen's handlers turn it into its current index before emitting. Sizes come from primaryArea,
 * which asks the display enumeration first and the toolkit second.
 */
#include "display/desktopdetector.h"

#include "core/instance.h"
#include "display/displayenumerator.h"
#include "media/screenshotmediaitem.h"

#include <QGuiApplication>
#include <QScreen>

VDesktopDetector* VDesktopDetector::instance()
{
    return onceOnlyInstance<VDesktopDetector>([] {
        auto* detector = new VDesktopDetector;
        // Made perhaps on a worker thread that ends: it follows the screens on
        // the application's thread.
        if (auto* app = QCoreApplication::instance())
            detector->moveToThread(app->thread());
        return detector;
    });
}

VDesktopDetector::VDesktopDetector()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    auto announce = [this] { emit screenCountChanged(screenCount()); };
    connect(app, &QGuiApplication::screenAdded, this, announce);
    connect(app, &QGuiApplication::screenRemoved, this, announce);
    connect(app, &QGuiApplication::screenAdded, this, &VDesktopDetector::watchScreen);
    // Screens that are already present send no screenAdded, so they are hooked up here.
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
}

void VDesktopDetector::watchScreen(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, [this, screen] {
        // The index is looked up when the signal arrives, since adding or removing screens can
        // shift it; a screen no longer listed gives -1 and is skipped.
        const int index = QGuiApplication::screens().indexOf(screen);
        if (index >= 0)
            onScreenSizeChangedSlot(index);
    });
    connect(screen, &QScreen::availableGeometryChanged, this, [this, screen] {
        const int index = QGuiApplication::screens().indexOf(screen);
        if (index >= 0)
            emit workAreaResized(index);
    });
}

void VDesktopDetector::onScreenSizeChangedSlot(int screen)
{
    int width = 0, height = 0;
    screenSize(width, height);
    emit screenSizeChanged(screen, width, height);
}

void VDesktopDetector::screenSize(int& width, int& height) const
{
    // A null rectangle measures 0 by 0, so having no display needs no case of its own.
    const QRect area = primaryArea();
    width = area.width();
    height = area.height();
}

QRect VDesktopDetector::primaryArea() const
{
    // The display detection's primary display (the RandR monitor, so that a
    // screen split into monitors gives its primary part), else the toolkit's
    // primary screen.
    VDisplayEnumerator displays;
    const QList<SystemDisplayInfo> list = displays.listSystemDisplays();
    // The enumeration puts the primary display first, so checking the first entry is enough.
    if (!list.isEmpty() && list.first().primary) {
        const IntRect& r = list.first().monitorRect;
        // Right and bottom are exclusive, so left 1920 and right 3840 give a width of 1920; an
        // empty area falls through to the toolkit.
        if (r.right > r.left && r.bottom > r.top)
            return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QRect();
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry() : QRect();
}

void installScreenWatchServices()
{
    VScreenShotServices& s = screenShotServices();
    s.primaryScreenArea = [] { return VDesktopDetector::instance()->primaryArea(); };
    s.watchScreenSize = [](QObject* receiver, std::function<void(int, int, int)> changed) {
        // With the receiver as context, the connection ends when the receiver is destroyed, and
        // the callback runs on the receiver's thread.
        QObject::connect(VDesktopDetector::instance(), &VDesktopDetector::screenSizeChanged, receiver,
                         [changed](int screen, int width, int height) { changed(screen, width, height); });
    };
}

int VDesktopDetector::screenCount() const
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    return QGuiApplication::screens().size();
}

#include "display/desktopdetector.h"

#include "core/instance.h"

#include <QGuiApplication>
#include <QScreen>

VDesktopDetector* VDesktopDetector::instance()
{
    return onceOnlyInstance<VDesktopDetector>([] { return new VDesktopDetector; });
}

VDesktopDetector::VDesktopDetector()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    auto announce = [this] { emit screenCountChanged(screenCount()); };
    connect(app, &QGuiApplication::screenAdded, this, announce);
    connect(app, &QGuiApplication::screenRemoved, this, announce);
}

int VDesktopDetector::screenCount() const
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    return QGuiApplication::screens().size();
}

#include "ui/windowplacement.h"

#include "platform/displaysource.h"
#include "platform/processes.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

constexpr const char* kPlacedOnce = "ostPlacedOverMain";
// Set once the toolkit's idea of where a shown window lies was checked
// against the X server's; cleared when the window is shown or hidden again.
constexpr const char* kPositionChecked = "ostPositionChecked";

bool isPlacedWindow(const QWidget* w)
{
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return true;
    default:  // menus and lists, tooltips, the splash, the desktop
        return false;
    }
}

class PlacementFilter : public QObject
{
public:
    PlacementFilter(QApplication* app, QWidget* main) : QObject(app), m_main(main) {}
    void setMain(QWidget* main) { m_main = main; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Show:
            if (widget->isWindow()) {
                widget->setProperty(kPositionChecked, false);
                place(widget);
            }
            break;
        case QEvent::Hide:
            if (widget->isWindow())
                widget->setProperty(kPositionChecked, false);
            break;
        // The first activation of a shown window comes once the window
        // manager has placed it; a window never activated is checked at its
        // first click, before the click can open a list or a menu.
        case QEvent::WindowActivate:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
            VWindowPlacement::syncPosition(widget->window());
            break;
        default:
            break;
        }
        return false;
    }

private:
    void place(QWidget* w)
    {
        QWidget* main = m_main;
        if (!main || !w->isWindow() || w == main || !main->isVisible() || !isPlacedWindow(w) ||
            w->property(VWindowPlacement::kOwnPlace).toBool())
            return;
        const QRect monitor = VWindowPlacement::monitorOf(main);
        if (monitor.isEmpty())
            return;
        const QRect frame = w->frameGeometry();
        // A window its owner placed on the main window's monitor, or one the
        // operator may have moved since it was placed here, stays.
        const bool inside = monitor.contains(frame);
        if (inside && (w->testAttribute(Qt::WA_Moved) || w->property(kPlacedOnce).toBool()))
            return;
        w->move(VWindowPlacement::placeOver(main->frameGeometry(), monitor, frame.size()).topLeft());
        w->setProperty(kPlacedOnce, true);
        if (!w->parentWidget()) {
            QWindow* own = w->windowHandle();
            if (own && !own->transientParent() && main->windowHandle())
                own->setTransientParent(main->windowHandle());
        }
    }

    QPointer<QWidget> m_main;
};

}  // namespace

namespace VWindowPlacement {

void install(QApplication* app, QWidget* mainWindow)
{
    if (!app || !mainWindow)
        return;
    // One filter for the process; a main window made anew takes it over.
    static QPointer<PlacementFilter> filter;
    if (filter) {
        filter->setMain(mainWindow);
        return;
    }
    filter = new PlacementFilter(app, mainWindow);
    app->installEventFilter(filter);
}

QList<QRect> monitorRects()
{
    QList<QRect> rects;
    if (const auto displays = OstPlatform::listSourceDisplays()) {
        for (const OstPlatform::SourceDisplay& d : *displays)
            if (!d.monitorRect.isEmpty())
                rects.append(d.monitorRect);
    }
    if (rects.isEmpty()) {
        for (QScreen* screen : QGuiApplication::screens())
            rects.append(screen->geometry());
    }
    return rects;
}

QRect monitorAt(const QPoint& point)
{
    const QList<QRect> rects = monitorRects();
    for (const QRect& r : rects)
        if (r.contains(point))
            return r;
    return rects.isEmpty() ? QRect() : rects.first();
}

QRect monitorOf(const QWidget* widget)
{
    if (!widget)
        return monitorAt(QPoint(-1, -1));
    const QWidget* window = widget->window();
    return monitorAt(window->frameGeometry().center());
}

bool syncPosition(QWidget* window)
{
    if (!window || !window->isWindow() || !window->isVisible() || window->property(kPositionChecked).toBool() ||
        !isPlacedWindow(window) || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    // Native pixels and the toolkit's coincide only without scaling.
    const WId id = window->internalWinId();
    if (!id || window->devicePixelRatioF() != 1.0)
        return false;
    const std::optional<QPoint> real = OstPlatform::windowRootPosition(id);
    if (!real)
        return false;
    window->setProperty(kPositionChecked, true);
    if (window->mapToGlobal(QPoint(0, 0)) == *real)
        return false;
    // Where the window lies already, so nothing moves on the screen; the
    // toolkit takes the position as its own at once.
    window->setGeometry(QRect(*real, window->size()));
    return true;
}

QRect placeOver(const QRect& owner, const QRect& monitor, const QSize& size)
{
    QRect r(QPoint(0, 0), size);
    r.moveCenter(owner.intersected(monitor).isEmpty() ? monitor.center() : owner.intersected(monitor).center());
    if (r.right() > monitor.right())
        r.moveRight(monitor.right());
    if (r.bottom() > monitor.bottom())
        r.moveBottom(monitor.bottom());
    if (r.left() < monitor.left())
        r.moveLeft(monitor.left());
    if (r.top() < monitor.top())
        r.moveTop(monitor.top());
    return r;
}

}  // namespace VWindowPlacement

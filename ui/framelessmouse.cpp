#include "ui/framelessmouse.h"

#include "platform/windowdrag.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace VFrameless {

Hit hitTest(const QRect& rect, const QPoint& p, int border, int titleBand, int allowedEdges, bool ringIsTitleBand)
{
    const QRect r = rect.adjusted(border, border, -border, -border);
    if (ringIsTitleBand || r.contains(p)) {
        if (r.adjusted(0, titleBand, 0, 0).contains(p))
            return {Zone::Content, 0};
        return {Zone::TitleBand, 0};
    }
    int edges = 0;
    if (p.x() <= r.left())
        edges |= Left;
    if (p.x() >= r.right())
        edges |= Right;
    if (p.y() <= r.top())
        edges |= Top;
    if (p.y() >= r.bottom())
        edges |= Bottom;
    edges &= allowedEdges;
    if (!edges)
        return {Zone::Content, 0};
    return {Zone::Border, edges};
}

bool cursorForEdges(int edges, Qt::CursorShape& shape)
{
    switch (edges) {
    case Left:
    case Right:
        shape = Qt::SizeHorCursor;
        return true;
    case Top:
    case Bottom:
        shape = Qt::SizeVerCursor;
        return true;
    case Left | Top:
    case Right | Bottom:
        shape = Qt::SizeFDiagCursor;
        return true;
    case Right | Top:
    case Left | Bottom:
        shape = Qt::SizeBDiagCursor;
        return true;
    default:
        return false;
    }
}

QRect draggedGeometry(QRect r, int edges, const QPoint& g, int margin)
{
    if (edges & Left)
        r.setLeft(g.x() - margin);
    if (edges & Right)
        r.setRight(g.x() + margin);
    if (edges & Top)
        r.setTop(g.y() - margin);
    if (edges & Bottom)
        r.setBottom(g.y() + margin);
    return r;
}

namespace {

// The window manager's drag for the edges (0: a move).
OstPlatform::WindowDrag dragOf(int edges)
{
    using D = OstPlatform::WindowDrag;
    switch (edges) {
    case Left | Top: return D::ResizeTopLeft;
    case Top: return D::ResizeTop;
    case Right | Top: return D::ResizeTopRight;
    case Right: return D::ResizeRight;
    case Right | Bottom: return D::ResizeBottomRight;
    case Bottom: return D::ResizeBottom;
    case Left | Bottom: return D::ResizeBottomLeft;
    case Left: return D::ResizeLeft;
    default: return D::Move;
    }
}

// Asks the window manager to take the drag from the root point where it began.
// (QWindow::startSystemMove would give it the last pointer position of the
// top-level's own X window, which is stale while the pointer is over one of
// the window's native children, such as the program editor's render area.)
bool handDragOver(QWidget* window, const QPoint& startGlobal, int edges)
{
    if (!window || !window->isWindow() || QGuiApplication::platformName() != QLatin1String("xcb") ||
        !OstPlatform::windowManagerDragsWindows())
        return false;
    QWindow* native = window->windowHandle();
    if (!native)
        return false;
    // The window manager can only take a pointer the program lets go of.
    native->setMouseGrabEnabled(true);
    native->setMouseGrabEnabled(false);
    return OstPlatform::askWindowManagerToDrag(window->winId(), startGlobal.x(), startGlobal.y(), dragOf(edges));
}

}  // namespace

bool handMoveOver(QWidget* window, const QPoint& pressGlobal)
{
    return handDragOver(window, pressGlobal, 0);
}

bool moveAndHandOver(QWidget* window, const QPoint& pressGlobal, const QPoint& topLeft)
{
    if (handMoveOver(window, pressGlobal))
        return true;
    window->move(topLeft);
    return false;
}

bool resizeAndHandOver(QWidget* window, const QPoint& pressGlobal, const QRect& geometry, int edges)
{
    if (edges && handDragOver(window, pressGlobal, edges))
        return true;
    window->setGeometry(geometry);
    return false;
}

}  // namespace VFrameless

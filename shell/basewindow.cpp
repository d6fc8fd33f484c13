#include "shell/basewindow.h"

#include "ui/edgecursor.h"

#include <QMouseEvent>
#include <QWindow>

namespace {

DECLARE_SM_EVENT(MainPressEvent);
DECLARE_SM_EVENT(MainDragEvent);
DECLARE_SM_EVENT(MainMoveEvent);
DECLARE_SM_EVENT(MainLeaveEvent);
DECLARE_SM_EVENT(MainNoneEvent);
DECLARE_SM_EVENT(MainHeaderEvent);
DECLARE_SM_EVENT(MainBoundEvent);

template <class E>
EventPtr makeEvent(Any data = {})
{
    auto event = QSharedPointer<E>::create(false);
    event->data = std::move(data);
    return event;
}

}  // namespace

// The four state builders; each captures the window.
struct MainWindowStates
{
    static void build(OstrevanBaseWindow* w)
    {
        w->m_normalBuilder = [w](const StatePtr&, const EventPtr&) {
            auto state = StatePtr::create();
            w->setCursor(Qt::ArrowCursor);
            state->addTransition(MainBoundEvent::kName,
                                 [w](const StatePtr& s, const EventPtr& e) { return w->m_borderBuilder(s, e); });
            state->addTransition(MainHeaderEvent::kName,
                                 [w](const StatePtr& s, const EventPtr& e) { return w->m_headerBuilder(s, e); });
            return state;
        };
        w->m_borderBuilder = [w](const StatePtr&, const EventPtr& event) {
            auto state = StatePtr::create();
            if (event && !event->data.isEmpty()) {
                state->data = event->data;
                w->setCursorForMask(event->data.cast<int>());
            }
            state->addTransition(MainBoundEvent::kName, keepState, [w](const StatePtr& s, const EventPtr& e) {
                s->data = e->data;
                w->setCursorForMask(e->data.cast<int>());
            });
            state->addTransition(MainNoneEvent::kName, w->m_normalBuilder);
            state->addTransition(MainHeaderEvent::kName, w->m_headerBuilder);
            state->addTransition(MainDragEvent::kName, keepState, [w](const StatePtr& s, const EventPtr& e) {
                w->resizeTo(s->data.isEmpty() ? 0 : s->data.cast<int>(), e->data.cast<QPoint>());
            });
            return state;
        };
        w->m_headerBuilder = [w](const StatePtr&, const EventPtr&) {
            auto state = StatePtr::create();
            w->setCursor(Qt::ArrowCursor);
            state->addTransition(MainNoneEvent::kName, w->m_normalBuilder);
            state->addTransition(MainBoundEvent::kName, w->m_borderBuilder);
            state->addTransition(MainPressEvent::kName, keepState, copyEventData);
            state->addTransition(MainDragEvent::kName, keepState, [w](const StatePtr& s, const EventPtr& e) {
                w->moveWithPointer(s, e->data.cast<QPoint>());
            });
            return state;
        };
        w->m_trackingBuilder = [w](const StatePtr&, const EventPtr&) {
            auto state = StatePtr::create();
            state->addRegion(w->m_normalBuilder);
            state->addTransition(MainMoveEvent::kName, keepState,
                                 [w](const StatePtr&, const EventPtr& e) { w->hitTest(e->data.cast<QPoint>()); });
            state->addTransition(MainLeaveEvent::kName, w->m_trackingBuilder);
            return state;
        };
    }
};

OstrevanBaseWindow::OstrevanBaseWindow(QWidget* parent) : QMainWindow(parent, Qt::WindowFlags())
{
    installEventFilter(this);
    MainWindowStates::build(this);
    start(m_trackingBuilder);
}

OstrevanBaseWindow::~OstrevanBaseWindow() = default;

bool OstrevanBaseWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Every pointer move over the window, whichever child lies under it; the
    // event goes on to the widgets as usual.
    if (watched == m_trackedWindow && event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        if (move->buttons() == Qt::NoButton)
            postEvent(makeEvent<MainMoveEvent>(move->pos()));
    }
    return QMainWindow::eventFilter(watched, event);
}

bool OstrevanBaseWindow::event(QEvent* event)
{
    // The native window exists from the first show (or winId) on.
    if (!m_trackedWindow && (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)) {
        if (QWindow* native = windowHandle()) {
            m_trackedWindow = native;
            native->installEventFilter(this);
        }
    }
    return QMainWindow::event(event);
}

void OstrevanBaseWindow::setCursorForMask(int mask)
{
    Qt::CursorShape shape;
    if (edgeMaskCursor(mask, shape))
        setCursor(shape);
}

void OstrevanBaseWindow::hitTest(const QPoint& p)
{
    const QRect r = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
    if (isMaximized() || r.contains(p)) {
        if (r.adjusted(0, kTitleBand, 0, 0).contains(p))
            postEvent(makeEvent<MainNoneEvent>());
        else
            postEvent(makeEvent<MainHeaderEvent>());
        return;
    }
    int mask = 0;
    if (p.x() <= r.left())
        mask |= 1;
    if (p.x() >= r.right())
        mask |= 2;
    if (p.y() <= r.top())
        mask |= 4;
    if (p.y() >= r.bottom())
        mask |= 8;
    if (mask)
        postEvent(makeEvent<MainBoundEvent>(mask));
    else
        postEvent(makeEvent<MainNoneEvent>());
}

void OstrevanBaseWindow::moveWithPointer(const StatePtr& state, const QPoint& global)
{
    // A maximised window stays where it is; a double click on the caption restores it.
    if (state->data.isEmpty() || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    // The point pressed stays under the pointer. (The window system's own
    // interactive move is not used: on X11 it is handed the wrong start point
    // and the window jumps its corner to the pointer.)
    const QPoint pressed = state->data.cast<QPoint>();
    move(global - pressed);
}

void OstrevanBaseWindow::resizeTo(int mask, const QPoint& g)
{
    QRect r = geometry();
    if (mask & 1)
        r.setLeft(g.x());
    if (mask & 2)
        r.setRight(g.x());
    if (mask & 4)
        r.setTop(g.y());
    if (mask & 8)
        r.setBottom(g.y());
    setGeometry(r);
}

void OstrevanBaseWindow::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    postEvent(makeEvent<MainPressEvent>(event->pos()));
}

void OstrevanBaseWindow::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && m_pressed)
        postEvent(makeEvent<MainDragEvent>(event->globalPos()));
    else if (!(m_trackedWindow && event->spontaneous() && event->buttons() == Qt::NoButton))
        // A buttonless move from the window system was already tested at the native window.
        postEvent(makeEvent<MainMoveEvent>(event->pos()));
    QMainWindow::mouseMoveEvent(event);
}

void OstrevanBaseWindow::mouseReleaseEvent(QMouseEvent* event)
{
    postEvent(makeEvent<MainLeaveEvent>());
    m_pressed = false;
    QMainWindow::mouseReleaseEvent(event);
}

void OstrevanBaseWindow::leaveEvent(QEvent*)
{
    if (!m_pressed)
        postEvent(makeEvent<MainLeaveEvent>());
}

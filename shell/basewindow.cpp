#include "shell/basewindow.h"

#include "ui/framelessmouse.h"

#include <QMouseEvent>
#include <QWindow>

DECLARE_SM_EVENT(MainPressEvent);
DECLARE_SM_EVENT(MainDragEvent);
DECLARE_SM_EVENT(MainMoveEvent);
DECLARE_SM_EVENT(MainLeaveEvent);
DECLARE_SM_EVENT(MainNoneEvent);
DECLARE_SM_EVENT(MainHeaderEvent);
DECLARE_SM_EVENT(MainBoundEvent);

struct MainWindowEvents
{
    using Press = MainPressEvent;
    using Drag = MainDragEvent;
    using Move = MainMoveEvent;
    using Leave = MainLeaveEvent;
    using None = MainNoneEvent;
    using Header = MainHeaderEvent;
    using Bound = MainBoundEvent;
};

namespace {
using Machine = VFramelessMachine<MainWindowEvents>;
}  // namespace

OstrevanBaseWindow::OstrevanBaseWindow(QWidget* parent)
    : QMainWindow(parent, Qt::WindowFlags()), m_mouse(std::make_unique<Machine>())
{
    installEventFilter(this);
    Machine::Actions actions;
    actions.hitTest = [this](const QPoint& p) {
        // A maximised window has no border: its outer ring is title band.
        return VFrameless::hitTest(rect(), p, kBorder, kTitleBand, VFrameless::AllEdges, isMaximized());
    };
    actions.setCursor = [this](Qt::CursorShape shape) { setCursor(shape); };
    actions.move = [this](const StatePtr& s, const QPoint& global) { return moveWithPointer(s, global); };
    actions.resize = [this](int mask, const QPoint& global) { return resizeTo(mask, global); };
    actions.handedOver = [this] { m_pressed = false; };
    m_mouse->start(this, std::move(actions));
}

OstrevanBaseWindow::~OstrevanBaseWindow() = default;

bool OstrevanBaseWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Every pointer move over the window, whichever child lies under it; the
    // event goes on to the widgets as usual.
    if (watched == m_trackedWindow && event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        if (move->buttons() == Qt::NoButton)
            postEvent(Machine::event<MainMoveEvent>(move->pos()));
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

bool OstrevanBaseWindow::moveWithPointer(const StatePtr& state, const QPoint& global)
{
    // A maximised window stays where it is; a double click on the caption restores it.
    if (state->data.isEmpty() || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return false;
    const QPoint pressed = state->data.cast<QPoint>();
    return VFrameless::moveAndHandOver(this, m_pressGlobal, global - pressed);
}

bool OstrevanBaseWindow::resizeTo(int mask, const QPoint& g)
{
    return VFrameless::resizeAndHandOver(this, m_pressGlobal, VFrameless::draggedGeometry(geometry(), mask, g), mask);
}

void OstrevanBaseWindow::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    m_pressGlobal = event->globalPos();
    postEvent(Machine::event<MainPressEvent>(event->pos()));
}

void OstrevanBaseWindow::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && m_pressed)
        postEvent(Machine::event<MainDragEvent>(event->globalPos()));
    else if (!(m_trackedWindow && event->spontaneous() && event->buttons() == Qt::NoButton))
        // A buttonless move from the window system was already tested at the native window.
        postEvent(Machine::event<MainMoveEvent>(event->pos()));
    QMainWindow::mouseMoveEvent(event);
}

void OstrevanBaseWindow::mouseReleaseEvent(QMouseEvent* event)
{
    postEvent(Machine::event<MainLeaveEvent>());
    m_pressed = false;
    QMainWindow::mouseReleaseEvent(event);
}

void OstrevanBaseWindow::leaveEvent(QEvent*)
{
    if (!m_pressed)
        postEvent(Machine::event<MainLeaveEvent>());
}

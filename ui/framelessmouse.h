#pragma once
// The mouse of a frameless window, shared by the main window's base and the
// dialog frame: a hit test sorts the pointer into content, title band and
// border (with the cursor each edge shows), and a drag on the title band or
// a border is handed to the window manager (its interactive move and resize)
// on its first drag event, and the window manager then
// moves or resizes the window with the pointer until the button is
// released, as it does for framed windows. Where no window manager takes the
// drag (none runs, or it does not offer the interactive move), the window
// follows every drag event itself.
//
// Both windows run the same four states on the mouse events named for their
// class (VFramelessMachine): tracking (the root, its region starting in
// normal), normal, on the border (the edge mask as its data) and on the
// title band (the press position as its data).

#include "core/statemachine.h"

#include <QPoint>
#include <QRect>
#include <Qt>

#include <functional>

class QWidget;

namespace VFrameless {

// Edge masks: 1 left, 2 right, 4 top, 8 bottom.
enum Edge : int { Left = 1, Right = 2, Top = 4, Bottom = 8, AllEdges = 15 };

enum class Zone { Content, TitleBand, Border };

struct Hit
{
    Zone zone = Zone::Content;
    int edges = 0;  // with Zone::Border, never 0
};

// Where p lies in a window of the rectangle: r is the rectangle shrunk by the
// border on every side; inside r, the titleBand pixels below its top are the
// title band and the rest is content. On the border ring the edges p touches
// (and-ed with allowedEdges) make a border zone; none leaves it content. With
// ringIsTitleBand (a maximised window, which has no border) the ring counts
// as title band.
Hit hitTest(const QRect& rect, const QPoint& p, int border, int titleBand, int allowedEdges, bool ringIsTitleBand);

// The resize cursor of an edge mask: false for a mask that is neither one
// edge nor one corner (the cursor stays as it is).
bool cursorForEdges(int edges, Qt::CursorShape& shape);

// The geometry that a drag of the edges to the global point gives the
// window; margin: the band of the window outside its visible frame (a
// shadow), which stays outside the pointer.
QRect draggedGeometry(QRect geometry, int edges, const QPoint& global, int margin = 0);

// Hands the drag of the top-level window, pressed at pressGlobal, to the
// window manager; where none takes it, moves the window to topLeft itself.
// True when the window manager took it: the button's release then goes to
// the window manager, not to the window.
bool moveAndHandOver(QWidget* window, const QPoint& pressGlobal, const QPoint& topLeft);
// Hands the resize by the edges, pressed at pressGlobal, to the window
// manager; where none takes it, gives the window the geometry itself. True
// when the window manager took it.
bool resizeAndHandOver(QWidget* window, const QPoint& pressGlobal, const QRect& geometry, int edges);
// Hands a move pressed at pressGlobal to the window manager at once (a press
// on a window that moves as a whole). True when the window manager took it.
bool handMoveOver(QWidget* window, const QPoint& pressGlobal);

}  // namespace VFrameless

// The four states of a frameless window's mouse, on the seven events of its
// class: Events names them (Press, Drag, Move, Leave, None, Header, Bound,
// each declared with DECLARE_SM_EVENT). The window's mouse handlers post
// Press (position), Drag (global position), Move (position) and Leave; the
// hit test posts None, Header or Bound (edge mask).
template <class Events>
class VFramelessMachine
{
public:
    struct Actions
    {
        // Sorts a position (window coordinates) into a zone.
        std::function<VFrameless::Hit(const QPoint&)> hitTest;
        std::function<void(Qt::CursorShape)> setCursor;
        // A drag on the title band: the state's data holds the press
        // position (it may change it). True when the window manager took
        // the rest of the drag.
        std::function<bool(const StatePtr&, const QPoint& global)> move;
        // A drag on the border by the edges. True when the window manager
        // took the rest of the drag.
        std::function<bool(int edges, const QPoint& global)> resize;
        // The window manager took the drag: the window forgets the press.
        std::function<void()> handedOver;
    };

    template <class E>
    static EventPtr event(Any data = {})
    {
        auto made = QSharedPointer<E>::create(false);
        made->data = std::move(data);
        return made;
    }

    // Builds the states and starts the machine in tracking, with normal in its region.
    void start(StateMachine* machine, Actions actions)
    {
        m_machine = machine;
        m_actions = std::move(actions);
        m_normal = [this](const StatePtr&, const EventPtr&) {
            auto state = StatePtr::create();
            m_actions.setCursor(Qt::ArrowCursor);
            state->addTransition(Events::Bound::kName,
                                 [this](const StatePtr& s, const EventPtr& e) { return m_border(s, e); });
            state->addTransition(Events::Header::kName,
                                 [this](const StatePtr& s, const EventPtr& e) { return m_header(s, e); });
            return state;
        };
        m_border = [this](const StatePtr&, const EventPtr& entering) {
            auto state = StatePtr::create();
            if (entering && !entering->data.isEmpty()) {
                state->data = entering->data;
                showEdges(entering->data.cast<int>());
            }
            state->addTransition(Events::Bound::kName, keepState, [this](const StatePtr& s, const EventPtr& e) {
                s->data = e->data;
                showEdges(e->data.cast<int>());
            });
            state->addTransition(Events::None::kName, m_normal);
            state->addTransition(Events::Header::kName, m_header);
            state->addTransition(Events::Drag::kName, keepState, [this](const StatePtr& s, const EventPtr& e) {
                if (m_actions.resize(s->data.isEmpty() ? 0 : s->data.cast<int>(), e->data.cast<QPoint>()))
                    handOver();
            });
            return state;
        };
        m_header = [this](const StatePtr&, const EventPtr&) {
            auto state = StatePtr::create();
            m_actions.setCursor(Qt::ArrowCursor);
            state->addTransition(Events::None::kName, m_normal);
            state->addTransition(Events::Bound::kName, m_border);
            state->addTransition(Events::Press::kName, keepState, copyEventData);
            state->addTransition(Events::Drag::kName, keepState, [this](const StatePtr& s, const EventPtr& e) {
                if (m_actions.move(s, e->data.cast<QPoint>()))
                    handOver();
            });
            return state;
        };
        m_tracking = [this](const StatePtr&, const EventPtr&) {
            auto state = StatePtr::create();
            state->addRegion(m_normal);
            state->addTransition(Events::Move::kName, keepState,
                                 [this](const StatePtr&, const EventPtr& e) { postHit(e->data.cast<QPoint>()); });
            state->addTransition(Events::Leave::kName, m_tracking);
            return state;
        };
        m_machine->start(m_tracking);
    }

private:
    void showEdges(int edges)
    {
        Qt::CursorShape shape;
        if (VFrameless::cursorForEdges(edges, shape))
            m_actions.setCursor(shape);
    }

    void postHit(const QPoint& position)
    {
        const VFrameless::Hit hit = m_actions.hitTest(position);
        switch (hit.zone) {
        case VFrameless::Zone::Border:
            m_machine->postEvent(event<typename Events::Bound>(hit.edges));
            break;
        case VFrameless::Zone::TitleBand:
            m_machine->postEvent(event<typename Events::Header>());
            break;
        case VFrameless::Zone::Content:
            m_machine->postEvent(event<typename Events::None>());
            break;
        }
    }

    // The window manager has the pointer until the button's release, which
    // the window never sees: the machine starts tracking again.
    void handOver()
    {
        if (m_actions.handedOver)
            m_actions.handedOver();
        m_machine->postEvent(event<typename Events::Leave>());
    }

    StateMachine* m_machine = nullptr;
    Actions m_actions;
    Transition::Target m_tracking;
    Transition::Target m_normal;
    Transition::Target m_border;
    Transition::Target m_header;
};

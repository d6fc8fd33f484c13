#pragma once
// A small hierarchical, run-to-completion state machine for mouse interactions
// and similar sequences. States are built on the fly by factory callables,
// transitions are looked up by the name constant of the event class, and a
// state can hold regions (nested sub-machines) that see each event first.
// Everything runs on the main thread; there are no locks.

#include "core/any.h"

#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QVector>

#include <functional>

struct Event;
struct State;
struct Transition;
struct StateContainer;

using EventPtr = QSharedPointer<Event>;
using StatePtr = QSharedPointer<State>;
using TransitionPtr = QSharedPointer<Transition>;
using StateContainerPtr = QSharedPointer<StateContainer>;

// Base of every event type. Each subclass returns its own name constant, its
// class name without namespace; the same constant (the same address) is used
// when transitions for the class are registered. DECLARE_SM_EVENT declares one.
struct Event
{
    explicit Event(bool deferrable = false) : deferrable(deferrable) {}
    virtual ~Event() = default;
    virtual const char* name() const = 0;

    std::function<void()> callback;  // run by the stock action runEventCallback
    bool stopsAtRegion = true;       // a region that took the event hides it from its state
    bool deferrable = false;         // waits in the deferred list until a transition takes it
    Any data;                        // payload set by the poster
};

// Declares an event class whose name constant is its own class name:
//   DECLARE_SM_EVENT(DragMoveEvent);   ...   state->addTransition(DragMoveEvent::kName, ...)
#define DECLARE_SM_EVENT(Class)                                                         \
    struct Class : ::Event                                                              \
    {                                                                                   \
        static constexpr const char kName[] = #Class;                                   \
        explicit Class(bool deferrable = false) : ::Event(deferrable) {}                \
        const char* name() const override { return kName; }                             \
    }

struct Transition
{
    using Skip = std::function<bool(const EventPtr&)>;
    using Act = std::function<void(const StatePtr&, const EventPtr&)>;
    using Target = std::function<StatePtr(const StatePtr&, const EventPtr&)>;

    Skip skip;      // when set and true, the transition does nothing
    Act action;     // runs before the target builds the next state
    Target target;  // the next state; null leaves the state as it is

    static TransitionPtr create(Target target, Act action = {});
    // Runs the transition: null when skipped or when the target gives null.
    StatePtr fire(const StatePtr& state, const EventPtr& event) const;
};

struct State
{
    std::function<void()> onEnter;
    std::function<void()> onExit;
    QMap<const char*, TransitionPtr> transitions;  // by the address of the name constant
    QVector<StateContainerPtr> regions;
    Any data;

    TransitionPtr addTransition(const char* eventName, Transition::Target target, Transition::Act action = {});
    bool insertTransition(const char* eventName, const TransitionPtr& transition);
    StateContainerPtr addRegion(Transition::Target target);
    StateContainerPtr addRegion(const TransitionPtr& initial);

    // Offers the event to the regions, then to this state's own transition.
    StatePtr handle(const EventPtr& event, QList<EventPtr>& deferred, const StatePtr& source);
    // The first region whose current state yields a state takes the event.
    StatePtr offerToRegions(const EventPtr& event, QList<EventPtr>& deferred);
};

struct StateContainer
{
    TransitionPtr initial;
    StatePtr current;

    void start(Transition::Target target);
    void restart();
    void setState(const StatePtr& next);
    StatePtr dispatch(const EventPtr& event, QList<EventPtr>& deferred);
    // Leaves the current state, its regions' states first. Keeps `current`.
    void leave();
};

struct StateMachine : StateContainer
{
    bool processing = false;
    QList<EventPtr> queue;
    QList<EventPtr> deferred;

    // The one entry point for events. An event posted from inside the drain
    // (by an action, a target, onEnter or onExit) is queued and handled after
    // the current one. When a callable throws, the exception leaves this call
    // and the events still queued are dropped, so the machine stays usable.
    void postEvent(const EventPtr& event);
};

// Stock callables.
StatePtr keepState(const StatePtr& state, const EventPtr& event);
void copyEventData(const StatePtr& state, const EventPtr& event);
void runEventCallback(const StatePtr& state, const EventPtr& event);

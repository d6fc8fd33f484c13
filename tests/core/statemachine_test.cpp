/*
 * Checks the state machine mainly by its trace: states write their entries and exits, actions add
 * notes, and a test compares the whole list, so order counts as much as content. An event is
 * offered to the regions of the current state before the state's own transition, and a deferrable
 * one that finds no taker is kept for a later state. States are made by target functions when a
 * transition is taken, so nested m.to calls describe states that do not exist yet. Events posted
 * during processing wait for their turn.
 */
#include "core/statemachine.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The kName of an event class is the key under which a state stores the transition for it.
DECLARE_SM_EVENT(PressEvent);
DECLARE_SM_EVENT(MoveEvent);
DECLARE_SM_EVENT(ReleaseEvent);
DECLARE_SM_EVENT(PingEvent);

// A machine whose states write what happens to them into one trace.
struct Traced : StateMachine
{
    QStringList trace;

    // The callbacks hold a plain pointer to this machine, so a state made here must not be entered
    // or left after the machine is gone.
    StatePtr makeState(const QString& name)
    {
        auto s = StatePtr::create();
        s->onEnter = [this, name] { trace << "enter " + name; };
        s->onExit = [this, name] { trace << "exit " + name; };
        return s;
    }
    Transition::Target to(const QString& name, std::function<void(const StatePtr&)> build = {})
    {
        // name and build are copied into the target, because it runs long after this call has
        // returned. Each run makes a new state, and build adds its transitions and regions before
        // the machine enters it.
        return [this, name, build](const StatePtr&, const EventPtr&) {
            StatePtr s = makeState(name);
            if (build)
                build(s);
            return s;
        };
    }
    // An action that leaves a mark in the trace, which shows when it ran relative to entries and
    // exits.
    Transition::Act note(const QString& what)
    {
        return [this, what](const StatePtr&, const EventPtr&) { trace << what; };
    }
};

template <typename E>
EventPtr ev(bool deferrable = false)
{
    return EventPtr(new E(deferrable));
}

TEST(StateMachine, EventNamesAreTheClassNames)
{
    EXPECT_STREQ(PressEvent().name(), "PressEvent");
    EXPECT_EQ(PressEvent().name(), PressEvent::kName);
    // Unless told otherwise, an event ends at the region that handles it and is not kept when
    // nobody takes it.
    EXPECT_TRUE(PressEvent().stopsAtRegion);
    EXPECT_FALSE(PressEvent().deferrable);
    EXPECT_TRUE(PressEvent(true).deferrable);
}

TEST(StateMachine, StartEntersTheIdleStateAndItsRegions)
{
    Traced m;
    // The outer state is entered before its regions.
    m.start(m.to("idle", [&](const StatePtr& s) { s->addRegion(m.to("inner")); }));
    EXPECT_EQ(m.trace, QStringList({"enter idle", "enter inner"}));
    EXPECT_FALSE(m.processing);
}

TEST(StateMachine, EventsBeforeStartAreDropped)
{
    Traced m;
    m.postEvent(ev<PressEvent>());
    // An event posted too early is not stored either: after the start the machine stays in idle,
    // although idle has a transition for it.
    EXPECT_TRUE(m.queue.isEmpty());
    m.start(m.to("idle", [&](const StatePtr& s) { s->addTransition(PressEvent::kName, m.to("pressed")); }));
    EXPECT_EQ(m.trace, QStringList({"enter idle"}));
}

TEST(StateMachine, ActionRunsBeforeTargetAndBeforeExit)
{
    Traced m;
    m.start(m.to("idle", [&](const StatePtr& s) {
        // The target is written out here instead of using m.to, so that it can leave its own mark.
        // It runs while idle is still the current state; nothing has been left yet if it gives no
        // state.
        s->addTransition(
            PressEvent::kName,
            [&](const StatePtr&, const EventPtr&) {
                m.trace << "target";
                return m.makeState("pressed");
            },
            m.note("action"));
    }));
    m.trace.clear();
    m.postEvent(ev<PressEvent>());
    EXPECT_EQ(m.trace, QStringList({"action", "target", "exit idle", "enter pressed"}));
}

TEST(StateMachine, EventPostedByAnActionWaitsForTheCurrentOne)
{
    Traced m;
    m.start(m.to("idle", [&](const StatePtr& s) {
        // Both states react to the ping with different notes, so the trace tells which one
        // received it. The action posts the ping while idle is still current, yet it is handled
        // only after "enter pressed": the running transition is completed first.
        s->addTransition(PressEvent::kName, m.to("pressed", [&](const StatePtr& p) {
            p->addTransition(PingEvent::kName, keepState, m.note("ping in pressed"));
        }), [&](const StatePtr&, const EventPtr&) {
            m.postEvent(ev<PingEvent>());
            m.trace << "posted";
        });
        s->addTransition(PingEvent::kName, keepState, m.note("ping in idle"));
    }));
    m.trace.clear();
    m.postEvent(ev<PressEvent>());
    EXPECT_EQ(m.trace, QStringList({"posted", "exit idle", "enter pressed", "ping in pressed"}));
    EXPECT_TRUE(m.queue.isEmpty());
}

TEST(StateMachine, SecondTransitionUnderOneNameReplacesTheFirst)
{
    Traced m;
    m.start(m.to("idle", [&](const StatePtr& s) {
        s->addTransition(PressEvent::kName, m.to("first"));
        s->addTransition(PressEvent::kName, m.to("second"));
        // The second call replaced the entry under the same name and added none.
        EXPECT_EQ(s->transitions.size(), 1);
        // A null transition is answered with false, and the later MoveEvent must then pass without
        // a reaction.
        EXPECT_FALSE(s->insertTransition(MoveEvent::kName, TransitionPtr()));
    }));
    m.trace.clear();
    m.postEvent(ev<PressEvent>());
    EXPECT_EQ(m.trace, QStringList({"exit idle", "enter second"}));
    m.trace.clear();
    m.postEvent(ev<MoveEvent>());  // stored null transition: ignored
    EXPECT_TRUE(m.trace.isEmpty());
}

TEST(StateMachine, KeepStateRunsTheActionWithoutExitOrEntry)
{
    Traced m;
    m.start(m.to("drag", [&](const StatePtr& s) {
        s->addRegion(m.to("inner", [&](const StatePtr& r) { r->addTransition(PressEvent::kName, m.to("inner2")); }));
        // keepState leaves the state in place and still runs the action, which here copies the
        // data of the event to the state.
        s->addTransition(MoveEvent::kName, keepState, copyEventData);
    }));
    m.trace.clear();
    EventPtr move = ev<MoveEvent>();
    move->data = 42;
    m.postEvent(move);
    EXPECT_TRUE(m.trace.isEmpty());
    // The 42 travelled from the event to the current state, while the empty trace shows that
    // neither the state nor its region was left.
    EXPECT_EQ(m.current->data.cast<int>(), 42);
    // The region kept its state and still reacts.
    m.postEvent(ev<PressEvent>());
    EXPECT_EQ(m.trace, QStringList({"exit inner", "enter inner2"}));
}

// In both cases the region does not use up the event, so the outer state gets it. The difference
// is the action: skip is asked before it, while a null target comes to light only after it has
// run, so what the action did remains.
TEST(StateMachine, SkipAndNullTargetCountAsNotHandled)
{
    for (bool useSkip : {true, false}) {
        SCOPED_TRACE(useSkip ? "skip" : "null target");
        Traced m;
        m.start(m.to("outer", [&](const StatePtr& s) {
            s->addRegion(m.to("inner", [&](const StatePtr& r) {
                // Built by hand because the skip condition has to be set on the transition before
                // it is inserted.
                TransitionPtr t = Transition::create(
                    [](const StatePtr&, const EventPtr&) { return StatePtr(); }, m.note("inner action"));
                if (useSkip)
                    t->skip = [](const EventPtr&) { return true; };
                r->insertTransition(PressEvent::kName, t);
            }));
            s->addTransition(PressEvent::kName, m.to("outer2"));
        }));
        m.trace.clear();
        m.postEvent(ev<PressEvent>());
        // The region is left before the state that owns it, the reverse of the order of entry.
        QStringList expected = {"exit inner", "exit outer", "enter outer2"};
        if (!useSkip)
            expected.prepend("inner action");
        EXPECT_EQ(m.trace, expected);
    }
}

TEST(StateMachine, RegionTakesTheEventFirst)
{
    for (bool stops : {true, false}) {
        SCOPED_TRACE(stops ? "stops at region" : "passes on");
        Traced m;
        m.start(m.to("outer", [&](const StatePtr& s) {
            // Both regions and the outer state have a transition for the same event, so the trace
            // shows how far it travels.
            s->addRegion(m.to("r1", [&](const StatePtr& r) { r->addTransition(PressEvent::kName, m.to("r1b")); }));
            s->addRegion(m.to("r2", [&](const StatePtr& r) { r->addTransition(PressEvent::kName, m.to("r2b")); }));
            s->addTransition(PressEvent::kName, m.to("outer2"));
        }));
        EXPECT_EQ(m.trace, QStringList({"enter outer", "enter r1", "enter r2"}));
        m.trace.clear();
        EventPtr press = ev<PressEvent>();
        // The flag belongs to the single event object, so two events of one class can behave
        // differently.
        press->stopsAtRegion = stops;
        m.postEvent(press);
        if (stops)  // only the first region moves; the second never sees the event
            EXPECT_EQ(m.trace, QStringList({"exit r1", "enter r1b"}));
        else  // then the state's own transition leaves the regions, innermost first
            EXPECT_EQ(m.trace, QStringList({"exit r1", "enter r1b", "exit r1b", "exit r2", "exit outer",
                                            "enter outer2"}));
    }
}

TEST(StateMachine, DeferredEventWaitsForAStateThatTakesIt)
{
    Traced m;
    // Read from the outside in: idle takes Press, busy takes Release, ready takes Move and moved
    // takes Ping. Nothing but Press gets the machine out of idle.
    m.start(m.to("idle", [&](const StatePtr& s) {
        s->addTransition(PressEvent::kName, m.to("busy", [&](const StatePtr& b) {
            b->addTransition(ReleaseEvent::kName, m.to("ready", [&](const StatePtr& r) {
                r->addTransition(MoveEvent::kName, m.to("moved", [&](const StatePtr& mv) {
                    mv->addTransition(PingEvent::kName, m.to("pinged"));
                }));
            }));
        }));
    }));
    m.postEvent(ev<MoveEvent>(true));
    m.postEvent(ev<PingEvent>(true));
    // Both events are deferrable and unknown to idle, so they are kept in the order of arrival.
    ASSERT_EQ(m.deferred.size(), 2);
    EXPECT_STREQ(m.deferred[0]->name(), "MoveEvent");
    m.postEvent(ev<PressEvent>());  // changes state; the oldest deferred still finds no transition
    EXPECT_EQ(m.deferred.size(), 2);
    m.trace.clear();
    // One event sets off three changes: Release leads to ready, which takes the kept Move and
    // becomes moved, and that state takes the kept Ping. The kept events are tried again after
    // each change of state.
    m.postEvent(ev<ReleaseEvent>());  // ready takes Move, then moved takes Ping
    EXPECT_EQ(m.trace, QStringList({"exit busy", "enter ready", "exit ready", "enter moved", "exit moved",
                                    "enter pinged"}));
    EXPECT_TRUE(m.deferred.isEmpty());
}

TEST(StateMachine, ReenteredRegionRunsItsInitialTargetAgain)
{
    Traced m;
    // One state object that the region's target hands out every time, unlike m.to, which would
    // make a new one for each run.
    StatePtr shared = m.makeState("kept");
    int initialRuns = 0;
    StatePtr outer;
    auto outerFactory = [&](const StatePtr&, const EventPtr&) {
        // The outer state is set up only once and then returned again, so coming back to it means
        // entering the same object with its region and not a fresh copy.
        if (!outer) {
            outer = m.makeState("outer");
            outer->addRegion([&](const StatePtr&, const EventPtr&) {
                ++initialRuns;
                return shared;
            });
            outer->addTransition(PressEvent::kName, [&](const StatePtr&, const EventPtr&) {
                StatePtr other = m.makeState("other");
                // Refers to the outer variable by reference; a copied pointer would make the
                // states keep each other alive.
                other->addTransition(ReleaseEvent::kName, [&](const StatePtr&, const EventPtr&) { return outer; });
                return other;
            });
        }
        return outer;
    };
    m.start(outerFactory);
    m.postEvent(ev<PressEvent>());
    m.trace.clear();
    m.postEvent(ev<ReleaseEvent>());
    // Once at the start and once on the way back from other.
    EXPECT_EQ(initialRuns, 2);
    // The region still holds the very state its initial target gives: not entered again.
    EXPECT_EQ(m.trace, QStringList({"exit other", "enter outer"}));
}

TEST(StateMachine, ExceptionLeavesPostEventAndTheMachineStaysUsable)
{
    Traced m;
    m.start(m.to("idle", [&](const StatePtr& s) {
        s->addTransition(PressEvent::kName, keepState, [&](const StatePtr& st, const EventPtr& e) {
            // Posted before the cast fails, so there is a waiting event at the moment the
            // exception is thrown.
            m.postEvent(ev<PingEvent>());
            (void)e->data.cast<QString>();
        });
        s->addTransition(MoveEvent::kName, keepState, runEventCallback);
    }));
    // The event carries no data, so the cast to QString throws inside the action, and the
    // exception reaches the caller of postEvent.
    EXPECT_THROW(m.postEvent(ev<PressEvent>()), Any::bad_cast_exception);
    // Were the flag left set, the next event would count as posted during processing and would
    // only be queued. The emptied queue likewise keeps the ping from turning up with a later
    // event.
    EXPECT_FALSE(m.processing);
    EXPECT_TRUE(m.queue.isEmpty());
    bool ran = false;
    EventPtr move = ev<MoveEvent>();
    move->callback = [&] { ran = true; };
    // A later event is handled as usual, which proves that the machine recovered.
    m.postEvent(move);
    EXPECT_TRUE(ran);
}

TEST(StateMachine, MachinesProcessIndependently)
{
    Traced a, b;
    // b has to run before a posts to it, because a machine that has not started drops its events.
    b.start(b.to("b-idle", [&](const StatePtr& s) { s->addTransition(PingEvent::kName, keepState, b.note("b got ping")); }));
    a.start(a.to("a-idle", [&](const StatePtr& s) {
        s->addTransition(PressEvent::kName, keepState, [&](const StatePtr&, const EventPtr&) {
            // The post returns only after b has handled the ping, even though a is in the middle
            // of its own event: the queue and the processing flag belong to the single machine.
            b.postEvent(ev<PingEvent>());
            a.trace << QString("after post, b has %1").arg(b.trace.size());
        });
    }));
    // Removes "enter b-idle", so that the size reported by a counts the ping alone: 1 and not 2.
    b.trace.clear();
    a.postEvent(ev<PressEvent>());
    EXPECT_EQ(b.trace, QStringList({"b got ping"}));
    EXPECT_EQ(a.trace.last(), "after post, b has 1");
}

}  // namespace

/*
 * Runs events through nested state containers, one at a time. postEvent() queues an event and
 * drains the queue through dispatch(), which asks the current state to handle it: regions first,
 * then the state's own transition. A non-null result counts as taken and goes to setState(), which
 * leaves the old state and enters the new one. Deferrable events that nothing took wait in a list
 * shared by all levels and are retried after a later event is taken.
 */
#include "core/statemachine.h"

TransitionPtr Transition::create(Target target, Act action)
{
    auto t = TransitionPtr::create();
    t->target = std::move(target);
    t->action = std::move(action);
    return t;
}

StatePtr Transition::fire(const StatePtr& state, const EventPtr& event) const
{
    // A skipped transition runs neither action nor target. Without a target the action still runs,
    // but the null result means the event does not count as taken.
    if (skip && skip(event))
        return {};
    if (action)
        action(state, event);
    return target ? target(state, event) : StatePtr();
}

TransitionPtr State::addTransition(const char* eventName, Transition::Target target, Transition::Act action)
{
    TransitionPtr t = Transition::create(std::move(target), std::move(action));
    transitions.insert(eventName, t);
    return t;
}

bool State::insertTransition(const char* eventName, const TransitionPtr& transition)
{
    // A null transition is stored as well: it replaces an earlier one for the name, so the state
    // no longer reacts to that event itself.
    transitions.insert(eventName, transition);
    return !transition.isNull();
}

StateContainerPtr State::addRegion(Transition::Target target)
{
    return addRegion(Transition::create(std::move(target)));
}

StateContainerPtr State::addRegion(const TransitionPtr& initial)
{
    // The region has no current state yet and ignores events until setState() enters the owning
    // state and restarts it.
    auto region = StateContainerPtr::create();
    region->initial = initial;
    regions.push_back(region);
    return region;
}

StatePtr State::offerToRegions(const EventPtr& event, QList<EventPtr>& deferred)
{
    // A copy: a region's callables may not change this list, but stay safe if they do.
    const QVector<StateContainerPtr> regionsNow = regions;
    for (const StateContainerPtr& region : regionsNow) {
        if (StatePtr next = region->dispatch(event, deferred))
            return next;
    }
    return {};
}

StatePtr State::handle(const EventPtr& event, QList<EventPtr>& deferred, const StatePtr& source)
{
    const StatePtr fromRegion = offerToRegions(event, deferred);
    if (fromRegion && event->stopsAtRegion)
        return {};
    const TransitionPtr transition = transitions.value(event->name());
    if (!transition)
        return {};
    // Removed before firing, or the retry in dispatch() would find the event still listed and run
    // it a second time.
    if (event->deferrable)
        deferred.removeOne(event);
    return transition->fire(source, event);
}

void StateContainer::start(Transition::Target target)
{
    initial = Transition::create(std::move(target));
    restart();
}

void StateContainer::restart()
{
    if (!initial)
        return;
    // The initial transition fires with a null state and a null event, so its callables must cope
    // with both.
    if (StatePtr first = initial->fire(StatePtr(), EventPtr()))
        setState(first);
}

void StateContainer::leave()
{
    if (!current)
        return;
    const StatePtr leaving = current;
    for (const StateContainerPtr& region : leaving->regions)
        region->leave();
    if (leaving->onExit)
        leaving->onExit();
}

void StateContainer::setState(const StatePtr& next)
{
    // A target that returns the current state, as keepState does, takes the event without running
    // onExit or onEnter.
    if (!next || next == current)
        return;
    leave();
    current = next;
    if (next->onEnter)
        next->onEnter();
    // Copied after onEnter, so regions that onEnter adds are started too.
    const QVector<StateContainerPtr> regions = next->regions;
    for (const StateContainerPtr& region : regions)
        region->restart();
}

StatePtr StateContainer::dispatch(const EventPtr& event, QList<EventPtr>& deferred)
{
    if (!current)
        return {};
    const StatePtr source = current;
    const StatePtr next = source->handle(event, deferred, source);
    if (next) {
        setState(next);
        if (!deferred.isEmpty()) {
            // Only the oldest is retried, and each success retries the next. With A and B waiting
            // and a state that takes only B, A yields null and B stays behind it.
            const EventPtr oldest = deferred.first();
            dispatch(oldest, deferred);
        }
    }
    return next;
}

void StateMachine::postEvent(const EventPtr& event)
{
    if (!event)
        return;
    queue.push_back(event);
    if (processing)
        return;
    processing = true;
    struct Drain
    {
        StateMachine* machine;
        ~Drain()
        {
            // Normally the queue is empty here; after an exception the rest is dropped.
            machine->queue.clear();
            machine->processing = false;
        }
    } drain{this};
    while (!queue.isEmpty()) {
        const EventPtr next = queue.takeFirst();
        // Listed before dispatch so that handle() can strike it off; if nothing takes it, it
        // simply stays.
        if (next->deferrable)
            deferred.push_back(next);
        dispatch(next, deferred);
    }
}

StatePtr keepState(const StatePtr& state, const EventPtr&)
{
    return state;
}

void copyEventData(const StatePtr& state, const EventPtr& event)
{
    // As an action this receives the state being left, because the target has not built the next
    // one yet.
    if (state && event)
        state->data = event->data;
}

void runEventCallback(const StatePtr&, const EventPtr& event)
{
    if (event && event->callback)
        event->callback();
}

/*
 * Exercises the process-wide VMsgEngine with Recorder objects that subscribe to ids, optionally
 * with filters, and note what reaches them. A post goes either straight into the receivers'
 * customEvent before it returns, or as queued events that each receiver's own thread delivers
 * later; drainEvents delivers those of the main thread. The cases cover the choice of receivers,
 * payloads and their lifetime, handlers that change the bus or throw, and use from several
 * threads. The bus is shared by all cases, so each has to leave no subscription behind, which
 * Recorder's destructor sees to.
 */
#include "core/msgengine.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Ids of these tests only, so cases cannot see each other's posts.
enum { IdA = 9101, IdB, IdC, IdD, IdE };

// A subscriber that records what reaches its customEvent.
class Recorder : public QObject
{
public:
    // The bus outlives every test and keeps plain subscriptions until told otherwise. Without this
    // a later post on the same id could reach a destroyed Recorder.
    ~Recorder() override { VMsgEngine::instance()->unsubscribeAll(this); }

    std::function<void(QEvent*)> onEvent;
    std::vector<int> types;
    // Atomic because a test polls it from the main thread while the receiver's thread counts.
    std::atomic<int> count{0};
    QThread* lastThread = nullptr;

protected:
    void customEvent(QEvent* e) override
    {
        // All notes are made before onEvent is called, so an event whose handler throws is counted
        // too.
        types.push_back(e->type());
        lastThread = QThread::currentThread();
        ++count;
        if (onEvent)
            onEvent(e);
    }
};

// Neither class has Q_OBJECT, so Qt's meta-object cannot tell the two apart; filterAs has to go by
// the C++ type.
class Target : public QObject {};
class OtherTarget : public QObject {};

// Counts its living instances in an outside counter, which must outlive them. As a copy
// constructor is declared there is no move constructor, so a move makes a counted copy as well.
struct Tracked
{
    explicit Tracked(std::atomic<int>* alive) : alive(alive) { ++*alive; }
    Tracked(const Tracked& o) : alive(o.alive) { ++*alive; }
    ~Tracked() { --*alive; }
    std::atomic<int>* alive;
};

VMsgEngine* bus() { return VMsgEngine::instance(); }

void drainEvents() { QCoreApplication::sendPostedEvents(); QCoreApplication::processEvents(); }

TEST(MsgEngine, FiltersChooseTheReceivers)
{
    int a = 0, b = 0;
    Recorder plain, onlyA, aAndB;
    bus()->subscribe(&plain, IdA);
    bus()->subscribe(&onlyA, IdA, &a);
    bus()->subscribe(&aAndB, IdA, &a);
    bus()->subscribe(&aAndB, IdA, &b);

    struct Case { void* filter; int plain, onlyA, aAndB; };
    // A receiver without a filter hears every post of the id. One with filters hears only posts
    // made with one of them, so the post with nullptr reaches plain alone and the post with &b
    // skips onlyA.
    const Case cases[] = {{nullptr, 1, 0, 0}, {&a, 1, 1, 1}, {&b, 1, 0, 1}};
    for (const Case& c : cases) {
        plain.count = onlyA.count = aAndB.count = 0;
        bus()->postMessageFiltered(c.filter, PlainMsg{IdA}, false);
        EXPECT_EQ(plain.count, c.plain) << c.filter;
        EXPECT_EQ(onlyA.count, c.onlyA) << c.filter;
        EXPECT_EQ(aAndB.count, c.aAndB) << c.filter;
    }
}

TEST(MsgEngine, RepeatedSubscriptionsKeepOneEntryAndOneFilter)
{
    int a = 0;
    Recorder r;
    bus()->subscribe(&r, IdA);
    EXPECT_TRUE(bus()->subscribe(&r, IdA));
    EXPECT_EQ(bus()->receiverCount(IdA), 1);
    bus()->postMessage(PlainMsg{IdA}, false);
    EXPECT_EQ(r.count, 1);

    // A filter narrows a receiver that had none; a later plain subscription does not widen it.
    bus()->subscribe(&r, IdA, &a);
    // Held once despite the second call; otherwise the single removal below would leave a filter
    // and the receiver with it.
    bus()->subscribe(&r, IdA, &a);
    bus()->subscribe(&r, IdA);
    r.count = 0;
    bus()->postMessage(PlainMsg{IdA}, false);
    EXPECT_EQ(r.count, 0);
    bus()->postMessageFiltered(&a, PlainMsg{IdA}, false);
    EXPECT_EQ(r.count, 1);

    // One removal of the filter is enough: it was held once.
    bus()->unsubscribeFiltered(&r, IdA, &a);
    // Losing its last filter removes the receiver. It does not fall back to being unfiltered,
    // although it was also subscribed plainly.
    EXPECT_EQ(bus()->receiverCount(IdA), 0);
}

TEST(MsgEngine, UnsubscribeRules)
{
    int a = 0, b = 0, c = 0;
    Recorder plain, filtered, other;
    // The bus may hold ids from elsewhere, so the counts below are compared with this start value
    // instead of 0.
    const int idsBefore = bus()->messageCount();

    bus()->subscribe(&plain, IdB);
    bus()->subscribe(&filtered, IdB, &a);
    bus()->subscribe(&filtered, IdB, &b);
    bus()->subscribe(&other, IdC);
    EXPECT_EQ(bus()->messageCount(), idsBefore + 2);

    // A filter the receiver does not hold: removes an unfiltered receiver, leaves a filtered one.
    bus()->unsubscribeFiltered(&plain, IdB, &c);
    bus()->unsubscribeFiltered(&filtered, IdB, &c);
    // Only filtered is left: plain was removed by a filter it did not hold, while filtered still
    // has both &a and &b.
    EXPECT_EQ(bus()->receiverCount(IdB), 1);
    bus()->postMessageFiltered(&b, PlainMsg{IdB}, false);
    EXPECT_EQ(plain.count, 0);
    EXPECT_EQ(filtered.count, 1);

    // Removing the last filter removes the receiver, and the last receiver the id.
    bus()->unsubscribeFiltered(&filtered, IdB, &a);
    EXPECT_EQ(bus()->receiverCount(IdB), 1);
    bus()->unsubscribeFiltered(&filtered, IdB, &b);
    EXPECT_EQ(bus()->receiverCount(IdB), 0);
    // IdB went with its last receiver, so of the two ids added above only IdC remains.
    EXPECT_EQ(bus()->messageCount(), idsBefore + 1);

    // Absent ids and receivers change nothing.
    bus()->unsubscribe(&plain, IdB);
    bus()->unsubscribe(&plain, IdC);
    bus()->unsubscribeFiltered(&plain, IdD, &a);
    bus()->removeMessage(IdD);
    EXPECT_EQ(bus()->receiverCount(IdC), 1);

    bus()->subscribe(&other, IdD);
    bus()->unsubscribeAll(&other);
    EXPECT_EQ(bus()->messageCount(), idsBefore);

    bus()->subscribe(&plain, IdE);
    bus()->subscribe(&other, IdE);
    bus()->removeMessage(IdE);
    // Posting to an id that was removed reaches nobody and is not an error.
    bus()->postMessage(PlainMsg{IdE}, false);
    EXPECT_EQ(plain.count + other.count, 0);
    EXPECT_EQ(bus()->messageCount(), idsBefore);
}

TEST(MsgEngine, SynchronousPostsDeliverBeforeReturningAsynchronousLater)
{
    Recorder r;
    bus()->subscribe(&r, IdA);
    bus()->postMessage(PlainMsg{IdA}, false);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.lastThread, QThread::currentThread());

    // An asynchronous post is queued even when the receiver lives in the posting thread, so the
    // count stays at 1 until the events are drained.
    bus()->postMessage(PlainMsg{IdA}, true);
    EXPECT_EQ(r.count, 1);
    drainEvents();
    EXPECT_EQ(r.count, 2);
}

TEST(MsgEngine, EventKindsCarryTheirPayloads)
{
    Recorder r;
    bus()->subscribe(&r, IdA);
    bus()->subscribe(&r, IdB);
    bus()->subscribe(&r, IdC);
    int data = 0;
    std::string text = "first";
    void* gotData = nullptr;
    std::string gotText;
    int gotInt = 0;
    r.onEvent = [&](QEvent* e) {
        // The ids are not enumerators of QEvent::Type, hence the switch on int. The id also
        // decides which event class the static_cast may assume, so each id here must be posted
        // with one kind only.
        switch (int(e->type())) {
        case IdA: gotData = static_cast<VDataEvent*>(e)->data(); break;
        case IdB:
            gotData = static_cast<VStringDataEvent*>(e)->data();
            gotText = static_cast<VStringDataEvent*>(e)->text();
            break;
        case IdC: gotInt = VMsgEngine::anyData(AnyMsg<int>{IdC}, e); break;
        }
    };
    // Both ways of posting must hand over the same payload. In the synchronous round the drain has
    // nothing to add; in the other it does the delivery.
    for (bool async : {false, true}) {
        gotData = nullptr;
        gotText.clear();
        bus()->postData(DataMsg<int*>{IdA}, &data, async);
        drainEvents();
        EXPECT_EQ(gotData, &data);
        bus()->postString(StringMsg<int*>{IdB}, &data, text, async);
        text = "changed";  // the event holds its own copy
        drainEvents();
        EXPECT_EQ(gotText, "first");
        text = "first";
        bus()->postAny(AnyMsg<int>{IdC}, 42, async);
        drainEvents();
        EXPECT_EQ(gotInt, 42);
        // Cleared so that the second round cannot pass on the value left by the first.
        gotInt = 0;
    }
}

TEST(MsgEngine, ReceiversOfOneAsyncPostShareOneValue)
{
    std::atomic<int> alive{0};
    Recorder first, second;
    std::vector<const Tracked*> seen;
    // anyData returns a copy; read the shared value's address through the event.
    for (Recorder* r : {&first, &second}) {
        bus()->subscribe(r, IdA);
        // Takes the address of the value inside the event without copying it, so equal addresses
        // show that both events refer to one object.
        r->onEvent = [&](QEvent* e) { seen.push_back(&static_cast<VAnyDataEvent*>(e)->value().cast<Tracked>()); };
    }

    // The temporary is gone at the end of this statement, so the count of 1 below is the stored
    // value alone.
    bus()->postAny(AnyMsg<Tracked>{IdA}, Tracked(&alive), true);
    EXPECT_EQ(alive, 1);  // one value for both queued events
    drainEvents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(alive, 0);  // released with the last event
}

TEST(MsgEngine, DirectSendReachesAnUnsubscribedObject)
{
    Target filterObject;
    Recorder r;
    bool nullFilter = false;
    int value = 0;
    void* data = nullptr;
    r.onEvent = [&](QEvent* e) {
        if (auto* any = dynamic_cast<VAnyDataEvent*>(e)) {
            nullFilter = any->filter() == nullptr && VMsgEngine::filterAs<Target>(e) == nullptr;
            value = VMsgEngine::anyData(AnyMsg<int>{IdA}, e);
        } else if (auto* d = dynamic_cast<VDataEvent*>(e)) {
            data = d->data();
        }
    };
    bus()->sendAnyTo(AnyMsg<int>{IdA}, 7, &r, false);
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(nullFilter);
    bus()->sendAnyTo(AnyMsg<int>{IdA}, 8, &r, true);
    // Still 7: the queued event with 8 has not been delivered yet.
    EXPECT_EQ(value, 7);
    drainEvents();
    EXPECT_EQ(value, 8);
    bus()->sendDataTo(DataMsg<int*>{IdB}, &value, &r, false);
    EXPECT_EQ(data, &value);
    data = nullptr;
    bus()->sendDataTo(DataMsg<int*>{IdB}, &value, &r, true);
    drainEvents();
    EXPECT_EQ(data, &value);
}

TEST(MsgEngine, FilterAsGivesTheObjectOfAFilteredPost)
{
    Target target;
    OtherTarget other;
    Recorder r;
    bus()->subscribe(&r, IdA, &target);
    bus()->subscribe(&r, IdA, static_cast<QObject*>(&other));
    Target* asTarget = nullptr;
    OtherTarget* asOther = nullptr;
    r.onEvent = [&](QEvent* e) {
        asTarget = VMsgEngine::filterAs<Target>(e);
        asOther = VMsgEngine::filterAs<OtherTarget>(e);
    };
    bus()->postAnyFiltered(&target, AnyMsg<int>{IdA}, 1, false);
    EXPECT_EQ(asTarget, &target);
    EXPECT_EQ(asOther, nullptr);
    // The filter is handed over as QObject* here and in subscribe, yet filterAs finds the
    // OtherTarget behind it and gives nullptr for a Target.
    bus()->postAnyFiltered(static_cast<QObject*>(&other), AnyMsg<int>{IdA}, 1, false);
    EXPECT_EQ(asTarget, nullptr);
    EXPECT_EQ(asOther, &other);
}

TEST(MsgEngine, HandlersMaySubscribeUnsubscribeAndPostDuringASynchronousPost)
{
    Recorder first, second, late;
    bus()->subscribe(&first, IdA);
    bus()->subscribe(&second, IdA);
    // These calls enter the bus again from within its own delivery, so a post must not run
    // handlers under a lock that would block the same thread.
    first.onEvent = [&](QEvent*) {
        bus()->unsubscribe(&second, IdA);  // still alive: gets this post from the snapshot
        bus()->subscribe(&late, IdA);      // not in the snapshot: gets the next post only
        bus()->postMessage(PlainMsg{IdB}, false);    // nested post on the same thread
    };
    bus()->subscribe(&late, IdB);
    bus()->postMessage(PlainMsg{IdA}, false);
    EXPECT_EQ(second.count, 1);
    // Exactly one event: the nested post of IdB. An IdA here would mean the running post had
    // picked up a receiver added after it began.
    EXPECT_EQ(late.types, std::vector<int>{IdB});
}

TEST(MsgEngine, AReceiverDestroyedByAnEarlierHandlerIsNotCalled)
{
    auto* victim = new Recorder;
    Recorder killer, after;
    // The order of subscription matters: killer must be called before victim, or victim would get
    // the event while still alive.
    bus()->subscribe(&killer, IdA);
    bus()->subscribe(victim, IdA);
    bus()->subscribe(&after, IdA);
    bool victimCalled = false;
    // Notes the call in a local variable, because the victim's own count can no longer be read
    // after it is deleted.
    victim->onEvent = [&](QEvent*) { victimCalled = true; };
    killer.onEvent = [&](QEvent*) { delete victim; };
    bus()->postMessage(PlainMsg{IdA}, false);
    EXPECT_FALSE(victimCalled);
    EXPECT_EQ(after.count, 1);
}

TEST(MsgEngine, QueuedEventsOfADestroyedReceiverAreDroppedWithTheirPayload)
{
    std::atomic<int> alive{0};
    auto* r = new Recorder;
    bus()->subscribe(r, IdA);
    bus()->postAny(AnyMsg<Tracked>{IdA}, Tracked(&alive), true);
    bus()->sendAnyTo(AnyMsg<Tracked>{IdB}, Tracked(&alive), r, true);
    // Both events are still queued here, one from the subscription and one sent directly. Qt
    // discards the events posted to an object when it is destroyed, and their values must go with
    // them.
    delete r;
    drainEvents();
    EXPECT_EQ(alive, 0);
}

TEST(MsgEngine, AThrowingHandlerDoesNotEndTheProgramNorStopThePost)
{
    Recorder wrongType, throwing, after;
    for (Recorder* r : {&wrongType, &throwing, &after})
        bus()->subscribe(r, IdA);
    // The payload is an int, so reading it as QString throws inside the handler.
    wrongType.onEvent = [](QEvent* e) { (void)VMsgEngine::anyData(AnyMsg<QString>{IdA}, e); };
    throwing.onEvent = [](QEvent*) { throw std::runtime_error("handler failed"); };
    bus()->postAny(AnyMsg<int>{IdA}, 5, false);
    // The receiver subscribed last still gets the event after two handlers before it have thrown.
    EXPECT_EQ(after.count, 1);
    bus()->postAny(AnyMsg<int>{IdA}, 5, true);
    drainEvents();
    EXPECT_EQ(after.count, 2);
    EXPECT_EQ(wrongType.count, 2);
    // Reading a plain message as VAnyDataEvent throws too.
    bus()->postMessage(PlainMsg{IdA}, false);
    EXPECT_EQ(after.count, 3);
}

TEST(MsgEngine, AsyncPostsReachEachReceiverInItsOwnThreadInOrder)
{
    QThread thread;
    thread.start();
    auto* remote = new Recorder;
    // Moved before it subscribes and before anything is posted, so its queued events go to the
    // loop of the other thread.
    remote->moveToThread(&thread);
    Recorder local;
    bus()->subscribe(remote, IdA);
    bus()->subscribe(&local, IdA);
    // Guards remoteValues, which the other thread fills and the main thread compares.
    std::mutex m;
    std::vector<int> remoteValues;
    remote->onEvent = [&](QEvent* e) {
        std::lock_guard<std::mutex> lock(m);
        remoteValues.push_back(VMsgEngine::anyData(AnyMsg<int>{IdA}, e));
    };
    std::vector<int> localValues;
    local.onEvent = [&](QEvent* e) { localValues.push_back(VMsgEngine::anyData(AnyMsg<int>{IdA}, e)); };

    // Posts from a thread without an event loop of its own.
    std::thread poster([] {
        for (int i = 0; i < 200; ++i)
            bus()->postAny(AnyMsg<int>{IdA}, i, true);
    });
    poster.join();
    // Waits about 5 s at most for the other thread. The local events need no such wait: they are
    // all queued once the poster is joined, and the drain delivers them.
    for (int tries = 0; tries < 5000 && remote->count < 200; ++tries)
        QThread::msleep(1);
    drainEvents();

    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i)
        expected[i] = i;
    EXPECT_EQ(localValues, expected);
    EXPECT_EQ(local.lastThread, QThread::currentThread());
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(remoteValues, expected);
    }
    EXPECT_EQ(remote->lastThread, &thread);
    // The thread must have ended before remote is deleted from here, as it could otherwise be
    // handling an event in it.
    thread.quit();
    thread.wait();
    delete remote;
}

TEST(MsgEngine, ConcurrentSubscribersAndPosters)
{
    Recorder sink;
    bus()->subscribe(&sink, IdA);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            Recorder own;  // lives in an adopted thread without a loop: synchronous posts only
            // Only the address serves as filter, and each thread has its own. The four receivers
            // of IdB therefore hear just their own thread's posts, 200 each, though they share the
            // id.
            int filter = t;
            for (int i = 0; i < 200; ++i) {
                bus()->subscribe(&own, IdB, &filter);
                bus()->postMessageFiltered(&filter, PlainMsg{IdB}, false);
                bus()->postMessage(PlainMsg{IdA}, true);
                bus()->unsubscribeFiltered(&own, IdB, &filter);
            }
            EXPECT_EQ(own.count, 200);
        });
    }
    for (auto& th : threads)
        th.join();
    drainEvents();
    // Four threads with 200 posts each. These were queued for the main thread and are all
    // delivered by the drain above, so sink has no rival writers.
    EXPECT_EQ(sink.count, 800);
    EXPECT_EQ(bus()->receiverCount(IdB), 0);
}

}  // namespace

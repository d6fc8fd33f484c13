// The typed ids of the message bus, and receivers that leave it when destroyed.
#include "core/msgengine.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <utility>

// Its own namespace: the test programs are built as unity sources, beside the
// other bus tests.
namespace msgtypedtest {

class Target : public QObject {};
class OtherTarget : public QObject {};

// QObject is not its first base: its address differs from the object's.
struct Leading
{
    virtual ~Leading() = default;
    int padding = 0;
};
class Shifted : public Leading, public QObject {};

// Ids of these tests only.
constexpr PlainMsg kPlain{9201};
constexpr DataMsg<QObject*> kObject{9202};
constexpr DataMsg<bool> kFlag{9203};
constexpr DataMsg<std::nullptr_t> kNull{9204};
constexpr StringMsg<Target*> kTargetText{9205};
constexpr StringMsg<std::nullptr_t> kText{9206};
constexpr AnyMsg<std::pair<QString, int>> kPair{9207};
constexpr AnyMsg<int> kNumber{9208};

// A poster or reader of the wrong payload type, or of the wrong kind, does not compile.
template <class Id, class Payload>
concept Postable = requires(VMsgEngine* bus, Id id, Payload payload) { bus->postData(id, payload, false); };
template <class Id, class Payload>
concept AnyPostable = requires(VMsgEngine* bus, Id id, Payload payload) { bus->postAny(id, payload, false); };
static_assert(Postable<decltype(kObject), Target*>);
static_assert(Postable<decltype(kNull), std::nullptr_t>);
static_assert(!Postable<decltype(kObject), int*>);
static_assert(!Postable<decltype(kNull), Target*>);
static_assert(!Postable<decltype(kFlag), Target*>);
static_assert(!Postable<decltype(kNumber), int>);
static_assert(!Postable<decltype(kPlain), std::nullptr_t>);
static_assert(Postable<decltype(kFlag), bool> && !Postable<decltype(kFlag), int>);
static_assert(!AnyPostable<AnyMsg<bool>, Target*>);
static_assert(AnyPostable<decltype(kNumber), int>);
static_assert(!AnyPostable<decltype(kNumber), QString>);
static_assert(!AnyPostable<decltype(kPair), std::pair<QString, QString>>);
static_assert(!AnyPostable<decltype(kObject), QObject*>);
template <class Id>
concept AnyReadable = requires(Id id, QEvent* e) { VMsgEngine::anyData(id, e); };
template <class Id>
concept DataReadable = requires(Id id, QEvent* e) { VMsgEngine::dataOf(id, e); };
static_assert(AnyReadable<decltype(kNumber)> && !AnyReadable<decltype(kObject)>);
static_assert(DataReadable<decltype(kObject)> && !DataReadable<decltype(kNumber)>);
static_assert(std::is_same_v<decltype(VMsgEngine::dataOf(kTargetText, nullptr)), Target*>);
static_assert(std::is_same_v<decltype(VMsgEngine::anyData(kPair, nullptr)), std::pair<QString, int>>);

VMsgEngine* bus() { return VMsgEngine::instance(); }

void drainEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Calls its handler from customEvent; never unsubscribes by itself.
class Handler : public QObject
{
public:
    std::function<void(QEvent*)> onEvent;

protected:
    void customEvent(QEvent* e) override
    {
        if (onEvent)
            onEvent(e);
    }
};

TEST(MsgTyped, EachKindCarriesItsDeclaredPayload)
{
    Handler h;
    for (MsgKey id : {MsgKey(kPlain), MsgKey(kObject), MsgKey(kFlag), MsgKey(kNull), MsgKey(kTargetText),
                      MsgKey(kText), MsgKey(kPair)})
        bus()->subscribe(&h, id);
    Shifted shifted;
    Target target;
    int plain = 0;
    QObject* object = nullptr;
    std::vector<bool> flags;
    int nulls = 0;
    Target* textTarget = nullptr;
    std::string text;
    std::pair<QString, int> pair;
    h.onEvent = [&](QEvent* e) {
        switch (e->type()) {
        case kPlain: ++plain; break;
        case kObject: object = VMsgEngine::dataOf(kObject, e); break;
        case kFlag: flags.push_back(VMsgEngine::dataOf(kFlag, e)); break;
        case kNull: nulls += VMsgEngine::dataOf(kNull, e) == nullptr; break;
        case kTargetText:
            textTarget = VMsgEngine::dataOf(kTargetText, e);
            text = VMsgEngine::textOf(kTargetText, e);
            break;
        case kText: text = VMsgEngine::textOf(kText, e); break;
        case kPair: pair = VMsgEngine::anyData(kPair, e); break;
        default: break;
        }
    };
    for (bool async : {false, true}) {
        SCOPED_TRACE(async);
        plain = nulls = 0;
        flags.clear();
        bus()->postMessage(kPlain, async);
        // A derived pointer is converted to the declared type, not passed as
        // the derived object's address.
        bus()->postData(kObject, &shifted, async);
        bus()->postData(kFlag, true, async);
        bus()->postData(kFlag, false, async);
        bus()->postData(kNull, nullptr, async);
        drainEvents();
        EXPECT_EQ(plain, 1);
        EXPECT_EQ(object, static_cast<QObject*>(&shifted));
        EXPECT_EQ(flags, (std::vector<bool>{true, false}));
        EXPECT_EQ(nulls, 1);

        bus()->postString(kTargetText, &target, "first", async);
        drainEvents();
        EXPECT_EQ(textTarget, &target);
        EXPECT_EQ(text, "first");
        bus()->postString(kText, nullptr, "second", async);
        bus()->postAny(kPair, {QStringLiteral("guid"), 3}, async);
        drainEvents();
        EXPECT_EQ(text, "second");
        EXPECT_EQ(pair, std::make_pair(QStringLiteral("guid"), 3));
    }
}

TEST(MsgTyped, DirectSendsAndFiltersAreTyped)
{
    Target a, b;
    Handler h;
    bus()->subscribe(&h, kObject, &a);
    std::vector<QObject*> got;
    int number = 0;
    h.onEvent = [&](QEvent* e) {
        if (e->type() == kObject)
            got.push_back(VMsgEngine::dataOf(kObject, e));
        else if (e->type() == kNumber)
            number = VMsgEngine::anyData(kNumber, e);
    };
    bus()->postDataFiltered(&b, kObject, &b, false);
    bus()->postDataFiltered(&a, kObject, &a, false);
    EXPECT_EQ(got, std::vector<QObject*>{&a});
    bus()->sendAnyTo(kNumber, 7, &h, false);
    EXPECT_EQ(number, 7);
    bus()->sendDataTo(kObject, &b, &h, true);
    drainEvents();
    EXPECT_EQ(got, (std::vector<QObject*>{&a, &b}));
}

TEST(MsgTyped, ReadingTheEventOfAnotherIdThrowsAndIsContained)
{
    // One handler for two ids of the same payload type that reads every event
    // as the first id: the bus catches the failure, the next receiver still runs.
    constexpr AnyMsg<int> kOtherNumber{9209};
    Handler wrong, after;
    int read = 0, afterCount = 0;
    for (Handler* h : {&wrong, &after}) {
        bus()->subscribe(h, kNumber);
        bus()->subscribe(h, kOtherNumber);
    }
    wrong.onEvent = [&](QEvent* e) { read = VMsgEngine::anyData(kNumber, e); };
    after.onEvent = [&](QEvent*) { ++afterCount; };
    bus()->postAny(kOtherNumber, 5, false);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(afterCount, 1);
    bus()->postAny(kNumber, 6, false);
    EXPECT_EQ(read, 6);
    EXPECT_EQ(afterCount, 2);
}

TEST(MsgTyped, ADestroyedReceiverLeavesEveryId)
{
    int calls = 0;
    const int idsBefore = bus()->messageCount();
    auto* h = new Handler;
    bus()->subscribe(h, kPlain);
    bus()->subscribe(h, kObject, h);
    bus()->subscribe(h, kNumber);
    h->onEvent = [&](QEvent*) { ++calls; };
    bus()->postAny(kNumber, 1, true);  // queued before the receiver goes
    delete h;
    EXPECT_EQ(bus()->receiverCount(kPlain), 0);
    EXPECT_EQ(bus()->receiverCount(kObject), 0);
    EXPECT_EQ(bus()->receiverCount(kNumber), 0);
    EXPECT_EQ(bus()->messageCount(), idsBefore);

    // A new receiver, perhaps at the same address, gets only what it subscribed to.
    Handler next;
    int nextCalls = 0;
    next.onEvent = [&](QEvent*) { ++nextCalls; };
    bus()->subscribe(&next, kFlag);
    bus()->postMessage(kPlain, false);
    bus()->postAny(kNumber, 2, true);
    bus()->postDataFiltered(&next, kObject, &next, false);
    drainEvents();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(nextCalls, 0);
    bus()->postData(kFlag, true, false);
    EXPECT_EQ(nextCalls, 1);
}

TEST(MsgTyped, AnUnsubscribedThenDestroyedReceiverStaysOut)
{
    auto* h = new Handler;
    bus()->subscribe(h, kPlain);
    bus()->unsubscribeAll(h);
    bus()->subscribe(h, kFlag);
    bus()->unsubscribe(h, kFlag);
    delete h;
    EXPECT_EQ(bus()->receiverCount(kPlain), 0);
    EXPECT_EQ(bus()->receiverCount(kFlag), 0);
}

TEST(MsgTyped, ReceiversDestroyedWhileAWorkerPostsAreNeverCalled)
{
    // Receivers of the main thread come and go while a worker posts to them.
    // A post that reached a destroyed receiver is a use after free for the
    // sanitizers; the events queued to the last receivers are dropped with them.
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    std::atomic<int> posts{0};
    std::atomic<int> allowed{0};  // the worker posts no further ahead, so the queue stays short
    std::thread worker([&] {
        for (int i = 0; !stop; ++i) {
            if (posts >= allowed) {
                std::this_thread::yield();
                continue;
            }
            bus()->postAny(kNumber, i, true);
            bus()->postMessage(kPlain, true);
            ++posts;
        }
    });
    for (int round = 0; round < 200; ++round) {
        auto* h = new Handler;
        h->onEvent = [&](QEvent*) { ++calls; };
        bus()->subscribe(h, kNumber);
        bus()->subscribe(h, kPlain);
        const int seen = posts;
        allowed = seen + 5;
        while (posts < seen + 5)
            std::this_thread::yield();
        if (round % 2)
            drainEvents();
        delete h;
    }
    const int callsOfLiveReceivers = calls;
    stop = true;
    worker.join();
    drainEvents();
    EXPECT_GT(callsOfLiveReceivers, 0);
    EXPECT_EQ(calls, callsOfLiveReceivers);
    EXPECT_EQ(bus()->receiverCount(kNumber), 0);
    EXPECT_EQ(bus()->receiverCount(kPlain), 0);
}

}  // namespace msgtypedtest

#include "commandtestkit.h"

#include "core/commandmanager.h"
#include "core/invoker.h"
#include "core/logmsgmanage.h"
#include "platform/machineload.h"
#include "tests/recordinglink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace VCMD;
using CommandTestKit::Counter;
using CommandTestKit::SetValue;

namespace {

// A command that records its runs and can run further commands from its redo.
class Probe : public VCommandAction
{
public:
    explicit Probe(int type = 7001, std::function<void()> body = {})
        : m_type(type), m_body(std::move(body))
    {
    }
    explicit Probe(VDataPack args) : VCommandAction(std::move(args)), m_type(7001) {}

    void addPrecondition(std::function<bool()> p) { appendPrecondition(std::move(p)); }
    int typeId() const override { return m_type; }
    void redo() override
    {
        ++redone;
        if (m_body)
            m_body();
    }
    void undo() override { ++undone; }

    int redone = 0;
    int undone = 0;

private:
    int m_type;
    std::function<void()> m_body;
};

class Commands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        // As an area's install registers its command classes.
        registerCommandFactory(SetValue::Type, &createCommand<SetValue>);
        manager().setLanLink(&link);
    }
    void TearDown() override { manager().setLanLink(nullptr); }

    static VCommandManager& manager() { return *VCommandManager::instance(); }

    // Processes the main thread's events until done() holds (bounded).
    static void spinUntil(const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    RecordingLink link;
};

// The second host: its own manager and link, the same factory table.
struct Peer
{
    Peer()
    {
        manager.commandFactories = VCommandManager::instance()->commandFactories;
        manager.setLanLink(&link);
    }
    void receive(const QList<VPeerMessage>& messages)
    {
        for (const auto& m : messages)
            manager.onPeerCommand(m.typeId, VDataPack::fromBase64(m.packText));
    }
    RecordingLink link;
    VCommandManager manager;
};

TEST_F(Commands, EveryManagerRebuildsTheRepeatAndTheRegisteredClasses)
{
    const VCommandManager fresh;
    EXPECT_EQ(fresh.commandFactories.keys(), QList<int>{int(VCommandRepeat::Type)});
    const auto& factories = manager().commandFactories;
    ASSERT_TRUE(factories.contains(SetValue::Type));
    ASSERT_TRUE(factories.contains(VCommandRepeat::Type));
    EXPECT_FALSE(factories.contains(-1));
    EXPECT_FALSE(factories.contains(VCommandArray::Type));
    for (int id : {int(SetValue::Type), int(VCommandRepeat::Type)}) {
        CommandPtr built = factories.value(id)(VDataPack());
        ASSERT_TRUE(built);
        EXPECT_EQ(built->typeId(), id);
    }
}

TEST_F(Commands, MainThreadRunReturnsTheResultAfterRedo)
{
    Counter counter;
    const Any result = runCommand(std::make_shared<SetValue>(&counter, 5));
    EXPECT_EQ(counter.value, 5);
    EXPECT_EQ(result.cast<int>(), 5);
    EXPECT_EQ(counter.log, QStringList{"local"});
    EXPECT_EQ(manager().runningDepth(), 0);
}

TEST_F(Commands, NullPackIsIgnored)
{
    auto probe = std::make_shared<Probe>(VDataPack(std::shared_ptr<_Package>()));
    manager().execute(probe);
    EXPECT_EQ(probe->redone, 0);
    EXPECT_TRUE(link.commands.isEmpty());
}

TEST_F(Commands, OnlyTopLevelLocalCommandsAreForwarded)
{
    std::shared_ptr<Probe> nested, nestedHostOnly;
    auto outer = std::make_shared<Probe>(7001, [&] {
        nested = std::make_shared<Probe>(7002);
        runCommand(nested);
        nestedHostOnly = std::make_shared<Probe>(7003);
        runHostOnlyCommand(nestedHostOnly);
        EXPECT_EQ(manager().runningDepth(), 1);
    });
    runCommand(outer);
    EXPECT_EQ(outer->redone, 1);
    EXPECT_EQ(nested->redone, 1);
    EXPECT_EQ(nestedHostOnly->redone, 1);
    ASSERT_EQ(link.commands.size(), 2);
    EXPECT_EQ(link.commands.at(0), outer);
    EXPECT_EQ(link.commands.at(1), nestedHostOnly);

    // Forwarding does not depend on the preconditions; the run does.
    auto refused = std::make_shared<Probe>();
    int asked = 0;
    refused->addPrecondition([&] { ++asked; return true; });
    refused->addPrecondition([&] { ++asked; return false; });
    refused->addPrecondition([&] { ++asked; return true; });
    runCommand(refused);
    EXPECT_EQ(refused->redone, 0);
    EXPECT_EQ(asked, 2);  // stops at the first false
    EXPECT_EQ(link.commands.size(), 3);
}

TEST_F(Commands, HostOnlyCommandsFollowTheLanRole)
{
    struct Case
    {
        int role;
        bool server;
        bool master;
        bool runs;
    };
    const Case cases[] = {
        {0, true, true, true},     // acting on its own
        {1, false, true, true},    // no LAN server yet
        {1, true, false, true},    // master silent
        {1, true, true, false},    // driven by a connected master: dropped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.role << c.server << c.master);
        link.role = c.role;
        link.server = c.server;
        link.masterConnected = c.master;
        link.commands.clear();
        auto probe = std::make_shared<Probe>();
        runHostOnlyCommand(probe);
        EXPECT_EQ(manager().isLocal(), c.runs);
        EXPECT_EQ(probe->redone, c.runs ? 1 : 0);
        EXPECT_EQ(link.commands.size(), c.runs ? 1 : 0);
    }
}

// A command built and run on one host travels as type id + Base64 pack, is
// rebuilt on the peer through the factory table, runs there marked remote,
// changes the same object (found by guid) and is not forwarded again.
TEST_F(Commands, PeerRebuildsAndRunsForwardedCommand)
{
    Counter counter;
    runCommand(std::make_shared<SetValue>(&counter, 3));
    ASSERT_EQ(link.commands.size(), 1);
    const QList<VPeerMessage> wire = peerMessages(link.commands.at(0));
    ASSERT_EQ(wire.size(), 1);
    EXPECT_EQ(wire.at(0).typeId, int(SetValue::Type));

    counter.value = 0;
    Peer peer;
    peer.receive(wire);
    EXPECT_EQ(counter.value, 3);
    EXPECT_EQ(counter.log, (QStringList{"local", "remote"}));
    EXPECT_TRUE(peer.link.commands.isEmpty());

    // A pack that already says "remote" keeps the key in place, set to true.
    VDataPack args;
    args.setAttribute("remote", false);
    VDataPack::packArgs(args, &counter, 9);
    peer.manager.onPeerCommand(SetValue::Type, args);
    EXPECT_EQ(counter.value, 9);
    EXPECT_EQ(args.attributes().begin()->first, "remote");
    EXPECT_EQ(args.attribute("remote"), QVariant(true));

    // Ids without a creator are dropped.
    peer.manager.onPeerCommand(502, VDataPack());
    EXPECT_EQ(counter.log.size(), 3);
}

TEST_F(Commands, GroupsRoundTrip)
{
    Counter a, b;
    auto group = std::make_shared<VCommandArray>();
    group->append(std::make_shared<SetValue>(&a, 1));
    group->append(std::make_shared<SetValue>(&b, 2));
    runCommand(group);
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(b.value, 2);
    ASSERT_EQ(link.commands.size(), 1);

    const QList<VPeerMessage> wire = peerMessages(link.commands.at(0));
    ASSERT_EQ(wire.size(), 4);
    EXPECT_EQ(wire.at(0).typeId, -1);
    EXPECT_EQ(wire.at(3).typeId, -2);

    Peer peer;
    peer.manager.onPeerCommand(wire.at(0).typeId, VDataPack::fromBase64(wire.at(0).packText));
    EXPECT_TRUE(peer.manager.currentGroup());
    peer.receive(wire.mid(1));
    EXPECT_FALSE(peer.manager.currentGroup());
    EXPECT_EQ(a.log, (QStringList{"local", "remote"}));
    EXPECT_EQ(b.log, (QStringList{"local", "remote"}));

    // Groups nest; closing with none open changes nothing.
    peer.manager.onPeerCommand(-1, VDataPack());
    peer.manager.onPeerCommand(-1, VDataPack());
    const auto inner = peer.manager.currentGroup();
    EXPECT_TRUE(inner && inner->enclosingGroup());
    peer.manager.onPeerCommand(-2, VDataPack());
    peer.manager.onPeerCommand(-2, VDataPack());
    EXPECT_FALSE(peer.manager.currentGroup());
    peer.manager.onPeerCommand(-2, VDataPack());
    EXPECT_FALSE(peer.manager.currentGroup());

    // While a command runs, group markers change nothing.
    auto probe = std::make_shared<Probe>(7001, [&] { manager().onPeerCommand(-1, VDataPack()); });
    runCommand(probe);
    EXPECT_FALSE(manager().currentGroup());
}

TEST_F(Commands, RepeatsRoundTrip)
{
    Counter counter;
    auto first = std::make_shared<SetValue>(&counter, 1);
    auto latest = std::make_shared<SetValue>(&counter, 4);
    VDataPack repeatArgs;
    repeatArgs.setAttribute("note", "drag");
    auto repeat = std::make_shared<VCommandRepeat>(repeatArgs, first, latest);
    runCommand(repeat);
    EXPECT_EQ(counter.value, 4);  // the latest command's redo
    ASSERT_EQ(link.commands.size(), 1);
    const QList<VPeerMessage> wire = peerMessages(link.commands.at(0));
    ASSERT_EQ(wire.size(), 1);
    EXPECT_EQ(wire.at(0).typeId, -3);

    Peer peer;
    CommandPtr rebuilt;
    const auto creator = peer.manager.commandFactories.value(-3);
    peer.manager.commandFactories.insert(-3, [&](VDataPack args) {
        rebuilt = creator(std::move(args));
        return rebuilt;
    });
    peer.receive(wire);
    ASSERT_TRUE(std::dynamic_pointer_cast<VCommandRepeat>(rebuilt));
    EXPECT_FALSE(rebuilt->isLocal());
    EXPECT_EQ(rebuilt->arguments().attribute("note").toString(), "drag");
    // Built empty: it runs nothing, touches no missing command and equals nothing.
    EXPECT_FALSE(rebuilt->canExecute());
    EXPECT_FALSE(rebuilt->equals(repeat));
    rebuilt->redo();
    rebuilt->undo();
    EXPECT_EQ(counter.log, QStringList{"local"});
}

TEST_F(Commands, RepeatStaysOpenWhileLikeCommandsArrive)
{
    auto repeat = std::make_shared<VCommandRepeat>(VDataPack(), std::make_shared<Probe>(1),
                                                   std::make_shared<Probe>(1));
    EXPECT_TRUE(repeat->isOpen());
    EXPECT_TRUE(repeat->equals(std::make_shared<Probe>(1)));
    EXPECT_FALSE(repeat->equals(std::make_shared<Probe>(2)));
    EXPECT_FALSE(repeat->isOpen());
    EXPECT_FALSE(repeat->equals(std::make_shared<Probe>(1)));
}

TEST_F(Commands, ArrayRunsChildrenInOrderAndCompares)
{
    auto empty1 = std::make_shared<VCommandArray>();
    auto empty2 = std::make_shared<VCommandArray>();
    empty1->redo();
    empty1->undo();
    EXPECT_TRUE(empty1->equals(empty2));

    QStringList order;
    auto a = std::make_shared<Probe>(1, [&] { order << "a"; });
    auto b = std::make_shared<Probe>(2, [&] { order << "b"; });
    auto skipped = std::make_shared<Probe>(3);
    skipped->addPrecondition([] { return false; });
    auto array = std::make_shared<VCommandArray>();
    array->append(a);
    array->append(skipped);
    array->append(b);
    array->redo();
    array->undo();
    EXPECT_EQ(order, (QStringList{"a", "b"}));
    EXPECT_EQ(skipped->redone + skipped->undone, 0);
    EXPECT_EQ(a->undone, 1);

    auto same = std::make_shared<VCommandArray>();
    same->append(std::make_shared<Probe>(1));
    same->append(std::make_shared<Probe>(3));
    same->append(std::make_shared<Probe>(2));
    EXPECT_TRUE(array->equals(same));
    same->append(std::make_shared<Probe>(2));
    EXPECT_FALSE(array->equals(same));
    EXPECT_FALSE(array->equals(std::make_shared<Probe>(int(VCommandArray::Type))));  // same id, not an array

    // Commands of one class are equal whatever their arguments.
    Counter c;
    EXPECT_TRUE(std::make_shared<SetValue>(&c, 1)->equals(std::make_shared<SetValue>(&c, 2)));
}

// A throwing command (a peer's pack with an argument of the wrong kind, say) is
// caught at the manager and the next command runs normally.
TEST_F(Commands, ThrowingCommandLeavesTheManagerUsable)
{
    const std::function<void()> throwers[] = {
        [] { Any(QString("text")).cast<int>(); },
        [] { throw std::runtime_error("broken"); },
        [] { throw 42; },
    };
    for (const auto& body : throwers) {
        std::shared_ptr<Probe> inner;
        auto outer = std::make_shared<Probe>(7001, [&] {
            runCommand(std::make_shared<Probe>(7002, body));
            EXPECT_EQ(manager().runningDepth(), 1);
            inner = std::make_shared<Probe>(7003);
            runCommand(inner);
        });
        EXPECT_NO_THROW(runCommand(outer));
        EXPECT_EQ(manager().runningDepth(), 0);
        ASSERT_TRUE(inner);
        EXPECT_EQ(inner->redone, 1);

        auto next = std::make_shared<Probe>();
        EXPECT_NO_THROW(runCommand(std::make_shared<Probe>(7004, body)));
        runCommand(next);
        EXPECT_EQ(next->redone, 1);
    }
}

// From a worker thread the command runs on the main thread and runCommand hands
// back its real result, not the empty one it had before it ran.
TEST_F(Commands, WorkerThreadGetsTheRealResult)
{
    Counter counter;
    std::atomic<bool> done{false};
    Any result;
    auto cmd = std::make_shared<SetValue>(&counter, 11);
    std::thread worker([&] {
        result = runCommand(cmd);
        done = true;
    });
    spinUntil([&] { return done.load(); });
    worker.join();
    ASSERT_FALSE(result.isEmpty());
    EXPECT_EQ(result.cast<int>(), 11);
    EXPECT_EQ(counter.value, 11);

    // The non-blocking form delivers the same once the main thread ran it.
    std::future<Any> later;
    std::thread asyncWorker([&] { later = runCommandAsync(std::make_shared<SetValue>(&counter, 12)); });
    asyncWorker.join();
    EXPECT_EQ(counter.value, 11);  // queued, not yet run
    spinUntil([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    EXPECT_EQ(later.get().cast<int>(), 12);
}

// A command dropped by the disabled invoker still releases the waiting caller.
TEST_F(Commands, WorkerIsReleasedWhenTheCommandIsDropped)
{
    Counter counter;
    std::atomic<bool> done{false};
    InvokerHelper::instance()->disable();
    std::thread worker([&] {
        runCommand(std::make_shared<SetValue>(&counter, 5));
        done = true;
    });
    spinUntil([&] { return done.load(); });
    worker.join();
    InvokerHelper::instance()->enable();
    EXPECT_TRUE(done);
    EXPECT_EQ(counter.value, 0);
}

}  // namespace

// ---- the operation log's lines of acts --------------------------------------------

namespace {

// A command whose note is given; its text is prefixed by the case, so that
// each case finds its own lines in the program's operation log.
class Noted : public VCommandAction
{
public:
    Noted(VOperationNote note, std::function<void()> body = {}, bool refused = false)
        : m_note(std::move(note)), m_body(std::move(body))
    {
        if (refused)
            appendPrecondition([] { return false; });
    }
    int typeId() const override { return 7101; }
    void redo() override
    {
        if (m_body)
            m_body();
    }
    void undo() override {}
    VOperationNote operationNote() const override { return m_note; }

private:
    VOperationNote m_note;
    std::function<void()> m_body;
};

// The texts of the operation log's records that begin with prefix, oldest first.
QStringList loggedTexts(const QString& prefix)
{
    QStringList texts;
    for (const VLogMsgInfoPtr& record : VLogMsgManage::instance()->records())
        if (record->text.startsWith(prefix))
            texts << record->text;
    return texts;
}

// Waits (following the machine's load) until the log holds count lines of the prefix.
QStringList waitForLogged(const QString& prefix, int count)
{
    QElapsedTimer timer;
    timer.start();
    const int limit = OstPlatform::MachineLoad::stretchedMs(10000);
    QStringList texts;
    while ((texts = loggedTexts(prefix)).size() < count && timer.elapsed() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return texts;
}

}  // namespace

TEST_F(Commands, EachActWritesItsOwnLineAndNothingElseDoes)
{
    const QString p = QStringLiteral("acts-%1: ").arg(QCoreApplication::applicationPid());
    const auto noted = [&](const QString& text, std::function<void()> body = {}, bool refused = false) {
        return std::make_shared<Noted>(VOperationNote{16, p + text, {}}, std::move(body), refused);
    };
    // An act and the commands it runs as its steps: one line, the act's.
    runCommand(noted("outer", [&] { runCommand(noted("step")); }));
    // Refused, thrown out of or replayed from a peer: no line.
    runCommand(noted("refused", {}, true));
    runCommand(noted("thrown", [] { throw std::runtime_error("broken"); }));
    VDataPack replayed;
    replayed.setAttribute(QStringLiteral("remote"), true);
    class Replayed : public Noted
    {
    public:
        Replayed(VDataPack pack, VOperationNote note) : Noted(std::move(note)) { m_arguments = std::move(pack); }
    };
    runCommand(std::make_shared<Replayed>(replayed, VOperationNote{16, p + "replayed", {}}));
    // No text: no line.
    runCommand(std::make_shared<Noted>(VOperationNote{16, QString(), {}}));
    runCommand(noted("last"));

    const QStringList lines = waitForLogged(p, 2);
    EXPECT_EQ(lines, QStringList({p + "outer", p + "last"}));
    const QList<VLogMsgInfoPtr> records = VLogMsgManage::instance()->records(
        [&](const VLogMsgInfoPtr& r) { return r->text == p + "outer"; });
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first()->level, 1);
    EXPECT_EQ(records.first()->module, 16);
}

TEST_F(Commands, LikeActsInQuickSuccessionAreOneLineOfTheLast)
{
    const QString p = QStringLiteral("fold-%1: ").arg(QCoreApplication::applicationPid());
    const auto act = [&](const QString& text, const QString& subject) {
        runCommand(std::make_shared<Noted>(VOperationNote{1, p + text, subject}));
    };
    // A slider dragged: volumes of one subject, then another act flushes the last of them.
    act("volume 10", "slider");
    act("volume 40", "slider");
    act("volume 80", "slider");
    act("other subject", "knob");
    act("saved", {});
    const QStringList lines = waitForLogged(p, 3);
    EXPECT_EQ(lines, QStringList({p + "volume 80", p + "other subject", p + "saved"}));
    // A fold left alone is written once nothing like it follows for a moment.
    act("seek 00:01:00", "seek");
    act("seek 00:02:00", "seek");
    EXPECT_EQ(waitForLogged(p, 4), QStringList({p + "volume 80", p + "other subject", p + "saved", p + "seek 00:02:00"}));
}

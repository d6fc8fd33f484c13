// Program commands on one host: play control at engine times, the UDP sync by
// device role, the fallback of replayed play commands, clearing, point time.

#include "commandfixture.h"

#include "commands/playsync.h"
#include "commands/programcommands.h"
#include "model/programmanager.h"
#include "core/packargs.h"
#include "tests/recordinglink.h"

#include <QRegularExpression>

using namespace CmdImpl;

namespace {

// Puts recorders where the commands reach outward: m_link takes what is offered to the LAN, and
// the replaced play sync appends verb and time to m_synced, so a pause at 4040 reads "pause4040".
class ProgramCommands : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        VCMD::VCommandManager::instance()->setLanLink(&m_link);
        VPlaySync sync;
        sync.sendPlayCommand = [this](qint64 t) { m_synced << "play" + QString::number(t); return 0; };
        sync.sendPauseCommand = [this](qint64 t) { m_synced << "pause" + QString::number(t); return 0; };
        sync.sendStopCommand = [this](qint64 t) { m_synced << "stop" + QString::number(t); return 0; };
        // The sync in force is kept before it is replaced, because TearDown has to put it back.
        // The replacement's lambdas hold this fixture's address and must not be called once it is
        // gone.
        m_savedSync = playSync();
        setPlaySync(sync);
    }
    void TearDown() override
    {
        setPlaySync(m_savedSync);
        // The command manager is a singleton that outlives the test, while m_link dies with the
        // fixture, so the pointer is taken back here.
        VCMD::VCommandManager::instance()->setLanLink(nullptr);
        CommandTest::TearDown();
    }

    RecordingLink m_link;
    VPlaySync m_savedSync;
    QStringList m_synced;
};

}  // namespace

TEST_F(ProgramCommands, PlayAndPauseReachTheEngineAtTheirTimeAndTheSyncByRole)
{
    struct Case
    {
        int role;
        bool synced;
    };
    // The role decides only about the sync: with role 2 m_synced stays empty, yet the engine calls
    // and the playing state are the same as with 0 and 1.
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
        SCOPED_TRACE(c.role);
        m_link.role = c.role;
        m_synced.clear();
        VProgramItem* program = addProgram(m_output, "P");
        VCMD::runCommand(std::make_shared<Program::PlayPause>(program, true, 4000));
        EXPECT_TRUE(program->isPlaying());
        VCMD::runCommand(std::make_shared<Program::PlayPause>(program, false, 4040));
        EXPECT_FALSE(program->isPlaying());
        EXPECT_EQ(engineCalls(program), (QStringList{"play(4000)", "pause(4040)"}));
        EXPECT_EQ(m_synced, (c.synced ? QStringList{"play4000", "pause4040"} : QStringList{}));
    }
}

TEST_F(ProgramCommands, ReplayedPlayForAnUnknownProgramActsOnTheCurrentProgram)
{
    addProgram(m_output, "first");
    VProgramItem* current = addProgram(m_output, "current");
    // Selecting the second program tells a fallback to the current program from one that merely
    // takes the first of the canvas.
    m_output->setCurrentProgram(current);
    VDataPack pack;
    // The pack is filled by hand in the order guid, play flag, time. The guid matches no program,
    // and 777 must come out unchanged in "play(777)".
    VDataPack::packArgs(pack, QStringLiteral("{00000000-0000-0000-0000-0000000000aa}"), true, qint64(777));
    VCMD::VCommandManager::instance()->onPeerCommand(Program::PlayPause::Type, pack);
    EXPECT_EQ(engineCalls(current), QStringList{"play(777)"});
    VDataPack stop;
    VDataPack::packArgs(stop, QStringLiteral("{00000000-0000-0000-0000-0000000000aa}"), qint64(800));
    VCMD::VCommandManager::instance()->onPeerCommand(Program::Stop::Type, stop);
    // The 800 of the command does not show up in the engine call, which is stop(0). The check uses
    // contains because the earlier play(777) is still in the log.
    EXPECT_TRUE(engineCalls(current).contains("stop(0)"));
    // Replayed commands are not offered for forwarding again.
    EXPECT_TRUE(m_link.commands.isEmpty());
}

TEST_F(ProgramCommands, StopLeavesProcessorProgramsAlone)
{
    for (int role : {0, 2}) {
        m_link.role = role;
        m_synced.clear();
        VProgramItem* r6 = addProgram(m_output, "r6");
        // Use flag 4 is what makes Stop skip the program here: neither an engine stop nor a sync
        // stop may follow, whichever of the two roles is set.
        r6->setUseFlag(4);
        VCMD::runCommand(std::make_shared<Program::Stop>(r6, 300));
        EXPECT_TRUE(engineCalls(r6).filter("stop").isEmpty());
        EXPECT_TRUE(m_synced.isEmpty());
    }
    // The loop leaves role 2 behind, which sends no sync. Without this reset the expected
    // "stop300" below would be missing.
    m_link.role = 0;
    VProgramItem* plain = addProgram(m_output, "plain");
    VCMD::runCommand(std::make_shared<Program::Stop>(plain, 300));
    EXPECT_TRUE(engineCalls(plain).contains("stop(0)"));
    EXPECT_EQ(m_synced, QStringList{"stop300"});
}

TEST_F(ProgramCommands, ClearEmptiesTheProgramsThatStillExist)
{
    VProgramItem* a = addProgram(m_edit, "a");
    VProgramItem* c = addProgram(m_edit, "c");
    VProgramItem* kept = addProgram(m_edit, "kept");
    // Each program gets a layer first, since an empty layer list proves clearing only if it was
    // filled before.
    for (VProgramItem* p : {a, c, kept})
        p->addLayer(VSafeObjectRegistry::createGuid(), "L");
    // The unknown guid stands between two real ones, so a command that gave up at the first miss
    // would leave c filled.
    VCMD::runCommand(std::make_shared<Program::ClearProgram>(
        QStringList{a->guid(), QStringLiteral("{00000000-0000-0000-0000-0000000000bb}"), c->guid()}, true));
    EXPECT_TRUE(a->layerList().isEmpty());
    EXPECT_TRUE(c->layerList().isEmpty());
    EXPECT_EQ(kept->layerList().size(), 1);
}

TEST_F(ProgramCommands, PointTimePausesFirstAndClampsThroughNestedCommands)
{
    VProgramItem* program = addProgram(m_output, "P");
    // The fake's duration sets the upper bound for the seeks below: -50 becomes 0, 9000 becomes
    // 5000, and 1200 lies inside and stays.
    m_engine.program(program->engineProgram())->duration = 5000;
    struct Case
    {
        int point;
        QString seek;
    };
    for (const Case& c : {Case{-50, "seek(0,0)"}, Case{9000, "seek(5000,0)"}, Case{1200, "seek(1200,0)"}}) {
        SCOPED_TRACE(c.point);
        // The same program serves all three cases, so both logs are emptied or the calls of the
        // previous case would be counted again.
        m_engine.calls.clear();
        m_link.clear();
        // Playback is started so that the isPlaying check afterwards shows that setting the point
        // time has ended it.
        VCMD::runCommand(std::make_shared<Program::PlayPause>(program, true, 10));
        VCMD::runCommand(std::make_shared<Program::SetPointTime>(program, c.point));
        // The filter drops the leading play(10) and keeps the order of the rest, so a seek issued
        // before the pause would fail.
        EXPECT_EQ(engineCalls(program).filter(QRegularExpression("^(pause|seek)")), (QStringList{"pause(0)", c.seek}));
        EXPECT_FALSE(program->isPlaying());
        // Only the top-level commands were offered to the LAN.
        EXPECT_EQ(m_link.types(), (QList<int>{Program::PlayPause::Type, Program::SetPointTime::Type}));
    }
}

TEST_F(ProgramCommands, PlayFilesLeavesOutItemsUnknownWhenItRuns)
{
    VProgramItem* program = addProgram(m_output, "P");
    // A null item still produces one entry in the packed list, and that entry is what gets a
    // foreign guid below.
    auto typed = std::make_shared<Program::PlayPauseEx>(program, false, false, QList<VProgramFileItemBase*>{nullptr},
                                                        60);
    VDataPack pack = VDataPack::fromBase64(typed->arguments().toBase64());
    // Rename the element's guid to one that is not registered here.
    VDataPack list = pack.childAt(pack.arg(2).toInt());
    // The edit goes through handles returned by childAt but has to reach pack itself, as rebuilt
    // is made from pack and is expected to see the new guid.
    list.childAt(0).setAttribute(PackArgs::key(0), QStringLiteral("{00000000-0000-0000-0000-0000000000cc}"));
    Program::PlayPauseEx rebuilt(pack);
    EXPECT_EQ(rebuilt.fileGuids(), QStringList{QStringLiteral("{00000000-0000-0000-0000-0000000000cc}")});
    // Pausing files only (programToo false) leaves the program's own clock alone.
    VCMD::runCommand(std::make_shared<Program::PlayPause>(program, true, 10));
    VCMD::runCommand(typed);
    // The null entry yields no file, hence the empty brackets, and no pause follows play(10) for
    // the program itself.
    EXPECT_EQ(engineCalls(program), (QStringList{"play(10)", "pauseFiles(60,0,[])"}));
}

namespace {

// Records program swaps announced on the bus.
class SwapListener : public QObject
{
public:
    SwapListener() { VMsgEngine::instance()->subscribe(this, MsgId::ProgramsSwapped); }
    // The bus is a singleton and holds this object as a subscriber, so a listener on a test's
    // stack must sign off before it disappears.
    ~SwapListener() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QList<std::pair<VProgramItem*, VProgramItem*>> swaps;

protected:
    void customEvent(QEvent* event) override
    {
        if (int(event->type()) == MsgId::ProgramsSwapped)
            swaps << VMsgEngine::anyData(MsgId::ProgramsSwapped, event);
    }
};

}  // namespace

TEST_F(ProgramCommands, SwapAndRemoveGoThroughTheProgramManager)
{
    auto* manager = VProgramManager::instance();
    auto make = [manager](const QString& name) {
        return manager->createProgram(
            VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 2, name, {}), true);
    };
    VProgramItem* a = make("a");
    VProgramItem* b = make("b");
    ASSERT_TRUE(a && b);
    // The positions are read from the list, not assumed to be 0 and 1, so programs already in the
    // manager do not disturb the test.
    const int ia = manager->programList().indexOf(a);
    const int ib = manager->programList().indexOf(b);
    SwapListener listener;
    VCMD::runCommand(std::make_shared<Program::SwapProgram>(a, b));
    EXPECT_EQ(manager->programList().indexOf(a), ib);
    EXPECT_EQ(manager->programList().indexOf(b), ia);
    ASSERT_EQ(listener.swaps.size(), 1);
    // The announced pair keeps the order of the command's arguments, not that of the new list.
    EXPECT_EQ(listener.swaps.first(), std::make_pair(a, b));

    // The guid is copied while the item exists. After the removal a serves only as an address to
    // compare and must not be dereferenced.
    const QString guid = a->guid();
    VCMD::runCommand(std::make_shared<Program::RemoveProgram>(a));
    EXPECT_EQ(VSafeObjectRegistry::instance().find(guid), nullptr);
    EXPECT_FALSE(manager->programList().contains(a));
    VCMD::runCommand(std::make_shared<Program::RemoveProgram>(b));
}

TEST_F(ProgramCommands, PlayControlIssuesOneCommandPerCanvasProgramAtItsAlignedTime)
{
    VProgramItem* a = addProgram(m_output, "a");
    VProgramItem* b = addProgram(m_output, "b");
    VProgramItem* other = addProgram(m_edit, "edit");
    struct Case
    {
        E_PlayCommand command;
        QList<int> forwarded;
        QString call;
    };
    // The last value names no command: nothing is issued.
    for (const Case& c :
         {Case{PlayCommandPlay, {404, 404}, "play(1080)"}, Case{PlayCommandPause, {404, 404}, "pause(1080)"},
          Case{PlayCommandStop, {408, 408}, "stop(0)"}, Case{E_PlayCommand(3), {}, ""}}) {
        SCOPED_TRACE(int(c.command));
        m_link.clear();
        m_engine.calls.clear();
        // The program on the edit canvas must get no call at all, while a and b each get one
        // command and the same time, 1080, for play and pause.
        VProgramManager::instance()->playControl(true, c.command, 2, false, true, false);
        EXPECT_EQ(m_link.types(), c.forwarded);
        // An empty call text stands for an empty expected list, which is how the row without a
        // valid command is checked.
        for (VProgramItem* p : {a, b})
            EXPECT_EQ(engineCalls(p).filter(QRegularExpression("^(play|pause|stop)")),
                      c.call.isEmpty() ? QStringList{} : QStringList{c.call});
        EXPECT_TRUE(engineCalls(other).isEmpty());
        EXPECT_EQ(a->pendingOperation(), PendingNone);
    }
}

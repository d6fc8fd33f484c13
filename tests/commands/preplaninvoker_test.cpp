// Switching a canvas to a preplan through the invoker with the program
// commands: who plays, black output, the LAN waits, a busy switch.

#include "commands/preplancommands.h"
#include "commands/preplaninvoker.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/canvasmanager.h"
#include "model/fakeprogramengine.h"
#include "model/fileswitchdetector.h"
#include "model/programfileitem.h"
#include "model/renderrect.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/recordingengine.h"
#include "tests/media/fakemediaengine.h"
#include "tests/recordinglink.h"
#include "tests/preplangroupnames.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Runs several rounds because handling one event may post another; a single round could leave the
// follow-up waiting.
void drain()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Runs the real preplan steps on a real canvas, with engines that stand in for playback. The peer
// wait, the busy tip and the end of black output are replaced by recorders the tests read.
class PreplanSwitch : public ::testing::Test
{
protected:
    // The preplan-group list the library's preplans are added by.
    PrePlanGroupNamesStandIn preplanGroupList;

    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        // Made once and kept to the end of the process. The canvases also stay from test to test,
        // while the engine members below go with each fixture.
        static RecordingEngine* const canvasEngine = new RecordingEngine;
        (void)canvasEngine;
        auto* canvases = VCanvasManager::instance();
        // The canvas manager is shared by the tests and not emptied in TearDown, so a canvas is
        // created just the first time.
        if (!canvases->canvasByName("OutputCanvas"))
            canvases->createCanvas(VSafeObjectRegistry::createGuid(), "OutputCanvas", 1920, 1080);
        if (!canvases->canvasByName("EditCanvas"))
            canvases->createCanvas(VSafeObjectRegistry::createGuid(), "EditCanvas", 1920, 1080);
        output = canvases->canvasByName("OutputCanvas");
        auto* library = VMediaManager::instance();
        library->createDefaultGroups();
        // This becomes row 0, the group storedCue() saves into.
        library->addGroup(VSafeObjectRegistry::createGuid(), "组1", 8, library->getMediaGroup(8), -1, true, true);
        clip = library->addFile(VSafeObjectRegistry::createGuid(), library->getMediaGroup(1), "/library/a.mp4", 10,
                                false);
        // Background work on the file is finished and its events delivered before the state is set
        // by hand below, so nothing late changes it again.
        library->initPool()->waitForDone();
        drain();
        ASSERT_NE(clip, nullptr);
        clip->setInitState(InitReady);

        // The preplan steps are the program's commands; the peer wait and
        // the busy tip are recorded.
        savedInvoker = preplanInvokerServices();
        CmdImpl::Preplan::installPreplanCommands();
        // Read back after the installation and changed in two entries, which leaves the other
        // steps as the program has them.
        VPreplanInvokerServices s = preplanInvokerServices();
        // Each wait becomes "kind:timeout:self", so kind 5 with 5000 and self false reads
        // "5:5000:0".
        s.waitPeersReady = [this](int kind, const QStringList& guids, int timeout, bool self) {
            waits << QStringLiteral("%1:%2:%3").arg(kind).arg(timeout).arg(self);
            Q_UNUSED(guids);
        };
        s.showSwitchBusyTip = [this] { ++busyTips; };
        setPreplanInvokerServices(s);
        saved = programOutputCommands();
        VProgramOutputCommands c = saved;
        // Records the argument in place of ending black output, so a test sees both that it was
        // asked for and with which value.
        c.endBlackOutput = [this](int ms) { blackEnds << ms; };
        setProgramOutputCommands(c);
    }

    void TearDown() override
    {
        // The recorders hold this fixture's address, so they are replaced before it is destroyed.
        setProgramOutputCommands(saved);
        setPreplanInvokerServices(savedInvoker);
        // The settings live in a shared object, and a value left true would change the next test.
        for (const char* key : {"RT_BlackOutput", "RT_PlayProgQuitBlack", "RealMode"})
            VConfiger::instance()->setValue(key, false);
        // Programs go first, because their file items show the clip the library is about to
        // delete.
        VProgramManager::instance()->clearAll();
        VMediaManager::instance()->clear();
        drain();
    }

    VProgramItem* program(const QString& name)
    {
        auto* manager = VProgramManager::instance();
        VProgramItem* p = manager->createProgram(
            VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, name,
                                              {VSafeObjectRegistry::createGuid()}),
            true);
        // The four points (0,0), (64,0), (0,36) and (64,36) span a rectangle of 64 by 36.
        manager->addFileItem(QString(), clip, nullptr, p->layerAt(0), PointRect{0, 0, 64, 0, 0, 36, 64, 36}, true,
                             false, 0);
        return p;
    }

    // The program is removed once it has been saved, so whatever a switch later opens must have
    // been rebuilt from the stored preplan.
    VPrePlanMediaItem* storedCue(const QString& name = QStringLiteral("Cue"))
    {
        VProgramItem* cue = program(name);
        VPrePlanMediaItem* preplan =
            VMediaManager::instance()->addPrePlan(VSafeObjectRegistry::createGuid(), {cue}, name, 0, 0, true);
        VProgramManager::instance()->removeProgram(cue);
        return preplan;
    }

    RecordingEngine api;
    FakeMediaEngine media;
    FakeProgramEngine programs;
    VCanvasItem* output = nullptr;
    VMediaItemBase* clip = nullptr;
    QStringList waits;
    QList<int> blackEnds;
    int busyTips = 0;
    VProgramOutputCommands saved;
    VPreplanInvokerServices savedInvoker;
};

}  // namespace

TEST_F(PreplanSwitch, FirstProgramPlaysWhenForcedOrTheOutputPlaysOrBlackOutputEnds)
{
    // The first four flags are the situation. The last two are the outcome: whether the recalled
    // program plays, and whether the old one loses its files and black output is ended.
    struct Case
    {
        const char* name;
        bool force, playing, black, quitBlack;
        bool plays, cleared;
    };
    // With black output on, both rows expect the old program emptied and one call with 10. The
    // quit setting decides just whether the new program plays.
    const Case cases[] = {
        {"forced on a paused output", true, false, false, false, true, false},
        {"paused output", false, false, false, false, false, false},
        {"playing output", false, true, false, false, true, false},
        {"black output quit by playing", false, false, true, true, true, true},
        {"black output kept", false, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VConfiger::instance()->setValue("RT_BlackOutput", c.black);
        VConfiger::instance()->setValue("RT_PlayProgQuitBlack", c.quitBlack);
        VPrePlanMediaItem* preplan = storedCue();
        ASSERT_NE(preplan, nullptr);
        VProgramItem* air = program("Air");
        output->setCurrentProgram(air);
        air->setPlaying(c.playing);
        // The recorders belong to the fixture and not to the case, so the previous round's entries
        // are dropped before the switch.
        waits.clear();
        blackEnds.clear();

        VPreplanInvoker::switchPrePlan(preplan, true, c.force);
        VProgramItem* recalled = nullptr;
        // The recalled program gets a new object, so it is found by the preplan guid it carries.
        for (VProgramItem* p : output->programs())
            if (p->prePlanId() == preplan->guid())
                recalled = p;
        ASSERT_NE(recalled, nullptr);
        EXPECT_EQ(recalled->isPlaying(), c.plays);
        EXPECT_EQ(air->fileItems(-1).isEmpty(), c.cleared);
        EXPECT_EQ(blackEnds, c.cleared ? QList<int>{10} : QList<int>{});
        // The same three waits in the same order are expected in each case; the middle one alone
        // includes this machine.
        EXPECT_EQ(waits, (QStringList{"5:5000:0", "0:10000:1", "0:2000:0"}));

        // Leaves neither program nor preplan behind, so the next case cannot find the recalled
        // program of this one.
        VProgramManager::instance()->clearAll();
        VMediaManager::instance()->removeMediaItem(preplan, false);
        drain();
    }
}

TEST_F(PreplanSwitch, ABusySwitchShowsTheTipAndOpensNothing)
{
    VPrePlanMediaItem* preplan = storedCue();
    VProgramItem* air = program("Air");
    output->setCurrentProgram(air);
    const int before = output->programs().size();
    ASSERT_TRUE(VFileSwitchDetector::instance()->canSwitch());
    // The message is handled before the call returns, since the detector must already answer no on
    // the next line.
    VMsgEngine::instance()->postMessage(MsgId::OutputSwitchBegin, false);
    ASSERT_FALSE(VFileSwitchDetector::instance()->canSwitch());
    VPreplanInvoker::switchPrePlan(preplan, true, true);
    // Sent before the expectations, because the detector is shared and would keep refusing
    // switches in later tests.
    VMsgEngine::instance()->postMessage(MsgId::OutputSwitchEnd, false);
    EXPECT_TRUE(VFileSwitchDetector::instance()->canSwitch());
    EXPECT_EQ(busyTips, 1);
    EXPECT_EQ(output->programs().size(), before);
    // A refused switch must not get as far as waiting for the peers.
    EXPECT_TRUE(waits.isEmpty());

    // Without a current program on the canvas nothing opens either.
    output->setCurrentProgram(nullptr);
    VPreplanInvoker::switchPrePlan(preplan, true, true);
    EXPECT_EQ(output->programs().size(), before);
}

namespace {

}  // namespace

// A clip on the output whose end mode is "切换到下一个预案" or "切换到指定预案"
// switches the output to the next preplan of its group or to the chosen one
// when it has played; a backup its master drives waits for the master's switch.
TEST_F(PreplanSwitch, AClipsEndModeSwitchesToTheNextOrChosenPreplanUnlessAMasterDrivesThisMachine)
{
    // Saved into the same group in this order, so the one after First is Second.
    VPrePlanMediaItem* first = storedCue("First");
    VPrePlanMediaItem* second = storedCue("Second");
    VPrePlanMediaItem* third = storedCue("Third");
    ASSERT_TRUE(first && second && third);
    // A switch opens nothing on a canvas without a current program, so one is put there first. It
    // carries no preplan guid.
    output->setCurrentProgram(program("Air"));
    auto onAir = [this]() -> QString { return output->currentProgram() ? output->currentProgram()->prePlanId() : QString(); };
    // Shown once its switch has completed: no file of the output program still entering.
    auto settled = [this] {
        // Having the new program current is not enough: a file may still have a switch role, or no
        // render rectangle yet, while the change is running.
        VProgramItem* air = output->currentProgram();
        if (!air || !VFileSwitchDetector::instance()->canSwitch())
            return false;
        for (VProgramFileItemBase* item : air->fileItems(-1))
            if (!item->renderRect() || item->renderRect()->switchRole() != 0)
                return false;
        return true;
    };
    // Plays the first clip of the current program to its end with the given end mode, then waits
    // for the switch unless none is expected.
    auto endsWith = [&](int endMode, VPrePlanMediaItem* chosen, bool switches = true) {
        VProgramItem* air = output->currentProgram();
        EXPECT_NE(air, nullptr);
        if (!air || air->fileItems(-1).isEmpty())
            return;
        VProgramFileItemBase* clipItem = air->fileItems(-1).first();
        clipItem->setPlayMode(1, true, false);
        if (chosen)
            clipItem->setNextPlayResourceId(chosen->guid(), true, false);
        clipItem->setEndMode(endMode, true, true, false);
        // Playing is set before complete, so the end arrives as a change from a running clip.
        clipItem->setState(pellumar::kStatusPlaying);
        clipItem->setState(pellumar::kStatusPlayComplete);
        drain();
        if (!switches)
            return;
        // The switch runs once the end of play has been handled, and its push-out after its effect.
        const QString before = air->prePlanId();
        // The old guid is read from the program that was playing, not from the canvas, because the
        // drain above may already have switched. If the time runs out, the caller's check of
        // onAir() fails.
        InvokerHelper::waitUntil(20000, [&] {
            drain();
            return onAir() != before && settled();
        });
    };

    VPreplanInvoker::switchPrePlan(first, true, true);
    InvokerHelper::waitUntil(20000, [&] { return onAir() == first->guid() && settled(); });
    ASSERT_EQ(onAir(), first->guid());

    endsWith(2, nullptr);
    EXPECT_EQ(onAir(), second->guid()) << "the next preplan of the group";
    // The next one after Second would be Third, so ending on First can only come from the chosen
    // guid.
    endsWith(3, first);
    EXPECT_EQ(onAir(), first->guid()) << "the chosen preplan";

    // Driven by a master: the end of play here switches nothing.
    RecordingLink backup{true};
    VCMD::VCommandManager::instance()->setLanLink(&backup);
    // Returns after the drain without waiting for a switch. Mode 2 would otherwise lead from First
    // to Second, as it did above.
    endsWith(2, nullptr, false);
    // The link is a local object, so the shared manager must let go of it before the test ends.
    VCMD::VCommandManager::instance()->setLanLink(nullptr);
    EXPECT_EQ(onAir(), first->guid()) << "the master's switch is awaited";
}

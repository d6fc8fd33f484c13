// Commands held while another waits, creation under guids in use, and packs
// whose values or sizes a peer could bend: the real command manager, registry
// and model on this host, and a second host (peerhost.cpp) over the loopback
// link for what a peer's copy of the model must keep.

#include "commandfixture.h"
#include "twohostfixture.h"

#include "commands/controlcommands.h"
#include "commands/layercommands.h"
#include "commands/mediacommands.h"
#include "commands/monitorcommands.h"
#include "commands/programcommands.h"
#include "commands/programfileplacement.h"
#include "core/packargs.h"
#include "effects/effectcatalogue.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/programfileitem.h"
#include "model/programmanager.h"
#include "tests/logcapture.h"
#include "tests/media/fakemediaengine.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUuid>

#include <functional>
#include <limits>

using namespace CmdImpl;

namespace {

// A command that, while it runs, waits as a command waiting for a medium or
// for peers does: what arrives meanwhile is held and runs once it has ended.
class WaitWhile : public VCMD::VCommandAction
{
public:
    explicit WaitWhile(std::function<void()> meanwhile) : m_meanwhile(std::move(meanwhile)) {}
    void redo() override
    {
        // The wait has to be declared before the callback runs and lives until redo() returns, so
        // whatever reaches the manager from inside the callback falls within it. Callers depend on
        // this when they read heldCount() in their lambda.
        VCMD::VCommandWait wait;
        m_meanwhile();
    }
    void undo() override {}
    int typeId() const override { return 9911; }

private:
    std::function<void()> m_meanwhile;
};

// The held commands have run by the time this returns, which is why tests check heldCount() for 0
// and read the log straight afterwards. The lambdas capture locals of the test by reference, so
// they must not be kept for a later call.
void runWhileWaiting(std::function<void()> meanwhile)
{
    VCMD::runCommand(std::make_shared<WaitWhile>(std::move(meanwhile)));
}

VCMD::VCommandManager* manager()
{
    return VCMD::VCommandManager::instance();
}

// The numbers are four x,y pairs: (0,0), (64,0), (0,36), (64,36), a rectangle of 64 by 36. The
// third pair goes back to x 0; the corners do not follow the outline.
PointRect placement()
{
    return {0, 0, 64, 0, 0, 36, 64, 36};
}

// Gives each test a fresh program in the edit output and one media item marked ready, so that
// clips can be added at once. Tests may remove the program themselves, but must then set m_program
// to null.
class HeldCommands : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        initEffectCatalogue();
        VMediaManager::instance()->createDefaultGroups();
        m_program = managedProgram(2, "Edit");
        ASSERT_TRUE(m_program);
        m_edit->setCurrentProgram(m_program);
        // A path of its own: the library takes a path once per group.
        const QString path = QStringLiteral("/library/held-%1.mp4").arg(QUuid::createUuid().toString(QUuid::Id128));
        m_media = VMediaManager::instance()->addFile(VSafeObjectRegistry::createGuid(),
                                                     VMediaManager::instance()->getMediaGroup(1), path, 10, false);
        // Waits for the pool's workers, then delivers the events already posted to this thread.
        // Both come before the state is set below, so that no late result of the initialisation
        // replaces InitReady.
        VMediaManager::instance()->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(m_media);
        // The path is made up and no file is written there, so the ready state is set by hand
        // instead of being earned by opening the medium.
        m_media->setInitState(InitReady);
    }
    void TearDown() override
    {
        // The program goes before the medium, so no clip still shows the medium when that is
        // removed. After a test that removed its program this passes null.
        VProgramManager::instance()->removeProgram(m_program);
        if (VSafeObjectRegistry::instance().isAlive(m_media))
            VMediaManager::instance()->removeMediaItem(m_media, false);
        CommandTest::TearDown();
    }

    // A clip added to the program's first layer as the operator's drop adds it.
    VProgramFileItemBase* addClip()
    {
        const Any result =
            VCMD::runCommand(std::make_shared<ProgramFile::Add>(m_media, m_program->layerAt(0), placement(), 0));
        // The type is compared before the cast, so a command that yields no item gives nullptr
        // here, which the tests assert on, and not a failed cast.
        return result.type() == typeid(VProgramFileItemBase*) ? result.cast<VProgramFileItemBase*>() : nullptr;
    }

    // As a member it is built before SetUp() and destroyed after TearDown(), so it outlasts the
    // media item the fixture makes and removes.
    FakeMediaEngine m_mediaEngine;
    VProgramItem* m_program = nullptr;
    VMediaItemBase* m_media = nullptr;
};

}  // namespace

TEST_F(HeldCommands, PeerPlayPauseAndStopHeldPastTheRemovalOfTheirProgramAreRefused)
{
    VProgramItem* leaving = addProgram(m_output, "leaving");
    VProgramItem* current = addProgram(m_output, "current");
    // The other program is made current on purpose: if a command fell back to the current program
    // when its guid finds nothing, that would show among this one's engine calls.
    m_output->setCurrentProgram(current);
    // Copied now, because the pointer may not be used once the program is removed inside the wait,
    // while the log is searched for the guid afterwards.
    const QString guid = leaving->guid();
    LogCapture log;
    runWhileWaiting([&] {
        VDataPack play;
        VDataPack::packArgs(play, guid, true, qint64(500));
        manager()->onPeerCommand(Program::PlayPause::Type, play);
        VDataPack files;
        VDataPack::packArgs(files, guid, true, QList<QString>{}, true, qint64(520));
        manager()->onPeerCommand(Program::PlayPauseEx::Type, files);
        VDataPack stop;
        VDataPack::packArgs(stop, guid, qint64(540));
        manager()->onPeerCommand(Program::Stop::Type, stop);
        // Checked before the removal, to prove that all three are still waiting and none has
        // already run on the living program.
        EXPECT_EQ(manager()->heldCount(), 3);
        // The program goes while the three are held.
        removeProgram(leaving);
    });
    EXPECT_EQ(manager()->heldCount(), 0);
    EXPECT_EQ(log.matching({"refused: program", guid}).size(), 3) << log.matching({"command"}).join('\n').toStdString();
    // Refused, not passed on to the current program either.
    EXPECT_TRUE(engineCalls(current).isEmpty()) << engineCalls(current).join(' ').toStdString();
}

TEST_F(HeldCommands, PlayPressedWhileAClipLoadsIsRefusedOnceItsProgramIsRemoved)
{
    ASSERT_TRUE(addClip());
    const QString guid = m_program->guid();
    LogCapture log;
    runWhileWaiting([&] {
        // The operator presses play, then removes the program.
        VProgramManager::instance()->playControl(false, PlayCommandPlay, 2, true, true, false);
        // At least one, not an exact number: the test does not fix how many commands one press of
        // play turns into.
        EXPECT_GE(manager()->heldCount(), 1);
        // This calls the program manager directly and not through a command, so the removal takes
        // effect at once while the play is still held.
        VProgramManager::instance()->removeProgram(m_program);
    });
    // Keeps TearDown() from handing over a pointer to a program that is already removed.
    m_program = nullptr;
    EXPECT_EQ(manager()->heldCount(), 0);
    EXPECT_FALSE(log.matching({"refused: program", guid}).isEmpty()) << log.matching({"command"}).join('\n').toStdString();
}

TEST_F(HeldCommands, HeldPlayOfFileItemsLeavesOutAnItemRemovedMeanwhile)
{
    VProgramFileItemBase* kept = addClip();
    VProgramFileItemBase* removed = addClip();
    ASSERT_TRUE(kept && removed);
    const QString keptGuid = kept->guid();
    const QString removedGuid = removed->guid();
    LogCapture log;
    // Drops what adding the two clips may have recorded, so the calls counted below come from the
    // held play alone.
    m_engine.calls.clear();
    runWhileWaiting([&] {
        const VFileItemDetachCommands detach = fileItemDetachCommands();
        // A failed ASSERT inside a lambda leaves only the lambda, not the test; the checks after
        // the wait still run.
        ASSERT_TRUE(detach.playPauseFiles);
        detach.playPauseFiles(m_program, true, false, {keptGuid, removedGuid}, 700);
        EXPECT_EQ(manager()->heldCount(), 1);
        // Taken off its layer directly, not by a command, so that the item is gone before the held
        // play gets its turn.
        removed->layer()->removeFileItem(removed);
        ASSERT_FALSE(VSafeObjectRegistry::instance().find(removedGuid));
    });
    // The check further down takes the text after the first '[' up to the next ']' and counts its
    // words: "[a]" gives 1 and "[a b]" gives 2, so a removed item that was still played would show
    // as 2.
    const QStringList calls = engineCalls(m_program).filter(QRegularExpression("^playFiles"));
    ASSERT_EQ(calls.size(), 1) << engineCalls(m_program).join(' ').toStdString();
    // One engine media: the kept item's.
    EXPECT_EQ(calls.first().section('[', 1).section(']', 0, 0).split(' ', Qt::SkipEmptyParts).size(), 1)
        << calls.first().toStdString();
    EXPECT_FALSE(log.matching({"leaves out file item", removedGuid}).isEmpty());
}

// ---- guids in use ----------------------------------------------------------------

namespace {

// For tests that act on the second host. They reach it through m_link and name objects by guid,
// since a pointer from one host means nothing on the other.
class PeerGuids : public TwoHostCommandTest
{
};

}  // namespace

TEST_F(PeerGuids, CreationUnderALiveGuidIsRefusedAndTheProgramStaysFindable)
{
    // Both guids are chosen here, so the test can ask for the objects by guid without first having
    // to learn what the peer made.
    const QString program = VSafeObjectRegistry::createGuid();
    const QString layer = VSafeObjectRegistry::createGuid();
    ASSERT_TRUE(m_link.call("program.createManaged", {{"guid", program}, {"useFlag", 2}, {"name", "P"},
                                                      {"layers", QStringList{layer}}})
                    .value("ok")
                    .toBool());
    ASSERT_TRUE(m_link.call("layer.state", {{"guid", layer}}).value("exists").toBool());

    struct Case
    {
        const char* name;
        int typeId;
        VDataPack pack;
    };
    auto pack = [](auto... values) {
        VDataPack p;
        VDataPack::packArgs(p, values...);
        return p;
    };
    // In the two layer cases the first value is the guid for the new layer and the second the
    // program to take it. Any of the three creations getting through could displace a living
    // object in the registry or add to the layer list, so the checks below look at both.
    const QList<Case> cases{
        {"a layer under the program's guid", Layer::Add::Type, pack(program, program, QStringLiteral("L2"), -1)},
        {"a layer under another layer's guid", Layer::Add::Type, pack(layer, program, QStringLiteral("L3"), -1)},
        {"a cue under the program's guid", Control::Add::Type, pack(layer, program, 0, 0, QString())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_link.sendPeerMessage(c.typeId, c.pack.toBase64());
        const QVariantMap state = m_link.call("program.state", {{"guid", program}});
        EXPECT_TRUE(state.value("exists").toBool());
        EXPECT_EQ(state.value("layers").toStringList(), QStringList{layer});
        // Asked for separately, because the program's list could still look right while the
        // registry no longer finds the layer under its guid.
        EXPECT_TRUE(m_link.call("layer.state", {{"guid", layer}}).value("exists").toBool());
    }
    // A later removal still reaches the program.
    m_link.sendPeerMessage(Program::RemoveProgram::Type, pack(program).toBase64());
    // The removal names the program by guid alone, so it would miss if one of the refused
    // creations had taken over that registry entry.
    EXPECT_FALSE(m_link.call("program.state", {{"guid", program}}).value("exists").toBool());
}

// Type -1 opens a group and VCommandArray::Type closes one. An open beyond the depth limit adds no
// level, yet it must be remembered, or its close would end a group that belongs to an earlier
// open.
TEST_F(PeerGuids, OpenGroupMarkersStopPilingUpAndTheHostEndsCleanly)
{
    const QString empty = VDataPack().toBase64();
    constexpr int kOpens = 20000;
    for (int i = 0; i < kOpens; ++i)
        m_link.sendPeerMessage(-1, empty);
    EXPECT_EQ(m_link.call("commands.groups", {}, 60000).value("depth").toInt(),
              VCMD::VCommandManager::kMaxGroupDepth);
    // As many closes: the refused opens' closes first, then the open ones.
    for (int i = 0; i < kOpens - 1; ++i)
        m_link.sendPeerMessage(VCMD::VCommandArray::Type, empty);
    // 20000 opens less 19999 closes leave 1. Had the refused opens been forgotten, the closes
    // would have brought the depth to 0 long before this.
    EXPECT_EQ(m_link.call("commands.groups", {}, 60000).value("depth").toInt(), 1);
    m_link.sendPeerMessage(VCMD::VCommandArray::Type, empty);
    EXPECT_EQ(m_link.call("commands.groups", {}, 60000).value("depth").toInt(), 0);
    // The host has to be stopped before it can be asked how it ended.
    m_link.stop();
    EXPECT_TRUE(m_link.peerEndedCleanly());
}

// The same balance as in the test before, but fed straight to the manager of this process, without
// the link, which makes a million markers practical. The closes also matter to later tests: the
// manager is a shared instance, and an open group would be carried over to them.
TEST_F(PeerGuids, AMillionOpenGroupMarkersCostNoMoreThanTheDepthLimit)
{
    auto* m = manager();
    for (int i = 0; i < 1000000; ++i)
        m->onPeerCommand(-1, VDataPack());
    EXPECT_EQ(m->groupDepth(), VCMD::VCommandManager::kMaxGroupDepth);
    for (int i = 0; i < 1000000; ++i)
        m->onPeerCommand(VCMD::VCommandArray::Type, VDataPack());
    EXPECT_EQ(m->groupDepth(), 0);
    EXPECT_FALSE(m->currentGroup());
}

// ---- values and sizes ------------------------------------------------------------

TEST_F(PeerGuids, MonitorRecordsOutsideTheirRangesAreRefusedAndPortsAreBounded)
{
    // Builds the pack both monitor commands read: argument 0 is the guid, argument 1 the index of
    // the child node that holds the record. Width and height are QVariants so that floats such as
    // NaN go in unchanged.
    auto record = [](const QString& guid, const QVariant& width, const QVariant& height, const QString& position) {
        VDataPack pack;
        VDataPack::packArg<0>(pack, guid);
        VDataPack child;
        child.setAttribute("guid", guid);
        child.setAttribute("width", width);
        child.setAttribute("height", height);
        child.setAttribute("position", position);
        // The count is taken before the child is appended, so it equals the index the child is
        // about to get: 0 children now, child at index 0 afterwards.
        VDataPack::packArg<1>(pack, pack.childCount());
        pack.appendChild(child);
        return pack;
    };
    const QString fine = QStringLiteral("0,0,1920,0,0,1080,1920,1080");
    struct Case
    {
        const char* name;
        QVariant width;
        QVariant height;
        QString position;
        bool made;
    };
    // Each refused case spoils one value and leaves the others usual. 1e30 cannot be converted to
    // an int, and NaN makes every ordered comparison false, so a test for "too small or too large"
    // alone lets it pass. Qt reads the text "inf" as a number, so a successful conversion is not
    // enough for the placement.
    const QList<Case> cases{
        {"a usual port", 1920.0f, 1080.0f, fine, true},
        {"a width past any int", 1e30f, 1080.0f, fine, false},
        {"a height that is no number", 1920.0f, std::numeric_limits<float>::quiet_NaN(), fine, false},
        {"a negative width", -5.0f, 1080.0f, fine, false},
        {"a placement at infinity", 1920.0f, 1080.0f, QStringLiteral("0,0,inf,0,0,1080,1920,1080"), false},
        {"a placement far off", 1920.0f, 1080.0f, QStringLiteral("0,0,1e30,0,0,1080,1920,1080"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int type : {int(Monitor::AddMonitor::Type), int(Monitor::AddScreen::Type)}) {
            // A new guid for each message, so a refusal can only come from the values and not from
            // a guid already in use.
            const QString guid = VSafeObjectRegistry::createGuid();
            m_link.sendPeerMessage(type, record(guid, c.width, c.height, c.position).toBase64());
            const QVariantMap state = m_link.call("monitor.state");
            // Ports and screens are joined so that one check serves both command types.
            const QStringList made = state.value("ports").toStringList() + state.value("screens").toStringList();
            EXPECT_EQ(made.contains(guid), c.made) << type;
        }
    }
    // Ports are not made without end.
    const int before = m_link.call("monitor.state").value("ports").toStringList().size();
    for (int i = before; i < Monitor::kMaxDisplayPorts + 20; ++i)
        m_link.sendPeerMessage(Monitor::AddMonitor::Type,
                               record(VSafeObjectRegistry::createGuid(), 64.0f, 64.0f, fine).toBase64());
    EXPECT_LE(m_link.call("monitor.state", {}, 60000).value("ports").toStringList().size(), Monitor::kMaxDisplayPorts);
    // A port under the guid of a live one is not made a second time.
    const QString taken = m_link.call("monitor.state").value("ports").toStringList().value(0);
    // value(0) gives an empty string for an empty list, which would make the check below pass
    // without testing anything.
    ASSERT_FALSE(taken.isEmpty());
    // Sent as a screen although the guid belongs to a port, so the refusal has to hold across the
    // two kinds.
    m_link.sendPeerMessage(Monitor::AddScreen::Type, record(taken, 64.0f, 64.0f, fine).toBase64());
    EXPECT_FALSE(m_link.call("monitor.state").value("screens").toStringList().contains(taken));
    m_link.stop();
    EXPECT_TRUE(m_link.peerEndedCleanly());
}

namespace {

class PeerPacks : public CommandTest
{
protected:
    void TearDown() override
    {
        // Looked up by guid, so a group that is already gone is skipped. Only the outermost group
        // a test made is listed here; the others are nested below it.
        for (const QString& guid : m_topGroups)
            if (VMediaGroup* group = VMediaManager::instance()->findGroup(guid))
                VMediaManager::instance()->deleteGroup(group);
        CommandTest::TearDown();
    }
    QStringList m_topGroups;
};

}  // namespace

TEST_F(PeerPacks, GroupsNestNoDeeperThanTheLimitWhateverAPeerSends)
{
    VMediaManager::instance()->createDefaultGroups();
    VMediaGroup* top = VMediaManager::instance()->getMediaGroup(1);
    ASSERT_TRUE(top);
    QString parent = top->guid();
    QStringList made;
    // The starting group is level 1 and each pass goes one deeper. With a limit of 4, groups would
    // be made at levels 2, 3 and 4, which is 4 - 1 = 3, and the next refused. The 8 extra passes
    // end the loop even if nothing is refused, and the counts below then fail.
    for (int i = 0; i < Media::kMaxGroupLevels + 8; ++i) {
        const QString guid = VSafeObjectRegistry::createGuid();
        VDataPack pack;
        VDataPack::packArgs(pack, QStringLiteral("nest %1").arg(i), guid, 1, parent, -1, false, true);
        manager()->onPeerCommand(Media::AddGroup::Type, pack);
        if (!VMediaManager::instance()->findGroup(guid))
            break;
        if (made.isEmpty())
            m_topGroups << guid;
        made << guid;
        // Moved on only after the new group was found, so after the break it still names the
        // deepest group that exists.
        parent = guid;
    }
    EXPECT_EQ(Media::groupLevel(VMediaManager::instance()->findGroup(parent)), Media::kMaxGroupLevels);
    EXPECT_EQ(made.size(), Media::kMaxGroupLevels - 1);
}

TEST_F(PeerPacks, ValuesAndSizesOutsideTheLimitsBuildNoCommand)
{
    const QString program = VSafeObjectRegistry::createGuid();
    auto pack = [](auto... values) {
        VDataPack p;
        VDataPack::packArgs(p, values...);
        return p;
    };
    VDataPack deep;
    {
        VDataPack::packArgs(deep, program, true, 0, true, qint64(1));
        // The loop relies on a copied VDataPack referring to the same node: appending to node
        // reaches the tree under deep, and moving node to the child makes the next one nest a
        // level further down.
        VDataPack node = deep;
        for (int i = 0; i < kMaxPackDepth + 4; ++i) {
            VDataPack child;
            node.appendChild(child);
            node = child;
        }
    }
    QStringList many;
    // Exactly one entry over the limit, to test the boundary itself.
    for (int i = 0; i < kMaxPackEntries + 1; ++i)
        many << QStringLiteral("x");
    struct Case
    {
        const char* name;
        int typeId;
        VDataPack pack;
    };
    const QList<Case> cases{
        {"a name of two million characters", Layer::Add::Type,
         pack(VSafeObjectRegistry::createGuid(), program, QString(2 << 20, QLatin1Char('n')), -1)},
        {"nodes nested past the limit", Program::PlayPauseEx::Type, deep},
        {"a list of texts past the limit", Program::ClearProgram::Type, pack(QList<QString>(many), true)},
        {"a processor port kind that is neither", Monitor::R6CardPortModify::Type, pack(7)},
        {"a placement that is no number", ProgramFile::Add::Type,
         pack(VSafeObjectRegistry::createGuid(), program, program, QStringLiteral("nan,0,1,0,0,1,1,1"), 0)},
        {"an angle at infinity", ProgramFile::ChangeRenderRect::Type,
         pack(QList<QString>{program}, QList<QString>{QStringLiteral("0,0,1,0,0,1,1,1")},
              QList<double>{std::numeric_limits<double>::infinity()})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The factory is called directly, so no command runs and only the reading of the pack is
        // tested. value() gives an empty entry for a type without a factory, hence the assertion
        // before the call.
        const auto creator = manager()->commandFactories.value(c.typeId);
        ASSERT_TRUE(creator);
        EXPECT_FALSE(creator(c.pack));
    }
}

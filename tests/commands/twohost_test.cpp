// Commands issued on host A are rebuilt on host B (another process with its
// own registry and model) from their type id and pack alone.

#include "commandfixture.h"
#include "modeldump.h"
#include "twohostfixture.h"

#include "commands/canvascommands.h"
#include "commands/preplancommands.h"
#include "commands/preplaninvoker.h"
#include "commands/layercommands.h"
#include "commands/programcommands.h"
#include "commands/projectcommands.h"
#include "core/configer.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/programfileitem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "tests/media/fakemediaengine.h"
#include "tests/keepservices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

using namespace CmdImpl;

namespace {

// A command whose run waits in the event loop until released; what arrives
// meanwhile must wait for it.
class WaitingCommand : public VCMD::VCommandAction
{
public:
    // The forwarding test looks for this id in the link's list of forwarded types, ahead of the
    // play that was held.
    enum { Type = 9901 };
    void redo() override
    {
        // The wait lasts up to 5000 ms and ends early once the manager reports a held command. The
        // flag latches: after one positive count it stays true, so a later drop of the count
        // cannot undo it. If nothing arrives, the wait runs out and arrived stays false.
        InvokerHelper::waitUntil(5000, [this] {
            if (!arrived)
                arrived = VCMD::VCommandManager::instance()->heldCount() > 0;
            return arrived;
        });
        // Read while redo is still on the stack. A count above zero means the arrival is still
        // queued behind this command; had it been run as soon as the wait ended, the count would
        // be back at zero here.
        ranAfterRelease = VCMD::VCommandManager::instance()->heldCount() > 0;
    }
    // Nothing to take back: redo changes this object's two flags and no model state.
    void undo() override {}
    int typeId() const override { return Type; }
    bool arrived = false;
    bool ranAfterRelease = false;
};

class TwoHosts : public TwoHostCommandTest
{
protected:

    // The same program on both hosts.
    VProgramItem* sharedProgram(const QString& name, bool current = true)
    {
        // The local program comes first because its guid is made here, and the peer must be given
        // that same guid for replayed commands to find their target.
        VProgramItem* program = addProgram(m_output, name);
        if (current)
            m_output->setCurrentProgram(program);
        // The peer is set up by a direct call, not by a command, so this leaves no entry in
        // forwardedTypes() and tests can compare that list exactly.
        m_link.call("program.create",
                    {{"guid", program->guid()}, {"name", name}, {"canvas", "OutputCanvas"}, {"current", current}});
        return program;
    }

    // Returns the engine calls the peer recorded for one program, as text such as "play(5000)". A
    // reply without that entry reads as an empty list.
    QStringList peerCalls(const QString& programGuid)
    {
        return m_link.call("program.state", {{"guid", programGuid}}).value("engineCalls").toStringList();
    }
};

}  // namespace

TEST_F(TwoHosts, PlayAndPauseRunOnThePeerForTheSameProgramAtTheSameTime)
{
    VProgramItem* program = sharedProgram("show");
    VProgramItem* other = sharedProgram("other", false);
    // The two commands carry different times, so the expected texts show that each time travelled
    // with its own command and that the order was kept.
    VCMD::runCommand(std::make_shared<Program::PlayPause>(program, true, 86400040));
    VCMD::runCommand(std::make_shared<Program::PlayPause>(program, false, 86400520));
    EXPECT_EQ(engineCalls(program), (QStringList{"play(86400040)", "pause(86400520)"}));
    EXPECT_EQ(peerCalls(program->guid()), engineCalls(program));
    // A second program known to the peer but not current there shows that the command is addressed
    // by guid and not run on whatever the peer has.
    EXPECT_TRUE(peerCalls(other->guid()).filter("play").isEmpty());
    // One entry for each of the two commands. Writing the id as a number pins the value both
    // processes must agree on, so renumbering PlayPause fails here.
    EXPECT_EQ(m_link.forwardedTypes(), (QList<int>{404, 404}));
}

TEST_F(TwoHosts, ALayerAddedOnOneHostExistsOnThePeerUnderTheSameGuid)
{
    VProgramItem* program = sharedProgram("show");
    // The command is kept in a variable because its layerGuid() is needed after the run, to ask
    // the peer for the layer.
    auto add = std::make_shared<Layer::Add>(program, "captions", -1);
    VCMD::runCommand(add);
    const QVariantMap peerLayer = m_link.call("layer.state", {{"guid", add->layerGuid()}});
    EXPECT_TRUE(peerLayer.value("exists").toBool());
    EXPECT_EQ(peerLayer.value("program").toString(), program->guid());
    EXPECT_EQ(peerLayer.value("name").toString(), "captions");

    // This counts on the added layer being the first in the list. If another layer stood in front,
    // that one would be removed and the check below would still find "captions" on the peer.
    VProgramLayerItem* layer = program->layerList().first();
    VCMD::runCommand(std::make_shared<Layer::Remove>(layer));
    EXPECT_FALSE(m_link.call("layer.state", {{"guid", add->layerGuid()}}).value("exists").toBool());
}

TEST_F(TwoHosts, ALayerMutedInTheModelIsMutedOnThePeer)
{
    VProgramItem* program = sharedProgram("show");
    auto add = std::make_shared<Layer::Add>(program, "music", -1);
    VCMD::runCommand(add);
    VProgramLayerItem* layer = program->layerList().first();
    // No command is issued by the test here: the model's setter is expected to issue Layer::Change
    // itself, which the last check confirms.
    layer->setMuted(true);
    EXPECT_TRUE(layer->layerInfo().mute);
    const QVariantMap peerLayer = m_link.call("layer.state", {{"guid", add->layerGuid()}});
    EXPECT_TRUE(peerLayer.value("muted").toBool());
    EXPECT_TRUE(m_link.forwardedTypes().contains(Layer::Change::Type));
}

TEST_F(TwoHosts, AReplayedPlayForAProgramThePeerLacksPlaysItsCurrentProgram)
{
    VProgramItem* peerOnly = sharedProgram("peer current");
    // Made with addProgram alone, so the peer is not told of this guid and has to fall back when
    // the play arrives.
    auto* localOnly = addProgram(m_output, "only here");
    VCMD::runCommand(std::make_shared<Program::PlayPause>(localOnly, true, 5000));
    EXPECT_EQ(peerCalls(peerOnly->guid()), QStringList{"play(5000)"});
}

TEST_F(TwoHosts, APackWithoutTheLayoutIsDroppedByThePeer)
{
    VProgramItem* program = sharedProgram("show");
    VDataPack wrong;
    // The play command is built from a program, a bool and a time; this pack holds a program and
    // two 64-bit integers, so it decodes as base64 but does not match the layout. The second
    // message below fails earlier, as it is not a pack at all.
    VDataPack::packArgs(wrong, program, qint64(500), qint64(0));  // a seek pack under the play id
    m_link.sendPeerMessage(Program::PlayPause::Type, wrong.toBase64());
    m_link.sendPeerMessage(Program::PlayPause::Type, QStringLiteral("not base64 at all"));
    // An answer to the ping shows that the peer process is still running and serving calls after
    // both bad messages.
    EXPECT_TRUE(m_link.call("ping").value("pong").toBool());
    EXPECT_TRUE(peerCalls(program->guid()).isEmpty());
}

TEST_F(TwoHosts, ACommandArrivingWhileAnotherWaitsRunsAfterItAndIsStillForwarded)
{
    VProgramItem* program = sharedProgram("show");
    auto waiting = std::make_shared<WaitingCommand>();
    // Queued to arrive through the event loop while the waiting command runs.
    InvokerHelper::instance()->invokeQueued(
        [program] { VCMD::runCommand(std::make_shared<Program::PlayPause>(program, true, 7000)); });
    // The play must be queued before this call, since it does not return until redo has finished
    // waiting. Queued afterwards, it could not arrive during the wait, which would then run out
    // its 5000 ms.
    VCMD::runCommand(waiting);
    EXPECT_TRUE(waiting->arrived);
    EXPECT_TRUE(waiting->ranAfterRelease);  // still held when the wait ended
    EXPECT_EQ(VCMD::VCommandManager::instance()->heldCount(), 0);
    EXPECT_EQ(engineCalls(program), QStringList{"play(7000)"});
    // The order matters: the waiting command is listed first, then the play that was held behind
    // it.
    EXPECT_EQ(m_link.forwardedTypes(), (QList<int>{WaitingCommand::Type, 404}));
    EXPECT_EQ(peerCalls(program->guid()), QStringList{"play(7000)"});
}

TEST_F(TwoHosts, TheOutputSwitchCopiesOnThePeerUnderTheIssuersGuids)
{
    auto* manager = VProgramManager::instance();
    const QString editGuid = VSafeObjectRegistry::createGuid();
    const QString layerGuid = VSafeObjectRegistry::createGuid();
    const QString oldGuid = VSafeObjectRegistry::createGuid();
    // Two programs are made, "P2" with flag 2, which lands on the edit canvas, and "P1" with flag
    // 1, the output to be replaced. Each has one layer.
    for (const auto& [guid, useFlag, layer] :
         {std::tuple{editGuid, 2, layerGuid}, std::tuple{oldGuid, 1, VSafeObjectRegistry::createGuid()}}) {
        ASSERT_TRUE(manager->createProgram(
            VProgramManager::buildProgramPack(guid, useFlag, "P" + QString::number(useFlag), {layer}), true));
        // The peer gets the same program and layer guids, flags and names, because the model dumps
        // of both hosts are compared as text at the end.
        m_link.call("program.createManaged",
                    {{"guid", guid}, {"useFlag", useFlag}, {"name", "P" + QString::number(useFlag)}, {"layers", QStringList{layer}}});
    }
    // value(0) gives null on an empty list, so a missing edit program stops the test at the
    // assertion instead of crashing it.
    VProgramItem* edit = manager->editCanvasPrograms().value(0);
    ASSERT_TRUE(edit);

    manager->outputProgram(100, 1);
    // The old output goes when the switch ends.
    QElapsedTimer waited;
    waited.start();
    // The switch finishes through the event loop, so events have to be pumped here. The output
    // canvas holds both old program and copy until then; the 10-second limit turns a stuck switch
    // into a failed assertion.
    while (m_output->programs().size() != 1 && waited.elapsed() < 10000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    ASSERT_EQ(m_output->programs().size(), 1);
    VProgramItem* copy = m_output->programs().first();
    ASSERT_EQ(copy->layerList().size(), 1);
    // The output receives a copy under a new guid, while the edited program keeps its own guid and
    // stays on the edit canvas.
    EXPECT_NE(copy->guid(), editGuid);
    EXPECT_EQ(m_link.forwardedTypes().first(), int(Canvas::PreeditOutput::Type));
    // Only the switch and the play of the output canvas were offered to the LAN.
    for (int type : m_link.forwardedTypes())
        EXPECT_TRUE(type == Canvas::PreeditOutput::Type || type == Program::PlayPause::Type) << type;

    // The copy's layer guid was created during the switch, so finding it on the peer shows that
    // the new ids travelled with the command and were not generated again there.
    const QVariantMap peerLayer = m_link.call("layer.state", {{"guid", copy->layerList().first()->guid()}});
    EXPECT_TRUE(peerLayer.value("exists").toBool());
    EXPECT_EQ(peerLayer.value("program").toString(), copy->guid());
    QStringList peerOutput;
    // The timer restarts so that the peer has its own full 10 seconds. It ends its switch in its
    // own time, hence the polling; the last answer is kept for the check after the loop.
    waited.restart();
    while (waited.elapsed() < 10000) {
        peerOutput = m_link.call("canvas.programs", {{"name", "OutputCanvas"}}).value("programs").toStringList();
        if (peerOutput == QStringList{copy->guid()})
            break;
        QThread::msleep(20);
    }
    EXPECT_EQ(peerOutput, QStringList{copy->guid()});
    EXPECT_EQ(m_link.call("canvas.programs", {{"name", "EditCanvas"}}).value("programs").toStringList(),
              QStringList{editGuid});
    // Both hosts' models read back alike.
    EXPECT_EQ(m_link.call("model.dump").value("dump").toString(), modelDump());
    // The manager is a process-wide instance, so programs left in it would carry over into later
    // tests.
    manager->clearAll();
}

TEST_F(TwoHosts, AnOpenedProjectReachesThePeerWithItsGuidAndThumbnailsAtItsStandbyFile)
{
    QTemporaryDir dir;
    // Backups are switched off and their path points into the temporary directory, which is
    // deleted when the test ends.
    VConfiger::instance()->setValue("AutoBackup", false);
    VConfiger::instance()->setValue("AutoBackupPath", dir.path() + "/backups");
    Project::installProjectCommands();
    VProjectManager* projects = VProjectManager::instance();
    const QString file = dir.path() + "/show.orv";
    ASSERT_TRUE(projects->createProjectCommand(file));
    // The images differ in size and colour, so the peer's descriptions, such as "6x4 #ffff0000"
    // for the red one, also reveal swapped thumbnails.
    QImage red(6, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage green(2, 2, QImage::Format_RGB32);
    green.fill(Qt::green);
    projects->thumbnailMap() = {{"{plan-a}", red}, {"{plan-b}", green}};
    // Only the thumbnails changed, which a save does not compare: the file is written directly.
    ASSERT_TRUE(projects->writeProjectFile(file, projects->buildProjectPack(false)));
    // The guid is taken before closing, so that the peer's project can be compared with the one
    // that was written to the file.
    const QString guid = projects->guid();
    projects->closeProjectCommand();
    ASSERT_TRUE(projects->openProject(file, false));
    EXPECT_TRUE(m_link.forwardedTypes().contains(Project::Open::Type));

    const QVariantMap peer = m_link.call("project.state");
    ASSERT_FALSE(peer.isEmpty());
    EXPECT_TRUE(peer.value("open").toBool());
    EXPECT_EQ(peer.value("guid").toString(), guid);
    EXPECT_TRUE(peer.value("path").toString().endsWith("/mediaCache/standby.orv")) << peer.value("path").toString().toStdString();
    const QVariantMap thumbnails = peer.value("thumbnails").toMap();
    EXPECT_EQ(thumbnails.value("{plan-a}").toString(), "6x4 #ffff0000");
    EXPECT_EQ(thumbnails.value("{plan-b}").toString(), "2x2 #ff00ff00");
    EXPECT_EQ(thumbnails.size(), 2);
    projects->closeProjectCommand();
}

TEST_F(TwoHosts, AReplayedSynchronizeKeepsTheProjectAtThePeersStandbyFileAndOpensItWithoutPlayback)
{
    QTemporaryDir dir;
    VConfiger::instance()->setValue("AutoBackup", false);
    VConfiger::instance()->setValue("AutoBackupPath", dir.path() + "/backups");
    Project::installProjectCommands();
    VProjectManager* projects = VProjectManager::instance();
    const QString file = dir.path() + "/master.orv";
    // The peer creates its own project at its standby file.
    ASSERT_TRUE(projects->createProjectCommand(file));
    const QVariantMap created = m_link.call("project.state");
    ASSERT_TRUE(created.value("open").toBool());
    const QString standby = created.value("path").toString();
    ASSERT_TRUE(standby.endsWith("/mediaCache/standby.orv")) << standby.toStdString();
    // The differing guids make the later check meaningful: the peer can report this host's guid
    // only after the synchronisation has replaced its project.
    EXPECT_NE(created.value("guid").toString(), projects->guid());

    const QString guid = projects->guid();
    ASSERT_EQ(VProgramManager::instance()->outputCanvasPrograms().size(), 1);
    VProgramItem* output = VProgramManager::instance()->outputCanvasPrograms().first();
    const QString onAir = output->guid();
    // Paused here, the project tells the peer to keep it paused: only a
    // playback started by the open could play it there.
    output->pause(0);
    ASSERT_FALSE(output->isPlaying());
    projects->commands().synchronize();
    EXPECT_TRUE(m_link.forwardedTypes().contains(Project::Synchronize::Type));
    EXPECT_EQ(projects->projectPath(), file) << "the master keeps its own project";
    EXPECT_EQ(projects->guid(), guid);

    const QVariantMap peer = m_link.call("project.state");
    EXPECT_TRUE(peer.value("open").toBool());
    EXPECT_EQ(peer.value("guid").toString(), guid);
    EXPECT_EQ(peer.value("path").toString(), standby);
    // The peer's path is opened directly, which works because both processes use the same file
    // system. Reading the file checks what was stored on disk, beyond what the peer reports from
    // memory.
    QFile kept(standby);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains(QString("guid=\"%1\"").arg(guid).toUtf8()));
    const QVariantMap program = m_link.call("program.state", {{"guid", onAir}});
    // Checked first because a program missing on the peer would also read as not playing.
    EXPECT_TRUE(program.value("exists").toBool());
    EXPECT_FALSE(program.value("playing").toBool());
    // Only the synchronisation itself travelled: what it ran there went no further.
    EXPECT_EQ(m_link.forwardedTypes().count(Project::Synchronize::Type), 1);
    EXPECT_FALSE(m_link.forwardedTypes().contains(Project::Save::Type));
    projects->closeProjectCommand();
}

namespace {

QStringList fileGuids(VProgramItem* program)
{
    QStringList guids;
    for (VProgramFileItemBase* item : program->fileItems(-1))
        guids << item->guid();
    return guids;
}

// The guids keep the model's layer order, so comparing this list with the peer's also compares the
// order.
QStringList layerGuids(VProgramItem* program)
{
    QStringList guids;
    for (VProgramLayerItem* layer : program->layerList())
        guids << layer->guid();
    return guids;
}

}  // namespace

TEST_F(TwoHosts, ARecalledPreplanHasTheIssuersIdsOnThePeerAndSwitchesItsOutput)
{
    FakeMediaEngine media;
    FakeProgramEngine programEngine;
    Preplan::installPreplanCommands();
    KeepServices<VPreplanInvokerServices> keepInvoker{preplanInvokerServices(), setPreplanInvokerServices};
    VConfiger::instance()->setValue("RealMode", false);
    VConfiger::instance()->setValue("RT_BlackOutput", false);
    VConfiger::instance()->setValue("SwitchEffLen", 100);

    // The same library on both hosts: one preplan sub-group, one clip.
    const QString groupGuid = VSafeObjectRegistry::createGuid();
    const QString clipGuid = VSafeObjectRegistry::createGuid();
    auto* library = VMediaManager::instance();
    library->createDefaultGroups();
    // The group's name has to match on both hosts as well as its guid, because preplan.load below
    // finds the group by name.
    library->addGroup(groupGuid, "组1", 8, library->getMediaGroup(8), -1, true, true);
    VMediaItemBase* clip = library->addFile(clipGuid, library->getMediaGroup(1), "/library/a.mp4", 10, false);
    // The pool's work is finished before the clip's state is set by hand below, so a late
    // initialisation result cannot overwrite InitReady.
    library->initPool()->waitForDone();
    ASSERT_NE(clip, nullptr);
    clip->setInitState(InitReady);
    ASSERT_TRUE(m_link.call("library.setUp", {{"groupGuid", groupGuid}, {"groupName", "组1"}, {"clipGuid", clipGuid},
                                              {"clipPath", "/library/a.mp4"}})
                    .value("ok")
                    .toBool());

    // What plays now, on both hosts under one guid.
    auto* manager = VProgramManager::instance();
    const QString onAirGuid = VSafeObjectRegistry::createGuid();
    const QString onAirLayer = VSafeObjectRegistry::createGuid();
    VProgramItem* onAir =
        manager->createProgram(VProgramManager::buildProgramPack(onAirGuid, 1, "On air", {onAirLayer}), true);
    ASSERT_NE(onAir, nullptr);
    m_link.call("program.createManaged",
                {{"guid", onAirGuid}, {"useFlag", 1}, {"name", "On air"}, {"layers", QStringList{onAirLayer}}});
    m_output->setCurrentProgram(onAir);

    // A cue with the clip stored as a preplan; the peer loads the same record.
    VProgramItem* cue = manager->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, "Cue", {VSafeObjectRegistry::createGuid()}),
        true);
    ASSERT_NE(manager->addFileItem(QString(), clip, nullptr, cue->layerAt(0), PointRect{0, 0, 64, 0, 0, 36, 64, 36},
                                   true, false, 0),
              nullptr);
    VPrePlanMediaItem* preplan = library->addPrePlan(VSafeObjectRegistry::createGuid(), {cue}, "Cue", 0, 0, true);
    ASSERT_NE(preplan, nullptr);
    // With the cue gone, the recalled program has to be rebuilt from the stored preplan. The cue
    // was not created on the peer either, so removing it leaves both output canvases with the same
    // program.
    manager->removeProgram(cue);
    // Making and removing the cue touched the same canvas, so the program on air is made current
    // again as the starting point of the switch.
    m_output->setCurrentProgram(onAir);
    VDataPack record;
    preplan->record().save(record);
    // The record travels as base64 text, and the returned guid confirms that the peer rebuilt the
    // same preplan from it.
    ASSERT_EQ(m_link.call("preplan.load", {{"group", "组1"}, {"record", record.toBase64()}}).value("guid").toString(),
              preplan->guid());

    VPreplanInvoker::switchPrePlan(preplan, true, true);
    // The casts give both enumerators one type, which the braced list needs. Other forwarded types
    // are allowed here.
    for (int type : {int(Preplan::PreOpen::Type), int(Preplan::PushOut::Type)})
        EXPECT_TRUE(m_link.forwardedTypes().contains(type)) << type;

    // The switch retires the old program on both hosts.
    QElapsedTimer waited;
    waited.start();
    QStringList peerOutput;
    // Each pass pumps this host's events and asks the peer, and the loop ends early when both
    // canvases are down to one program.
    while (waited.elapsed() < 10000) {
        QCoreApplication::processEvents();
        peerOutput = m_link.call("canvas.programs", {{"name", "OutputCanvas"}}).value("programs").toStringList();
        if (m_output->programs().size() == 1 && peerOutput.size() == 1)
            break;
        QThread::msleep(20);
    }
    ASSERT_EQ(m_output->programs().size(), 1);
    VProgramItem* recalled = m_output->programs().first();
    // A single program could still be the old one, so its guid is compared before the rest is
    // trusted.
    EXPECT_NE(recalled->guid(), onAirGuid);
    EXPECT_EQ(recalled->prePlanId(), preplan->guid());
    ASSERT_EQ(recalled->fileItems(-1).size(), 1);
    EXPECT_EQ(peerOutput, QStringList{recalled->guid()});
    // Program, layers and file items under the issuer's ids, and the models alike.
    const QVariantMap peerState = m_link.call("program.state", {{"guid", recalled->guid()}});
    EXPECT_EQ(peerState.value("layers").toStringList(), layerGuids(recalled));
    EXPECT_EQ(m_link.call("model.dump").value("dump").toString(), modelDump());
    EXPECT_FALSE(fileGuids(recalled).isEmpty());

    // Programs go before the library, since their file items were built from its clip.
    manager->clearAll();
    library->clear();
}

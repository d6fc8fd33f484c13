// A master (this process) and a backup (another process with a private home
// of its own) linked over the loopback through the LAN link with the shared
// secret: the backup hears the master's heartbeats, loses it once they stop,
// and repeats what the operator does on the master. The harness's own channel
// only asks the backup about its model; commands travel over the link.

#include "lanlinkfixture.h"

#include "fileitemsetup.h"
#include "tests/media/fakemediaengine.h"

#include "commands/layercommands.h"
#include "commands/programcommands.h"
#include "commands/programfileeffectcommands.h"
#include "commands/projectcommands.h"
#include "core/configer.h"
#include "effects/effectlist.h"
#include "model/programmanager.h"
#include "model/programreplace.h"
#include "model/projectmanager.h"
#include "network/hostaddress.h"
#include "network/lanclient.h"
#include "network/lannetworkmanager.h"
#include "network/lanserver.h"
#include "network/networkservices.h"
#include "network/transfermanager.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "transfertest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace CmdImpl;

using LanLinkTwoHosts = LanLinkTwoHostTest;

// Each state of the backup is polled with askUntil and then checked again, because the poll can
// also end by running out of time. The answer it hands back is what the expectations judge.
TEST_F(LanLinkTwoHosts, HeartbeatsLinkTheMasterAndItIsLostWhenTheyStop)
{
    VLanClient* client = linkToBackup();
    ASSERT_TRUE(client->isReplicaValid());
    const QVariantMap linked = askUntil("lan.state", {}, [](const QVariantMap& s) { return s.value("connected").toBool(); });
    EXPECT_TRUE(linked.value("connected").toBool());
    EXPECT_EQ(linked.value("masterName").toString(), "master-under-test");
    EXPECT_EQ(linked.value("masterIp").toString(), "127.0.0.1");
    EXPECT_EQ(linked.value("linked").toInt(), 1);
    EXPECT_FALSE(linked.value("local").toBool()) << "a driven backup does not act on its own";

    // Stopping the link ends the heartbeats, and from here the backup has to find out from the
    // silence. The elapsed time checked below tells that timeout from a link that is dropped at
    // once.
    VLanNetWorkManager::instance()->disconnectAll();
    QElapsedTimer sinceStop;
    sinceStop.start();
    // A missing "connected" value also reads as false, so an empty answer would satisfy this poll.
    // The later check that "local" is true is what shows the backup really reported its state.
    const QVariantMap lost = askUntil("lan.state", {}, [](const QVariantMap& s) { return !s.value("connected").toBool(); });
    EXPECT_FALSE(lost.value("connected").toBool());
    // The bound is 4000 and not 5000 because the clock starts after the stop, while the backup
    // counts from the last heartbeat it heard, which may be somewhat older.
    EXPECT_GE(sinceStop.elapsed(), 4000) << "the backup keeps a master 5 s after its last heartbeat";
    EXPECT_TRUE(lost.value("local").toBool());
}

TEST_F(LanLinkTwoHosts, APlayALayerAndASaveOnTheMasterAreRepeatedOnTheBackup)
{
    // Declared before the guard that closes the project, so it is destroyed after it: the project
    // is closed while its folder still exists.
    QTemporaryDir dir;
    VConfiger::instance()->setValue("AutoBackup", false);
    VConfiger::instance()->setValue("AutoBackupPath", dir.path() + "/backups");
    Project::installProjectCommands();
    VLanClient* client = linkToBackup();
    ASSERT_TRUE(client->isReplicaValid());
    // Counts the acknowledgements that come back over the link, whatever command they belong to.
    // It is compared with the number of steps at the end of the case.
    int acknowledged = 0;
    QObject::connect(client, &VLanClient::commandAcknowledged, [&acknowledged](int) { ++acknowledged; });

    VProjectManager* projects = VProjectManager::instance();
    // Runs on every way out, including a failed assertion. Programs are paused before the project
    // is closed, since closing it may take them off the canvas list being walked here.
    auto closeProject = qScopeGuard([projects] {
        // Nothing of this case plays on into the next, whose engine stand-in is another.
        for (VProgramItem* program : VProgramManager::instance()->outputCanvasPrograms())
            program->pause(0);
        projects->closeProjectCommand();
    });
    ASSERT_TRUE(projects->createProjectCommand(dir.path() + "/show.orv"));
    // The backup makes a project of its own, then takes the master's.
    ASSERT_TRUE(askUntil("project.state", {}, [](const QVariantMap& s) { return s.value("open").toBool(); })
                    .value("open")
                    .toBool());
    // The poll above accepts any open project on the backup. After this call the poll looks for
    // the master's guid, which a project the backup made for itself would not have.
    projects->commands().synchronize();
    const QString guid = projects->guid();
    const QVariantMap synced = askUntil("project.state", {}, [&](const QVariantMap& s) { return s.value("guid") == guid; });
    ASSERT_EQ(synced.value("guid").toString(), guid);
    // The backup names its own copy of the project file. Both processes run on one machine, so the
    // case can read that file from disk directly.
    const QString standby = synced.value("path").toString();
    // The backup answers the master's wait: its project is the master's, open.
    const QStringList project{guid};
    // False is the good result: as with waitUntil, it says that the wait did not run out.
    EXPECT_FALSE(VLanNetWorkManager::waitPeersReady(RemoteQuery_ProjectIsLoadCompled, &project, 20000, false));

    ASSERT_EQ(VProgramManager::instance()->outputCanvasPrograms().size(), 1);
    VProgramItem* program = VProgramManager::instance()->outputCanvasPrograms().first();
    // The program is looked up on the backup by the master's guid. That works because the backup
    // has taken over the master's project, so the synchronisation above has to come first.
    VCMD::runCommand(std::make_shared<Program::PlayPause>(program, true, 86400040));
    const QVariantMap played = askUntil("program.state", {{"guid", program->guid()}},
                                        [](const QVariantMap& s) { return s.value("playing").toBool(); });
    EXPECT_TRUE(played.value("playing").toBool());

    // The command is kept in a variable because its layer guid is needed after it has run. Finding
    // that same guid on the backup shows that the layer was made from this command and did not get
    // an identity of its own there.
    auto add = std::make_shared<Layer::Add>(program, "captions", -1);
    VCMD::runCommand(add);
    const QVariantMap layer = askUntil("layer.state", {{"guid", add->layerGuid()}},
                                       [](const QVariantMap& s) { return s.value("exists").toBool(); });
    EXPECT_TRUE(layer.value("exists").toBool());
    EXPECT_EQ(layer.value("program").toString(), program->guid());
    EXPECT_EQ(layer.value("name").toString(), "captions");

    ASSERT_TRUE(projects->saveProject());
    QByteArray saved;
    // The file is opened afresh in each round, as it may not be there yet or may still be an older
    // save. A failed open gives an empty array, which counts as "not yet" and keeps the wait
    // going.
    InvokerHelper::waitUntil(60000, [&] {
        m_link.call("ping");
        QFile file(standby);
        saved = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // The layer's guid is a reliable mark of the new save: the layer was added after the
        // projects were synchronised, so no earlier standby file can contain it.
        return saved.contains(add->layerGuid().toUtf8());
    });
    EXPECT_TRUE(saved.contains(add->layerGuid().toUtf8())) << "the backup's standby file holds the new layer";
    // The save's acknowledgement may still be on its way when the file is there.
    InvokerHelper::waitUntil(60000, [&] { return acknowledged >= 5; });
    EXPECT_GE(acknowledged, 5) << "every command sent was acknowledged";
    // The filter matches substrings, so the shared secret is found even in the middle of a longer
    // log line.
    const QStringList log = m_link.call("lan.log").value("lines").toStringList();
    EXPECT_TRUE(log.filter(kLanTestSecret).isEmpty());
}

// A master's effect commands whose lists carry picture values a peer made up
// (addresses of nothing, on the Cover effect and on another one): the
// backup, whose effects are the engine library's own instances, applies the
// effects and reads none of those values as an address; the Cover effect's
// picture is the item's own mask, made from its description.
TEST_F(LanLinkTwoHosts, PictureValuesInAMastersEffectCommandsAreNeverReadAsAddressesOnTheBackup)
{
    QTemporaryDir dir;
    VConfiger::instance()->setValue("AutoBackup", false);
    VConfiger::instance()->setValue("AutoBackupPath", dir.path() + "/backups");
    Project::installProjectCommands();
    VLanClient* client = linkToBackup();
    ASSERT_TRUE(client->isReplicaValid());
    VProjectManager* projects = VProjectManager::instance();
    auto closeProject = qScopeGuard([projects] { projects->closeProjectCommand(); });
    // The backup replays effects only with a project open: the master's.
    ASSERT_TRUE(projects->createProjectCommand(dir.path() + "/show.orv"));
    projects->commands().synchronize();
    const QString guid = projects->guid();
    ASSERT_EQ(askUntil("project.state", {}, [&](const QVariantMap& s) { return s.value("guid") == guid; })
                  .value("guid")
                  .toString(),
              guid);

    // On the backup, a clip on a program of its own; its effects from now on the engine's.
    const QString item = VSafeObjectRegistry::createGuid();
    ASSERT_TRUE(m_link
                    .call("fileitem.create", {{"program", VSafeObjectRegistry::createGuid()},
                                              {"layer", VSafeObjectRegistry::createGuid()},
                                              {"media", VSafeObjectRegistry::createGuid()},
                                              {"item", item},
                                              {"type", int(MediaType::Video)},
                                              {"path", dir.path() + "/clip.mp4"}})
                    .value("ok")
                    .toBool());
    // A count of zero before the first command is the baseline that lets the later count of 2 be
    // put down to the commands below.
    ASSERT_EQ(m_link.call("effects.engine").value("created").toInt(), 0);

    using namespace CmdImpl::ProgramFile;
    constexpr int kBlur = 18;
    // Two made-up values are used, this very high one and the low 4096, both as text. If the
    // backup used either as a pointer it would most likely crash, and the ping at the end would go
    // unanswered.
    const QString nowhere = QStringLiteral("140737488355328");  // 2^47: no address of the backup
    VCMD::runCommand(std::make_shared<AddEffect>(item, kBlur,
                                                 EffectParams{{"sampleSpeed", 0, 3.0f}, {"coverImage", 3, nowhere}}));
    VCMD::runCommand(std::make_shared<AddEffect>(item, kCoverEffectId,
                                                 EffectParams{{"reverse", 1, "TRUE"}, {"coverImage", 4, "4096"}}));
    // Here coverImage carries the same number, 0, as sampleSpeed. The speed was first 3 and is now
    // 2, and the check below expects "2" for value 0, so the made-up 4096 must not take its place.
    VCMD::runCommand(std::make_shared<ModifyEffect>(
        item, kBlur, EffectParams{{"sampleSpeed", 0, 2.0f}, {"coverImage", 0, "4096"}, {"g_Tex", 3, "1"}}, QVariant()));
    // The picture's description travels apart from the parameter list, as the last argument. It is
    // expected to come back as value 1 of the Cover effect, while the address in the list leaves
    // no trace.
    VCMD::runCommand(std::make_shared<ModifyEffect>(item, kCoverEffectId, EffectParams{{"coverImage", 4, nowhere}},
                                                    QVariant(QStringLiteral("3|1"))));
    // The backup's item: Blur with the master's speed, Cover with the master's description.
    auto applied = [](const QVariantMap& s) {
        QMap<int, QList<QVariant>> values;
        for (const VStoredEffect& e : readEffectsStream(s.value("text").toString()))
            values[e.id] = e.values;
        return values;
    };
    // The poll waits for the result of the last command sent. Blur's values are taken from the
    // same answer, which relies on the backup applying commands in the order they were sent.
    const QMap<int, QList<QVariant>> effects =
        applied(askUntil("fileitem.effects", {{"item", item}}, [&](const QVariantMap& s) {
            return applied(s).value(kCoverEffectId).value(1).toString() == QStringLiteral("3|1");
        }));
    EXPECT_EQ(effects.value(kCoverEffectId).value(1).toString(), QStringLiteral("3|1"));
    EXPECT_EQ(effects.value(kBlur).value(0).toString(), QStringLiteral("2"));
    const QVariantMap engine = m_link.call("effects.engine");
    EXPECT_EQ(engine.value("created").toInt(), 2) << "the backup made both effects";
    // Two of the four commands concern the Cover effect, one adding it and one changing it, which
    // gives the expected 2. Blur's commands carry a coverImage as well and must not add to the
    // count.
    EXPECT_EQ(engine.value("covers").toInt(), 2) << "the cover picture came from the item's own mask, twice";
    EXPECT_TRUE(m_link.call("ping").value("pong").toBool());
}

TEST_F(LanLinkTwoHosts, AMasterWithTheWrongSecretIsRefusedAndNothingRunsOnTheBackup)
{
    // The secret is changed before the connection is made, and the case connects by itself where
    // the others use linkToBackup.
    VConfiger::instance()->setValue(QStringLiteral("LanLinkSecret"), QStringLiteral("not the backup's"));
    VLanNetWorkManager::instance()->setLinkPort(m_port);
    VLanClient* client = VLanNetWorkManager::instance()->connectClient(QStringLiteral("127.0.0.1"), 1);
    // The refusal is recognised by the backup's log text for a wrong link key. Whoever changes
    // that wording must change it here too, or the poll runs to its end and the case fails.
    const QVariantMap refused = askUntil("lan.log", {}, [](const QVariantMap& s) {
        return !s.value("lines").toStringList().filter(QStringLiteral("连接密钥错误")).isEmpty();
    });
    EXPECT_FALSE(refused.value("lines").toStringList().filter(QStringLiteral("连接密钥错误")).isEmpty());
    EXPECT_FALSE(client->isReplicaValid());
    // What the master runs meanwhile stays here.
    VProgramItem* program = managedProgram(1, "here only");
    auto stopPlaying = qScopeGuard([program] { program->pause(0); });
    VCMD::runCommand(std::make_shared<Program::PlayPause>(program, true, 86400040));
    auto add = std::make_shared<Layer::Add>(program, "captions", -1);
    VCMD::runCommand(add);
    // The condition is never met, so this spends the whole two seconds. There is no event to wait
    // for when nothing should happen; the pause gives a command that wrongly got through time to
    // show up before the checks below.
    InvokerHelper::waitUntil(2000, [] { return false; });
    const QVariantMap state = m_link.call("lan.state");
    EXPECT_FALSE(state.value("connected").toBool());
    EXPECT_EQ(state.value("linked").toInt(), 0);
    EXPECT_FALSE(m_link.call("layer.state", {{"guid", add->layerGuid()}}).value("exists").toBool());
    EXPECT_FALSE(m_link.call("program.state", {{"guid", program->guid()}}).value("exists").toBool());
}

TEST_F(LanLinkTwoHosts, TheMediaTheBackupLacksArriveWholeAndPathsOutsideItsMediaFolderAreRefused)
{
    // The backup lacks four media the master holds; two of them it would
    // place outside the folder for received media.
    const QVariantMap transfer = m_link.call("transfer.state");
    const int transferPort = transfer.value("port").toInt();
    const QString folder = transfer.value("folder").toString();
    ASSERT_GT(transferPort, 0) << "the backup's link server started the receiving end";
    ASSERT_FALSE(folder.isEmpty());
    QTemporaryDir sources;
    QTemporaryDir elsewhere;
    // One row of the case: the id shared by both sides, the path the backup asks for, the size,
    // and whether the file is expected at that path afterwards.
    struct Medium
    {
        QString id;
        QString target;
        qint64 size;
        bool arrives;
    };
    // The temporary folder's random name goes into the target names, so files left by another run
    // cannot pass for ones that arrived in this one.
    const QString unique = QFileInfo(sources.path()).fileName();
    // The sizes cover nothing at all, a single byte, and 4194309 bytes, five more than 4 MiB. The
    // climbing path starts with the folder's own name: with a folder "/a/media" it is
    // "/a/media/../x-climb.mp4", which resolves to "/a/x-climb.mp4". A plain comparison of
    // beginnings would let it pass.
    const QList<Medium> media{
        {"lan-empty", folder + "/" + unique + "-empty.mp4", 0, true},
        {"lan-one", folder + "/" + unique + "-one.mp4", 1, true},
        {"lan-four", folder + "/" + unique + "-four.mp4", 4 * 1024 * 1024 + 5, true},
        {"lan-climb", folder + "/../" + unique + "-climb.mp4", 10, false},
        {"lan-outside", elsewhere.path() + "/outside.mp4", 10, false},
    };
    VMediaManager* library = VMediaManager::instance();
    if (!library->getMediaGroup(1))
        library->createDefaultGroups();
    QList<VMediaItemBase*> items;
    // The list is captured by reference, so media added after this point are removed too, even
    // when an assertion ends the case halfway through the loop.
    auto removeItems = qScopeGuard([&items, library] {
        for (VMediaItemBase* item : items)
            library->removeMediaItem(item, true);
    });
    for (const Medium& m : media) {
        const QString source = sources.filePath(m.id + ".mp4");
        ASSERT_TRUE(TransferTest::writeRandomFile(source, m.size, quint32(m.size)));
        items << library->addFile(m.id, library->getMediaGroup(1), source, m.size, false);
        ASSERT_NE(items.last(), nullptr);
        ASSERT_TRUE(m_link.call("transfer.addMissing", {{"id", m.id}, {"path", m.target}, {"size", m.size}})
                        .value("ok")
                        .toBool());
    }

    // Master and backup share one machine here, so the master is told which port the backup's
    // receiving end reported. This has to be in place before the transfer is started.
    VTransferManager::instance()->setPeerCommandPort(transferPort);
    // The transfer manager is a single instance for the whole process, so a port left behind would
    // carry over into later cases.
    auto restorePort = qScopeGuard([] { VTransferManager::instance()->setPeerCommandPort(kTransferCommandPort); });
    VLanClient* client = linkToBackup();
    ASSERT_TRUE(client->isReplicaValid());
    QList<int> errors;
    QObject::connect(client, &VLanClient::onTransferFileError, [&errors](const QString&, int code) { errors << code; });
    // The command channel follows the link; the query waits for it.
    int code = 3;
    // A result of 3 means "not yet" and is asked again. If the time runs out the code is still 3,
    // and the assertion for 0 catches that along with every other failure code.
    InvokerHelper::waitUntil(60000, [&] { return (code = client->queryMediasInfo()) != 3; });
    ASSERT_EQ(code, 0);
    // All five media are queued, including the two with forbidden targets: the master does not
    // sort them out, so the refusal has to come from the receiving end.
    EXPECT_EQ(client->queuedFiles().size(), media.size());
    ASSERT_TRUE(client->startTransfer());
    // The refused files must leave the queue as well; one that stayed would hold this wait until
    // it ran out.
    ASSERT_FALSE(InvokerHelper::waitUntil(60000, [] { return VTransferManager::instance()->queueSize() == 0; }));

    for (int i = 0; i < media.size(); ++i) {
        const Medium& m = media.at(i);
        // Resolves the ".." so that the check looks at the place where the climbing file would
        // really have landed.
        const QString arrived = QDir::cleanPath(m.target);
        if (m.arrives)
            EXPECT_TRUE(TransferTest::sameContent(items.at(i)->path(), arrived)) << arrived.toStdString();
        else
            EXPECT_FALSE(QFileInfo::exists(arrived)) << arrived.toStdString();
    }
    EXPECT_EQ(errors.size(), 2) << "each refused file is reported to the master";
    const QStringList log = m_link.call("lan.log").value("lines").toStringList();
    // Counts the backup's log lines about a refused write, one for each forbidden target. Together
    // with the error count above, both ends have to agree on the two refusals.
    EXPECT_EQ(log.filter(QStringLiteral("拒绝写入")).size(), 2);
    // Removes the forbidden targets too, in case one was written after all. For a file that does
    // not exist the call merely returns false.
    for (const Medium& m : media)
        QFile::remove(m.target);
}

// The replacement of a placed item waits for the peers with the wait the
// program installs: with no peer, and with an idle backup, it runs; while the
// backup is busy with a switch of its own the wait runs out and nothing is
// replaced.
TEST_F(LanLinkTwoHosts, AReplacementRunsWithoutPeersAndWithAnIdleBackupAndWaitsOutABusyOne)
{
    FakeMediaEngine mediaEngine;
    // In pre-edit mode a replacement is whole when it returns.
    const bool realMode = VConfiger::instance()->getBool("RealMode");
    VConfiger::instance()->setValue("RealMode", false);
    auto restoreMode = qScopeGuard([realMode] { VConfiger::instance()->setValue("RealMode", realMode); });
    const VFileReplaceServices saved = fileReplaceServices();
    // Only the wait is exchanged; the begin and end services stay as they were installed, which is
    // why the next assertion checks that they are there. The guard puts the whole set back.
    updateFileReplaceServices([](VFileReplaceServices& s) { s.waitPeersReady = lanPeerWait; });
    auto restore = qScopeGuard([saved] { setFileReplaceServices(saved); });
    ASSERT_TRUE(fileReplaceServices().replaceBegin && fileReplaceServices().replaceEnd);
    const QString layerGuid = VSafeObjectRegistry::createGuid();
    VProgramFileItemBase* placed =
        fileitemsetup::create(VSafeObjectRegistry::createGuid(), layerGuid, VSafeObjectRegistry::createGuid(),
                              VSafeObjectRegistry::createGuid(), MediaType::Video, "/library/lan-replace-a.mp4");
    ASSERT_TRUE(placed);
    VProgramLayerItem* layer = placed->layer();
    VMediaManager* library = VMediaManager::instance();
    VMediaItemBase* first = placed->media();
    VMediaItemBase* second = library->addFile(VSafeObjectRegistry::createGuid(), library->getMediaGroup(1),
                                              "/library/lan-replace-b.mp4", 10, false);
    ASSERT_TRUE(second);
    // The case creates no file behind this path, so the medium is marked as ready by hand.
    second->setInitState(InitReady);
    // Gives null unless the layer holds exactly one item, so a replacement that left both items,
    // or neither, fails the comparison as well.
    auto shown = [layer] {
        const QList<VProgramFileItemBase*> items = layer->fileItems();
        return items.size() == 1 ? items.first()->media() : nullptr;
    };

    // The item is fetched from the layer for each replacement and not kept from the setup, because
    // a replacement may put another item in its place.
    ASSERT_TRUE(VProgramManager::instance()->replaceFileItem(layer->fileItems().first(), second, false))
        << "no peer: nothing to wait for";
    EXPECT_EQ(shown(), second);

    // The link is made only now, so that the replacement above ran with no peer. This one goes
    // back to the first medium, which makes its success visible.
    ASSERT_TRUE(linkToBackup()->isReplicaValid());
    ASSERT_TRUE(VProgramManager::instance()->replaceFileItem(layer->fileItems().first(), first, false))
        << "an idle backup allows the switch";
    EXPECT_EQ(shown(), first);

    // The default of true makes a missing answer fail the assertion, so the case cannot go on with
    // a backup that is not known to be busy.
    ASSERT_FALSE(m_link.call("switch.hold", {{"busy", true}}).value("canSwitch", true).toBool());
    // Frees the backup on every way out, so that it is not left refusing switches.
    auto release = qScopeGuard([this] { m_link.call("switch.hold", {{"busy", false}}); });
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(VProgramManager::instance()->replaceFileItem(layer->fileItems().first(), second, false));
    // The lower bound separates a wait that ran out from a refusal given at once, which would
    // leave the layer looking just the same.
    EXPECT_GE(waited.elapsed(), 4500) << "refused only once the wait ran out";
    EXPECT_EQ(shown(), first) << "nothing replaced while the backup was busy";
    layer->removeFileItem(layer->fileItems().first());
    library->removeMediaItem(second, false);
}

// A backup keeps its master through a 1 GiB media transfer on a machine loaded
// by stress-ng, while first the master's and then the backup's main thread is
// held by a slow handler longer than the watchdog's 5 s: the heart beats are
// sent and read on a path of their own.
TEST_F(LanLinkTwoHosts, TheBackupKeepsItsMasterThroughALoadedGigabyteTransferAndHeldMainThreads)
{
    QProcess stress;
    // The load has a time limit of its own, so it ends after 900 s even if this process dies
    // before the guard can stop it.
    stress.start(QStringLiteral("stress-ng"), {"--cpu", "3", "--io", "1", "--vm", "1", "--vm-bytes", "192M",
                                               "--timeout", "900s", "--quiet"});
    ASSERT_TRUE(stress.waitForStarted(20000)) << "stress-ng is one of the packages the tests need";
    // Asks the process to end and kills it if it has not done so within 20 s. As the first guard
    // of the case it runs last, after the transfer's files and settings are cleaned up.
    auto stopStress = qScopeGuard([&stress] {
        stress.terminate();
        if (!stress.waitForFinished(20000)) {
            stress.kill();
            stress.waitForFinished(20000);
        }
    });

    const QVariantMap transfer = m_link.call("transfer.state");
    const int transferPort = transfer.value("port").toInt();
    const QString folder = transfer.value("folder").toString();
    ASSERT_GT(transferPort, 0);
    QTemporaryDir sources;
    const QString source = sources.filePath("gigabyte.mp4");
    const qint64 size = 1024LL * 1024 * 1024;
    ASSERT_TRUE(TransferTest::writeRandomFile(source, size, 1030));
    const QString target = folder + "/" + QFileInfo(sources.path()).fileName() + "-gigabyte.mp4";
    auto removeTarget = qScopeGuard([target] { QFile::remove(target); });
    VMediaManager* library = VMediaManager::instance();
    if (!library->getMediaGroup(1))
        library->createDefaultGroups();
    VMediaItemBase* item = library->addFile("lan-gigabyte", library->getMediaGroup(1), source, size, false);
    ASSERT_NE(item, nullptr);
    auto removeItem = qScopeGuard([item, library] { library->removeMediaItem(item, true); });
    ASSERT_TRUE(m_link.call("transfer.addMissing", {{"id", "lan-gigabyte"}, {"path", target}, {"size", size}})
                    .value("ok")
                    .toBool());

    VTransferManager::instance()->setPeerCommandPort(transferPort);
    auto restorePort = qScopeGuard([] { VTransferManager::instance()->setPeerCommandPort(kTransferCommandPort); });
    VLanClient* client = linkToBackup();
    ASSERT_TRUE(client->isReplicaValid());
    ASSERT_TRUE(askUntil("lan.state", {}, [](const QVariantMap& s) { return s.value("connected").toBool(); })
                    .value("connected")
                    .toBool());
    // Counts lost links as the message engine reports them. The comparison adds 1 for a matching
    // event and 0 for any other.
    struct Lost : QObject
    {
        int count = 0;
        void customEvent(QEvent* e) override { count += int(e->type()) == MsgId::LanClientLost; }
    } linkLost;
    // Subscribed once the link is up, so the count covers losses from here on.
    VMsgEngine::instance()->subscribe(&linkLost, MsgId::LanClientLost);
    // Declared after the receiver and therefore run before it is destroyed, so the engine does not
    // keep a subscriber that is gone.
    auto unsubscribe = qScopeGuard([&linkLost] { VMsgEngine::instance()->unsubscribeAll(&linkLost); });
    int failed = 0;
    QObject::connect(client, &VLanClient::onTransferFileError, [&failed](const QString&, int) { ++failed; });
    int code = 3;
    InvokerHelper::waitUntil(60000, [&] { return (code = client->queryMediasInfo()) != 3; });
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(client->startTransfer());

    // The master's main thread held while the transfer runs.
    QThread::msleep(VLanServer::kPeerTimeoutMs + 2000);
    // Then the backup's: the call comes back once it is free again.
    EXPECT_TRUE(m_link.call("main.hold", {{"ms", int(VLanServer::kPeerTimeoutMs) + 2000}}, 120000).value("ok").toBool());

    int polls = 0;
    int silent = 0;
    const bool done = !InvokerHelper::waitUntil(900000, [&] {
        // Asks the backup in every 50th round; the count is tested first, so the other rounds make
        // no call. An answer without a state counts as a lost master.
        if (++polls % 50 == 0 && !m_link.call("lan.state").value("connected").toBool())
            ++silent;
        // Both conditions are needed for the end: nothing left in the queue and no transfer still
        // running.
        return VTransferManager::instance()->queueSize() == 0 && !VTransferManager::instance()->isTransferring();
    });
    EXPECT_TRUE(done) << "the transfer did not end";
    EXPECT_TRUE(client->isReplicaValid());
    EXPECT_EQ(linkLost.count, 0) << "the master lost its link";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(silent, 0) << "the backup took its master for lost while it was linked";
    const QStringList log = m_link.call("lan.log").value("lines").toStringList();
    // The samples taken during the transfer could miss a short loss between two polls. The
    // backup's log line about a disconnected master would still give it away.
    EXPECT_TRUE(log.filter(QStringLiteral("主端已断开")).isEmpty()) << log.join('\n').toStdString();
    EXPECT_TRUE(m_link.call("lan.state").value("connected").toBool());
    // Compares the size alone; the content of received files is compared in the case with the
    // small media.
    EXPECT_EQ(QFileInfo(target).size(), size);
}

// A preplan recalled through its commands on host A, which draws on the real
// engine, and replayed on host B (tests/commands/peerhost.cpp) over the
// loopback link: insert, pre-open and push-out make the same programs, layers
// and file items under the same ids on both, and A's output changes through
// the switch effect (read back before and after).

#include "commands/preplancommands.h"
#include "commands/preplaninvoker.h"
#include "core/configer.h"
#include "media/mediagroup.h"
#include "media/preplanmediaitem.h"
#include "model/programfileitem.h"
#include "model/programlayeritem.h"
#include "model/rendereffector.h"
#include "model/renderrect.h"
#include "tests/commands/enginehelpers.h"
#include "tests/commands/twohost.h"
#include "tests/keepservices.h"
#include "tests/preplangroupnames.h"

#include <QTemporaryDir>

namespace {

using namespace enginetest;

QStringList layerGuids(VProgramItem* program)
{
    QStringList guids;
    for (VProgramLayerItem* layer : program->layerList())
        guids << layer->guid();
    return guids;
}

QStringList fileGuids(VProgramItem* program)
{
    QStringList guids;
    for (VProgramFileItemBase* item : program->fileItems(-1))
        guids << item->guid();
    return guids;
}

// What host B holds under the program's guid, against what host A holds.
void expectSameIdsOnPeer(TwoHostLink& link, VProgramItem* program)
{
    const QVariantMap peer = link.call("program.ids", {{"guid", program->guid()}});
    ASSERT_TRUE(peer.value("exists").toBool()) << program->guid().toStdString();
    EXPECT_EQ(peer.value("canvas").toString(), program->canvas()->name());
    EXPECT_EQ(peer.value("useFlag").toInt(), program->useFlag());
    EXPECT_EQ(peer.value("prePlanId").toString(), program->prePlanId());
    EXPECT_EQ(peer.value("layers").toStringList(), layerGuids(program));
    EXPECT_EQ(peer.value("files").toStringList(), fileGuids(program));
    EXPECT_FALSE(fileGuids(program).isEmpty());
}

QStringList peerPrograms(TwoHostLink& link, const QString& canvas)
{
    return link.call("canvas.programs", {{"name", canvas}}).value("programs").toStringList();
}

QStringList guidsOf(const QList<VProgramItem*>& programs)
{
    QStringList guids;
    for (VProgramItem* program : programs)
        guids << program->guid();
    return guids;
}

}  // namespace

TEST(PreplanRecallTwoHosts, InsertPreOpenAndPushOutMakeTheSameIdsOnBothAndSwitchTheRealOutput)
{
    // The preplan-group list the library's preplans are added by.
    PrePlanGroupNamesStandIn preplanGroupList;

    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    CmdImpl::Preplan::installPreplanCommands();
    KeepServices<VPreplanInvokerServices> keepInvoker{preplanInvokerServices(), setPreplanInvokerServices};
    TwoHostLink link;
    ASSERT_TRUE(link.start()) << link.error().toStdString();
    const QVariantMap settings{{"RealMode", false}, {"RT_BlackOutput", false}, {"SwitchEffLen", 400},
                               {"SwtichEffType", 2}};
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        VConfiger::instance()->setValue(it.key(), it.value());
    ASSERT_TRUE(link.call("settings.set", {{"values", settings}}).value("ok").toBool());

    // Both hosts: the canvases, the library with one preplan sub-group and three pictures.
    auto* canvases = VCanvasManager::instance();
    VCanvasItem* output = canvases->createCanvas(VSafeObjectRegistry::createGuid(), "OutputCanvas", 64, 32);
    VCanvasItem* edit = canvases->createCanvas(VSafeObjectRegistry::createGuid(), "EditCanvas", 64, 32);
    ASSERT_NE(output->renderTarget(), nullptr);
    output->setBackColor(QColor(0, 0, 0));
    canvases->setCurrentCanvas(output);
    for (VCanvasItem* canvas : {output, edit})
        link.call("canvas.create", {{"guid", canvas->guid()}, {"name", canvas->name()}, {"current", canvas == output}});

    QTemporaryDir dir;
    auto* library = VMediaManager::instance();
    library->createDefaultGroups();
    const QString groupGuid = VSafeObjectRegistry::createGuid();
    ASSERT_NE(library->addGroup(groupGuid, "组1", 8, library->getMediaGroup(8), -1, true, true), nullptr);
    QMap<QString, VMediaItemBase*> pictures;
    QVariantMap peerFiles;
    for (const char* colour : {"red", "blue", "lime"}) {
        const QString path = dir.path() + "/" + colour + ".png";
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", QStringLiteral("color=c=%1:size=32x32").arg(colour), "-frames:v", "1",
                            path}));
        pictures[colour] = addLibraryFile(path);
        ASSERT_NE(pictures[colour], nullptr);
        peerFiles.insert(pictures[colour]->guid(), path);
    }
    const QString redGuid = pictures["red"]->guid();
    ASSERT_TRUE(link.call("library.setUp", {{"groupGuid", groupGuid}, {"groupName", "组1"}, {"clipGuid", redGuid},
                                            {"clipPath", peerFiles.take(redGuid)}})
                    .value("ok")
                    .toBool());
    ASSERT_EQ(link.call("library.addFiles", {{"files", peerFiles}}).value("added").toInt(), 2);

    auto* manager = VProgramManager::instance();
    auto place = [&](VProgramItem* program, const char* colour, double left) {
        return manager->addFileItem(VSafeObjectRegistry::createGuid(), pictures[colour], nullptr, program->layerAt(0),
                                    axisRect(left, 0, left + 32, 32), true, false, 0);
    };
    // The cue stored as a preplan: red left, blue right; host B loads the same record.
    VProgramItem* cue = manager->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, "Cue", {VSafeObjectRegistry::createGuid()}),
        true);
    ASSERT_NE(cue, nullptr);
    ASSERT_NE(place(cue, "red", 0), nullptr);
    ASSERT_NE(place(cue, "blue", 32), nullptr);
    VPrePlanMediaItem* preplan = library->addPrePlan(VSafeObjectRegistry::createGuid(), {cue}, "Cue", 0, 0, true);
    ASSERT_NE(preplan, nullptr);
    const QStringList storedFiles = fileGuids(cue);
    manager->removeProgram(cue);
    VDataPack record;
    preplan->record().save(record);
    ASSERT_EQ(link.call("preplan.load", {{"group", "组1"}, {"record", record.toBase64()}}).value("guid").toString(),
              preplan->guid());

    // On air: red left, lime right; host B has the program under the same ids.
    const QString onAirLayer = VSafeObjectRegistry::createGuid();
    VProgramItem* onAir = manager->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, "On air", {onAirLayer}), true);
    ASSERT_NE(onAir, nullptr);
    const QString onAirGuid = onAir->guid();
    link.call("program.createManaged", {{"guid", onAirGuid}, {"useFlag", 1}, {"name", "On air"},
                                        {"layers", QStringList{onAirLayer}}});
    ASSERT_NE(place(onAir, "red", 0), nullptr);
    ASSERT_NE(place(onAir, "lime", 32), nullptr);
    output->setCurrentProgram(onAir);
    onAir->play(api->alignedTime(1));

    ShownCanvas shown(api, output->renderTarget(), 64, 32);
    ASSERT_TRUE(shown.isValid());
    auto shows = [&](QRgb left, QRgb right) {
        return shown.waitShows({{QPoint(16, 16), left}, {QPoint(48, 16), right}});
    };
    ASSERT_TRUE(shows(qRgb(255, 0, 0), qRgb(0, 255, 0)));
    shown.saveLast("preplan_twohost_before_switch.png");

    // Insert into the edit canvas: one program beside what is there, the same on host B.
    const QList<VProgramItem*> editBefore = edit->programs();
    VPreplanInvoker::invoke(preplan);
    EXPECT_TRUE(link.forwardedTypes().contains(CmdImpl::Preplan::Insert::Type));
    ASSERT_EQ(edit->programs().size(), editBefore.size() + 1);
    VProgramItem* inserted = edit->programs().last();
    EXPECT_EQ(inserted->useFlag(), 2);
    EXPECT_EQ(inserted->prePlanId(), preplan->guid());
    for (const QString& guid : fileGuids(inserted))
        EXPECT_FALSE(storedFiles.contains(guid));
    expectSameIdsOnPeer(link, inserted);
    EXPECT_EQ(peerPrograms(link, "EditCanvas"), guidsOf(edit->programs()));

    // Switch the output: pre-open beside the old program, push-out through the switch effect.
    VPreplanInvoker::switchPrePlan(preplan, true, true);
    for (int type : {int(CmdImpl::Preplan::PreOpen::Type), int(CmdImpl::Preplan::PushOut::Type)})
        EXPECT_TRUE(link.forwardedTypes().contains(type)) << type;
    ASSERT_FALSE(output->programs().isEmpty());
    VProgramItem* recalled = output->programs().last();
    ASSERT_NE(recalled->guid(), onAirGuid);
    EXPECT_EQ(recalled->prePlanId(), preplan->guid());
    const auto recalledItems = recalled->fileItems(-1);
    ASSERT_EQ(recalledItems.size(), 2);
    // Blue enters through the switch effect; red continues on the old item's engine media.
    ASSERT_NE(recalledItems[1]->renderRect(), nullptr);
    EXPECT_EQ(recalledItems[1]->renderRect()->switchRole(), int(SwitchEnters));
    expectSameIdsOnPeer(link, recalled);
    for (const QString& guid : fileGuids(recalled))
        EXPECT_FALSE(fileGuids(inserted).contains(guid) || storedFiles.contains(guid));

    // The old program leaves both hosts when the switch ends; A shows the cue.
    ASSERT_TRUE(waitFor([&] { return !VSafeObjectRegistry::instance().contains(onAirGuid); }));
    EXPECT_EQ(output->programs(), QList<VProgramItem*>{recalled});
    EXPECT_TRUE(waitFor([&] { return peerPrograms(link, "OutputCanvas") == QStringList{recalled->guid()}; }, 20000))
        << peerPrograms(link, "OutputCanvas").join(' ').toStdString();
    EXPECT_TRUE(shows(qRgb(255, 0, 0), qRgb(0, 0, 255)));
    shown.saveLast("preplan_twohost_after_switch.png");

    link.stop();
    keepInvoker.restore();
    shown.close();
    EXPECT_TRUE(clearCase());
}

// Preplans on the real engine: the output canvas's program is stored as a
// preplan and recalled later by a switch (the continuing item takes over the
// engine media of the item showing the same medium, the other fades in) and by
// an insert; what the output canvas shows is read back from an off-screen window.

#include "commands/preplancommands.h"
#include "commands/preplaninvoker.h"
#include "core/configer.h"
#include "core/invoker.h"
#include "media/mediaengine.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/canvasmanager.h"
#include "model/preplanprograms.h"
#include "model/programengine.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/rendereffectcontroller.h"
#include "model/rendereffector.h"
#include "model/renderrect.h"
#include "model/renderrectmanager.h"
#include "model/videoplayerloader.h"
#include "tests/commands/enginehelpers.h"
#include "tests/keepservices.h"
#include "tests/questionanswers.h"
#include "tests/preplangroupnames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using namespace enginetest;

QStringList fileGuids(VProgramItem* program)
{
    QStringList guids;
    for (VProgramFileItemBase* item : program->fileItems(-1))
        guids << item->guid();
    return guids;
}

}  // namespace

TEST(PreplanOnEngine, StoredOutputIsRecalledBySwitchAndInsert)
{
    // The preplan-group list the library's preplans are added by.
    PrePlanGroupNamesStandIn preplanGroupList;

    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    // The switch and the insert run through the preplan commands, as in the program.
    KeepServices<VPreplanInvokerServices> keepInvoker{preplanInvokerServices(), setPreplanInvokerServices};
    CmdImpl::Preplan::installPreplanCommands();

    QTemporaryDir dir;
    QMap<QString, QString> pictures;
    for (const char* colour : {"red", "blue", "lime"}) {
        const QString path = dir.path() + "/" + colour + ".png";
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", QStringLiteral("color=c=%1:size=32x32").arg(colour), "-frames:v", "1",
                            path}));
        pictures.insert(colour, path);
    }

    auto* canvases = VCanvasManager::instance();
    VCanvasItem* output = canvases->createCanvas(VSafeObjectRegistry::createGuid(), "OutputCanvas", 64, 32);
    VCanvasItem* edit = canvases->createCanvas(VSafeObjectRegistry::createGuid(), "EditCanvas", 64, 32);
    ASSERT_NE(output->renderTarget(), nullptr);
    output->setBackColor(QColor(0, 0, 0));
    canvases->setCurrentCanvas(output);

    auto* media = VMediaManager::instance();
    media->createDefaultGroups();
    QMap<QString, VMediaItemBase*> library;
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
        library[it.key()] = media->addFile(VSafeObjectRegistry::createGuid(), media->getMediaGroup(1), it.value(),
                                           QFileInfo(it.value()).size(), false);
        ASSERT_NE(library[it.key()], nullptr);
    }
    media->initPool()->waitForDone();
    drain();
    ASSERT_NE(media->addGroup(VSafeObjectRegistry::createGuid(), "组1", 8, media->getMediaGroup(8), -1, true, true),
              nullptr);

    auto* manager = VProgramManager::instance();
    auto makeProgram = [manager](int useFlag, const QString& name) {
        return manager->createProgram(VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), useFlag,
                                                                       name, {VSafeObjectRegistry::createGuid()}),
                                      true);
    };
    auto place = [&](VProgramItem* program, const char* colour, double left) {
        return manager->addFileItem(VSafeObjectRegistry::createGuid(), library[colour], nullptr, program->layerAt(0),
                                    axisRect(left, 0, left + 32, 32), true, false, 0);
    };

    // The cue to store: red (continuing its progress) left, blue right.
    VProgramItem* cue = makeProgram(1, "Cue A");
    ASSERT_NE(cue, nullptr);
    VProgramFileItemBase* cueRed = place(cue, "red", 0);
    ASSERT_NE(place(cue, "blue", 32), nullptr);
    ASSERT_NE(cueRed, nullptr);
    cueRed->setContinueProgress(true, false);
    output->setCurrentProgram(cue);
    cue->play(api->alignedTime(1));
    // The snapshot is what the output canvas shows: wait until the cue is on it.
    const QString probe = dir.path() + "/probe.png";
    ASSERT_TRUE(waitFor([&] {
        api->requestRedraw();
        if (!api->captureImage(nullptr, output->renderTarget(), axisRect(0, 0, 64, 32), 64, 32, probe))
            return false;
        const QImage seen(probe);
        return !seen.isNull() && near(seen.pixel(16, 16), qRgb(255, 0, 0)) && near(seen.pixel(48, 16), qRgb(0, 0, 255));
    }));

    VConfiger::instance()->setValue("RealMode", true);
    VPrePlanMediaItem* preplan = media->addPrePlan(VSafeObjectRegistry::createGuid(), {cue}, "Cue A", 0, 0, true);
    ASSERT_NE(preplan, nullptr);
    // Its thumbnail is the snapshot of the output canvas: red left, blue right.
    EXPECT_TRUE(preplan->path().endsWith("__prepan.jpg")) << preplan->path().toStdString();
    const QImage snapshot = preplan->thumbnail().toImage();
    ASSERT_EQ(snapshot.size(), QSize(320, 240));
    EXPECT_TRUE(near(snapshot.pixel(80, 120), qRgb(255, 0, 0)));
    EXPECT_TRUE(near(snapshot.pixel(240, 120), qRgb(0, 0, 255)));
    snapshot.save(QCoreApplication::applicationDirPath() + "/preplan_thumbnail.png");
    EXPECT_EQ(preplan->planGroup(), "组1");
    ASSERT_EQ(preplan->content().childCount(), 1);
    EXPECT_EQ(preplan->content().childAt(0).attribute("guid").toString(), cue->guid());
    QStringList stored;
    for (const auto& file : preplan->mediaFiles())
        stored << file->guid;
    EXPECT_EQ(stored, fileGuids(cue));
    EXPECT_TRUE(preplan->mediaFiles().first()->continueProgress);
    EXPECT_TRUE(library["red"]->observers().contains(preplan));

    // Later the output shows red left and lime right.
    manager->removeProgram(cue);
    VProgramItem* onAir = makeProgram(1, "On air");
    VProgramFileItemBase* airRed = place(onAir, "red", 0);
    ASSERT_NE(place(onAir, "lime", 32), nullptr);
    ASSERT_NE(airRed, nullptr);
    output->setCurrentProgram(onAir);
    onAir->play(api->alignedTime(1));

    ShownCanvas shown(api, output->renderTarget(), 64, 32);
    ASSERT_TRUE(shown.isValid());
    const QImage& shot = shown.last();
    auto shows = [&](QRgb left, QRgb right) {
        return shown.waitShows({{QPoint(16, 16), left}, {QPoint(48, 16), right}});
    };
    ASSERT_TRUE(shows(qRgb(255, 0, 0), qRgb(0, 255, 0)));
    shown.saveLast("preplan_before_switch.png");

    // Switch: the preplan's program opens beside the old one under new ids.
    VConfiger::instance()->setValue("SwitchEffLen", 300);
    VConfiger::instance()->setValue("SwtichEffType", 2);
    VConfiger::instance()->setValue("RealMode", false);
    VConfiger::instance()->setValue("RT_BlackOutput", false);
    VPreplanInvoker::switchPrePlan(preplan, true, true);
    ASSERT_EQ(output->programs().size(), 2);
    VProgramItem* recalled = output->programs().last();
    EXPECT_EQ(recalled->name(), "Cue A");
    EXPECT_EQ(recalled->prePlanId(), preplan->guid());
    const auto recalledItems = recalled->fileItems(-1);
    ASSERT_EQ(recalledItems.size(), 2);
    for (const QString& guid : fileGuids(recalled))
        EXPECT_FALSE(stored.contains(guid));
    // The continuing red item shows the very engine media object of the old one, at once.
    EXPECT_EQ(recalledItems[0]->engineMedia(), airRed->engineMedia());
    ASSERT_NE(recalledItems[0]->renderRect(), nullptr);
    EXPECT_EQ(recalledItems[0]->renderRect()->switchRole(), 0);
    EXPECT_TRUE(recalledItems[0]->renderRect()->isEnabled());
    // Blue enters with the switch; the old red leaves with its sound left alone.
    EXPECT_EQ(recalledItems[1]->renderRect()->switchRole(), int(SwitchEnters));
    ASSERT_NE(airRed->renderRect(), nullptr);
    EXPECT_EQ(airRed->renderRect()->switchRole(), int(SwitchLeaves));
    EXPECT_FALSE(airRed->renderRect()->effector(2)->isVolumeEnabled());
    EXPECT_EQ(media->currentPrePlan(), preplan);
    EXPECT_TRUE(preplan->usingBits() & VPrePlanMediaItem::OutputPreOpened);

    const QString onAirGuid = onAir->guid();
    ASSERT_TRUE(waitFor([&] { return !VSafeObjectRegistry::instance().contains(onAirGuid); }));
    EXPECT_EQ(output->programs(), QList<VProgramItem*>{recalled});
    EXPECT_EQ(output->currentProgram(), recalled);
    EXPECT_TRUE(recalled->isPlaying());
    EXPECT_TRUE(shows(qRgb(255, 0, 0), qRgb(0, 0, 255)))
        << std::hex << (shot.isNull() ? 0u : shot.pixel(16, 16)) << " " << (shot.isNull() ? 0u : shot.pixel(48, 16));
    shown.saveLast("preplan_after_switch.png");

    // Insert on the output: a program there bears the preplan's name, so nothing is added.
    VConfiger::instance()->setValue("RealMode", true);
    QStringList warnings;
    QuestionAnswers told;
    told.reply = [&warnings](const VQuestion& q) {
        warnings << q.text;
        return int(VQuestion::Ok);
    };
    VPreplanInvoker::invoke(preplan);
    EXPECT_EQ(warnings, QStringList{"该预案正在播放中！"});
    EXPECT_EQ(told.asked.at(0).kind, VQuestion::Warning);
    EXPECT_EQ(output->programs().size(), 1);

    // Insert on the edit canvas: added beside what is there, shown at once.
    VConfiger::instance()->setValue("RealMode", false);
    const int editBefore = edit->programs().size();
    VPreplanInvoker::invoke(preplan);
    ASSERT_EQ(edit->programs().size(), editBefore + 1);
    VProgramItem* inserted = edit->programs().last();
    EXPECT_EQ(inserted->useFlag(), 2);
    EXPECT_EQ(edit->currentProgram(), inserted);
    for (VProgramFileItemBase* item : inserted->fileItems(-1))
        EXPECT_TRUE(item->renderRect() && item->renderRect()->isEnabled());
    EXPECT_TRUE(preplan->usingBits() & VPrePlanMediaItem::EditUsing);
    keepInvoker.restore();

    shown.close();
    EXPECT_TRUE(clearCase());
}

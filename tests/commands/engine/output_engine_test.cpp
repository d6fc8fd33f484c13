// Program output on the real engine: the edit canvas's program replaces the
// output canvas's with the configured switch effect; what the output canvas
// shows is read back from an off-screen window before and after, and the
// retired items and programs are gone once the switch ended.

#include "core/configer.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediagroup.h"
#include "media/mediaengine.h"
#include "media/mediamanager.h"
#include "model/canvasmanager.h"
#include "model/programengine.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/rendereffectcontroller.h"
#include "model/renderrectmanager.h"
#include "model/videoplayerloader.h"
#include "tests/commands/enginehelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using namespace enginetest;

// Counts the output switch's begin and end on the bus.
struct SwitchBus : QObject
{
    // Only these two messages are subscribed, so the list in seen can be compared as a whole.
    SwitchBus()
    {
        VMsgEngine::instance()->subscribe(this, MsgId::OutputSwitchBegin);
        VMsgEngine::instance()->subscribe(this, MsgId::OutputSwitchEnd);
    }
    // Without this the bus would keep a receiver that no longer exists.
    ~SwitchBus() override { VMsgEngine::instance()->unsubscribeAll(this); }
    // A bus message arrives as an event whose type is the message id, and the ids are kept in the
    // order of arrival.
    void customEvent(QEvent* e) override { seen << int(e->type()); }
    QList<int> seen;
};

}  // namespace

// Red plays on the output and blue waits in the edit program. The switch is started once and then
// followed in two ways: by its begin and end messages, and by the centre pixel of the output
// canvas. Only after the end message are the retired objects and the contents of both canvases
// checked, because the old items still take part in the fade.
TEST(ProgramOutput, TheEditProgramReplacesTheOutputWithTheConfiguredFadeAndTheOldItemsGo)
{
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);

    QTemporaryDir dir;
    const QString red = dir.path() + "/red.png";
    const QString blue = dir.path() + "/blue.png";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=64x32", "-frames:v", "1", red}));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=blue:size=64x32", "-frames:v", "1", blue}));

    auto* canvases = VCanvasManager::instance();
    VCanvasItem* output = canvases->createCanvas(VSafeObjectRegistry::createGuid(), "OutputCanvas", 64, 32);
    VCanvasItem* edit = canvases->createCanvas(VSafeObjectRegistry::createGuid(), "EditCanvas", 64, 32);
    ASSERT_NE(output->renderTarget(), nullptr);
    output->setBackColor(QColor(0, 0, 0));
    canvases->setCurrentCanvas(output);

    auto* media = VMediaManager::instance();
    media->createDefaultGroups();
    // Returns the item only after the pool has finished with the file and the posted results have
    // been delivered, so that it is ready to be placed.
    auto libraryItem = [media](const QString& path) {
        VMediaItemBase* item = media->addFile(VSafeObjectRegistry::createGuid(), media->getMediaGroup(1), path,
                                              QFileInfo(path).size(), false);
        media->initPool()->waitForDone();
        drain();
        return item;
    };
    VMediaItemBase* redMedia = libraryItem(red);
    VMediaItemBase* blueMedia = libraryItem(blue);
    ASSERT_TRUE(redMedia && blueMedia);

    auto* manager = VProgramManager::instance();
    // The flag decides the canvas: a program made with 1 goes to the output, one made with 2 to
    // the edit canvas.
    auto makeProgram = [manager](int useFlag, const QString& name) {
        return manager->createProgram(VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), useFlag,
                                                                       name, {VSafeObjectRegistry::createGuid()}),
                                      true);
    };
    VProgramItem* oldProgram = makeProgram(1, "On air");
    VProgramItem* editProgram = makeProgram(2, "Next");
    ASSERT_TRUE(oldProgram && editProgram);
    VProgramFileItemBase* oldItem = manager->addFileItem(VSafeObjectRegistry::createGuid(), redMedia, nullptr,
                                                         oldProgram->layerAt(0), axisRect(0, 0, 64, 32), true, false, 0);
    VProgramFileItemBase* editItem = manager->addFileItem(
        VSafeObjectRegistry::createGuid(), blueMedia, nullptr, editProgram->layerAt(0), axisRect(0, 0, 64, 32), true,
        false, 0);
    ASSERT_TRUE(oldItem && editItem);
    oldProgram->play(api->alignedTime(1));
    // Kept as strings, since the switch destroys both objects; oldProgram and oldItem must not be
    // used after it.
    const QString oldProgramGuid = oldProgram->guid();
    const QString oldItemGuid = oldItem->guid();

    // The output canvas shown in an off-screen window of its size.
    ShownCanvas shown(api, output->renderTarget(), 64, 32);
    ASSERT_TRUE(shown.isValid());
    const QImage& shot = shown.last();
    auto shows = [&](QRgb colour) { return shown.waitShows({{QPoint(32, 16), colour}}); };
    ASSERT_TRUE(shows(qRgb(255, 0, 0))) << "before: " << std::hex << (shot.isNull() ? 0u : shot.pixel(32, 16));
    shown.saveLast("program_output_before.png");

    // The configured switch: a 300 ms fade.
    VConfiger::instance()->setValue("SwitchEffLen", 300);
    // The key is spelled this way on purpose of matching the setting that is read; a corrected
    // spelling here would set a different key.
    VConfiger::instance()->setValue("SwtichEffType", 2);
    // Subscribed just before the switch, so that the begin message is caught.
    SwitchBus bus;
    manager->outputProgramDefault();
    EXPECT_EQ(VRenderEffectController::instance()->runningType(), 2) << "the switch is not the configured fade";
    // The begin message arrives before outputProgramDefault returns, and the end message must not
    // be there yet, because the 300 ms fade is still running.
    EXPECT_EQ(bus.seen, QList<int>{MsgId::OutputSwitchBegin});

    // The end comes only as the wait lets time and events pass.
    ASSERT_TRUE(waitFor([&] { return bus.seen.contains(MsgId::OutputSwitchEnd); }));
    EXPECT_TRUE(shows(qRgb(0, 0, 255))) << "after: " << std::hex << (shot.isNull() ? 0u : shot.pixel(32, 16));
    shown.saveLast("program_output_after.png");

    // The old program and its item are gone; the output holds the copy of the edit program.
    EXPECT_TRUE(waitFor([&] { return !VSafeObjectRegistry::instance().contains(oldItemGuid); }));
    EXPECT_FALSE(VSafeObjectRegistry::instance().contains(oldProgramGuid));
    ASSERT_EQ(output->programs().size(), 1);
    VProgramItem* onAir = output->programs().first();
    EXPECT_EQ(onAir->name(), "Next");
    // What is on air is a copy with a guid of its own, playing the same library item as the edit
    // program.
    EXPECT_NE(onAir->guid(), editProgram->guid());
    ASSERT_EQ(onAir->fileItems(-1).size(), 1);
    EXPECT_EQ(onAir->fileItems(-1).first()->media(), blueMedia);
    EXPECT_TRUE(onAir->isPlaying());
    // The edit canvas keeps its program and item.
    EXPECT_EQ(edit->programs(), QList<VProgramItem*>{editProgram});
    EXPECT_EQ(editProgram->fileItems(-1), QList<VProgramFileItemBase*>{editItem});

    // Closed before the case is cleared, while the output's render target still exists.
    shown.close();
    EXPECT_TRUE(clearCase());
}

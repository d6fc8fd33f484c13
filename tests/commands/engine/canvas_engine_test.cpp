// Canvas commands on the real engine: the output copied to the edit canvas
// shows the output's picture there, and clearing the edit canvas leaves only
// its background; read back from an off-screen window showing the edit canvas.

#include "commands/canvascommands.h"
#include "core/invoker.h"
#include "media/mediaengine.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/canvasmanager.h"
#include "model/programengine.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/renderrectmanager.h"
#include "model/videoplayerloader.h"
#include "tests/commands/enginehelpers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace enginetest;

// Puts a green picture on air, copies the output to the black edit canvas and clears that canvas
// again, reading the centre pixel after each step. The commands do the work, and the window only
// looks at the edit canvas's render target, so a colour seen there has passed through the engine.
// The item lists are checked as well, since a black picture alone would not tell an emptied
// program from a removed one.
TEST(CanvasCommandsOnEngine, TheCopiedOutputShowsOnTheEditCanvasAndClearingLeavesItsBackground)
{
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);

    QTemporaryDir dir;
    const QString green = dir.path() + "/green.png";
    // In ffmpeg's colour names lime is the full (0, 255, 0) that is compared below; green would be
    // (0, 128, 0).
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=lime:size=64x32", "-frames:v", "1", green}));

    auto* canvases = VCanvasManager::instance();
    VCanvasItem* output = canvases->createCanvas(VSafeObjectRegistry::createGuid(), "OutputCanvas", 64, 32);
    VCanvasItem* edit = canvases->createCanvas(VSafeObjectRegistry::createGuid(), "EditCanvas", 64, 32);
    ASSERT_NE(edit->renderTarget(), nullptr);
    edit->setBackColor(QColor(0, 0, 0));

    VMediaItemBase* greenMedia = addLibraryFile(green);
    ASSERT_TRUE(greenMedia);

    auto* manager = VProgramManager::instance();
    VProgramItem* onAir = manager->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, "On air", {VSafeObjectRegistry::createGuid()}),
        true);
    ASSERT_TRUE(onAir);
    ASSERT_TRUE(manager->addFileItem(VSafeObjectRegistry::createGuid(), greenMedia, nullptr, onAir->layerAt(0),
                                     axisRect(0, 0, 64, 32), true, false, 0));
    onAir->play(api->alignedTime(1));

    // The edit canvas shown in an off-screen window of its size.
    ShownCanvas shown(api, edit->renderTarget(), 64, 32);
    ASSERT_TRUE(shown.isValid());
    const QImage& shot = shown.last();
    auto shows = [&](QRgb colour) { return shown.waitShows({{QPoint(32, 16), colour}}); };
    // The edit canvas has to be black while the output already plays green, so that the green seen
    // later comes from the copy.
    ASSERT_TRUE(shows(qRgb(0, 0, 0))) << "before: " << std::hex << (shot.isNull() ? 0u : shot.pixel(32, 16));

    // The command is given only the output canvas; the edit canvas is not passed in, yet it must
    // end up with exactly one program.
    VCMD::runCommand(std::make_shared<CmdImpl::Canvas::CopyOutputToPreedit>(output));
    ASSERT_EQ(edit->programs().size(), 1);
    EXPECT_TRUE(shows(qRgb(0, 255, 0))) << "copied: " << std::hex << (shot.isNull() ? 0u : shot.pixel(32, 16));
    shown.saveLast("canvas_copied_to_edit.png");

    // The result is false here, where the case has locked no item.
    const Any lockedLeft = VCMD::runCommand(std::make_shared<CmdImpl::Canvas::ClearCanvas>(edit));
    EXPECT_FALSE(lockedLeft.cast<bool>());
    // Clearing empties the program but leaves it on the canvas.
    ASSERT_EQ(edit->programs().size(), 1);
    EXPECT_TRUE(edit->programs().first()->fileItems(-1).isEmpty());
    EXPECT_TRUE(shows(qRgb(0, 0, 0))) << "cleared: " << std::hex << (shot.isNull() ? 0u : shot.pixel(32, 16));
    shown.saveLast("canvas_cleared.png");
    // The output keeps its own item.
    EXPECT_EQ(onAir->fileItems(-1).size(), 1);

    // The window is closed first, while the render target it shows still exists.
    shown.close();
    EXPECT_TRUE(clearCase());
}

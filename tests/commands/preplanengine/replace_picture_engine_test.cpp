// A program on the output is removed and the same library picture is placed
// again in a new program, over and over, on the real engine. The engine media
// object of the new item often takes the address of the one just released,
// while the engine's reports about the old one are still on their way: the new
// item must show the picture at its place every time.

#include "model/programfileitem.h"
#include "model/renderrect.h"
#include "tests/commands/enginehelpers.h"

#include <QTemporaryDir>

namespace {

using namespace enginetest;

// Reads the canvas until (16,16) is near the colour, without turning the event
// loop, so that what the engine reports meanwhile stays queued.
bool showsWithoutEvents(ShownCanvas& shown, QRgb colour, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        const QImage& seen = shown.read();
        if (!seen.isNull() && near(seen.pixel(16, 16), colour))
            return true;
        QThread::msleep(5);
    }
    return false;
}

}  // namespace

TEST(SamePictureOnEngine, PlacedAgainAfterItsProgramIsRemovedIsShown)
{
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);

    QTemporaryDir dir;
    const QString path = dir.path() + "/red.png";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=32x32", "-frames:v", "1", path}));
    VMediaItemBase* red = addLibraryFile(path);
    ASSERT_NE(red, nullptr);

    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", 64, 32);
    ASSERT_NE(output->renderTarget(), nullptr);
    ShownCanvas shown(api, output->renderTarget(), 64, 32);
    ASSERT_TRUE(shown.isValid());

    auto* manager = VProgramManager::instance();
    auto onAir = [&](const QString& name) {
        VProgramItem* program = manager->createProgram(
            VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, name,
                                              {VSafeObjectRegistry::createGuid()}),
            true);
        if (!program)
            return program;
        if (!manager->addFileItem(VSafeObjectRegistry::createGuid(), red, nullptr, program->layerAt(0),
                                  axisRect(0, 0, 32, 32), true, false, 0))
            return static_cast<VProgramItem*>(nullptr);
        output->setCurrentProgram(program);
        program->play(api->alignedTime(1));
        return program;
    };

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // The first program shows the picture; its reports wait in the queue.
        VProgramItem* first = onAir("First");
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(showsWithoutEvents(shown, qRgb(255, 0, 0), 60000));

        // Removed, and the same picture placed again at once.
        manager->removeProgram(first);
        VProgramItem* second = onAir("Second");
        ASSERT_NE(second, nullptr);
        const auto items = second->fileItems(-1);
        ASSERT_EQ(items.size(), 1);
        EXPECT_TRUE(shown.waitShows({{QPoint(16, 16), qRgb(255, 0, 0)}, {QPoint(48, 16), qRgb(0, 0, 0)}}, 30000));
        ASSERT_NE(items[0]->renderRect(), nullptr);
        EXPECT_EQ(items[0]->renderRect()->destRect(), axisRect(0, 0, 32, 32));
        EXPECT_EQ(red->info().width, 32);
        EXPECT_EQ(red->info().height, 32);
        if (HasFailure()) {
            shown.saveLast("replace_picture_failed.png");
            break;
        }

        // Off the output again before the next round.
        manager->removeProgram(second);
        ASSERT_TRUE(shown.waitShows({{QPoint(16, 16), qRgb(0, 0, 0)}}));
    }
    shown.saveLast("replace_picture_last.png");
    shown.close();
    EXPECT_TRUE(clearCase());
}

// A picture on the output canvas replaced by a video through the program
// manager's replacement: the read-back picture turns from the picture's
// colour to the video's, and the old item is gone.

#include "commands/programfilereplace.h"
#include "core/configer.h"
#include "core/invoker.h"
#include "effects/effectcatalogue.h"
#include "media/mediaengine.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/canvasmanager.h"
#include "model/programengine.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/videoplayerloader.h"
#include "tests/commands/enginehelpers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace enginetest;

TEST(FileReplaceEngine, APictureReplacedByAVideoShowsTheVideo)
{
    initEffectCatalogue();
    VConfiger::instance()->setValue("RealMode", false);
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);

    QTemporaryDir dir;
    const QString picture = dir.path() + "/red.png";
    QImage red(64, 32, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(red.save(picture));
    const QString clip = dir.path() + "/blue.mp4";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=blue:size=64x32:rate=25:duration=20", "-pix_fmt", "yuv420p",
                        clip}));

    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", 64, 32);
    ASSERT_NE(output->renderTarget(), nullptr);

    VMediaItemBase* still = addLibraryFile(picture);
    VMediaItemBase* video = addLibraryFile(clip);
    ASSERT_TRUE(still && video);

    auto* manager = VProgramManager::instance();
    VProgramItem* program = manager->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, "On air",
                                          {VSafeObjectRegistry::createGuid()}),
        true);
    ASSERT_NE(program, nullptr);
    VProgramFileItemBase* old = manager->addFileItem(VSafeObjectRegistry::createGuid(), still, nullptr,
                                                     program->layerAt(0), axisRect(0, 0, 64, 32), true, true, 0);
    ASSERT_NE(old, nullptr);
    program->play(api->alignedTime(1));

    ShownCanvas shown(api, output->renderTarget(), 64, 32);
    ASSERT_TRUE(shown.isValid());
    const QImage& shot = shown.last();
    ASSERT_TRUE(shown.waitShows({{QPoint(32, 16), qRgb(255, 0, 0)}}))
        << std::hex << (shot.isNull() ? 0u : shot.pixel(32, 16));

    ASSERT_TRUE(manager->replaceFileItem(old, video, false));
    const QList<VProgramFileItemBase*> items = program->layerAt(0)->fileItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->media(), video);
    EXPECT_TRUE(shown.waitShows({{QPoint(32, 16), qRgb(0, 0, 255)}, {QPoint(2, 2), qRgb(0, 0, 255)}}))
        << std::hex << (shot.isNull() ? 0u : shot.pixel(32, 16));
    shown.saveLast("filereplace_video_shown.png");

    shown.close();
    EXPECT_TRUE(clearCase());
}

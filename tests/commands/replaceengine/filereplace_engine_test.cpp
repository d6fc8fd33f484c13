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

// An item that shares its engine media with another program's item gets new
// engine media of its own; its clone follows it onto the same new media, the
// other item keeps the old one, and the picture still shows in all three
// places. A batch renewal then gives the remaining item media of its own.
TEST(FileReplaceEngine, RenewedMediaReachesTheItemAndItsClonesAndShows)
{
    initEffectCatalogue();
    VConfiger::instance()->setValue("RealMode", false);
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);

    QTemporaryDir dir;
    const QString clip = dir.path() + "/green.mp4";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=0x00ff00:size=96x32:rate=25:duration=20", "-pix_fmt",
                        "yuv420p", clip}));
    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", 96, 32);
    ASSERT_NE(output->renderTarget(), nullptr);
    VMediaItemBase* video = addLibraryFile(clip);
    ASSERT_NE(video, nullptr);

    auto* manager = VProgramManager::instance();
    VProgramItem* program = manager->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, "On air",
                                          {VSafeObjectRegistry::createGuid()}),
        true);
    ASSERT_NE(program, nullptr);
    VProgramFileItemBase* first = manager->addFileItem(VSafeObjectRegistry::createGuid(), video, nullptr,
                                                       program->layerAt(0), axisRect(0, 0, 32, 32), true, true, 0);
    ASSERT_NE(first, nullptr);
    VEngineObject* shared = first->engineMedia();
    ASSERT_NE(shared, nullptr);
    VProgramFileItemBase* sharing = manager->addFileItem(VSafeObjectRegistry::createGuid(), video, shared,
                                                         program->layerAt(0), axisRect(32, 0, 64, 32), true, true, 0);
    ASSERT_NE(sharing, nullptr);
    VProgramFileItemBase* clone = sharing->clone(VSafeObjectRegistry::createGuid(), axisRect(64, 0, 96, 32), nullptr, -1);
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(sharing->engineMedia(), shared);
    ASSERT_EQ(clone->engineMedia(), shared);
    ASSERT_NE(clone->cloneId(), QString("null"));
    program->play(api->alignedTime(1));

    ShownCanvas shown(api, output->renderTarget(), 96, 32);
    ASSERT_TRUE(shown.isValid());
    const std::vector<std::pair<QPoint, QRgb>> allThree = {
        {QPoint(16, 16), qRgb(0, 255, 0)}, {QPoint(48, 16), qRgb(0, 255, 0)}, {QPoint(80, 16), qRgb(0, 255, 0)}};
    ASSERT_TRUE(shown.waitShows(allThree));

    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::ReplaceNewCore>(sharing->guid()));
    VEngineObject* renewed = sharing->engineMedia();
    ASSERT_NE(renewed, nullptr);
    EXPECT_NE(renewed, shared);
    EXPECT_EQ(first->engineMedia(), shared) << "the other program's item keeps its media";
    EXPECT_EQ(clone->engineMedia(), renewed) << "the clone follows onto the new media";
    EXPECT_EQ(sharing->renderRect()->engineObject(), renewed);
    EXPECT_EQ(clone->renderRect()->engineObject(), renewed);
    EXPECT_EQ(video->usersOfCore(renewed).size(), 2);
    EXPECT_TRUE(shown.waitShows(allThree)) << "the new media shows in both places";

    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::BatchReplaceNewCore>(QList<QString>{first->guid()}));
    EXPECT_NE(first->engineMedia(), shared);
    EXPECT_NE(first->engineMedia(), renewed);
    EXPECT_EQ(clone->engineMedia(), renewed);
    EXPECT_TRUE(shown.waitShows(allThree));
    shown.saveLast("filereplace_renewed_shown.png");

    shown.close();
    EXPECT_TRUE(clearCase());
}

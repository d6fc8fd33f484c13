// A video dropped on a layer through the add command plays on a headless
// canvas with Hsla, Clip and Border present and switched off; switching the
// border on changes the read-back picture.

#include "commands/programfileplacement.h"
#include "core/invoker.h"
#include "effects/effectcatalogue.h"
#include "effects/rendereffectobj.h"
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

TEST(FileDrop, ADroppedVideoPlaysWithItsDefaultEffectsOffAndAnEffectSwitchedOnShows)
{
    initEffectCatalogue();
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);

    QTemporaryDir dir;
    const QString clip = dir.path() + "/blue.mp4";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=blue:size=64x32:rate=25:duration=20", "-pix_fmt", "yuv420p",
                        clip}));

    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", 64, 32);
    ASSERT_NE(output->renderTarget(), nullptr);

    VMediaItemBase* video = addLibraryFile(clip);
    ASSERT_NE(video, nullptr);

    auto* manager = VProgramManager::instance();
    VProgramItem* program = manager->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, "On air",
                                          {VSafeObjectRegistry::createGuid()}),
        true);
    ASSERT_NE(program, nullptr);

    auto add = std::make_shared<CmdImpl::ProgramFile::Add>(video, program->layerAt(0), axisRect(0, 0, 64, 32), 0);
    auto* item = VCMD::runCommand(add).cast<VProgramFileItemBase*>();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->guid(), add->fileGuid());
    ASSERT_NE(item->renderRect(), nullptr);
    for (int id : {25, 26, 10}) {
        SCOPED_TRACE(id);
        const auto effect = item->renderRect()->effectInstance(id);
        ASSERT_TRUE(effect) << "the default effect is missing";
        EXPECT_FALSE(effect->isEnabled());
    }
    program->play(api->alignedTime(1));

    ShownCanvas shown(api, output->renderTarget(), 64, 32);
    ASSERT_TRUE(shown.isValid());
    const QImage& shot = shown.last();
    auto shows = [&](int x, int y, QRgb colour) { return shown.waitShows({{QPoint(x, y), colour}}); };
    // Playing, with the effects off: blue up to the edge.
    ASSERT_TRUE(shows(2, 16, qRgb(0, 0, 255))) << std::hex << (shot.isNull() ? 0u : shot.pixel(2, 16));
    EXPECT_TRUE(near(shot.pixel(32, 16), qRgb(0, 0, 255)));
    shown.saveLast("filedrop_effects_off.png");

    // A red border, still switched off, changes nothing; switched on, it frames the picture.
    EffectParams border = getEffectParams(10);
    setEffectParamValue(border, "border", 0.1f);
    setEffectParamValue(border, "color_g", 0.0f);
    setEffectParamValue(border, "color_b", 0.0f);
    item->modifyEffect(10, border);
    EXPECT_TRUE(shows(2, 16, qRgb(0, 0, 255)));
    item->enableEffect(10, true);
    EXPECT_TRUE(item->renderRect()->effectInstance(10)->isEnabled());
    EXPECT_TRUE(shown.waitShows({{QPoint(2, 16), qRgb(255, 0, 0)}, {QPoint(32, 16), qRgb(0, 0, 255)}}))
        << "edge " << std::hex << shot.pixel(2, 16) << ", middle " << shot.pixel(32, 16);
    shown.saveLast("filedrop_border_on.png");

    shown.close();
    EXPECT_TRUE(clearCase());
}

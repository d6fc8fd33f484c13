// An effect switched through the effect commands on the real engine: the
// read-back picture of a red item turns cyan under the invert effect and red
// again when the effect is switched off.

#include "commands/programfileeffectcommands.h"
#include "core/invoker.h"
#include "effects/effectcatalogue.h"
#include "effects/effectengine.h"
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
using namespace CmdImpl::ProgramFile;

// Places a red picture on a layer of the output, then adds, enables, disables and removes one
// effect by command, with the item's guid and the effect id as the only link between the steps.
// Each switch is judged by the centre pixel read back from the canvas. The removal is judged on
// the render rect, because the picture is already red by then and would look the same with the
// effect still attached.
TEST(FileItemEffects, SwitchingAnEffectOnAndOffChangesTheReadBackPicture)
{
    constexpr int kInvert = 5;
    // Filled first, because getEffectParams below takes the effect's parameters by its id.
    initEffectCatalogue();
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    // Installing the real engine must also have provided an effect engine, or the commands would
    // have nothing to build the effect with.
    ASSERT_NE(VEffectEngine::current(), nullptr);

    QTemporaryDir dir;
    const QString red = dir.path() + "/red.png";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=64x32", "-frames:v", "1", red}));

    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", 64, 32);
    ASSERT_NE(output->renderTarget(), nullptr);

    VMediaItemBase* redMedia = addLibraryFile(red);
    ASSERT_TRUE(redMedia);

    auto* manager = VProgramManager::instance();
    VProgramItem* program = manager->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, "On air",
                                          {VSafeObjectRegistry::createGuid()}),
        true);
    ASSERT_TRUE(program);
    VProgramFileItemBase* item = manager->addFileItem(VSafeObjectRegistry::createGuid(), redMedia, nullptr,
                                                      program->layerAt(0), axisRect(0, 0, 64, 32), true, false, 0);
    ASSERT_TRUE(item);
    program->play(api->alignedTime(1));

    ShownCanvas shown(api, output->renderTarget(), 64, 32);
    ASSERT_TRUE(shown.isValid());
    const QImage& shot = shown.last();
    auto shows = [&](QRgb colour) { return shown.waitShows({{QPoint(32, 16), colour}}); };
    // Printed in hex as alpha, red, green, blue: plain red reads ffff0000. A null picture gives 0,
    // as it has no pixel to read.
    auto pixel = [&] { return shot.isNull() ? 0u : shot.pixel(32, 16); };
    ASSERT_TRUE(shows(qRgb(255, 0, 0))) << "plain: " << std::hex << pixel();

    // Added switched off, as placed items get their default effects.
    VCMD::runCommand(std::make_shared<AddEffect>(item->guid(), kInvert, getEffectParams(kInvert)));
    VCMD::runCommand(std::make_shared<EnableEffect>(item->guid(), kInvert, 0));
    EXPECT_TRUE(shows(qRgb(255, 0, 0))) << "switched off: " << std::hex << pixel();

    VCMD::runCommand(std::make_shared<EnableEffect>(item->guid(), kInvert, 1));
    // Inverting takes each channel from 255: (255, 0, 0) becomes (0, 255, 255).
    EXPECT_TRUE(shows(qRgb(0, 255, 255))) << "switched on: " << std::hex << pixel();
    shown.saveLast("file_item_effect_on.png");

    VCMD::runCommand(std::make_shared<EnableEffect>(item->guid(), kInvert, 0));
    // The effect is still attached at this point, so red shows that the disabled state alone takes
    // it out of the picture.
    EXPECT_TRUE(shows(qRgb(255, 0, 0))) << "off again: " << std::hex << pixel();

    VCMD::runCommand(std::make_shared<RemoveEffect>(item->guid(), kInvert));
    EXPECT_FALSE(item->renderRect()->effectInstance(kInvert));
    shown.close();
    EXPECT_TRUE(clearCase());
}

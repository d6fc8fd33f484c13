// A presentation on the real engine: added to the library (converted by the
// real runner), placed on the output canvas and read back from the engine's
// window; the office page command turns to slide 2, which the canvas shows
// once the cross-fade has ended.
#include "commands/officecommands.h"
#include "commands/programfileplacement.h"
#include "media/office/powerpointmediaitem.h"
#include "model/programlayeritem.h"
#include "tests/commands/enginehelpers.h"
#include "tests/media/office/ppt/pptfixture.h"

using namespace enginetest;

namespace {

constexpr int kCanvasWidth = 1280;
constexpr int kCanvasHeight = 720;

TEST(PptOnTheEngine, TheFirstSlideShowsAndThePageCommandTurnsIt)
{
    ASSERT_TRUE(PptTest::shows().made) << "the office suite made no presentation";
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", kCanvasWidth, kCanvasHeight);
    auto* show = dynamic_cast<VPowerPointMediaItem*>(addLibraryFile(PptTest::shows().three));
    ASSERT_NE(show, nullptr);
    ASSERT_TRUE(enginetest::waitFor([&] { return PptTest::settled(*show); }, 120000));
    ASSERT_EQ(show->initState(), InitReady) << show->info().excp.toStdString();

    VProgramItem* program = onAirProgram();
    ASSERT_NE(program, nullptr);
    auto* placed = VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Add>(
                                        show, program->layerAt(0), axisRect(0, 0, kCanvasWidth, kCanvasHeight), 0))
                       .cast<VProgramFileItemBase*>();
    ASSERT_NE(placed, nullptr);
    program->play(api->alignedTime(1));

    ShownCanvas shown(api, output->renderTarget(), kCanvasWidth, kCanvasHeight);
    ASSERT_TRUE(shown.isValid());
    // Slide 1: the yellow box in the top-left quarter on red, the right way up.
    const QPoint box(kCanvasWidth * 2 / 10, kCanvasHeight * 2 / 10);
    const QPoint background(kCanvasWidth * 9 / 10, kCanvasHeight * 9 / 10);
    const QPoint mirrored(kCanvasWidth * 8 / 10, kCanvasHeight * 8 / 10);
    const bool first = shown.waitShows({{box, PptTest::kBoxColour},
                                        {background, PptTest::kSlideColours[0]},
                                        {mirrored, PptTest::kSlideColours[0]}},
                                       30000);
    shown.saveLast("ppt_engine_slide1.png");
    ASSERT_TRUE(first);

    VCMD::runCommand(std::make_shared<CmdImpl::Media::OfficePrevNext>(show, false));
    EXPECT_EQ(show->currentPage(), 1);
    // While the page fades the box is between yellow and green; after 2 s it is gone.
    ASSERT_TRUE(enginetest::waitFor([&] { return show->transitionElapsed() < 0; }, 30000));
    EXPECT_TRUE(shown.waitShows({{box, PptTest::kSlideColours[1]}, {background, PptTest::kSlideColours[1]}}, 30000));
    EXPECT_TRUE(enginetest::waitFor(
        [&] {
            const QRgb seen = shown.read().pixel(box);
            return std::abs(qRed(seen) - qRed(PptTest::kSlideColours[1])) <= 6 &&
                   std::abs(qGreen(seen) - qGreen(PptTest::kSlideColours[1])) <= 6;
        },
        30000));
    shown.saveLast("ppt_engine_slide2.png");

    shown.close();
    ASSERT_TRUE(clearCase());
}

}  // namespace

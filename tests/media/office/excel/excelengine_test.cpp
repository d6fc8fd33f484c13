// A workbook added to the library and placed on the output canvas: the real
// engine draws its first page (read back from the canvas, the right way up),
// and the next page reaches the running canvas.
#include "commands/programfileplacement.h"
#include "media/office/excelmediaitem.h"
#include "model/programlayeritem.h"
#include "tests/commands/enginehelpers.h"
#include "tests/media/office/excel/workbookfixture.h"

using namespace enginetest;

namespace {

constexpr int kCanvasWidth = 1280;
constexpr int kCanvasHeight = 720;

TEST(ExcelOnTheEngine, TheFirstPageIsDrawnTheRightWayUpAndTheNextFollows)
{
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", kCanvasWidth, kCanvasHeight);
    QTemporaryDir folder;
    const QString path = folder.filePath("onair.xlsx");
    ASSERT_TRUE(ExcelTest::makeWorkbook(path));
    auto* workbook = dynamic_cast<VExcelMediaItem*>(addLibraryFile(path));
    ASSERT_NE(workbook, nullptr);
    ASSERT_TRUE(ExcelTest::waitForState(workbook, InitReady)) << workbook->info().excp.toStdString();

    // Page 1 of 1124 x 794 shown 1:1 at the canvas's top left.
    VProgramItem* program = onAirProgram();
    ASSERT_NE(program, nullptr);
    auto* placed =
        VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Add>(workbook, program->layerAt(0),
                                                                     axisRect(0, 0, 1124, 794), 0))
            .cast<VProgramFileItemBase*>();
    ASSERT_NE(placed, nullptr);
    program->play(api->alignedTime(1));

    // Where the page's pixels are: the red cell in the upper left, white below
    // it and to the right; a flipped picture puts red at the bottom.
    const QImage page = workbook->currentImage(true);
    ASSERT_EQ(page.size(), QSize(1124, 794));
    // A point inside the red cell, clear of its text: a 7 x 7 block all red.
    auto allRed = [&page](int cx, int cy) {
        for (int y = cy - 3; y <= cy + 3; ++y)
            for (int x = cx - 3; x <= cx + 3; ++x)
                if (!near(page.pixel(x, y), qRgb(0xDD, 0x1E, 0x1E)))
                    return false;
        return true;
    };
    QPoint red(-1, -1);
    for (int y = 3; y < 400 && red.x() < 0; ++y)
        for (int x = 3; x < 400 && red.x() < 0; ++x)
            if (allRed(x, y))
                red = QPoint(x, y);
    ASSERT_GE(red.x(), 0) << "no red cell on page 1";
    const QPoint mirrored(red.x(), 793 - red.y());

    ShownCanvas shown(api, output->renderTarget(), kCanvasWidth, kCanvasHeight);
    ASSERT_TRUE(shown.isValid());
    const bool upright = shown.waitShows({{red, qRgb(0xDD, 0x1E, 0x1E)},
                                          {mirrored, qRgb(255, 255, 255)},
                                          {QPoint(30, 30), qRgb(255, 255, 255)},
                                          {QPoint(1200, 100), qRgb(0, 0, 0)}},
                                         30000);
    shown.saveLast("excel_engine_first_page.png");
    ASSERT_TRUE(upright);

    // The last page (the "Beta" sheet: blue, no red) reaches the running canvas.
    workbook->setPage(workbook->pageCount() - 1);
    EXPECT_TRUE(shown.waitShows({{red, qRgb(255, 255, 255)}}, 30000));
    shown.saveLast("excel_engine_last_page.png");
    int blue = 0;
    for (int y = 0; y < 794; y += 2)
        for (int x = 0; x < 1124; x += 2)
            blue += near(shown.last().pixel(x, y), qRgb(0x1E, 0x3C, 0xC8));
    EXPECT_GT(blue, 50);

    shown.close();
    ASSERT_TRUE(clearCase());
}

}  // namespace

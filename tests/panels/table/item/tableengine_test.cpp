// A table on the real engine: added through AddTable, given an asymmetric
// table through TableSetting, placed on the output canvas and read back from
// the engine's window, the right way up; a new table through the command
// shows on the running canvas.
#include "commands/mediaaddcommands.h"
#include "commands/programfileplacement.h"
#include "commands/tablecommands.h"
#include "media/table/tablemediaitem.h"
#include "model/programlayeritem.h"
#include "tests/commands/enginehelpers.h"
#include "tests/panels/table/item/tableitemfixture.h"

using namespace enginetest;
using namespace TableTest;

namespace {

constexpr int kCanvasWidth = 1280;
constexpr int kCanvasHeight = 720;
// The table of 4 rows x 3 columns is 241 x 121 pixels; it is shown at twice its size.
const QPoint kAt(100, 100);
constexpr int kScale = 2;

QPoint canvasPoint(int x, int y)
{
    return kAt + QPoint(x * kScale, y * kScale);
}

// Bright (text) pixels inside a cell's middle part on the canvas.
int brightPixels(const QImage& canvas, const QRect& cellInTable)
{
    int count = 0;
    const QRect r(canvasPoint(cellInTable.left(), cellInTable.top()),
                  canvasPoint(cellInTable.right(), cellInTable.bottom()));
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += qGray(canvas.pixel(x, y)) > 200 ? 1 : 0;
    return count;
}

TEST(TableOnTheEngine, TheTableIsDrawnOnTheCanvasTheRightWayUp)
{
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", kCanvasWidth, kCanvasHeight);
    auto* table = dynamic_cast<VTableMediaItem*>(CmdImpl::Media::runAddCommand(
        std::make_shared<CmdImpl::Media::AddTable>(VSafeObjectRegistry::createGuid(), materialGroup())));
    ASSERT_NE(table, nullptr);
    VCMD::runCommand(std::make_shared<CmdImpl::Media::TableSetting>(table, asymmetricTable(4, 3)));
    ASSERT_EQ(QSize(table->info().width, table->info().height), QSize(241, 121));

    VProgramItem* program = onAirProgram();
    ASSERT_NE(program, nullptr);
    auto* placed = VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Add>(
                                        table, program->layerAt(0),
                                        axisRect(kAt.x(), kAt.y(), kAt.x() + 241 * kScale, kAt.y() + 121 * kScale), 0))
                       .cast<VProgramFileItemBase*>();
    ASSERT_NE(placed, nullptr);
    program->play(api->alignedTime(1));

    ShownCanvas shown(api, output->renderTarget(), kCanvasWidth, kCanvasHeight);
    ASSERT_TRUE(shown.isValid());
    // Red top-left cell, green in the middle of the top row, blue bottom-right
    // cell, black cells between them: a flipped or mirrored picture fails.
    const bool upright = shown.waitShows({{canvasPoint(8, 5), qRgb(200, 30, 30)},
                                          {canvasPoint(88, 5), qRgb(30, 170, 60)},
                                          {canvasPoint(230, 112), qRgb(30, 60, 200)},
                                          {canvasPoint(8, 112), qRgb(0, 0, 0)},
                                          {canvasPoint(230, 5), qRgb(0, 0, 0)}},
                                         30000);
    shown.saveLast("table_engine_canvas.png");
    ASSERT_TRUE(upright);
    // White grid lines between the cells and the texts in their cells.
    EXPECT_GT(qGray(shown.last().pixel(canvasPoint(80, 50))), 150);
    EXPECT_GT(brightPixels(shown.last(), QRect(10, 4, 60, 22)), 20) << "TOP";
    EXPECT_GT(brightPixels(shown.last(), QRect(165, 94, 70, 22)), 20) << "BOTTOM";
    EXPECT_EQ(brightPixels(shown.last(), QRect(10, 94, 60, 22)), 0) << "the bottom-left cell is empty";

    // A new table reaches the running canvas: now the top-left cell is yellow.
    VTableForm form(table->tableData(), nullptr);
    form.tableView()->tableModel()->setData(form.tableView()->model()->index(0, 0),
                                            QBrush(QColor(230, 220, 20), Qt::SolidPattern), Qt::BackgroundRole);
    VCMD::runCommand(std::make_shared<CmdImpl::Media::TableSetting>(table, form.saveData()));
    EXPECT_TRUE(shown.waitShows({{canvasPoint(8, 5), qRgb(230, 220, 20)}, {canvasPoint(230, 112), qRgb(30, 60, 200)}},
                                30000));
    shown.saveLast("table_engine_changed.png");

    // A table of another size: the engine takes the new picture and the
    // placement shows it whole, still the right way up.
    VCMD::runCommand(std::make_shared<CmdImpl::Media::TableSetting>(table, asymmetricTable(2, 6)));
    ASSERT_EQ(QSize(table->info().width, table->info().height), QSize(481, 61));
    // Columns of 40 and rows of 60 placement pixels: red first cell, blue last one.
    EXPECT_TRUE(shown.waitShows({{canvasPoint(8, 5), qRgb(200, 30, 30)},
                                 {canvasPoint(235, 115), qRgb(30, 60, 200)},
                                 {canvasPoint(8, 115), qRgb(0, 0, 0)}},
                                30000));
    shown.saveLast("table_engine_resized.png");

    shown.close();
    ASSERT_TRUE(clearCase());
}

}  // namespace

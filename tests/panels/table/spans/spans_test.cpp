// Rows, columns and merged areas of the table grid: content, sizes and areas
// move together, merges keep the right content, and each operation is one
// undo step.
#include "tablefixture.h"

#include "ui/mirrorretreat.h"

#include <QSignalSpy>

#include <functional>

using TableTest::GridTest;

namespace {

// Checks that inserting, removing, merging and splitting keep cell content, line sizes and merged
// areas in step. Tests set up content and sizes, choose a current cell or a selection, call one
// operation on the view and then compare texts, sizes and the list of areas. Inserting works from
// the current cell and the remove and merge calls from the selection, so that choice must come
// before the call. Areas are QRects with x as column and y as row, the reverse of the (row,
// column) order of the cell helpers. Undo is checked by comparing the whole table in byte form.
class SpansTest : public GridTest
{
};

TEST_F(SpansTest, InsertingARowKeepsTheSameContentCurrentAndSizesWithTheirRows)
{
    struct Case
    {
        bool before;
        int currentAfter;  // the row of the content that was current
        int newRow;
    };
    // Inserting before row 2 pushes the current content to row 3 and leaves row 2 new. Inserting
    // after it keeps the content at row 2 and makes row 3 new. Either way the old row 3 ends at
    // row 4.
    for (const Case& c : {Case{true, 3, 2}, Case{false, 2, 3}}) {
        SCOPED_TRACE(c.before ? "before" : "after");
        // Each case needs an untouched table of 10 rows, so the fixture's view is replaced.
        view = std::make_unique<VTableView>();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        setText(2, 1, QStringLiteral("current"));
        setText(3, 1, QStringLiteral("below"));
        view->setRowHeight(2, 50);
        view->setRowHeight(3, 60);
        view->setRowHeight(9, 44);
        view->setCurrentIndex(cell(2, 1));
        // The spy starts after the set-up, so its single entry belongs to the insertion.
        QSignalSpy counts(view.get(), &VTableView::rowCountChanged_s);

        view->insertRow(c.before);

        EXPECT_EQ(view->rowCount(), 11);
        ASSERT_EQ(counts.count(), 1);
        EXPECT_EQ(counts.at(0).at(0).toInt(), 10);
        EXPECT_EQ(counts.at(0).at(1).toInt(), 11);
        EXPECT_EQ(view->currentIndex(), cell(c.currentAfter, 1));
        EXPECT_EQ(text(c.currentAfter, 1), QStringLiteral("current"));
        EXPECT_EQ(text(4, 1), QStringLiteral("below"));
        EXPECT_TRUE(text(c.newRow, 1).isEmpty());
        EXPECT_EQ(view->rowHeight(c.newRow), view->defaultRowHeight());
        EXPECT_EQ(view->rowHeight(c.currentAfter), 50);
        EXPECT_EQ(view->rowHeight(4), 60);
        // Row 9 was the last row. Its height has to follow it to row 10, which did not exist
        // before the call.
        EXPECT_EQ(view->rowHeight(10), 44);
    }
}

TEST_F(SpansTest, InsertingAColumnMovesWidthsAndContent)
{
    setText(0, 2, QStringLiteral("C"));
    view->setColumnWidth(2, 120);
    view->setColumnWidth(3, 40);
    view->setCurrentIndex(cell(0, 2));
    QSignalSpy counts(view.get(), &VTableView::columnCountChanged_s);
    view->insertColumn(true);
    EXPECT_EQ(view->columnCount(), 9);
    ASSERT_EQ(counts.count(), 1);
    EXPECT_EQ(counts.at(0).at(1).toInt(), 9);
    EXPECT_EQ(view->currentIndex(), cell(0, 3));
    EXPECT_EQ(text(0, 3), QStringLiteral("C"));
    // The new column takes index 2 with the default width, while the widths 120 and 40 move on
    // with their columns to 3 and 4.
    EXPECT_EQ(view->columnWidth(2), view->defaultColumnWidth());
    EXPECT_EQ(view->columnWidth(3), 120);
    EXPECT_EQ(view->columnWidth(4), 40);
}

TEST_F(SpansTest, InsertingStopsAtTheCellLimitSoTheTableCanBeReadBack)
{
    view->setRowCount(VTableModel::MaxCells / 8);  // 250 x 8: full
    view->setCurrentIndex(cell(3, 3));
    view->enableUndo();
    QSignalSpy rows(view.get(), &VTableView::rowCountChanged_s);
    QSignalSpy columns(view.get(), &VTableView::columnCountChanged_s);
    // The table holds 250 x 8 = 2000 cells, exactly the limit. A further row would make 2008 and a
    // further column 2250, so both calls are refused and send no signal.
    view->insertRow(true);
    view->insertColumn(false);
    EXPECT_EQ(view->rowCount(), 250);
    EXPECT_EQ(view->columnCount(), 8);
    EXPECT_EQ(rows.count(), 0);
    EXPECT_EQ(columns.count(), 0);

    // Below the limit again, a row fits, and its undo snapshot reads back.
    select(0, 0, 0, 0);
    view->removeRows();
    view->setCurrentIndex(cell(3, 3));
    // Removing a row leaves 249 x 8 = 1992 cells. One more row brings back exactly 2000, which is
    // still allowed.
    view->insertRow(false);
    EXPECT_EQ(view->rowCount(), 250);
    view->history()->undo();
    // Only the insertion is undone; the removal before it stays.
    EXPECT_EQ(view->rowCount(), 249);
}

TEST_F(SpansTest, InsertingInsideAnAreaGrowsItAndAtItsTopMovesIt)
{
    struct Case
    {
        const char* name;
        bool rows;
        bool before;
        int currentRow;
        int currentColumn;
        QRect after;
    };
    // The area covers columns 1-2 of rows 2-4.
    const QRect area(1, 2, 2, 3);
    // What counts is the index of the new line. At or before the first line of the area it moves
    // the area: a new row 2 shifts the top from 2 to 3. Behind the first line and up to the last
    // it grows the area: a new row 3 lies between rows 2 and 4, so the height goes from 3 to 4.
    // Past the last line, as with a new row 5, the area stays as it is.
    const Case cases[] = {
        {"row inside", true, true, 3, 0, QRect(1, 2, 2, 4)},
        {"row after the bottom", true, false, 4, 0, area},
        {"row at the top", true, true, 2, 0, QRect(1, 3, 2, 3)},
        {"row above", true, false, 0, 0, QRect(1, 3, 2, 3)},
        {"column inside", false, false, 0, 1, QRect(1, 2, 3, 3)},
        {"column at the left", false, true, 0, 1, QRect(2, 2, 2, 3)},
        {"column right of it", false, true, 0, 3, area},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view = std::make_unique<VTableView>();
        setText(2, 1, QStringLiteral("area"));
        select(2, 1, 4, 2);
        view->mergeOrSplit();
        ASSERT_EQ(view->spans(), QList<QRect>{area});
        view->setCurrentIndex(cell(c.currentRow, c.currentColumn));
        if (c.rows)
            view->insertRow(c.before);
        else
            view->insertColumn(c.before);
        EXPECT_EQ(view->spans(), QList<QRect>{c.after});
        // The span the view reports for the anchor cell has to agree with the recorded area.
        EXPECT_EQ(view->rowSpan(c.after.top(), c.after.left()), c.after.height());
        EXPECT_EQ(view->columnSpan(c.after.top(), c.after.left()), c.after.width());
        EXPECT_EQ(text(c.after.top(), c.after.left()), QStringLiteral("area"));
    }
}

TEST_F(SpansTest, RemovingTheTopRowOfATwoRowAreaMovesTheAnchorContent)
{
    QFont font(QStringLiteral("DejaVu Sans"), 20);
    setText(2, 1, QStringLiteral("merged"));
    model()->setData(cell(2, 1), font, Qt::FontRole);
    select(2, 1, 3, 1);
    view->mergeOrSplit();
    ASSERT_EQ(view->spans(), QList<QRect>{QRect(1, 2, 1, 2)});
    view->setRowHeight(5, 45);
    view->setRowHeight(2, 70);
    QSignalSpy counts(view.get(), &VTableView::rowCountChanged_s);

    // The selected cell lies in column 0, outside the area. Selecting one cell is enough to remove
    // its whole row.
    select(2, 0, 2, 0);
    view->removeRows();

    EXPECT_EQ(view->rowCount(), 9);
    ASSERT_EQ(counts.count(), 1);
    EXPECT_EQ(counts.at(0).at(0).toInt(), 10);
    // Cut from two rows to one, the area would cover a single cell, so it is dropped from the list
    // and the cell becomes an ordinary one.
    EXPECT_TRUE(view->spans().isEmpty());
    EXPECT_EQ(view->rowSpan(2, 1), 1);
    // Row 2 held the anchor and is gone. Its text and font were handed to the next row of the
    // area, which has now moved up to row 2.
    EXPECT_EQ(text(2, 1), QStringLiteral("merged"));
    EXPECT_EQ(cell(2, 1).data(Qt::FontRole).value<QFont>().pointSize(), 20);
    EXPECT_EQ(view->rowHeight(4), 45);
    // The height of 70 goes with the removed row. Old row 3 takes its place and still has the
    // default height.
    EXPECT_EQ(view->rowHeight(2), view->defaultRowHeight());
}

TEST_F(SpansTest, RemovingRowsMovesShrinksOrDropsAreasAndChangesNoOtherCell)
{
    // Areas (left, top, width, height): a tall one cut by row 3, one one row
    // high lying in row 3, one below it and one above it.
    setText(1, 0, QStringLiteral("tall"));
    select(1, 0, 4, 0);
    view->mergeOrSplit();
    setText(3, 2, QStringLiteral("thin"));
    select(3, 2, 3, 4);
    view->mergeOrSplit();
    setText(5, 2, QStringLiteral("below"));
    select(5, 2, 6, 3);
    view->mergeOrSplit();
    setText(0, 5, QStringLiteral("above"));
    select(0, 5, 0, 6);
    view->mergeOrSplit();
    setText(3, 7, QStringLiteral("plain"));
    setText(4, 7, QStringLiteral("next"));

    // The row is given by number here, so the selection left by the last merge plays no part.
    view->removeRowAt(3);

    // The tall area loses one of its four rows and keeps its top. The thin one lay wholly in row 3
    // and disappears, the lower one moves from top 5 to 4, and the one in row 0 is untouched. The
    // remaining areas keep the order in which they were made.
    EXPECT_EQ(view->spans(), (QList<QRect>{QRect(0, 1, 1, 3), QRect(2, 4, 2, 2), QRect(5, 0, 2, 1)}));
    EXPECT_EQ(text(1, 0), QStringLiteral("tall"));
    EXPECT_EQ(text(4, 2), QStringLiteral("below"));
    EXPECT_EQ(text(0, 5), QStringLiteral("above"));
    EXPECT_EQ(text(3, 7), QStringLiteral("next"));
    // The thin area's cells went with their row; the cells below moved up unchanged.
    for (int column = 2; column <= 4; ++column)
        EXPECT_TRUE(text(3, column).isEmpty()) << column;
    EXPECT_EQ(view->rowSpan(1, 0), 3);
    EXPECT_EQ(view->rowSpan(4, 2), 2);
    EXPECT_EQ(view->columnSpan(4, 2), 2);
}

TEST_F(SpansTest, RemovingTheLeftColumnOfAnAreaMovesTheAnchorContentRight)
{
    setText(1, 1, QStringLiteral("wide"));
    select(1, 1, 1, 3);
    view->mergeOrSplit();
    select(0, 1, 0, 1);
    view->removeColumns();
    EXPECT_EQ(view->columnCount(), 7);
    // The area covered columns 1 to 3. Without its left column it is two wide and still starts at
    // 1, because the old column 2 has moved there and taken over the text.
    EXPECT_EQ(view->spans(), QList<QRect>{QRect(1, 1, 2, 1)});
    EXPECT_EQ(text(1, 1), QStringLiteral("wide"));
    EXPECT_EQ(view->columnSpan(1, 1), 2);
}

TEST_F(SpansTest, RemovingEveryRowLeavesNoRowsButOneRowIsKept)
{
    select(0, 0, 9, 1);
    view->removeRows();
    // Removing all ten rows at once is allowed and leaves an empty table.
    EXPECT_EQ(view->rowCount(), 0);

    view = std::make_unique<VTableView>();
    view->setRowCount(1);
    select(0, 0, 0, 0);
    QSignalSpy counts(view.get(), &VTableView::rowCountChanged_s);
    // With a single row left in the table the same call does nothing, and it sends no signal
    // either.
    view->removeRows();
    EXPECT_EQ(view->rowCount(), 1);
    EXPECT_EQ(counts.count(), 0);
}

TEST_F(SpansTest, RemovingALineTheTableDoesNotHaveChangesNothing)
{
    // Text in the very last cell would reveal a line number that is clamped to the last line
    // instead of being ignored.
    setText(9, 7, QStringLiteral("last"));
    const QByteArray before = TableTest::stateOf(*view);
    // Rows run from 0 to 9 and columns from 0 to 7, so these are the nearest invalid numbers on
    // both sides.
    for (int line : {-1, 10})
        view->removeRowAt(line);
    for (int line : {-1, 8})
        view->removeColumnAt(line);
    EXPECT_EQ(TableTest::stateOf(*view), before);
    EXPECT_EQ(view->rowCount(), 10);
    EXPECT_EQ(view->columnCount(), 8);
}

TEST_F(SpansTest, MergeSplitAndMergeAgainKeepTheAnchorContent)
{
    setText(1, 1, QStringLiteral("A"));
    model()->setData(cell(1, 1), QBrush(Qt::red), Qt::BackgroundRole);
    setText(2, 2, QStringLiteral("lost"));
    select(1, 1, 2, 2);
    view->mergeOrSplit();
    ASSERT_EQ(view->spans(), QList<QRect>{QRect(1, 1, 2, 2)});
    EXPECT_EQ(view->rowSpan(1, 1), 2);
    EXPECT_EQ(view->columnSpan(1, 1), 2);
    // Cells covered by the area lose their data altogether; they are not merely hidden behind the
    // anchor.
    EXPECT_FALSE(stored(2, 2));
    EXPECT_EQ(view->spanAt(cell(1, 1)), VTableView::SpanHit::Anchor);
    QRect found;
    // For a covered cell the lookup also hands back the area it belongs to.
    EXPECT_EQ(view->spanAt(cell(2, 2), &found), VTableView::SpanHit::Inside);
    EXPECT_EQ(found, QRect(1, 1, 2, 2));
    EXPECT_EQ(view->spanAt(cell(3, 3)), VTableView::SpanHit::None);

    select(1, 1, 2, 2);
    // The selection matches the existing area exactly, so this call splits it. The third call
    // finds no area there and merges again.
    view->mergeOrSplit();
    EXPECT_TRUE(view->spans().isEmpty());
    EXPECT_EQ(view->rowSpan(1, 1), 1);
    EXPECT_EQ(text(1, 1), QStringLiteral("A"));

    select(1, 1, 2, 2);
    view->mergeOrSplit();
    EXPECT_EQ(view->spans(), QList<QRect>{QRect(1, 1, 2, 2)});
    EXPECT_EQ(text(1, 1), QStringLiteral("A"));
    EXPECT_EQ(cell(1, 1).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::red));
}

TEST_F(SpansTest, MergeTakesTheFirstCellWithTextWithItsFormatting)
{
    model()->setData(cell(1, 1), QBrush(Qt::blue), Qt::BackgroundRole);  // formatted, no text
    setText(1, 2, QStringLiteral("B"));
    model()->setData(cell(1, 2), QFont(QStringLiteral("DejaVu Serif"), 24), Qt::FontRole);
    setText(2, 1, QStringLiteral("later"));
    select(1, 1, 2, 2);
    view->mergeOrSplit();
    // The cells are searched row by row, and formatting without text does not count. (1,1) is
    // passed over, and "B" in row 1 wins over "later" in row 2.
    EXPECT_EQ(text(1, 1), QStringLiteral("B"));
    EXPECT_EQ(cell(1, 1).data(Qt::FontRole).value<QFont>().pointSize(), 24);
    // The anchor takes over the formatting of the chosen cell as a whole. Its own blue background
    // is not mixed in.
    EXPECT_FALSE(model()->cells().value(cell(1, 1)).contains(Qt::BackgroundRole));
    EXPECT_FALSE(stored(1, 2));
    EXPECT_FALSE(stored(2, 1));
}

TEST_F(SpansTest, MergingOneCellRecordsAOneCellAreaAndDropsItsFormatting)
{
    model()->setData(cell(4, 4), QBrush(Qt::green), Qt::BackgroundRole);
    select(4, 4, 4, 4);
    view->mergeOrSplit();
    EXPECT_EQ(view->spans(), QList<QRect>{QRect(4, 4, 1, 1)});
    // No cell of the selection has text, so there is nothing to carry over and the anchor is left
    // without stored data.
    EXPECT_FALSE(stored(4, 4));
    // The same cell is still selected, and its one-cell area is enough to make this call a split.
    view->mergeOrSplit();
    EXPECT_TRUE(view->spans().isEmpty());
}

TEST_F(SpansTest, AMergeOverlappingAnAreaReplacesItAndChangesNoCellOutsideTheSelection)
{
    setText(1, 1, QStringLiteral("keep"));
    select(1, 1, 2, 2);
    view->mergeOrSplit();
    setText(3, 3, QStringLiteral("new"));
    // The selection holds a cell of the first area, not its anchor.
    select(2, 2, 3, 3);
    view->mergeOrSplit();
    // The old area goes completely, although the selection touched only its corner at (2,2).
    EXPECT_EQ(view->spans(), QList<QRect>{QRect(2, 2, 2, 2)});
    EXPECT_EQ(view->rowSpan(1, 1), 1);
    EXPECT_EQ(view->rowSpan(2, 2), 2);
    // The old anchor lies outside the new selection and keeps its text. Inside the selection only
    // (3,3) has text, and that moves to the new anchor.
    EXPECT_EQ(text(1, 1), QStringLiteral("keep"));
    EXPECT_EQ(text(2, 2), QStringLiteral("new"));
}

TEST_F(SpansTest, AreaLookupsAndClearingByRectangle)
{
    select(0, 0, 1, 1);
    view->mergeOrSplit();
    select(4, 4, 6, 5);
    view->mergeOrSplit();
    // With true, an area has to lie wholly inside the rectangle. With false, sharing one cell is
    // enough: columns and rows 1 to 4 touch the first area at (1,1) and the second at (4,4).
    EXPECT_EQ(view->spansIn(QRect(0, 0, 3, 3), true), QList<QRect>{QRect(0, 0, 2, 2)});
    EXPECT_EQ(view->spansIn(QRect(1, 1, 4, 4), true), QList<QRect>{});
    EXPECT_EQ(view->spansIn(QRect(1, 1, 4, 4), false), (QList<QRect>{QRect(0, 0, 2, 2), QRect(4, 4, 2, 3)}));
    // The rectangle is just the cell in column 5 and row 6, the last corner of the second area.
    // Touching it clears the whole area.
    view->clearSpansIn(QRect(5, 6, 1, 1));
    EXPECT_EQ(view->spans(), QList<QRect>{QRect(0, 0, 2, 2)});
    EXPECT_EQ(view->rowSpan(4, 4), 1);
    EXPECT_EQ(view->rowSpan(0, 0), 2);
}

TEST_F(SpansTest, EachOperationIsUndoneInOneStep)
{
    struct Case
    {
        const char* name;
        std::function<void(TableTest::GridTest*, VTableView*)> run;
    };
    const Case cases[] = {
        {"insert row", [](auto*, VTableView* v) { v->insertRow(true); }},
        {"insert column", [](auto*, VTableView* v) { v->insertColumn(false); }},
        {"remove rows", [](auto*, VTableView* v) { v->removeRows(); }},
        {"remove columns", [](auto*, VTableView* v) { v->removeColumns(); }},
        {"merge", [](auto*, VTableView* v) { v->mergeOrSplit(); }},
        {"split", [](auto*, VTableView* v) { v->mergeOrSplit(); }},
    };
    // A merged area with content lies across the selection's rows.
    setText(2, 2, QStringLiteral("anchor"));
    setText(3, 3, QStringLiteral("other"));
    select(2, 2, 3, 2);
    view->mergeOrSplit();
    view->setRowHeight(3, 55);
    view->setColumnWidth(2, 99);
    // Undo is switched on after the set-up, so the steps undone below are those of the cases.
    view->enableUndo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setCurrentIndex(cell(2, 2));
        // Merging needs a block free of areas. The other cases take the block that holds the whole
        // merged area, so undo has to restore the area as well.
        if (QLatin1String(c.name) == QLatin1String("merge"))
            select(3, 3, 4, 4);
        else
            select(2, 2, 3, 3);
        const QByteArray before = TableTest::stateOf(*view);
        const QList<QRect> spansBefore = view->spans();
        c.run(this, view.get());
        // Without a real change the comparison after undo would pass for an operation that did
        // nothing.
        ASSERT_NE(TableTest::stateOf(*view), before);
        view->history()->undo();
        EXPECT_EQ(TableTest::stateOf(*view), before);
        EXPECT_EQ(view->spans(), spansBefore);
        EXPECT_EQ(text(2, 2), QStringLiteral("anchor"));
        EXPECT_EQ(view->rowHeight(3), 55);
        // Redo brings the change back, undo takes it away again: one snapshot each way.
        view->history()->redo();
        // This also returns the table to its starting state, which the next case relies on because
        // all of them share one view.
        view->history()->undo();
        EXPECT_EQ(TableTest::stateOf(*view), before);
    }
}

TEST_F(SpansTest, AViewWithAMergedAreaAndASelectionLooksRight)
{
    setText(1, 1, QStringLiteral("合并区域"));
    model()->setData(cell(1, 1), QBrush(QColor(200, 40, 40)), Qt::BackgroundRole);
    select(1, 1, 3, 3);
    view->mergeOrSplit();
    setText(5, 4, QStringLiteral("选中"));
    // The selection starts at row 4, just below the merged area. The area is therefore painted
    // without the selection overlay, and its plain red can be compared exactly.
    select(4, 3, 6, 5);
    QTest::qWait(50);
    const QImage shot = view->grab().toImage();
    ASSERT_TRUE(shot.save(TableTest::screenshotPath("table_spans_view.png")));
    // The merged area is one red cell across three columns and three rows.
    const QRect area = view->visualRect(cell(1, 1));
    // (less the grid line)
    EXPECT_NEAR(area.width(), view->columnWidth(1) + view->columnWidth(2) + view->columnWidth(3), 1);
    EXPECT_NEAR(area.height(), view->rowHeight(1) + view->rowHeight(2) + view->rowHeight(3), 1);
    // The cell rectangle is relative to the viewport, but the picture shows the whole view with
    // its headers, so the point has to be mapped. It lies near the lower left corner, in a row and
    // column that the anchor cell alone would not reach down to.
    const QPoint inArea = view->viewport()->mapTo(view.get(), area.topLeft() + QPoint(6, area.height() - 6));
    EXPECT_EQ(shot.pixelColor(inArea), QColor(200, 40, 40));
}

}  // namespace

// The table model: sparse cells with fixed defaults, spreadsheet column
// letters, cells moving with inserted and removed rows and columns, cells kept
// beyond lowered counts, and header colours that follow the selection.

#include "panels/table/tablemodel.h"
#include "tests/panels/table/grid/tablegridkit.h"

#include <QBrush>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using TableTest::s;

// Lists the positions in the order in which cells() iterates. The tests below compare whole lists,
// so they rely on that order being by row and then by column, as the indexes themselves compare.
QList<QPair<int, int>> storedCells(const VTableModel& model)
{
    QList<QPair<int, int>> result;
    for (auto it = model.cells().cbegin(); it != model.cells().cend(); ++it)
        result << qMakePair(it.key().row(), it.key().column());
    return result;
}

}  // namespace

TEST(TableModel, ANewModelAnswersEveryCellWithTheDefaults)
{
    VTableModel model;
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_EQ(model.columnCount(), 8);
    EXPECT_EQ(model.defaultRowHeight(), 30);
    EXPECT_EQ(model.defaultColumnWidth(), 80);
    EXPECT_TRUE(model.cells().isEmpty());
    ASSERT_TRUE(model.selectionModel());
    EXPECT_EQ(model.selectionModel()->model(), &model);

    const QModelIndex cell = model.index(3, 4);
    // 132 is 0x84, which is Qt::AlignVCenter (0x80) together with Qt::AlignHCenter (0x04): text is
    // centred both ways by default.
    EXPECT_EQ(model.data(cell, Qt::TextAlignmentRole).toInt(), 132);
    EXPECT_EQ(model.data(cell, Qt::BackgroundRole).value<QColor>(), QColor(Qt::black));
    EXPECT_EQ(model.data(cell, Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
    const QFont font = model.data(cell, Qt::FontRole).value<QFont>();
    EXPECT_EQ(font.family(), s("宋体"));
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_FALSE(font.bold() || font.italic());
    // Text and wrapping have no default, so an untouched cell answers these roles with an invalid
    // variant, unlike the font and the colours.
    EXPECT_FALSE(model.data(cell, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data(cell, VTableModel::WrapRole).isValid());
    // Answering defaults stores nothing.
    EXPECT_TRUE(model.cells().isEmpty());
    // 0x23 is selectable (0x01), editable (0x02) and enabled (0x20). The invalid index gets the
    // same flags, so flags() cannot be used to tell whether an index is usable.
    EXPECT_EQ(model.flags(cell), Qt::ItemFlags(0x23));
    EXPECT_EQ(model.flags(QModelIndex()), Qt::ItemFlags(0x23));
    EXPECT_FALSE(model.parent(cell).isValid());
    // The defaults belong to valid indexes only; without one, data() returns nothing even for a
    // role that has a default.
    EXPECT_FALSE(model.data(QModelIndex(), Qt::FontRole).isValid());
}

TEST(TableModel, IndexesAreMadeForAnyCellWithoutBoundsAndOrderByRowThenColumn)
{
    VTableModel model;
    // Row 50 and column 70 lie outside the 10 by 8 table, yet the index is valid. A valid index is
    // therefore no proof that the cell is inside the current counts; code that needs this must
    // compare with the counts itself.
    const QModelIndex far = model.index(50, 70);
    EXPECT_TRUE(far.isValid());
    EXPECT_EQ(far.row(), 50);
    EXPECT_FALSE(model.index(-1, 0).isValid());
    // The row decides first, so (1, 7) comes before (2, 0) despite its larger column; the column
    // only breaks ties within a row.
    EXPECT_LT(model.index(1, 7), model.index(2, 0));
    EXPECT_LT(model.index(2, 0), model.index(2, 1));
}

TEST(TableModel, StoresEditTextAsDisplayTextAndNothingForAnInvalidIndex)
{
    VTableModel model;
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const QModelIndex cell = model.index(1, 2);
    model.setData(cell, s("甲"), Qt::EditRole);
    EXPECT_EQ(model.data(cell, Qt::DisplayRole).toString(), s("甲"));
    // Only the write is redirected: text set under EditRole is stored under DisplayRole, and
    // reading EditRole back finds nothing.
    EXPECT_FALSE(model.data(cell, Qt::EditRole).isValid());
    // One write leaves one role in the cell; the defaults are not copied in beside it.
    EXPECT_EQ(model.cells().value(cell).keys(), QList<int>{Qt::DisplayRole});
    // A stored colour replaces the default, the other defaults stay.
    model.setData(cell, QBrush(Qt::red), Qt::BackgroundRole);
    EXPECT_EQ(model.data(cell, Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_EQ(model.data(cell, Qt::TextAlignmentRole).toInt(), 132);
    // Neither setData() call announced itself with dataChanged, so code that must react to a new
    // value cannot wait for that signal.
    EXPECT_EQ(changed.count(), 0);

    // The one stored cell is still (1, 2). Had the invalid index been accepted as a key, the size
    // would now be 2.
    model.setData(QModelIndex(), s("x"), Qt::DisplayRole);
    EXPECT_EQ(model.cells().size(), 1);
}

TEST(TableModel, ColumnLettersAndRowNumbersInTheHeaders)
{
    VTableModel model;
    // The cases sit on both sides of each change of length. The letters have no zero digit: 26
    // one-letter names cover sections 0 to 25, 676 two-letter names go on to 701, and 17576
    // three-letter names end at 18277.
    const struct
    {
        int section;
        const char* name;
    } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"}, {52, "BA"},
                 {701, "ZZ"}, {702, "AAA"}, {18277, "ZZZ"}, {18278, "AAAA"}};
    for (const auto& c : cases) {
        EXPECT_EQ(VTableModel::columnName(c.section), QString::fromLatin1(c.name)) << c.section;
        EXPECT_EQ(model.headerData(c.section, Qt::Horizontal).toString(), QString::fromLatin1(c.name));
    }
    // Sections count from 0 while the shown row numbers count from 1, so section 99 reads "100".
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), "1");
    EXPECT_EQ(model.headerData(99, Qt::Vertical).toString(), "100");
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).isValid());
    EXPECT_EQ(model.headerData(0, Qt::Vertical, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
}

TEST(TableModel, HeaderBrushesFollowTheSelection)
{
    VTableModel model;
    // Cells (2..3, 1): column B and rows 3 and 4 meet the selection.
    model.selectionModel()->select(QItemSelection(model.index(2, 1), model.index(3, 1)),
                                   QItemSelectionModel::Select);
    // A selected column header gets a gradient, while a selected row header, checked further down,
    // gets one plain colour.
    const QBrush column = model.headerData(1, Qt::Horizontal, Qt::BackgroundRole).value<QBrush>();
    ASSERT_EQ(column.style(), Qt::LinearGradientPattern);
    const QGradient* gradient = column.gradient();
    const auto* linear = static_cast<const QLinearGradient*>(gradient);
    EXPECT_EQ(linear->start(), QPointF(0, 0));
    // Both ends have x 0, so the colour changes only from top to bottom, over 30 pixels.
    EXPECT_EQ(linear->finalStop(), QPointF(0, 30));
    ASSERT_EQ(gradient->stops().size(), 2);
    EXPECT_EQ(gradient->stops()[0], qMakePair(0.0, QColor(194, 138, 48)));
    EXPECT_EQ(gradient->stops()[1], qMakePair(1.0, QColor(255, 211, 89)));

    const QBrush row = model.headerData(3, Qt::Vertical, Qt::BackgroundRole).value<QBrush>();
    EXPECT_EQ(row.style(), Qt::SolidPattern);
    EXPECT_EQ(row.color(), QColor(255, 220, 97));
    // Column A and row 5 contain no selected cell, so both headers keep the ordinary grey.
    for (const auto& other : {model.headerData(0, Qt::Horizontal, Qt::BackgroundRole),
                              model.headerData(4, Qt::Vertical, Qt::BackgroundRole)}) {
        EXPECT_EQ(other.value<QBrush>().style(), Qt::SolidPattern);
        EXPECT_EQ(other.value<QBrush>().color(), QColor(223, 227, 232));
    }
    // One selected cell is enough to mark a section: column B counts as selected with only two of
    // its ten cells in the selection.
    EXPECT_TRUE(model.headerData(1, Qt::Horizontal, VTableModel::SelectedRole).toBool());
    EXPECT_FALSE(model.headerData(2, Qt::Horizontal, VTableModel::SelectedRole).toBool());
    EXPECT_TRUE(model.headerData(2, Qt::Vertical, VTableModel::SelectedRole).toBool());
    EXPECT_FALSE(model.headerData(4, Qt::Vertical, VTableModel::SelectedRole).toBool());
}

TEST(TableModel, CellsMoveWithInsertedAndRemovedRowsAndColumnsInOneResetEach)
{
    VTableModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setData(model.index(2, 0), "two", Qt::DisplayRole);
    model.setData(model.index(5, 0), "five", Qt::DisplayRole);
    model.setData(model.index(5, 3), "five-D", Qt::DisplayRole);

    // Removing row 2 drops its cell "two" for good, and the cells of row 5 move up to row 4 with
    // their contents.
    model.removeRowAt(2);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 9);
    EXPECT_EQ(storedCells(model), (QList<QPair<int, int>>{{4, 0}, {4, 3}}));
    EXPECT_EQ(model.data(model.index(4, 0)).toString(), "five");

    model.insertRowAt(0);
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_EQ(storedCells(model), (QList<QPair<int, int>>{{5, 0}, {5, 3}}));

    // Column 0 lies left of the insertion point and stays; column 3 is pushed to 4.
    model.insertColumnAt(1);
    EXPECT_EQ(model.columnCount(), 9);
    EXPECT_EQ(storedCells(model), (QList<QPair<int, int>>{{5, 0}, {5, 4}}));
    EXPECT_EQ(model.data(model.index(5, 4)).toString(), "five-D");

    // "five" sat in column 0 and goes with it, while "five-D" moves back from column 4 to 3.
    model.removeColumnAt(0);
    EXPECT_EQ(model.columnCount(), 8);
    EXPECT_EQ(storedCells(model), (QList<QPair<int, int>>{{5, 3}}));
    // Four operations so far, one reset each. A reset also makes a QItemSelectionModel drop its
    // selection, so a selection has to be made anew after such a change.
    EXPECT_EQ(resets.count(), 4);

    // A cell right above or left of the insertion point stays where it is.
    model.insertRowAt(6);
    model.insertColumnAt(4);
    EXPECT_EQ(storedCells(model), (QList<QPair<int, int>>{{5, 3}}));
}

TEST(TableModel, CellsBeyondALoweredCountStayStoredAndShowAgain)
{
    VTableModel model;
    model.setData(model.index(5, 0), "kept", Qt::DisplayRole);
    // Row 5 is now outside the table, but its cell remains stored. This is the difference from
    // removeRowAt(), which discards the cells of the removed row.
    model.setRowCount(3);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.cells().size(), 1);
    model.setRowCount(10);
    EXPECT_EQ(model.data(model.index(5, 0)).toString(), "kept");
}

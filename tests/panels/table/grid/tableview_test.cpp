// The table grid on a real X server: its construction, undo steps (one
// snapshot per operation, none before undo is armed, at most 20), counts that
// signal and come back, the selection range, the keys, input-method text, the
// context menu's entries and a damaged table file.

#include "core/registrations/startupconstants.h"
#include "panels/table/tabledelegate.h"
#include "panels/table/tableheaderview.h"
#include "panels/table/tablemodel.h"
#include "panels/table/tableview.h"
#include "tests/panels/table/grid/tablegridkit.h"
#include "tests/ui/guitestkit.h"
#include "ui/mirrorretreat.h"
#include "ui/widgetsubclasses.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>

using namespace TableTest;

namespace {

// Counts the undo steps the history holds by undoing them all; the table
// ends in its oldest recorded state.
int undoAll(VTableView& view)
{
    // The bound of 100 is far above the 20 steps a history keeps; it only stops the loop if
    // canUndo() never turned false.
    int steps = 0;
    while (view.history()->canUndo() && steps < 100) {
        view.history()->undo();
        ++steps;
    }
    return steps;
}

// Returns an empty string both for a cell with empty text and for one that stores no text, because
// an invalid variant converts to an empty string.
QString cellText(const VTableView& view, int row, int column)
{
    return view.tableModel()->data(view.tableModel()->index(row, column)).toString();
}

// Replaces the previous selection but leaves the current cell alone, so tests that need a current
// cell set it separately, and do so first.
void select(VTableView& view, int top, int left, int bottom, int right)
{
    view.selectionModel()->select(
        QItemSelection(view.tableModel()->index(top, left), view.tableModel()->index(bottom, right)),
        QItemSelectionModel::ClearAndSelect);
}

// The enabled state of every entry while the context menu runs at the cell,
// or nothing when no menu came up.
std::map<QString, bool> menuAt(VTableView& view, const QPoint& pos)
{
    std::map<QString, bool> entries;
    bool shown = false;
    QTimer poll;
    // The menu may hold up sendEvent() below until it closes, so a timer has to inspect it from
    // inside the menu's own event loop. It must be started before the event is sent.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A tick can come before the menu is up; it then leaves everything to the next one.
        if (!view.contextMenu()->isVisible())
            return;
        shown = true;
        for (QAction* action : view.contextMenu()->actions()) {
            if (!action->isSeparator())
                entries[action->text()] = action->isEnabled();
        }
        // Closing the menu is what lets sendEvent() return; without it the test would hang in the
        // open menu.
        view.contextMenu()->close();
    });
    poll.start(10);
    // The event goes to the viewport with a position in viewport coordinates, the same ones
    // cellCentre() returns, plus the matching screen position.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view.viewport(), &event);
    poll.stop();
    if (!shown)
        entries.clear();
    return entries;
}

QPoint cellCentre(const VTableView& view, int row, int column)
{
    return view.visualRect(view.tableModel()->index(row, column)).center();
}

}  // namespace

TEST(TableView, IsBuiltOverItsModelHeadersAndDelegate)
{
    VTableView view;
    VTableModel* model = view.tableModel();
    ASSERT_TRUE(model);
    // The QObject:: qualifier is needed because the model's parent(index) hides the parent() of
    // QObject.
    EXPECT_EQ(model->QObject::parent(), &view);
    EXPECT_EQ(view.model(), model);
    // View and model share one selection model. The header colours come from the model, so they
    // follow what is selected in the view only as long as this holds.
    EXPECT_EQ(view.selectionModel(), model->selectionModel());
    EXPECT_TRUE(qobject_cast<VTableDelegate*>(view.itemDelegate()));
    ASSERT_TRUE(view.columnHeader() && view.rowHeader());
    EXPECT_EQ(view.columnHeader(), view.horizontalHeader());
    EXPECT_TRUE(qobject_cast<VHeaderView*>(view.verticalHeader()));
    EXPECT_EQ(view.defaultColumnWidth(), 80);
    EXPECT_EQ(view.defaultRowHeight(), 30);
    // Column 7 and row 9 are the last of the 8 columns and 10 rows, so the default sizes reach to
    // the end of the table.
    EXPECT_EQ(view.columnWidth(7), 80);
    EXPECT_EQ(view.rowHeight(9), 30);
    EXPECT_EQ(view.selectionMode(), QAbstractItemView::ContiguousSelection);
    EXPECT_EQ(view.gridColor(), QColor(Qt::white));
    EXPECT_EQ(view.styleSheet(), "gridline-color: rgb(255,255,255);}");
    EXPECT_EQ(view.backgroundColor(), QColor(Qt::black));
    EXPECT_EQ(view.fontColor(), QColor(Qt::white));
    EXPECT_EQ(view.rowCount(), 10);
    EXPECT_EQ(view.columnCount(), 8);
    ASSERT_TRUE(view.history());
    // Armed and recording are separate states: a new history is ready to record but keeps nothing
    // until enableUndo() arms it, whereas a running step turns recording off for its duration.
    EXPECT_FALSE(view.history()->armed());
    EXPECT_TRUE(view.history()->recording());
    EXPECT_FALSE(view.history()->canUndo());
    ASSERT_TRUE(view.contextMenu());
    QStringList texts;
    for (QAction* action : view.contextMenu()->actions())
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    // The order and the exact texts both matter here: menuAt() uses the texts as keys, and
    // clicked() selects the operation by them.
    EXPECT_EQ(texts.join(' '), s("复制 粘贴 剪切 | 撤销 重做 | 前插入行 后插入行 前插入列 后插入列 | 删除行 删除列"));
    // Separators are actions too, so the undo entry is at index 4, after three entries and one
    // separator.
    EXPECT_EQ(view.contextMenu()->actions()[4]->shortcut(), QKeySequence("Ctrl+Z"));

    // Colours the form only remembers make no step and change no cell.
    view.enableUndo();
    view.setFontColor(Qt::red);
    view.setBackgroundColor(Qt::blue);
    EXPECT_EQ(view.fontColor(), QColor(Qt::red));
    EXPECT_EQ(view.backgroundColor(), QColor(Qt::blue));
    EXPECT_FALSE(view.history()->canUndo());
    EXPECT_TRUE(model->cells().isEmpty());
}

TEST(TableView, GridColourSetsTheGridStyleAsOneStep)
{
    VTableView view;
    view.enableUndo();
    view.setGridColor(QColor(10, 20, 30));
    EXPECT_EQ(view.gridColor(), QColor(10, 20, 30));
    EXPECT_EQ(view.styleSheet(), "gridline-color: rgb(10,20,30);}");
    // The colour is kept both as a value and inside the style sheet, and undo has to restore the
    // two together.
    view.history()->undo();
    EXPECT_EQ(view.gridColor(), QColor(Qt::white));
    EXPECT_EQ(view.styleSheet(), "gridline-color: rgb(255,255,255);}");
}

TEST(TableView, CountChangesSignalAreOneStepEachAndUndoWithoutSignals)
{
    VTableView view;
    // Stored before undo is armed, so the text belongs to the starting state and adds no step. Row
    // 8 is chosen because it falls outside the table when the count drops to 3.
    view.tableModel()->setData(view.tableModel()->index(8, 1), "eight", Qt::DisplayRole);
    view.enableUndo();
    QSignalSpy rows(&view, &VTableView::rowCountChanged_s);
    QSignalSpy columns(&view, &VTableView::columnCountChanged_s);

    view.setRowCount(3);
    ASSERT_EQ(rows.count(), 1);
    // The signal carries the old count first and then the new one.
    EXPECT_EQ(rows[0], (QList<QVariant>{10, 3}));
    EXPECT_EQ(view.rowCount(), 3);
    view.setColumnCount(12);
    ASSERT_EQ(columns.count(), 1);
    EXPECT_EQ(columns[0], (QList<QVariant>{8, 12}));
    EXPECT_EQ(view.columnWidth(11), 80);

    // The hidden row comes back with its text.
    view.setRowCount(10);
    EXPECT_EQ(cellText(view, 8, 1), "eight");
    rows.clear();
    columns.clear();

    // Three accepted changes, 10 to 3 rows, 8 to 12 columns and 3 to 10 rows, make three steps.
    EXPECT_EQ(undoAll(view), 3);
    EXPECT_EQ(view.rowCount(), 10);
    EXPECT_EQ(view.columnCount(), 8);
    for (int i = 0; i < 3; ++i)
        view.history()->redo();
    EXPECT_EQ(view.columnCount(), 12);
    // Both spies were emptied before the undo and redo runs, so this shows that neither direction
    // emits the count signals. A listener must learn of restored counts in another way.
    EXPECT_EQ(rows.count() + columns.count(), 0);

    // A table never holds more than 2000 cells: such counts change nothing.
    view.setColumnCount(8);
    rows.clear();
    // With 8 columns, 251 rows would make 2008 cells and are refused, while 250 rows make exactly
    // 2000 and are accepted below. A refused count sends no signal.
    view.setRowCount(251);
    view.setRowCount(-1);
    EXPECT_EQ(view.rowCount(), 10);
    EXPECT_EQ(rows.count(), 0);
    view.setRowCount(250);
    EXPECT_EQ(view.rowCount(), 250);
}

TEST(TableView, DefaultSizesResizeEverySectionAsOneStep)
{
    VTableView view;
    // Gives one row its own height before undo is armed, so that the undo at the end can show
    // whether single sizes are restored too.
    view.setRowHeight(2, 55);
    view.enableUndo();
    view.setDefaultRowHeight(40);
    EXPECT_EQ(view.defaultRowHeight(), 40);
    // Setting the default overrides sizes that were set for single rows, here 55.
    EXPECT_EQ(view.rowHeight(2), 40);
    EXPECT_EQ(view.rowHeight(9), 40);
    view.setDefaultColumnWidth(100);
    EXPECT_EQ(view.columnWidth(0), 100);
    EXPECT_EQ(undoAll(view), 2);
    EXPECT_EQ(view.defaultRowHeight(), 30);
    EXPECT_EQ(view.defaultColumnWidth(), 80);
    // The snapshot holds the size of each row, not just the default: row 2 returns to 55 while row
    // 3 returns to 30.
    EXPECT_EQ(view.rowHeight(2), 55);
    EXPECT_EQ(view.rowHeight(3), 30);
}

TEST(TableView, NothingIsRecordedBeforeUndoIsArmedAndAtMostTwentySteps)
{
    VTableView view;
    // Changes made before arming take effect at once but leave no snapshot, so no later undo can
    // go back behind them.
    view.setRowCount(5);
    view.setGridColor(Qt::red);
    EXPECT_FALSE(view.history()->canUndo());
    EXPECT_EQ(menuAt(view, cellCentre(view, 0, 0))[s("撤销")], false);

    view.enableUndo();
    // Each pass changes the count and makes a step, 25 in all, of which the newest 20 are kept.
    // The oldest one kept was taken before the change to 6 columns, so undoing everything ends at
    // 5 columns and not at the original 8.
    for (int i = 1; i <= 25; ++i)
        view.setColumnCount(i);
    EXPECT_EQ(menuAt(view, cellCentre(view, 0, 0))[s("撤销")], true);
    EXPECT_EQ(undoAll(view), 20);
    EXPECT_EQ(view.columnCount(), 5);
    EXPECT_EQ(view.rowCount(), 5);
    EXPECT_EQ(view.gridColor(), QColor(Qt::red));
}

TEST(TableView, AnOperationInsideAStepLeavesOneSnapshotTakenBeforeIt)
{
    VTableView view;
    view.enableUndo();
    {
        // The guard takes the snapshot when it is created and keeps recording off until it is
        // destroyed, so the three changes add none of their own. The braces around it set where
        // the step ends.
        UndoStepGuard step(&view);
        EXPECT_FALSE(view.history()->recording());
        view.setRowCount(20);
        view.setColumnCount(20);
        view.setGridColor(Qt::green);
    }
    EXPECT_TRUE(view.history()->recording());
    EXPECT_EQ(undoAll(view), 1);
    EXPECT_EQ(view.rowCount(), 10);
    EXPECT_EQ(view.columnCount(), 8);
    EXPECT_EQ(view.gridColor(), QColor(Qt::white));

    // An edit in place records just before it is stored, without ending a
    // step it runs in.
    VTableDelegate* delegate = qobject_cast<VTableDelegate*>(view.itemDelegate());
    // Brings back the 20 rows, so that the undo below can be seen to take back the edit alone.
    view.history()->redo();
    // Has to come before the text is stored: a snapshot taken afterwards would already contain
    // "edited", and undo could not remove it.
    emit delegate->beforeEditDone();
    view.tableModel()->setData(view.tableModel()->index(0, 0), "edited", Qt::EditRole);
    EXPECT_TRUE(view.history()->recording());
    view.history()->undo();
    EXPECT_EQ(cellText(view, 0, 0), "");
    // Still 20 rows and not 10, so the edit was a step of its own, on top of the redone one.
    EXPECT_EQ(view.rowCount(), 20);
}

TEST(TableView, ApplyToSelectionChangesEachSelectedCellInOneStep)
{
    VTableView view;
    view.enableUndo();
    QList<QPair<int, int>> seen;
    const auto paintRed = [&](VTableModel* model, const QModelIndex& index) {
        seen << qMakePair(index.row(), index.column());
        model->setData(index, QBrush(Qt::red), Qt::BackgroundRole);
    };
    // With nothing selected the function is not called, and no empty step is left in the history.
    view.applyToSelection(paintRed);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_FALSE(view.history()->canUndo());

    select(view, 1, 1, 2, 2);
    view.applyToSelection(paintRed);
    // The list length shows that no cell was visited twice; the set compared next shows which
    // cells they were without fixing the order of the visits.
    EXPECT_EQ(seen.size(), 4);
    EXPECT_EQ(seen.toSet(), (QSet<QPair<int, int>>{{1, 1}, {1, 2}, {2, 1}, {2, 2}}));
    EXPECT_EQ(view.tableModel()->cells().size(), 4);
    // Four cells were written, but one undo takes all of them back.
    EXPECT_EQ(undoAll(view), 1);
    EXPECT_TRUE(view.tableModel()->cells().isEmpty());
}

TEST(TableView, SelectionRangeIsEmptyOrTheSelectedRectangle)
{
    VTableView view;
    EXPECT_FALSE(view.selectionRange().isValid());
    select(view, 2, 1, 4, 3);
    const QItemSelectionRange range = view.selectionRange();
    // QRect takes x before y, so the left column 1 comes first and the top row 2 second. Columns 1
    // to 3 and rows 2 to 4 give a width and height of 3.
    EXPECT_EQ(QRect(range.left(), range.top(), range.width(), range.height()), QRect(1, 2, 3, 3));
    EXPECT_EQ(view.selectedIndexes().size(), 9);
    view.selectionModel()->clearSelection();
    EXPECT_FALSE(view.selectionRange().isValid());
}

TEST(TableView, KeysUndoRedoAndClearTextWithControlAndDelete)
{
    VTableView view;
    view.resize(500, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    VTableModel* model = view.tableModel();
    // An explicit font, different from the default size of 12, makes it visible that clearing the
    // text leaves the other roles in place.
    QFont font(QStringLiteral("DejaVu Sans"), 18);
    for (int column = 0; column < 3; ++column) {
        model->setData(model->index(0, column), QStringLiteral("t%1").arg(column), Qt::DisplayRole);
        model->setData(model->index(0, column), font, Qt::FontRole);
    }
    view.enableUndo();
    // Setting the current cell also changes the selection, so it has to come before select(),
    // which then leaves exactly (0, 0) and (0, 1) selected.
    view.setCurrentIndex(model->index(0, 0));
    select(view, 0, 0, 0, 1);

    // Ctrl with Delete clears nothing; Delete clears the text, not the font.
    QTest::keyClick(&view, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(cellText(view, 0, 0), "t0");
    EXPECT_FALSE(view.history()->canUndo());
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(cellText(view, 0, 0), "");
    EXPECT_EQ(cellText(view, 0, 1), "");
    EXPECT_EQ(cellText(view, 0, 2), "t2");
    EXPECT_EQ(model->data(model->index(0, 1), Qt::FontRole).value<QFont>().pointSize(), 18);

    // Ctrl+Z and Ctrl+Shift+Z undo one step each, Ctrl+Y redoes.
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(cellText(view, 0, 0), "t0");
    // A single undo emptied the history, so one press of Delete over two cells was one step.
    EXPECT_FALSE(view.history()->canUndo());
    QTest::keyClick(&view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(cellText(view, 0, 0), "");
    // Shift does not turn Ctrl+Z into redo as in many programs; it undoes as well, which the
    // available redo below confirms.
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(cellText(view, 0, 1), "t1");
    EXPECT_TRUE(view.history()->canRedo());

    // Clearing an empty selection changes nothing.
    view.selectionModel()->clearSelection();
    view.clearSelectedText();
    EXPECT_EQ(cellText(view, 0, 0), "t0");
}

TEST(TableView, ControlLettersCopyCutAndPasteInEitherCaseAndWithShift)
{
    VTableView view;
    view.resize(500, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.tableModel()->setData(view.tableModel()->index(0, 0), "A1", Qt::DisplayRole);
    view.enableUndo();
    view.setCurrentIndex(view.tableModel()->index(0, 0));
    select(view, 0, 0, 0, 0);

    // Emptied before each key press, so that the format awaited next can only come from that
    // press.
    QApplication::clipboard()->clear();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // The clipboard of an X server may change with a delay, so the format is polled for up to 10
    // seconds instead of being read once.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::clipboard()->mimeData()->hasFormat(tableClipboardMime), 10000);

    // Ctrl+X leaves the cell empty and the record on the clipboard.
    QApplication::clipboard()->clear();
    QTest::keyClick(&view, Qt::Key_X, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::clipboard()->mimeData()->hasFormat(tableClipboardMime), 10000);
    EXPECT_EQ(cellText(view, 0, 0), "");

    // Ctrl+V at another cell.
    view.setCurrentIndex(view.tableModel()->index(2, 3));
    // Current cell and selection are both moved to the target, since pasting is only offered in
    // the menu when something is selected.
    select(view, 2, 3, 2, 3);
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(cellText(view, 2, 3), "A1");
}

TEST(TableView, InputMethodTextGoesIntoTheCurrentCellWithoutAStep)
{
    VTableView view;
    view.enableUndo();
    view.setCurrentIndex(view.tableModel()->index(2, 3));
    QInputMethodEvent event;
    // Only the commit string is set and no preedit text, as when an input method has finished
    // composing.
    event.setCommitString(s("中文"));
    QApplication::sendEvent(&view, &event);
    EXPECT_EQ(cellText(view, 2, 3), s("中文"));
    EXPECT_FALSE(view.history()->canUndo());
}

TEST(TableView, TellsEveryChangeOfTheCurrentCell)
{
    VTableView view;
    QSignalSpy current(&view, &VTableView::currentIndexChanged);
    view.setCurrentIndex(view.tableModel()->index(1, 1));
    view.setCurrentIndex(view.tableModel()->index(2, 4));
    // The first call counts as well, although there was no current cell before it.
    ASSERT_EQ(current.count(), 2);
    // The signal passes the new index first and the previous one second.
    EXPECT_EQ(current[1][0].toModelIndex(), view.tableModel()->index(2, 4));
    EXPECT_EQ(current[1][1].toModelIndex(), view.tableModel()->index(1, 1));
}

TEST(TableView, ContextMenuEntriesFollowTheTableTheSelectionAndTheClipboard)
{
    VTableView view;
    // One row and two columns: removing the row would leave no table, while a column can be
    // spared. The entries checked below differ accordingly.
    view.setRowCount(1);
    view.setColumnCount(2);
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // No cell under the pointer: no menu.
    EXPECT_TRUE(menuAt(view, QPoint(500, 300)).empty());

    // Plain text is enough to offer pasting; the record that copying a cell puts on the clipboard
    // is not required.
    QApplication::clipboard()->setText("pasted");
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasText());
    auto entries = menuAt(view, cellCentre(view, 0, 0));
    // Looking up a missing key in the map yields false, so without this check the EXPECT_FALSE
    // lines would also pass if no menu had come up.
    ASSERT_FALSE(entries.empty());
    EXPECT_FALSE(entries[s("删除行")]);
    EXPECT_TRUE(entries[s("删除列")]);
    EXPECT_FALSE(entries[s("粘贴")]);  // nothing selected
    EXPECT_FALSE(entries[s("撤销")]);
    EXPECT_FALSE(entries[s("重做")]);
    EXPECT_TRUE(entries[s("复制")]);
    EXPECT_TRUE(entries[s("前插入行")]);

    view.enableUndo();
    // The proportions are now reversed to two rows and one column, so the two delete entries swap
    // their states. Both changes happen after arming and give the undo entry something to do.
    view.setRowCount(2);
    view.setColumnCount(1);
    select(view, 0, 0, 0, 0);
    entries = menuAt(view, cellCentre(view, 0, 0));
    EXPECT_TRUE(entries[s("删除行")]);
    EXPECT_FALSE(entries[s("删除列")]);
    EXPECT_TRUE(entries[s("粘贴")]);
    EXPECT_TRUE(entries[s("撤销")]);
    EXPECT_FALSE(entries[s("重做")]);

    QApplication::clipboard()->clear();
    // Takes back only the last step, the column count, which returns to 2; the table keeps its two
    // rows and redo becomes available.
    view.history()->undo();
    entries = menuAt(view, cellCentre(view, 0, 0));
    EXPECT_FALSE(entries[s("粘贴")]);
    EXPECT_TRUE(entries[s("重做")]);

    // A chosen entry runs its operation; an unknown text does nothing.
    emit view.contextMenu()->clicked(s("重做"));
    EXPECT_EQ(view.columnCount(), 1);
    emit view.contextMenu()->clicked(s("撤销"));
    EXPECT_EQ(view.columnCount(), 2);
    emit view.contextMenu()->clicked(QStringLiteral("nothing"));
    EXPECT_EQ(view.columnCount(), 2);
    view.setCurrentIndex(view.tableModel()->index(0, 0));
    // The counts are running totals. The table starts at 2 by 2, and each entry adds one row or
    // one column to what the previous one left, ending at 4 by 4.
    const struct
    {
        const char* entry;
        int rows;
        int columns;
    } steps[] = {{"前插入行", 3, 2}, {"后插入列", 3, 3}, {"后插入行", 4, 3}, {"前插入列", 4, 4}};
    for (const auto& step : steps) {
        emit view.contextMenu()->clicked(s(step.entry));
        EXPECT_EQ(view.rowCount(), step.rows) << step.entry;
        EXPECT_EQ(view.columnCount(), step.columns) << step.entry;
    }
    // All rows the selection touches are removed, so rows 0 and 1 go and 4 becomes 2.
    select(view, 0, 0, 1, 1);
    emit view.contextMenu()->clicked(s("删除行"));
    EXPECT_EQ(view.rowCount(), 2);
    // One selected row is enough to remove whole columns: columns 0 to 2 go and one of the four is
    // left.
    select(view, 0, 0, 0, 2);
    emit view.contextMenu()->clicked(s("删除列"));
    EXPECT_EQ(view.columnCount(), 1);
}

TEST(TableView, ADamagedTableFileIsReportedAndLoadsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    VTableView source;
    // The source gets 3 rows while the loading view keeps its 10, so a load that was applied in
    // part would show in the comparison below.
    source.setRowCount(3);
    QByteArray damaged = formOf(source);
    damaged.chop(20);  // cut inside the colours
    const QString path = dir.filePath("damaged.vmdtf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();

    VTableView view;
    view.enableUndo();
    const QByteArray before = formOf(view);
    // Must exist before the load, so that the message raised during it is collected in seen.
    UiTest::TipAnswers answers;
    view.loadFile(path);
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_TRUE(answers.seen[0].contains(path)) << answers.seen[0].toStdString();
    // The file breaks off near its end, after parts that could still be read, and yet none of them
    // may reach the table.
    EXPECT_EQ(formOf(view), before);
    // The load still was a step; undoing it changes nothing.
    EXPECT_TRUE(view.history()->canUndo());
}

TEST(TableView, KeyboardMovesKeepTheCurrentCellInView)
{
    VTableView view;
    // 40 rows of 30 pixels and 8 columns of 80 make 1200 by 640 pixels, far more than the 300 by
    // 200 window, so the moves below have to scroll in both directions.
    view.setRowCount(40);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setFocus();
    view.setCurrentIndex(view.tableModel()->index(0, 0));
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(&view, Qt::Key_Down);
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(&view, Qt::Key_Right);
    // 20 steps down and 6 to the right from (0, 0). If the keys had not arrived, the cell would
    // still be in view and the last check would prove nothing.
    ASSERT_EQ(view.currentIndex(), view.tableModel()->index(20, 6));
    // visualRect() is given in viewport coordinates and so shifts with scrolling; contains() asks
    // for the whole cell to be visible, not just a part.
    const QRect cell = view.visualRect(view.currentIndex());
    EXPECT_TRUE(view.viewport()->rect().contains(cell)) << cell.x() << "," << cell.y();
}

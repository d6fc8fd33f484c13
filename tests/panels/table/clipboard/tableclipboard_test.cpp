// Copy, cut and paste of the table grid: the four forms a copy offers, read
// back through the real X clipboard by xclip; what xclip offers pasted by the
// grid; the table record between two grids; the 2000-cell limit on every
// paste path; text edge cases; undo of a paste that grew the table; cut of
// part of a merged area.
#include "tablefixture.h"

#include "core/registrations/startupconstants.h"
#include "ui/guitestkit.h"

#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QDataStream>
#include <QFont>
#include <QMimeData>
#include <QStandardPaths>

using namespace TableTest;

namespace {

// Both halves are needed: xclip reaches the clipboard through the X server that DISPLAY names, and
// findExecutable gives an empty string when the program is not on PATH. The two tests that go
// through xclip skip when this is false.
bool haveXclip()
{
    return qEnvironmentVariableIsSet("DISPLAY") && !QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty();
}

// Goes through runServing because this process owns the clipboard: xclip gets its answer only
// while the event loop here runs, so a blocking wait would stall both sides. The target names the
// form wanted; TARGETS asks for the list of forms on offer.
QByteArray xclipOut(const char* target)
{
    return runServing(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                QLatin1String(target)});
}

// xclip owning the clipboard with one form until the guard goes.
class XclipOffer
{
public:
    // With -quiet xclip stays in the foreground instead of forking, so m_process is the
    // clipboard's owner and the destructor can end it. The constructor returns before xclip is
    // sure to own the clipboard, so the caller has to wait for the offer to arrive.
    XclipOffer(const char* target, const QByteArray& data)
    {
        m_process.start(QStringLiteral("xclip"), {QStringLiteral("-i"), QStringLiteral("-quiet"),
                                                  QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                  QStringLiteral("-t"), QLatin1String(target)});
        m_process.waitForStarted(10000);
        m_process.write(data);
        // xclip reads its input to the end before it takes the clipboard, so without this it would
        // offer nothing.
        m_process.closeWriteChannel();
    }
    ~XclipOffer()
    {
        // xclip serves until another program takes the clipboard, so it has to be killed; the wait
        // keeps the QProcess from being destroyed while its program still runs.
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

// A record as another copy would write it: rows of cells of role maps, then areas.
QByteArray recordOf(int rows, int columns, const QString& prefix)
{
    // The layout is a row count, then for each row a column count, and for each cell a count of
    // roles followed by role and value pairs. recordOf(2, 2, "r") gives r0, r1 in the first row
    // and r2, r3 in the second.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The encoding of a QVariant depends on the stream version, so it is pinned here instead of
    // following the Qt the test is built with.
    out.setVersion(QDataStream::Qt_5_12);
    out << quint32(rows);
    for (int r = 0; r < rows; ++r) {
        out << quint32(columns);
        for (int c = 0; c < columns; ++c)
            out << quint32(1) << qint32(Qt::DisplayRole) << QVariant(prefix + QString::number(r * columns + c));
    }
    // The count of merged areas: none.
    out << quint32(0);
    return bytes;
}

// The grid is new for each test but the clipboard belongs to the whole process, so a test has to
// put its own content there before it pastes.
class TableClipboard : public GridFixture
{
protected:
    QClipboard* clipboard() { return QGuiApplication::clipboard(); }
};

}  // namespace

TEST_F(TableClipboard, CopyOffersTextHtmlRecordAndImageToOtherPrograms)
{
    if (!haveXclip())
        GTEST_SKIP() << "needs an X server and xclip";
    setText(*view, 1, 1, QStringLiteral("a"));
    // A character outside ASCII, so that a wrong encoding in the text or HTML form shows up.
    setText(*view, 1, 2, s("乙"));
    setText(*view, 2, 1, QStringLiteral("c"));
    setText(*view, 2, 2, QStringLiteral("d"));
    select(*view, 1, 1, 2, 2);
    view->copySelection();

    // The last row ends with a newline too.
    EXPECT_EQ(QString::fromUtf8(xclipOut("UTF8_STRING")), s("a\t乙\nc\td\n"));
    EXPECT_EQ(QString::fromUtf8(xclipOut("text/plain")), s("a\t乙\nc\td\n"));
    const QString html = QString::fromUtf8(xclipOut("text/html"));
    EXPECT_TRUE(html.contains(QLatin1String("<table"))) << html.toStdString();
    EXPECT_TRUE(html.contains(s("乙")));
    // Only the names of the forms are looked at here; what the record carries is checked by the
    // paste into another grid further down.
    const QByteArray targets = xclipOut("TARGETS");
    EXPECT_TRUE(targets.contains(tableClipboardMime.toLatin1())) << targets.constData();
    EXPECT_TRUE(targets.contains("image/png")) << targets.constData();
}

TEST_F(TableClipboard, PastesTheHtmlAndTextOtherProgramsOffer)
{
    if (!haveXclip())
        GTEST_SKIP() << "needs an X server and xclip";
    struct Case
    {
        const char* name;
        const char* target;
        QByteArray data;
        QStringList texts;  // row-major over the pasted block
        // Width counts columns and height counts rows.
        QSize size;
        // In grid coordinates after the paste, as QRect(column, row, columns, rows).
        QList<QRect> spans;
    };
    // Both blocks are pasted at row 1, column 2. The colspan of 2 therefore becomes QRect(2, 1, 2,
    // 1), the covered cell reads as empty and "x" lands in column 4.
    const Case cases[] = {
        {"html with a merged cell", "text/html",
         "<html><body><table><tr><td colspan=2>wide</td><td>x</td></tr>"
         "<tr><td>1</td><td>2</td><td>3</td></tr></table></body></html>",
         {"wide", "", "x", "1", "2", "3"}, QSize(3, 2), {QRect(2, 1, 2, 1)}},
        {"tab separated text", "UTF8_STRING", QString::fromUtf8("甲\t乙\n丙\t丁\n").toUtf8(),
         {s("甲"), s("乙"), s("丙"), s("丁")}, QSize(2, 2), {}},
    };
    for (const Case& c : cases) {
        // The cases share one grid, so the texts and merges of the case before are taken out
        // first.
        view->tableModel()->cells().clear();
        view->clearSpansIn(QRect(0, 0, view->columnCount(), view->rowCount()));
        XclipOffer offer(c.target, c.data);
        const QString target = QLatin1String(c.target);
        // xclip takes the clipboard in its own time and Qt hears of it through events. Pasting
        // before the owner has changed and the expected form is there could read the content of an
        // earlier case or test.
        QTRY_VERIFY_WITH_TIMEOUT(clipboard()->mimeData() && !clipboard()->ownsClipboard() &&
                                     (target == QLatin1String("text/html") ? clipboard()->mimeData()->hasHtml()
                                                                           : clipboard()->mimeData()->hasText()),
                                 20000);
        // A selection longer than the block stays selected beyond it.
        select(*view, 1, 2, 4, 2);
        view->paste();
        // Turns the row-major index into a grid cell. In the HTML case, 3 columns wide, i = 4
        // gives row 1 + 1 = 2 and column 2 + 1 = 3, which holds "2".
        for (int i = 0; i < c.texts.size(); ++i) {
            const int row = 1 + i / c.size.width();
            const int column = 2 + i % c.size.width();
            EXPECT_EQ(textAt(*view, row, column), c.texts.at(i)) << c.name << " cell " << row << "," << column;
        }
        EXPECT_EQ(view->spans(), c.spans) << c.name;
        // Both blocks end at row 2, so row 4 is selected only if the paste kept the longer
        // selection.
        EXPECT_TRUE(view->selectionModel()->isSelected(view->tableModel()->index(4, 2))) << c.name;
        // The last cell of the block: for 3 x 2 that is row 2, column 4, which the selection
        // before the paste did not reach.
        EXPECT_TRUE(view->selectionModel()->isSelected(
            view->tableModel()->index(c.size.height(), 1 + c.size.width())))
            << c.name;
    }
}

TEST_F(TableClipboard, TheRecordCarriesFontsColoursAlignmentAndMergesToAnotherGrid)
{
    VTableModel* model = view->tableModel();
    QFont font(s("宋体"), 24);
    font.setBold(true);
    model->setData(model->index(0, 0), QStringLiteral("head"), Qt::DisplayRole);
    model->setData(model->index(0, 0), font, Qt::FontRole);
    model->setData(model->index(0, 0), QBrush(Qt::red), Qt::BackgroundRole);
    model->setData(model->index(0, 0), QBrush(Qt::yellow), Qt::ForegroundRole);
    model->setData(model->index(0, 0), int(Qt::AlignLeft | Qt::AlignTop), Qt::TextAlignmentRole);
    model->setData(model->index(2, 1), true, VTableModel::WrapRole);
    model->setData(model->index(2, 1), QStringLiteral("wrapped"), Qt::DisplayRole);
    // One merge inside the copied block, one reaching out of it.
    select(*view, 0, 0, 1, 1);
    view->mergeOrSplit();
    // Columns 2 to 4 of row 2, while the copy below ends at column 2, so only the first cell of
    // this merge is copied.
    select(*view, 2, 2, 2, 4);
    view->mergeOrSplit();
    ASSERT_EQ(view->spans().size(), 2);
    select(*view, 0, 0, 2, 2);
    view->copySelection();

    // A second grid with its own model, so what arrives can only have come through the clipboard.
    VTableView other;
    other.resize(600, 400);
    other.show();
    other.enableUndo();
    // The target shifts each copied cell by 3 rows and 2 columns: (0, 0) lands on (3, 2), (2, 1)
    // on (5, 3) and (2, 2) on (5, 4).
    other.selectionModel()->select(other.tableModel()->index(3, 2), QItemSelectionModel::ClearAndSelect);
    other.paste();

    VTableModel* pasted = other.tableModel();
    // Compares the cell's whole map of roles, so a role lost or added on the way fails too; the
    // checks after it tell which one.
    EXPECT_EQ(pasted->cells().value(pasted->index(3, 2)), model->cells().value(model->index(0, 0)));
    EXPECT_EQ(pasted->data(pasted->index(3, 2), Qt::FontRole).value<QFont>(), font);
    EXPECT_EQ(pasted->data(pasted->index(3, 2), Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_EQ(pasted->data(pasted->index(3, 2), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::yellow));
    EXPECT_EQ(pasted->data(pasted->index(3, 2), Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignTop));
    EXPECT_EQ(pasted->cells().value(pasted->index(5, 3)), model->cells().value(model->index(2, 1)));
    // The merge at the copied corner moves with the shift to column 2, row 3. The one that crossed
    // the copy's edge must not appear, not even cut down to size.
    EXPECT_EQ(other.spans(), QList<QRect>{QRect(2, 3, 2, 2)});
    EXPECT_EQ(other.rowSpan(3, 2), 2);
    EXPECT_EQ(other.columnSpan(3, 2), 2);
    // The cell under the merge that reached out is copied as an ordinary cell.
    EXPECT_EQ(other.columnSpan(5, 4), 1);
}

TEST_F(TableClipboard, EveryPastePathKeepsTheTableWithinTwoThousandCells)
{
    // A 10 x 10 block as each form carries it.
    VTableView source;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            setText(source, r, c, QString::number(r * 10 + c));
    // Sets the table to exactly the 10 x 10 block before it is selected and copied; a new grid has
    // 8 columns.
    source.setRowCount(10);
    source.setColumnCount(10);
    select(source, 0, 0, 9, 9);
    source.copySelection();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied && copied->hasFormat(tableClipboardMime));
    // The forms are taken out by value, so the cases below do not depend on the clipboard keeping
    // this content.
    const QByteArray record = copied->data(tableClipboardMime);
    const QString html = copied->html();
    const QString text = copied->text();
    const QByteArray record2 = recordOf(2, 2, QStringLiteral("r"));
    const QString text2 = QStringLiteral("1\t2\n3\t4\n");
    const QString html2 = QStringLiteral("<table><tr><td>1</td><td>2</td></tr><tr><td>3</td><td>4</td></tr></table>");

    using Paste = std::function<QSize(VTableView&, const QModelIndex&)>;
    struct Case
    {
        const char* name;
        Paste paste;
        // The target cell of the paste, which may lie outside the 10 x 8 table a new grid starts
        // with.
        int row, column;
        bool accepted;
    };
    // The limit applies to the table after the paste, not to the block. Ten rows from row 15 need
    // 25 x 10 = 250 cells and fit; a 2 x 2 block at 50,50 brings four cells but would need 52 x 52
    // = 2704.
    const Case cases[] = {
        {"record 10x10 at row 15", [&](VTableView& v, const QModelIndex& t) { return v.pasteTableRecord(record, t); }, 15, 0, true},
        {"html 10x10 at row 15", [&](VTableView& v, const QModelIndex& t) { return v.pasteHtml(html, t); }, 15, 0, true},
        {"text 10x10 at row 15", [&](VTableView& v, const QModelIndex& t) { return v.pasteText(text, t); }, 15, 0, true},
        {"record 2x2 at 50,50", [&](VTableView& v, const QModelIndex& t) { return v.pasteTableRecord(record2, t); }, 50, 50, false},
        {"html 2x2 at 50,50", [&](VTableView& v, const QModelIndex& t) { return v.pasteHtml(html2, t); }, 50, 50, false},
        {"text 2x2 at 50,50", [&](VTableView& v, const QModelIndex& t) { return v.pasteText(text2, t); }, 50, 50, false},
        {"record claiming 100000 rows", [&](VTableView& v, const QModelIndex& t) {
             // The bytes end after the first row's column count, so the limit message can only
             // come from the claimed number of rows, not from cells that were read.
             QByteArray forged;
             QDataStream out(&forged, QIODevice::WriteOnly);
             out << quint32(100000) << quint32(1);
             return v.pasteTableRecord(forged, t);
         }, 0, 0, false},
    };
    for (const Case& c : cases) {
        VTableView target;
        // One cell of content, so that a refused paste can be seen to leave the cells alone.
        setText(target, 0, 0, QStringLiteral("kept"));
        // Has to exist before the paste, since the message box comes up during the call; seen
        // collects each one as title and text joined by a bar.
        UiTest::TipAnswers answers;
        const QSize result = c.paste(target, target.tableModel()->index(c.row, c.column));
        if (c.accepted) {
            EXPECT_EQ(result, QSize(10, 10)) << c.name;
            // Rows grow from 10 to 15 + 10 = 25 and columns from 8 to 10. The last cell, (24, 9),
            // is cell (9, 9) of the source and reads 9 * 10 + 9 = 99.
            EXPECT_EQ(target.rowCount(), 25) << c.name;
            EXPECT_EQ(target.columnCount(), 10) << c.name;
            EXPECT_EQ(textAt(target, 24, 9), QStringLiteral("99")) << c.name;
            EXPECT_TRUE(answers.seen.isEmpty()) << c.name;
        } else {
            // An invalid size is how each of the three paste methods reports that it pasted
            // nothing.
            EXPECT_FALSE(result.isValid()) << c.name;
            EXPECT_EQ(target.rowCount(), 10) << c.name;
            EXPECT_EQ(target.columnCount(), 8) << c.name;
            EXPECT_EQ(target.tableModel()->cells().size(), 1) << c.name;
            EXPECT_EQ(answers.seen, QStringList{s("提示|单元格数量不能大于2000")}) << c.name;
        }
    }
}

TEST_F(TableClipboard, TextPasteEdgeCases)
{
    struct Case
    {
        const char* name;
        QString text;
        // A default QSize is invalid and stands for nothing pasted.
        QSize size;
        QStringList cells;  // row-major from the target (0, 0)
    };
    // Only the line feed ends a row, which is why a carriage return stays in the last cell of its
    // line. A final newline closes the last row without opening another, so "1\t2\n3\t4" gives 2 x
    // 2 with or without it, while a lone newline is still one row.
    const Case cases[] = {
        {"lines ending in CRLF keep the carriage return", QStringLiteral("1\t2\r\n3\t4\r\n"), QSize(2, 2),
         {"1", "2\r", "3", "4\r"}},
        {"no final newline", QStringLiteral("1\t2\n3\t4"), QSize(2, 2), {"1", "2", "3", "4"}},
        {"an empty middle line is a row", QStringLiteral("a\n\nb\n"), QSize(1, 3), {"a", "", "b"}},
        {"a short line leaves its cells empty", QStringLiteral("1\t2\t3\nx\n"), QSize(3, 2),
         {"1", "2", "3", "x", "", ""}},
        {"nothing to paste", QString(), QSize(), {}},
        {"only a newline is one empty cell", QStringLiteral("\n"), QSize(1, 1), {""}},
    };
    for (const Case& c : cases) {
        VTableView target;
        const QSize result = target.pasteText(c.text, target.tableModel()->index(0, 0));
        EXPECT_EQ(result, c.size) << c.name;
        for (int i = 0; i < c.cells.size(); ++i)
            EXPECT_EQ(textAt(target, i / c.size.width(), i % c.size.width()), c.cells.at(i)) << c.name << " #" << i;
        // textAt reads an absent cell and an empty one alike, so the cell map itself is checked to
        // show that nothing was written.
        if (!c.size.isValid()) {
            EXPECT_TRUE(target.tableModel()->cells().isEmpty()) << c.name;
        }
    }
}

TEST_F(TableClipboard, TextPasteKeepsFormattingWhileHtmlPasteDropsIt)
{
    VTableModel* model = view->tableModel();
    // Two red cells, one for each way of pasting.
    model->setData(model->index(0, 0), QBrush(Qt::red), Qt::BackgroundRole);
    model->setData(model->index(0, 1), QBrush(Qt::red), Qt::BackgroundRole);
    // Text paste sets only the display text of the cell, so the red background must still be
    // there.
    view->pasteText(QStringLiteral("t"), model->index(0, 0));
    EXPECT_EQ(textAt(*view, 0, 0), QStringLiteral("t"));
    EXPECT_EQ(model->data(model->index(0, 0), Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::red));
    view->pasteHtml(QStringLiteral("<table><tr><td>h</td></tr></table>"), model->index(0, 1));
    EXPECT_EQ(textAt(*view, 0, 1), QStringLiteral("h"));
    // HTML paste replaces the cell's whole map: DisplayRole is the only key left and the red is
    // gone.
    EXPECT_EQ(model->cells().value(model->index(0, 1)).keys(), QList<int>{Qt::DisplayRole});
    // A picture in a cell leaves no mark in its text.
    view->pasteHtml(QStringLiteral("<table><tr><td><img src=\"p.png\">pic</td></tr></table>"), model->index(0, 2));
    // The exact match would fail if a placeholder character for the picture stayed in front of the
    // text.
    EXPECT_EQ(textAt(*view, 0, 2), QStringLiteral("pic"));
    // HTML without a table as its first frame pastes nothing.
    EXPECT_FALSE(view->pasteHtml(QStringLiteral("<p>words</p>"), model->index(3, 3)).isValid());
    EXPECT_EQ(textAt(*view, 3, 3), QString());
}

TEST_F(TableClipboard, APasteThatGrowsTheTableIsUndoneInOneStep)
{
    // The last cell of the 10 x 8 table, so a 3 x 3 block pasted here needs 2 more rows and 2 more
    // columns: 12 x 10.
    setText(*view, 9, 7, QStringLiteral("corner"));
    QApplication::clipboard()->setText(QStringLiteral("a\tb\tc\nd\te\tf\ng\th\ti\n"));
    select(*view, 9, 7, 9, 7);
    view->paste();
    EXPECT_EQ(view->rowCount(), 12);
    EXPECT_EQ(view->columnCount(), 10);
    EXPECT_EQ(textAt(*view, 11, 9), QStringLiteral("i"));
    EXPECT_EQ(textAt(*view, 9, 7), QStringLiteral("a"));
    ASSERT_TRUE(view->history()->canUndo());
    // One step has to bring back both the size and the overwritten text. Nothing may be left to
    // undo after it, as setText writes to the model without a history entry.
    view->history()->undo();
    EXPECT_EQ(view->rowCount(), 10);
    EXPECT_EQ(view->columnCount(), 8);
    EXPECT_EQ(textAt(*view, 9, 7), QStringLiteral("corner"));
    EXPECT_FALSE(view->history()->canUndo());
}

TEST_F(TableClipboard, CutRemovesAWholeMergedAreaItMeets)
{
    setText(*view, 1, 1, QStringLiteral("anchor"));
    // The merge covers rows 1 to 2 and columns 1 to 3, with its anchor at (1, 1).
    select(*view, 1, 1, 2, 3);
    view->mergeOrSplit();
    ASSERT_EQ(view->spans().size(), 1);
    // A cell under the merge may still hold text (pasted as text, say).
    setText(*view, 2, 3, QStringLiteral("inside"));
    setText(*view, 3, 3, QStringLiteral("below"));
    // Rows 2 to 3, columns 3 to 4: this meets the merge in the single cell (2, 3) and leaves the
    // anchor outside.
    select(*view, 2, 3, 3, 4);
    view->cutSelection();
    // A merge that the cut touches is dissolved as a whole, not trimmed to the part outside the
    // range.
    EXPECT_TRUE(view->spans().isEmpty());
    EXPECT_EQ(view->rowSpan(1, 1), 1);
    EXPECT_EQ(view->columnSpan(1, 1), 1);
    // The anchor lies outside the cut range and keeps its content.
    EXPECT_EQ(textAt(*view, 1, 1), QStringLiteral("anchor"));
    EXPECT_EQ(textAt(*view, 2, 3), QString());
    // The cut takes the cell out of the map instead of leaving an empty text in it.
    EXPECT_FALSE(view->tableModel()->cells().contains(view->tableModel()->index(3, 3)));
    // Column 4 is empty in both rows, yet its tab is written, so the copied text keeps the 2 x 2
    // shape.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("inside\t\nbelow\t\n"));
    // A single undo restores the merge and the texts together; the merging before it is a separate
    // step and stays done.
    view->history()->undo();
    EXPECT_EQ(view->spans().size(), 1);
    EXPECT_EQ(textAt(*view, 3, 3), QStringLiteral("below"));
}

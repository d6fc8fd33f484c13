// The table's byte form: what an untouched and a formatted table write (read
// back independently by tableform.py), the round trips through a table file,
// a new grid and an undo snapshot, and damaged forms that leave the table as
// it was.

#include "panels/table/tablemodel.h"
#include "panels/table/tableview.h"
#include "tests/panels/table/grid/tablegridkit.h"
#include "ui/mirrorretreat.h"

#include <QBrush>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace TableTest;

// The merged area of the formatted table: 2 rows x 3 columns from (1, 2).
const QRect kArea(2, 1, 3, 2);

// A table with text, fonts, alignment, colours, line wrap, a cell beyond the
// counts, own sizes, the three colours and one merged area. The area comes in
// through a form, as a loaded table file brings it.
void format(VTableView& view)
{
    VTableModel* model = view.tableModel();
    QFont font(QStringLiteral("DejaVu Sans"), 20);
    font.setBold(true);
    // Set under EditRole, yet the form checks further down find this text under role 0, which is
    // DisplayRole: the two roles share one value, so the cell holds three roles and not four.
    model->setData(model->index(1, 2), s("表格"), Qt::EditRole);
    model->setData(model->index(1, 2), font, Qt::FontRole);
    model->setData(model->index(1, 2), int(Qt::AlignLeft | Qt::AlignTop), Qt::TextAlignmentRole);
    model->setData(model->index(0, 0), QBrush(QColor(200, 30, 40)), Qt::BackgroundRole);
    model->setData(model->index(0, 0), QBrush(QColor(10, 60, 250)), Qt::ForegroundRole);
    model->setData(model->index(3, 1), true, VTableModel::WrapRole);
    // An entry in the model does not raise the row count. The form still says 10 rows and writes
    // this cell, so it must survive saving, loading and undo while no row shows it.
    model->setData(model->index(12, 0), s("藏"), Qt::DisplayRole);  // beyond the 10 rows
    view.setRowHeight(2, 45);
    view.setColumnWidth(1, 120);
    view.setGridColor(QColor(10, 20, 30));
    view.setBackgroundColor(QColor(0, 0, 128));
    view.setFontColor(QColor(255, 255, 0));

    QByteArray bytes = formOf(view);
    // The area count is the last field, and with no areas it is a quint32 of zero, so these four
    // bytes can be cut off and replaced. A fatal assertion in this helper ends only the helper;
    // the calling test runs on.
    ASSERT_EQ(bytes.right(4), QByteArray(4, '\0'));  // no area yet
    bytes.chop(4);
    QDataStream out(&bytes, QIODevice::Append);
    out.setVersion(QDataStream::Qt_5_12);
    // A QRect holds column, row, width and height in that order, so kArea starts at column 2 of
    // row 1. The stream version must match the one the form is read with, or the appended fields
    // could be laid out differently.
    out << quint32(1) << kArea;
    readInto(view, bytes);
    // Checks that the patched form was accepted. A refused one would leave the table without its
    // area, and the tests built on it would no longer cover areas.
    ASSERT_EQ(view.spans(), QList<QRect>{kArea});
}

// The fields of a byte form, written in order; the damaged-data cases change
// one of them.
struct Form
{
    // One cell: the signed cell count, row 0, column 0, the unsigned role count, then role 0 with
    // its value. Being a replaceable function, it lets a case write a count that does not match
    // what follows.
    std::function<void(QDataStream&)> cells = [](QDataStream& out) {
        out << qint32(1) << qint32(0) << qint32(0) << quint32(1) << qint32(0) << QVariant(s("x"));
    };
    // These counts and the sizes below belong together: sizes writes two heights and three widths
    // whatever stands here. A case that changes only a count also shifts where the later fields
    // are expected.
    qint32 rows = 2;
    qint32 columns = 3;
    qint32 defaultRowHeight = 30;
    qint32 defaultColumnWidth = 80;
    std::function<void(QDataStream&)> sizes = [](QDataStream& out) {
        out << qint32(30) << qint32(30) << qint32(80) << qint32(80) << qint32(80);
    };
    // One area covering the cells (0, 0) and (0, 1), which lies inside the 2 x 3 table.
    std::function<void(QDataStream&)> areas = [](QDataStream& out) { out << quint32(1) << QRect(0, 0, 2, 1); };

    QByteArray bytes() const
    {
        // The order of the writes is the format itself: cells, counts, default sizes, own sizes,
        // colours, areas. Moving one breaks the check that the undamaged form reads back byte for
        // byte.
        QByteArray result;
        QDataStream out(&result, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_12);
        cells(out);
        out << rows << columns << defaultRowHeight << defaultColumnWidth;
        sizes(out);
        // Grid, background and font colour, in that order, with the same values an untouched table
        // has.
        out << QColor(Qt::white) << QColor(Qt::black) << QColor(Qt::white);
        areas(out);
        return result;
    }
};

class TableBytes : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test goes on without a folder
    // for its files.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // The independent reading of a byte form, as JSON.
    QJsonObject decode(const QByteArray& bytes)
    {
        // The interpreter and the source folder come from the environment, so both variables must
        // be set for the tests that decode. The checks here are non-fatal because gtest's fatal
        // ones need a void function; after a failure the returned object is simply empty.
        const QString python = QString::fromLocal8Bit(qgetenv("OST_PYTHON"));
        const QString script = QString::fromLocal8Bit(qgetenv("OST_SOURCE_DIR")) + "/tests/panels/table/grid/tableform.py";
        EXPECT_TRUE(QFileInfo(python).isAbsolute() && QFileInfo(python).isExecutable()) << python.toStdString();
        const QString file = m_dir.filePath(QStringLiteral("form.bin"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closing flushes the buffered bytes to disk; without it the script could read a short
        // file.
        f.close();
        QProcess p;
        p.start(python, {script, file});
        // False on a timeout after one minute and also when the process did not start.
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

    // Made anew for each test and removed with it, so files with the same name do not meet across
    // tests.
    QTemporaryDir m_dir;
};

QJsonArray rgba(int r, int g, int b, int a = 255)
{
    return QJsonArray{r, g, b, a};
}

}  // namespace

TEST_F(TableBytes, AnUntouchedTableWrites129Bytes)
{
    VTableView view;
    const QByteArray bytes = formOf(view);
    // The sum: 4 bytes of cell count, 4 x 4 for counts and default sizes, 18 x 4 for ten heights
    // and eight widths, 3 x 11 for the colours and 4 for the area count, so 4 + 16 + 72 + 33 + 4 =
    // 129. A change to the format or to the default counts changes this number.
    ASSERT_EQ(bytes.size(), 129);

    const QJsonObject form = decode(bytes);
    EXPECT_TRUE(form["cells"].toArray().isEmpty());
    EXPECT_EQ(form["rows"].toInt(), 10);
    EXPECT_EQ(form["columns"].toInt(), 8);
    EXPECT_EQ(form["defaultRowHeight"].toInt(), 30);
    EXPECT_EQ(form["defaultColumnWidth"].toInt(), 80);
    EXPECT_EQ(form["rowHeights"].toArray(), QJsonArray({30, 30, 30, 30, 30, 30, 30, 30, 30, 30}));
    EXPECT_EQ(form["columnWidths"].toArray(), QJsonArray({80, 80, 80, 80, 80, 80, 80, 80}));
    EXPECT_EQ(form["gridColour"].toObject()["rgba"].toArray(), rgba(255, 255, 255));
    EXPECT_EQ(form["backgroundColour"].toObject()["rgba"].toArray(), rgba(0, 0, 0));
    EXPECT_EQ(form["fontColour"].toObject()["rgba"].toArray(), rgba(255, 255, 255));
    EXPECT_TRUE(form["spans"].toArray().isEmpty());

    // An empty form is not read: the table keeps its defaults.
    VTableView other;
    // Three rows differ from the ten of a new table, so a reset to the defaults would show here as
    // well as a wrong read.
    other.setRowCount(3);
    readInto(other, QByteArray());
    EXPECT_EQ(other.rowCount(), 3);

    // Through a table file, byte for byte.
    const QString path = m_dir.filePath("untouched.vmdtf");
    view.saveFile(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    // The grid still has three rows at this point, so equal bytes prove that loading replaced its
    // counts.
    other.loadFile(path);
    EXPECT_EQ(formOf(other), bytes);
}

TEST_F(TableBytes, AFormattedTableWritesEveryFieldAndReadsBackWhole)
{
    VTableView view;
    format(view);
    const QByteArray bytes = formOf(view);
    const QJsonObject form = decode(bytes);
    EXPECT_EQ(form["size"].toInt(), bytes.size());

    // Cells in index order, the one beyond the counts included.
    const QJsonArray cells = form["cells"].toArray();
    ASSERT_EQ(cells.size(), 4);
    // Row first, then column. The formatting fills (1, 2) before (0, 0), so this order comes from
    // the writer and not from the order of the edits.
    const int expected[][2] = {{0, 0}, {1, 2}, {3, 1}, {12, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cells[i].toObject()["row"].toInt(), expected[i][0]);
        EXPECT_EQ(cells[i].toObject()["column"].toInt(), expected[i][1]);
    }
    // The text cell: alignment, font and text, the highest role first.
    const QJsonArray roles = cells[1].toObject()["roles"].toArray();
    ASSERT_EQ(roles.size(), 3);
    EXPECT_EQ(roles[0].toObject()["role"].toInt(), 7);
    EXPECT_EQ(roles[1].toObject()["role"].toInt(), 6);
    EXPECT_EQ(roles[2].toObject()["role"].toInt(), 0);
    // AlignLeft is 1 and AlignTop is 32, stored together as the plain number 33.
    EXPECT_EQ(roles[0].toObject()["variant"].toObject()["value"].toInt(), 33);
    const QJsonObject font = roles[1].toObject()["variant"].toObject()["value"].toObject();
    EXPECT_EQ(font["family"].toString(), "DejaVu Sans");
    EXPECT_EQ(font["pointSize"].toDouble(), 20.0);
    EXPECT_EQ(font["weight"].toInt(), int(QFont::Bold));
    EXPECT_FALSE(font["italic"].toBool());
    EXPECT_EQ(roles[2].toObject()["variant"].toObject()["value"].toString(), s("表格"));
    // The coloured cell: text colour (9) before background (8), solid brushes.
    const QJsonArray brushes = cells[0].toObject()["roles"].toArray();
    ASSERT_EQ(brushes.size(), 2);
    EXPECT_EQ(brushes[0].toObject()["role"].toInt(), 9);
    const QJsonObject foreground = brushes[0].toObject()["variant"].toObject();
    EXPECT_EQ(foreground["type"].toInt(), int(QMetaType::QBrush));
    EXPECT_EQ(foreground["value"].toObject()["style"].toInt(), int(Qt::SolidPattern));
    EXPECT_EQ(foreground["value"].toObject()["colour"].toObject()["rgba"].toArray(), rgba(10, 60, 250));
    EXPECT_EQ(brushes[1].toObject()["variant"].toObject()["value"].toObject()["colour"].toObject()["rgba"].toArray(),
              rgba(200, 30, 40));
    const QJsonObject wrap = cells[2].toObject()["roles"].toArray()[0].toObject();
    EXPECT_EQ(wrap["role"].toInt(), VTableModel::WrapRole);
    EXPECT_EQ(wrap["variant"].toObject()["value"].toBool(), true);

    EXPECT_EQ(form["rows"].toInt(), 10);
    EXPECT_EQ(form["columns"].toInt(), 8);
    EXPECT_EQ(form["rowHeights"].toArray()[2].toInt(), 45);
    // The neighbour keeps the default, which shows that the own height landed on row 2 alone.
    EXPECT_EQ(form["rowHeights"].toArray()[3].toInt(), 30);
    EXPECT_EQ(form["columnWidths"].toArray()[1].toInt(), 120);
    EXPECT_EQ(form["gridColour"].toObject()["rgba"].toArray(), rgba(10, 20, 30));
    EXPECT_EQ(form["backgroundColour"].toObject()["rgba"].toArray(), rgba(0, 0, 128));
    EXPECT_EQ(form["fontColour"].toObject()["rgba"].toArray(), rgba(255, 255, 0));
    // The area of 2 rows x 3 columns from (1, 2).
    const QJsonArray spans = form["spans"].toArray();
    ASSERT_EQ(spans.size(), 1);
    // The edges are inclusive: right is 2 + 3 - 1 = 4 and bottom is 1 + 2 - 1 = 2.
    EXPECT_EQ(spans[0].toObject(), (QJsonObject{{"left", 2}, {"top", 1}, {"right", 4}, {"bottom", 2}}));

    // Into a new grid, whose counts signal nothing while it loads.
    VTableView copy;
    // The spies must be connected before the form is read, or signals sent during loading would be
    // missed.
    QSignalSpy rowsChanged(&copy, &VTableView::rowCountChanged_s);
    QSignalSpy columnsChanged(&copy, &VTableView::columnCountChanged_s);
    readInto(copy, bytes);
    EXPECT_EQ(formOf(copy), bytes);
    EXPECT_EQ(copy.tableModel()->data(copy.tableModel()->index(12, 0)).toString(), s("藏"));
    EXPECT_EQ(copy.rowHeight(2), 45);
    EXPECT_EQ(copy.columnWidth(1), 120);
    EXPECT_EQ(copy.gridColor(), QColor(10, 20, 30));
    EXPECT_EQ(copy.styleSheet(), "gridline-color: rgb(10,20,30);}");
    EXPECT_EQ(copy.spans(), QList<QRect>{kArea});
    // The grid shows the area merged.
    EXPECT_EQ(copy.rowSpan(1, 2), 2);
    EXPECT_EQ(copy.columnSpan(1, 2), 3);
    EXPECT_EQ(rowsChanged.count() + columnsChanged.count(), 0);
}

TEST_F(TableBytes, ATableFileHoldsTheFormAndLoadsAsOneUndoStep)
{
    VTableView view;
    format(view);
    const QByteArray bytes = formOf(view);
    const QString path = m_dir.filePath(s("表.vmdtf"));
    view.saveFile(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    file.close();

    // A grid that grows from its own 10 x 8 to 14 x 6 on loading, with own
    // sizes for the new rows; undo brings the former table back whole.
    VTableView big;
    big.setRowCount(14);
    big.setColumnCount(6);
    big.tableModel()->setData(big.tableModel()->index(13, 5), "last", Qt::DisplayRole);
    big.setRowHeight(13, 70);
    const QByteArray bigBytes = formOf(big);
    const QString bigPath = m_dir.filePath("big.vmdtf");
    big.saveFile(bigPath);

    VTableView loaded;
    loaded.enableUndo();
    QSignalSpy rowsChanged(&loaded, &VTableView::rowCountChanged_s);
    loaded.loadFile(bigPath);
    EXPECT_EQ(formOf(loaded), bigBytes);
    EXPECT_EQ(loaded.rowHeight(13), 70);
    // The second load goes from 14 x 6 back to 10 x 8, so the undo steps below have to restore
    // both a larger and a smaller table.
    loaded.loadFile(path);
    EXPECT_EQ(formOf(loaded), bytes);
    EXPECT_EQ(rowsChanged.count(), 0);
    loaded.history()->undo();
    EXPECT_EQ(formOf(loaded), bigBytes);
    loaded.history()->undo();
    // The first undo went back to the big table, the second to the state before any load, which
    // equals a new grid.
    EXPECT_EQ(formOf(loaded), formOf(VTableView()));
    loaded.history()->redo();
    loaded.history()->redo();
    EXPECT_EQ(formOf(loaded), bytes);

    // A file that does not open changes nothing but still is a step.
    loaded.loadFile(m_dir.filePath("missing.vmdtf"));
    EXPECT_EQ(formOf(loaded), bytes);
    // This undo takes back the step of the failed load. Had that load left no step, the undo would
    // remove the load before it and the big table would return.
    loaded.history()->undo();
    EXPECT_EQ(formOf(loaded), bytes);
    EXPECT_EQ(rowsChanged.count(), 0);

    // Saving where no file can be made leaves nothing behind.
    view.saveFile(m_dir.filePath("no/such/folder/t.vmdtf"));
    // Looks at the topmost missing folder, so a partly created path would be noticed too.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("no")));
}

TEST_F(TableBytes, AnUndoSnapshotIsTheByteForm)
{
    VTableView view;
    format(view);
    // Colours may be stored as plain colours too; numbers of other kinds.
    view.tableModel()->setData(view.tableModel()->index(5, 5), QColor(1, 2, 3), Qt::BackgroundRole);
    view.tableModel()->setData(view.tableModel()->index(5, 5), 12.5, Qt::UserRole + 9);
    // Switched on only after the formatting, so the two undos below answer to the row count and
    // the merge.
    view.enableUndo();
    const QByteArray before = formOf(view);
    // Rows 0 to 3 remain. The area in rows 1 and 2 still fits, while the cells (5, 5) and (12, 0)
    // now lie beyond the count.
    view.setRowCount(4);
    // A merge of the cells (0, 0) and (0, 1) as well.
    view.selectionModel()->select(QItemSelection(view.tableModel()->index(0, 0), view.tableModel()->index(0, 1)),
                                  QItemSelectionModel::ClearAndSelect);
    view.mergeOrSplit();
    ASSERT_EQ(view.spans().size(), 2);
    const QByteArray after = formOf(view);
    ASSERT_NE(after, before);
    view.history()->undo();
    view.history()->undo();
    EXPECT_EQ(formOf(view), before);
    // The bytes describe the stored areas; this asks the grid itself whether the merge is gone
    // from view.
    EXPECT_EQ(view.columnSpan(0, 0), 1);
    view.history()->redo();
    view.history()->redo();
    EXPECT_EQ(formOf(view), after);
    EXPECT_EQ(view.columnSpan(0, 0), 2);
    view.history()->undo();
    // The cell beyond the lowered count came through both snapshots.
    view.history()->undo();
    EXPECT_EQ(view.tableModel()->data(view.tableModel()->index(12, 0)).toString(), s("藏"));
    EXPECT_EQ(view.tableModel()->data(view.tableModel()->index(5, 5), Qt::BackgroundRole), QColor(1, 2, 3));
    EXPECT_EQ(formOf(view), before);
}

TEST_F(TableBytes, ADamagedFormLeavesTheTableAsItWas)
{
    // The undamaged form must be readable and come back unchanged. Otherwise the refusals below
    // could have a cause other than the damage.
    const QByteArray good = Form().bytes();
    {
        VTableView check;
        readInto(check, good);
        ASSERT_EQ(check.rowCount(), 2);
        ASSERT_EQ(check.spans().size(), 1);
        ASSERT_EQ(formOf(check), good);
    }

    struct Case
    {
        const char* what;
        std::function<void(Form&)> damage;
    };
    const Case cases[] = {
        {"negative cell count", [](Form& f) { f.cells = [](QDataStream& o) { o << qint32(-1); }; }},
        {"huge cell count", [](Form& f) { f.cells = [](QDataStream& o) { o << qint32(0x7fffffff); }; }},
        {"negative cell row",
         [](Form& f) { f.cells = [](QDataStream& o) { o << qint32(1) << qint32(-3) << qint32(0) << quint32(0); }; }},
        {"huge role count",
         [](Form& f) {
             f.cells = [](QDataStream& o) { o << qint32(1) << qint32(0) << qint32(0) << quint32(0xfffffff0); };
         }},
        {"picture in a cell",
         [](Form& f) {
             f.cells = [](QDataStream& o) {
                 // The picture is a well-formed value and the rest of the form follows it intact,
                 // so only the kind of value sets this case apart from the good form.
                 QImage picture(4, 4, QImage::Format_RGB32);
                 picture.fill(Qt::red);
                 o << qint32(1) << qint32(0) << qint32(0) << quint32(1) << qint32(8) << QVariant(picture);
             };
         }},
        {"negative row count", [](Form& f) { f.rows = -2; }},
        {"huge column count", [](Form& f) { f.columns = 0x40000000; }},
        {"more than 2000 cells", [](Form& f) { f.rows = 100; f.columns = 100; }},
        {"no rows but 5000 columns", [](Form& f) { f.rows = 0; f.columns = 5000; }},
        {"negative default size", [](Form& f) { f.defaultRowHeight = -30; }},
        {"negative row height",
         [](Form& f) {
             // Still five numbers, so the fields after them stay in place and only the second
             // height is out of range.
             f.sizes = [](QDataStream& o) { o << qint32(30) << qint32(-1) << qint32(80) << qint32(80) << qint32(80); };
         }},
        {"huge column width",
         [](Form& f) {
             f.sizes = [](QDataStream& o) {
                 o << qint32(30) << qint32(30) << qint32(80) << qint32(80) << qint32(0x7fffffff);
             };
         }},
        {"huge area count", [](Form& f) { f.areas = [](QDataStream& o) { o << quint32(0xffffffff); }; }},
        {"area of no width", [](Form& f) { f.areas = [](QDataStream& o) { o << quint32(1) << QRect(1, 1, 0, 2); }; }},
        {"area of a billion rows",
         [](Form& f) { f.areas = [](QDataStream& o) { o << quint32(1) << QRect(0, 0, 1, 1000000000); }; }},
        {"area before the first row",
         [](Form& f) { f.areas = [](QDataStream& o) { o << quint32(1) << QRect(0, -1, 1, 2); }; }},
    };

    VTableView view;
    format(view);
    // Taken once and compared after each case. The table is not reset in between, so a change that
    // slips through also fails the later cases.
    const QByteArray before = formOf(view);
    QSignalSpy rowsChanged(&view, &VTableView::rowCountChanged_s);
    for (const Case& c : cases) {
        // A fresh form per case keeps the damage of one from reaching the next.
        Form form;
        c.damage(form);
        readInto(view, form.bytes());
        EXPECT_EQ(formOf(view), before) << c.what;
    }
    // Cut off anywhere, the good form changes nothing either.
    for (int length = 0; length < good.size(); ++length) {
        readInto(view, good.left(length));
        ASSERT_EQ(formOf(view), before) << "cut at " << length;
    }
    EXPECT_EQ(rowsChanged.count(), 0);

}

TEST_F(TableBytes, RandomlyDamagedFormsEitherReadWholeOrChangeNothing)
{
    VTableView source;
    format(source);
    const QByteArray good = formOf(source);
    QRandomGenerator random(20261216);  // the same damage on every run
    VTableView view;
    int refused = 0;
    for (int round = 0; round < 800; ++round) {
        QByteArray damaged = good;
        // One to four bytes, as the bound is exclusive. A position may be drawn twice, and a byte
        // may be replaced by its own value.
        const int changes = 1 + random.bounded(4);
        for (int i = 0; i < changes; ++i)
            damaged[random.bounded(damaged.size())] = char(random.bounded(256));
        // The grid is kept across rounds, so the comparison is with whatever the last accepted
        // form left, not with a new table.
        const QByteArray before = formOf(view);
        readInto(view, damaged);
        const QByteArray after = formOf(view);
        if (after == before) {
            // Counts the rounds that left the table's form as it was, which includes a form that
            // was read but equals the present table.
            ++refused;
            continue;
        }
        // What was taken reads back as it is now.
        VTableView again;
        readInto(again, after);
        // A form that was accepted must leave a table whose own form is accepted too, and gives
        // the same bytes in a new grid.
        ASSERT_EQ(formOf(again), after) << "round " << round;
        ASSERT_TRUE(VTableModel::countsFit(view.rowCount(), view.columnCount()));
    }
    // Makes sure the damage did reach the case where nothing changes; otherwise the loop would
    // have tested accepted forms alone.
    EXPECT_GT(refused, 0);
}

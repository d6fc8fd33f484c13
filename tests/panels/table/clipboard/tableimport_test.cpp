// Import of a workbook sheet into the table grid: workbooks made at test time
// by Debian's Python with openpyxl, converted by the installed office suite.
// One conversion per case: a sheet with merged cells picked from several
// through the sheet dialog (with the busy overlay, the wait cursor and a
// refused second import checked while it converts), a sheet beyond the cell
// limit, and files the converter cannot open. A stand-in converter on PATH
// brings the HTML that real workbooks make only slowly or not at all.
#include "tablefixture.h"

#include "dialogs/loadingdlg.h"
#include "panels/table/selectsheetdlg.h"
#include "platform/officeconvert.h"
#include "ui/guitestkit.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

using namespace TableTest;

namespace {

// Debian's own interpreter, which has openpyxl.
const char kPython[] = "/usr/bin/python3";

// Each test starts from the same small table, and an import replaces it in one undoable step, even
// when it fails. Tests check this by undoing once and comparing with what SetUp built. The
// workbooks live in a temporary directory that goes with the fixture.
class TableImport : public GridFixture
{
protected:
    void SetUp() override
    {
        // Comes first because it creates the grid that the lines below fill.
        GridFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The table as the operator left it: a text and a merge.
        setText(*view, 0, 0, QStringLiteral("old"));
        select(*view, 5, 5, 6, 6);
        // Goes on the undo history before the import does, so undoing the import alone must leave
        // this merge standing.
        view->mergeOrSplit();
        ASSERT_EQ(view->spans().size(), 1);
        view->clearSelection();
    }

    // The converter is found by the same lookup the program offers, while Python is taken from its
    // fixed path, since another python3 on PATH might lack openpyxl.
    bool canConvert() const
    {
        return !OstPlatform::officeConverterProgram().isEmpty() && QFile::exists(QLatin1String(kPython));
    }

    // Saves a workbook built by the Python statements (wb is the workbook).
    QString workbook(const char* name, const QString& statements)
    {
        const QString path = dir.filePath(QLatin1String(name));
        // runServing leaves the code untouched when the program does not start, so beginning at -1
        // makes that case fail the check below as well.
        int code = -1;
        // The path travels as an argument and is read from sys.argv, so it needs no quoting inside
        // the Python source.
        runServing(QLatin1String(kPython),
                   {QStringLiteral("-c"), QStringLiteral("import openpyxl, sys\nwb = openpyxl.Workbook()\n") +
                                              statements + QStringLiteral("\nwb.save(sys.argv[1])\n"),
                    path},
                   {}, &code);
        EXPECT_EQ(code, 0);
        return path;
    }

    // Takes back exactly one step, so it holds only if the import was the last entry and put
    // texts, merges and table size into it together. Tests that loop over cases also use it to
    // return to the starting table.
    void expectFormerTableAfterUndo()
    {
        ASSERT_TRUE(view->history()->canUndo());
        view->history()->undo();
        EXPECT_EQ(textAt(*view, 0, 0), QStringLiteral("old"));
        EXPECT_EQ(view->spans(), QList<QRect>{QRect(5, 5, 2, 2)});
        EXPECT_EQ(view->rowCount(), 10);
        EXPECT_EQ(view->columnCount(), 8);
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(TableImport, ASheetWithMergedCellsPickedFromSeveralArrivesWithItsSpansAndTexts)
{
    if (!canConvert())
        GTEST_SKIP() << "soffice or Debian's python3 missing";
    // The second sheet uses A1 to C3 with two merges, A1:B2 and B3:C3. The sheets before and after
    // it hold other texts, so picking the wrong one would show.
    const QString path = workbook("merges.xlsx", s("ws = wb.active\nws.title = '一'\nws['A1'] = 'first'\n"
                                                   "ws = wb.create_sheet('二')\n"
                                                   "ws['A1'] = '合并'\nws.merge_cells('A1:B2')\n"
                                                   "ws['C1'] = '右上'\nws['A3'] = '左下'\n"
                                                   "ws['B3'] = '横'\nws.merge_cells('B3:C3')\n"
                                                   "ws = wb.create_sheet('三')\nws['A1'] = 'third'\n"));

    // While it converts: the overlay takes all input, the cursor waits, and
    // a second import does not start.
    bool overlaySeen = false, modal = false, waitCursor = false, secondRefused = false;
    // importExcel runs the event loop until the import is over, so a timer is the way to look at
    // the grid from inside that call.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* overlay = view->findChild<VLoadingDlg*>();
        // Waits for the first tick at which the overlay is on screen and does its checks once.
        if (overlaySeen || !overlay || !overlay->isVisible())
            return;
        // Set before the calls below, because qWait runs the event loop and this timer can fire
        // again during it.
        overlaySeen = true;
        modal = overlay->windowModality() == Qt::ApplicationModal;
        waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        view->importExcel(path);
        // A second import would bring its own overlay, so one overlay means that it was turned
        // away.
        secondRefused = view->findChildren<VLoadingDlg*>().size() == 1;
        // Gives the overlay time to be painted before the picture is taken.
        QTest::qWait(100);
        // Takes the picture from the screen, window 0, and not from the widget, so that whatever
        // lies over the grid is in it.
        if (QScreen* screen = view->screen())
            screen->grabWindow(0, view->x(), view->y(), view->width(), view->height())
                .save(UiTest::screenshotPath("table_import_busy.png"));
    });
    watch.start(20);

    QString question;
    // Set up before the import, since the dialog appears while importExcel is still running.
    // Sheets count from 1, so 2 picks the middle one.
    UiTest::whenRunning<VSelectSheetDlg>([&](VSelectSheetDlg* dialog) {
        question = dialog->findChild<QLabel*>()->text();
        dialog->findChild<QSpinBox*>()->setValue(2);
        dialog->findChild<QPushButton*>()->click();
    });
    UiTest::TipAnswers answers;
    view->importExcel(path);
    // The waits further down run the event loop too, and the timer has no more to watch.
    watch.stop();

    EXPECT_TRUE(overlaySeen);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(waitCursor);
    EXPECT_TRUE(secondRefused);
    // No override cursor may be left on the stack, or the whole application would go on showing
    // the wait cursor.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(view->findChildren<VLoadingDlg*>().isEmpty());
    EXPECT_EQ(question, s("Excel文档有3页,选择导入的页数!"));
    EXPECT_TRUE(answers.seen.isEmpty()) << answers.seen.join(QLatin1Char(';')).toStdString();

    EXPECT_EQ(view->rowCount(), 3);
    EXPECT_EQ(view->columnCount(), 3);
    // Row-major over 3 x 3. Cells covered by a merge read as empty: (0, 1), (1, 0) and (1, 1)
    // under A1:B2, and (2, 2) under B3:C3.
    const QStringList expected{s("合并"), QString(), s("右上"), QString(), QString(), QString(),
                               s("左下"), s("横"), QString()};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(textAt(*view, i / 3, i % 3), expected.at(i)) << "cell " << i / 3 << "," << i % 3;
    // QRect takes the column first: A1:B2 is QRect(0, 0, 2, 2) and B3:C3 is QRect(1, 2, 2, 1).
    // rowSpan and columnSpan below take the row first.
    EXPECT_EQ(view->spans(), (QList<QRect>{QRect(0, 0, 2, 2), QRect(1, 2, 2, 1)}));
    EXPECT_EQ(view->rowSpan(0, 0), 2);
    EXPECT_EQ(view->columnSpan(2, 1), 2);
    // The workbook's formatting does not come along: the defaults show.
    EXPECT_EQ(view->tableModel()->cells().value(view->tableModel()->index(0, 0)).keys(), QList<int>{Qt::DisplayRole});

    view->resize(420, 200);
    QTest::qWait(50);
    // Only the saving is checked; the picture is there to be looked at.
    EXPECT_TRUE(view->grab().save(UiTest::screenshotPath("table_import_merged.png")));

    expectFormerTableAfterUndo();
}

TEST_F(TableImport, AChartOnTheSheetMakesNoMergeOnlyTheWorkbooksMergedCellsDo)
{
    if (!canConvert())
        GTEST_SKIP() << "soffice or Debian's python3 missing";
    // Seven rows of figures, a chart over E2 and the cells right and below
    // it (the suite's HTML stretches its cell over them), one merged pair.
    const QString path = workbook(
        "chart.xlsx", QStringLiteral("from openpyxl.chart import BarChart, Reference\nws = wb.active\n"
                                     "for i in range(1, 8): ws.append(['r%d' % i, i, i * 2])\n"
                                     "ws.merge_cells('A10:B10')\nws['A10'] = 'merged'\n"
                                     "chart = BarChart()\n"
                                     "chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=7))\n"
                                     "ws.add_chart(chart, 'E2')\n"));
    UiTest::TipAnswers answers;
    view->importExcel(path);
    EXPECT_TRUE(answers.seen.isEmpty()) << answers.seen.join(QLatin1Char(';')).toStdString();
    // A10:B10 is row 9 and columns 0 to 1 counted from 0. It must be the only merge, although the
    // chart's cell in the HTML spans several too.
    EXPECT_EQ(view->spans(), QList<QRect>{QRect(0, 9, 2, 1)});
    // E2, where the chart is anchored, is row 1, column 4.
    EXPECT_EQ(view->rowSpan(1, 4), 1);
    EXPECT_EQ(view->columnSpan(1, 4), 1);
    EXPECT_EQ(textAt(*view, 9, 0), QStringLiteral("merged"));
    // The seventh appended row holds r7, 7 and 14, so the figures beside the chart kept their
    // places.
    EXPECT_EQ(textAt(*view, 6, 0), QStringLiteral("r7"));
    EXPECT_EQ(textAt(*view, 6, 2), QStringLiteral("14"));
    EXPECT_GE(view->columnCount(), 5) << "the chart's columns stay, as single cells";
    view->resize(640, 360);
    QTest::qWait(50);
    EXPECT_TRUE(view->grab().save(UiTest::screenshotPath("table_import_chart.png")));
}

TEST_F(TableImport, ASheetBeyondTheCellLimitIsRefused)
{
    if (!canConvert())
        GTEST_SKIP() << "soffice or Debian's python3 missing";
    // 41 rows x 50 columns used: 2050 cells.
    const QString path = workbook("large.xlsx", QStringLiteral("ws = wb.active\nws['A1'] = 'start'\n"
                                                              "ws.cell(row=41, column=50, value='end')\n"));
    UiTest::TipAnswers answers;
    view->importExcel(path);
    // Only two cells hold a value, but the limit counts the used range: 41 x 50 = 2050 is over
    // 2000.
    EXPECT_EQ(answers.seen, QStringList{s("提示|内容过大，无法导入！！")});
    // The refusal still empties the table: the old text and merge are gone and the size stays 10 x
    // 8, until the undo brings them back.
    EXPECT_TRUE(view->tableModel()->cells().isEmpty());
    EXPECT_TRUE(view->spans().isEmpty());
    EXPECT_EQ(view->rowSpan(5, 5), 1);
    EXPECT_EQ(view->rowCount(), 10);
    expectFormerTableAfterUndo();
}

TEST_F(TableImport, AWorkbookThatCannotBeOpenedEmptiesTheTableAndSaysSo)
{
    QFile corrupt(dir.filePath(QStringLiteral("corrupt.xlsx")));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    // Starts with the signature of a zip archive, which an xlsx file is, so the file looks like a
    // workbook until its content is read.
    corrupt.write(QByteArray("PK\x03\x04 not really a workbook").repeated(20));
    corrupt.close();
    // Used as the whole PATH in one case, so that no program can be found there.
    QTemporaryDir emptyPath;
    struct Case
    {
        const char* name;
        QString path;
        bool converterOnPath;
    };
    const Case cases[] = {
        {"missing file", dir.filePath(QStringLiteral("gone.xlsx")), true},
        {"converter not installed", corrupt.fileName(), false},
        {"corrupt file", corrupt.fileName(), true},
    };
    for (const Case& c : cases) {
        // Only the corrupt file needs a real converter to reject it; the other two cases end in
        // the same message without one.
        if (c.converterOnPath && !canConvert() && QLatin1String(c.name) == QLatin1String("corrupt file"))
            continue;
        const QByteArray path = qgetenv("PATH");
        if (!c.converterOnPath)
            qputenv("PATH", emptyPath.path().toUtf8());
        UiTest::TipAnswers answers;
        view->importExcel(c.path);
        // PATH belongs to the whole process, so it is put back right after the import for the
        // cases and tests that follow.
        qputenv("PATH", path);
        EXPECT_EQ(answers.seen, QStringList{s("提示|无法打开Excel")}) << c.name;
        EXPECT_TRUE(view->tableModel()->cells().isEmpty()) << c.name;
        EXPECT_TRUE(view->spans().isEmpty()) << c.name;
        // Also restores the old text and merge, so the next case has something to empty again.
        expectFormerTableAfterUndo();
    }
}

namespace {

// A stand-in converter first on PATH: it writes the HTML prepared by the
// case where the converter would write its result. For what a real workbook
// makes only slowly or not at all.
class StandInImport : public TableImport
{
protected:
    void SetUp() override
    {
        TableImport::SetUp();
        ASSERT_TRUE(bin.isValid());
        // The script bears the name under which the converter is looked up on PATH.
        QFile script(bin.filePath(QStringLiteral("soffice")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The argument after --outdir is the output folder and the last argument is the workbook.
        // The prepared HTML is copied to the workbook's name with its extension changed, so
        // book.xlsx yields book.html.
        script.write("#!/bin/sh\nout=''\nprev=''\nfor a in \"$@\"; do\n"
                     "  [ \"$prev\" = --outdir ] && out=\"$a\"\n  prev=\"$a\"\n  last=\"$a\"\ndone\n"
                     "name=$(basename \"$last\")\ncp \"$STANDIN_HTML\" \"$out/${name%.*}.html\"\n");
        script.close();
        // A newly written file is not executable, and a search of PATH would pass over it.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        savedPath = qgetenv("PATH");
        // In front, so it wins over an installed converter; the rest of PATH stays because the
        // script itself calls basename and cp.
        qputenv("PATH", bin.path().toUtf8() + ':' + savedPath);
        book = dir.filePath(QStringLiteral("book.xlsx"));
        QFile(book).open(QIODevice::WriteOnly);
    }
    void TearDown() override
    {
        // Undoes the change to the process environment, so that later tests find the real
        // converter again.
        qputenv("PATH", savedPath);
        qunsetenv("STANDIN_HTML");
        TableImport::TearDown();
    }

    // Has to be called before the import, since the script inherits the variable when it is
    // started. The file is closed on return, and a second call overwrites the HTML of the first.
    void convertsTo(const QString& html)
    {
        const QString path = dir.filePath(QStringLiteral("converted.html"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html.toUtf8());
        qputenv("STANDIN_HTML", path.toUtf8());
    }

    QTemporaryDir bin;
    QByteArray savedPath;
    QString book;
};

// One sheet as a named heading followed by its table; joining several makes a workbook of several
// sheets. Both texts go in through one arg call, so a percent sign and digit inside the rows would
// not be taken for a placeholder.
QString sheet(const QString& heading, const QString& rows)
{
    return QStringLiteral("<A NAME=\"t\"><h1>%1</h1></A>\n<table cellspacing=\"0\" border=\"0\">%2</table>\n")
        .arg(heading, rows);
}

}  // namespace

TEST_F(StandInImport, CellsLoseCommentsPicturesAndTheLineBreakOfAnEmptyCell)
{
    // A 2 x 2 sheet with one oddity in each cell: a line break inside a font tag, a comment before
    // the text, a picture before the text, and a bare line break.
    convertsTo(QStringLiteral("<html><body>") +
               sheet(QStringLiteral("one"),
                     QStringLiteral("<tr><td><font color=\"#000000\"><br></font></td>"
                                    "<td><a class=\"comment-indicator\"></a><comment><p>note</p></comment>"
                                    "<font>said</font></td></tr>"
                                    "<tr><td><img src=\"pic.png\" width=10 height=10>shown</td>"
                                    "<td><br></td></tr>")) +
               QStringLiteral("</body></html>"));
    UiTest::TipAnswers answers;
    view->importExcel(book);
    EXPECT_TRUE(answers.seen.isEmpty());
    EXPECT_EQ(view->rowCount(), 2);
    EXPECT_EQ(view->columnCount(), 2);
    // The line break that fills an empty cell must not arrive as a newline in its text.
    EXPECT_EQ(textAt(*view, 0, 0), QString());
    EXPECT_EQ(textAt(*view, 0, 1), QStringLiteral("said"));
    EXPECT_EQ(textAt(*view, 1, 0), QStringLiteral("shown"));
    EXPECT_EQ(textAt(*view, 1, 1), QString());
    EXPECT_TRUE(view->spans().isEmpty());
}

TEST_F(StandInImport, ClosingTheSheetDialogImportsTheSheetItShows)
{
    // The sheets differ in width, one column against two, so the column count shows which one was
    // imported as well as the texts do.
    convertsTo(QStringLiteral("<html><body>") + sheet(QStringLiteral("a"), QStringLiteral("<tr><td>A</td></tr>")) +
               sheet(QStringLiteral("b"), QStringLiteral("<tr><td>B</td><td>b</td></tr>")) +
               QStringLiteral("</body></html>"));
    UiTest::whenRunning<VSelectSheetDlg>([](VSelectSheetDlg* dialog) {
        dialog->findChild<QSpinBox*>()->setValue(2);
        // Escape closes the dialog without its button. The number was changed to 2 first, so
        // falling back to the first sheet would be noticed.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    view->importExcel(book);
    EXPECT_EQ(textAt(*view, 0, 0), QStringLiteral("B"));
    EXPECT_EQ(textAt(*view, 0, 1), QStringLiteral("b"));
    EXPECT_EQ(view->rowCount(), 1);
    EXPECT_EQ(view->columnCount(), 2);
}

TEST_F(StandInImport, ASheetOfTooMuchHtmlOrNoSheetAtAllImportsNothing)
{
    struct Case
    {
        const char* name;
        QString html;
        QStringList messages;
    };
    // 1 x 2 cells, but more HTML than a sheet may bring.
    const QString longText(1000000, QLatin1Char('x'));
    // The first case puts the long text into both cells, 2 x 1000000 characters, so the amount of
    // HTML is what gets it refused and not the cell count. The second has a heading but no table,
    // and is expected to end without a message.
    const Case cases[] = {
        {"two million characters of HTML",
         sheet(QStringLiteral("long"), QStringLiteral("<tr><td>%1</td><td>%1</td></tr>").arg(longText)),
         {s("提示|内容过大，无法导入！！")}},
        {"no sheet with anything in it", QStringLiteral("<html><body><h1>Overview</h1></body></html>"), {}},
    };
    for (const Case& c : cases) {
        convertsTo(c.html);
        UiTest::TipAnswers answers;
        view->importExcel(book);
        EXPECT_EQ(answers.seen, c.messages) << c.name;
        // With or without a message the former content is cleared, while the table keeps its 10
        // rows.
        EXPECT_TRUE(view->tableModel()->cells().isEmpty()) << c.name;
        EXPECT_EQ(view->rowCount(), 10) << c.name;
        expectFormerTableAfterUndo();
    }
}

// The table editor form on the test X server: the default table's picture
// and byte form, a control acting on every selected cell, the current cell
// shown in the controls without changing a cell, the 2000-cell limit of the
// count fields, and the load button's choice between table file and
// workbook import.
#include "tests/panels/table/item/tableitemfixture.h"

#include "platform/machineload.h"
#include "ui/imageviewer.h"
#include "ui/mirrorretreat.h"
#include "ui/uilib/framebuttons.h"
#include "ui/uilib/toolbutton.h"

#include <QComboBox>
#include <QDataStream>
#include <QFile>
#include <QLineEdit>

using namespace TableTest;

namespace {

class TableForm : public TableFixture
{
protected:
    VTableForm* showForm(const QByteArray& data = QByteArray())
    {
        auto* form = new VTableForm(data, &window);
        form->resize(1000, 600);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return form;
    }
    template <class W>
    static W* part(VTableForm* form, const char* name)
    {
        W* widget = form->findChild<W*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Types the text into a number field and finishes the edit.
    static void enter(QLineEdit* edit, const QString& text)
    {
        edit->setText(text);
        emit edit->editingFinished();
    }
};

TEST_F(TableForm, TheDefaultTableIsTenByEightCellsOfEightyByThirty)
{
    const QImage picture = renderTableImage(QByteArray());
    EXPECT_EQ(picture.size(), QSize(641, 301));
    // Grid lines in white on the edges and between the cells, black inside.
    EXPECT_EQ(QColor(picture.pixel(0, 150)), QColor(Qt::white));
    EXPECT_EQ(QColor(picture.pixel(80, 150)), QColor(Qt::white));
    EXPECT_EQ(QColor(picture.pixel(40, 30)), QColor(Qt::white));
    EXPECT_EQ(QColor(picture.pixel(40, 15)), QColor(Qt::black));

    VTableForm* form = showForm();
    EXPECT_EQ(form->renderImage().size(), QSize(641, 301));
    EXPECT_EQ(part<QLineEdit>(form, "rowCount")->text(), "10");
    EXPECT_EQ(part<QLineEdit>(form, "columnCount")->text(), "8");
    EXPECT_EQ(part<QLineEdit>(form, "rowHeight")->text(), "30");
    EXPECT_EQ(part<QLineEdit>(form, "columnWidth")->text(), "80");
    EXPECT_EQ(part<VColorButton>(form, "bordColor")->color(), QColor(Qt::white));
    EXPECT_EQ(part<VColorButton>(form, "backColor")->color(), QColor(Qt::black));
    EXPECT_EQ(part<QComboBox>(form, "fontSize")->currentText(), "12");
    EXPECT_FALSE(form->tableView()->history()->canUndo()) << "the initial table cannot be undone";
}

TEST_F(TableForm, AFreshFormSavesTheDefaultFormAndSavedDataComesBackByteForByte)
{
    VTableForm* fresh = showForm();
    const QByteArray empty = fresh->saveData();
    EXPECT_EQ(empty.size(), 129);
    EXPECT_EQ(VTableForm(empty, nullptr).saveData(), empty);

    // An edited table: text, a bold font, a colour, other counts and sizes.
    VTableView* view = fresh->tableView();
    view->setRowCount(12);
    view->setDefaultColumnWidth(95);
    fresh->tableView()->tableModel()->setData(view->model()->index(3, 2), u("表格"), Qt::EditRole);
    select(view, {{2, 3}, {4, 5}});
    part<VUILIB::VToolButton>(fresh, "bold")->click();
    const QByteArray edited = fresh->saveData();
    EXPECT_GT(edited.size(), 129);
    VTableForm again(edited, nullptr);
    EXPECT_TRUE(again.dataAccepted());
    EXPECT_EQ(again.saveData(), edited);
    EXPECT_EQ(again.renderImage(), fresh->renderImage());
}

TEST_F(TableForm, BoldActsOnEverySelectedCellAndMirroringTheCurrentCellChangesNone)
{
    VTableForm* form = showForm();
    VTableView* view = form->tableView();
    VTableModel* model = view->tableModel();
    select(view, {{0, 0}, {1, 1}});
    part<VUILIB::VToolButton>(form, "bold")->click();
    EXPECT_TRUE(model->data(model->index(0, 0), Qt::FontRole).value<QFont>().bold());
    EXPECT_TRUE(model->data(model->index(1, 1), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(model->data(model->index(0, 1), Qt::FontRole).value<QFont>().bold()) << "not selected";

    // A cell aligned 0x84 (centred both ways) and one in italics.
    model->setData(model->index(5, 4), 0x84, Qt::TextAlignmentRole);
    QFont italic = VTableModel::defaultFont();
    italic.setItalic(true);
    italic.setPointSize(20);
    model->setData(model->index(6, 2), italic, Qt::FontRole);
    const QByteArray before = form->saveData();
    view->selectionModel()->setCurrentIndex(model->index(5, 4), QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(part<VUILIB::VToolButton>(form, "alignHCenter")->isChecked());
    EXPECT_TRUE(part<VUILIB::VToolButton>(form, "alignVCenter")->isChecked());
    EXPECT_FALSE(part<VUILIB::VToolButton>(form, "alignLeft")->isChecked());
    EXPECT_FALSE(part<VUILIB::VToolButton>(form, "bold")->isChecked());
    view->selectionModel()->setCurrentIndex(model->index(6, 2), QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(part<VUILIB::VToolButton>(form, "italic")->isChecked());
    EXPECT_EQ(part<QComboBox>(form, "fontSize")->currentText(), "20");
    EXPECT_EQ(form->saveData(), before) << "showing the current cell changes no cell";

    // A control then acts on the selection again: the alignment of (6, 2).
    part<VUILIB::VToolButton>(form, "alignRight")->click();
    EXPECT_EQ(model->data(model->index(6, 2), Qt::TextAlignmentRole).toInt(), Qt::AlignRight | Qt::AlignVCenter);
}

TEST_F(TableForm, CountsAboveTwoThousandCellsAreRefusedWithAWarning)
{
    VTableForm* form = showForm();
    QLineEdit* rows = part<QLineEdit>(form, "rowCount");
    {
        UiTest::TipAnswers answers(VFrameDialog::Ok);
        enter(rows, "300");
        EXPECT_EQ(answers.seen, QStringList{u("提示|单元格数量不能高于2000")});
    }
    EXPECT_EQ(form->tableView()->rowCount(), 10);
    {
        UiTest::TipAnswers answers(VFrameDialog::Ok);
        enter(rows, "250");
        EXPECT_TRUE(answers.seen.isEmpty());
    }
    EXPECT_EQ(form->tableView()->rowCount(), 250);
    // The column count is held against the new row count.
    {
        UiTest::TipAnswers answers(VFrameDialog::Ok);
        enter(part<QLineEdit>(form, "columnCount"), "9");
        EXPECT_EQ(answers.seen.size(), 1);
    }
    EXPECT_EQ(form->tableView()->columnCount(), 8);
}

TEST_F(TableForm, SizesAreTypedWithinBoundsAndGiveEveryRowTheirSize)
{
    VTableForm* form = showForm();
    QLineEdit* height = part<QLineEdit>(form, "rowHeight");
    // A size past 1000 pixels is not taken: the field does not finish with it.
    height->setFocus();
    height->selectAll();
    QTest::keyClicks(height, "5000");
    QTest::keyClick(height, Qt::Key_Return);
    EXPECT_EQ(form->tableView()->defaultRowHeight(), 30);
    height->selectAll();
    QTest::keyClicks(height, "45");
    QTest::keyClick(height, Qt::Key_Return);
    EXPECT_EQ(form->tableView()->defaultRowHeight(), 45);
    EXPECT_EQ(form->tableView()->rowHeight(9), 45);
    EXPECT_EQ(form->renderImage().height(), 10 * 45 + 1);
}

TEST_F(TableForm, TheLoadButtonReadsTableFilesAndHandsOtherNamesToTheImport)
{
    // A table file of 20 rows, saved through the save button.
    VTableForm* writer = showForm();
    enter(part<QLineEdit>(writer, "rowCount"), "20");
    const QString lower = folder.filePath("twenty.vmdtf");
    VTableForm::setFileChooser([lower](QWidget*, const QString&, const QString& filter, bool save) {
        EXPECT_TRUE(save);
        EXPECT_EQ(filter, u("表格(*.vmdtf)"));
        return lower;
    });
    part<QPushButton>(writer, "save")->click();
    ASSERT_TRUE(QFile::exists(lower));
    const QString upper = folder.filePath("TWENTY.VMDTF");
    ASSERT_TRUE(QFile::copy(lower, upper));

    // Capitals are no table file: the name goes to the workbook import. A
    // stand-in office converter first on PATH answers with one sheet of one
    // cell that names the file it was given (the suite runs confined, with
    // nothing to write into but its output folder).
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    QFile script(bin.filePath("soffice"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QByteArrayLiteral("#!/bin/sh\nout=''\nprev=''\nfor a in \"$@\"; do\n"
                                   "  [ \"$prev\" = --outdir ] && out=\"$a\"\n  prev=\"$a\"\n  last=\"$a\"\ndone\n"
                                   "name=$(basename \"$last\")\n"
                                   "printf '<html><body><A NAME=\"t\"><h1>one</h1></A><table><tr><td>imported %s</td></tr>"
                                   "</table></body></html>' \"$name\" > \"$out/${name%.*}.html\"\n"));
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + savedPath);
    VTableForm* reader = showForm();
    VTableForm::setFileChooser([upper](QWidget*, const QString&, const QString&, bool save) {
        EXPECT_FALSE(save);
        return upper;
    });
    {
        UiTest::TipAnswers answers(VFrameDialog::Ok);
        part<QPushButton>(reader, "load")->click();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return reader->tableView()->model()->index(0, 0).data().toString().startsWith("imported"); },
            OstPlatform::MachineLoad::stretchedMs(15000)));
    }
    qputenv("PATH", savedPath);
    EXPECT_EQ(reader->tableView()->model()->index(0, 0).data().toString(), "imported TWENTY.VMDTF")
        << "the import was given the file";
    EXPECT_NE(reader->tableView()->rowCount(), 20) << "not read as a table file";

    VTableForm::setFileChooser([lower](QWidget*, const QString&, const QString&, bool) { return lower; });
    part<QPushButton>(reader, "load")->click();
    EXPECT_EQ(reader->tableView()->rowCount(), 20);
    EXPECT_EQ(part<QLineEdit>(reader, "rowCount")->text(), "20");

    // Cancelling the dialog changes nothing.
    VTableForm::setFileChooser([](QWidget*, const QString&, const QString&, bool) { return QString(); });
    const QByteArray before = reader->saveData();
    part<QPushButton>(reader, "load")->click();
    EXPECT_EQ(reader->saveData(), before);
}

TEST_F(TableForm, ThePreviewShowsTheTablesPictureInItsFrame)
{
    VTableForm* form = showForm(asymmetricTable(6, 5));
    bool shown = false;
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* frame) {
        shown = true;
        EXPECT_EQ(frame->windowTitle(), u("预览"));
        auto* viewer = frame->findChild<VImageViewer*>();
        ASSERT_NE(viewer, nullptr);
        EXPECT_TRUE(viewer->isVisible());
        QTest::qWait(50);
        // The table's red top-left cell shows in the frame.
        const QImage seen = wrapper->grab().toImage();
        int red = 0;
        for (int y = 0; y < seen.height(); y += 2)
            for (int x = 0; x < seen.width(); x += 2)
                red += qRed(seen.pixel(x, y)) > 150 && qGreen(seen.pixel(x, y)) < 80 ? 1 : 0;
        EXPECT_GT(red, 50) << "the picture is shown";
        wrapper->grab().save(UiTest::screenshotPath("table_preview.png"));
        UiTest::buttonWithCode(frame, VFrameDialog::Ok)->click();
    });
    part<QPushButton>(form, "scan")->click();
    EXPECT_TRUE(shown);
}

TEST_F(TableForm, DataThatDoesNotReadAsATableGivesNoPicture)
{
    const QByteArray good = asymmetricTable();
    EXPECT_FALSE(renderTableImage(good).isNull());
    EXPECT_TRUE(renderTableImage(good.left(good.size() / 2)).isNull()) << "cut short";
    QByteArray huge;
    QDataStream stream(&huge, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_12);
    stream << qint32(1 << 30);
    EXPECT_TRUE(renderTableImage(huge).isNull()) << "a cell count past the table's limit";
}

}  // namespace

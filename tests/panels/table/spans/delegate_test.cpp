// The cell delegate (selected overlay, wrap, the editor's look, the signal
// before an edit is stored) and the sheet choice dialog.
#include "tablefixture.h"

#include "core/invoker.h"
#include "panels/table/selectsheetdlg.h"
#include "panels/table/tabledelegate.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>

using TableTest::GridTest;

namespace {

// Checks cell painting, the in-place editor and the sheet dialog by driving the real objects and
// comparing pixels, text and signals. Painting is tested both off screen, where the delegate draws
// a single cell into an image, and in grabs of the shown grid. Editor tests store roles in the
// model first, because the editor takes its look and text from the cell. Deselecting the editor's
// text is deferred, so those tests must let events run before they judge the result. The dialog
// needs no grid and is tested without the fixture.
class DelegateTest : public GridTest
{
protected:
    VTableDelegate* delegate() const { return qobject_cast<VTableDelegate*>(view->itemDelegate()); }

    // Paints one cell through the delegate into an image of its own.
    QImage paintCell(const QModelIndex& index, QSize size, bool selected) const
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        // initFrom also copies the viewport's rectangle and state. Both are replaced below, so the
        // result depends on the selected flag and not on the focus or mouse position of the
        // window.
        option.initFrom(view->viewport());
        option.rect = QRect(QPoint(0, 0), size);
        option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
        option.font = index.data(Qt::FontRole).value<QFont>();
        delegate()->paint(&painter, option, index);
        return image;
    }

    QLineEdit* openEditor(const QModelIndex& index)
    {
        view->setCurrentIndex(index);
        view->edit(index);
        QLineEdit* editor = nullptr;
        // The loop runs events between lookups and gives up after ten seconds. The result is then
        // null, so callers assert on it before use.
        QDeadlineTimer deadline(10000);
        while (!(editor = view->viewport()->findChild<QLineEdit*>()) && !deadline.hasExpired())
            QTest::qWait(10);
        return editor;
    }
};

// Rows of the image that hold any text pixel (white on black).
int textRows(const QImage& image)
{
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).lightness() > 128) {
                ++rows;
                // One bright pixel is enough. Leaving the inner loop here counts a row once,
                // however many of its pixels are lit.
                break;
            }
        }
    }
    return rows;
}

TEST_F(DelegateTest, ASelectedCellKeepsItsOwnColourUnderALightBlueOverlay)
{
    ASSERT_NE(delegate(), nullptr);
    model()->setData(cell(1, 1), QBrush(Qt::red), Qt::BackgroundRole);
    const QColor selected = paintCell(cell(1, 1), QSize(80, 30), true).pixelColor(4, 4);
    const QColor plain = paintCell(cell(1, 1), QSize(80, 30), false).pixelColor(4, 4);
    EXPECT_EQ(plain, QColor(Qt::red));
    // Red under rgba(165,207,241,128).
    EXPECT_NEAR(selected.red(), (255 * 127 + 165 * 128) / 255, 2);
    EXPECT_NEAR(selected.green(), (207 * 128) / 255, 2);
    EXPECT_NEAR(selected.blue(), (241 * 128) / 255, 2);

    // On the grid too: the palette's highlight never shows.
    select(1, 1, 1, 1);
    QTest::qWait(20);
    const QRect rect = view->visualRect(cell(1, 1));
    const QColor shown = view->viewport()->grab().toImage().pixelColor(rect.topLeft() + QPoint(4, 4));
    EXPECT_NEAR(shown.red(), selected.red(), 3);
    EXPECT_NEAR(shown.green(), selected.green(), 3);
    EXPECT_NEAR(shown.blue(), selected.blue(), 3);
}

TEST_F(DelegateTest, TheWrapRoleWrapsTheTextAtTheCellWidth)
{
    setText(0, 0, QStringLiteral("wrap wrap wrap"));
    view->setRowHeight(0, 120);
    view->setColumnWidth(0, 80);
    auto shownRows = [&] {
        view->viewport()->repaint();
        // The edge of the cell is cut off so that the count comes from its interior and not from
        // lines around it.
        const QRect rect = view->visualRect(cell(0, 0)).adjusted(1, 1, -2, -2);
        return textRows(view->viewport()->grab(rect).toImage());
    };
    const int oneLine = shownRows();
    model()->setData(cell(0, 0), true, VTableModel::WrapRole);
    const int wrapped = shownRows();
    EXPECT_GT(oneLine, 0);
    // Each wrapped line holds the same word and lights the same number of rows, so two lines would
    // give just double. Passing takes a third line, one for each word.
    EXPECT_GT(wrapped, oneLine * 2);
}

TEST_F(DelegateTest, TheEditorLooksLikeTheCellWithItsTextUnselected)
{
    const QString family = QStringLiteral("宋体");
    model()->setData(cell(2, 3), QFont(family, 24), Qt::FontRole);
    model()->setData(cell(2, 3), QBrush(QColor(10, 20, 30)), Qt::BackgroundRole);
    model()->setData(cell(2, 3), QColor(250, 240, 5), Qt::ForegroundRole);
    model()->setData(cell(2, 3), int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    setText(2, 3, QStringLiteral("单元"));
    QLineEdit* editor = openEditor(cell(2, 3));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->styleSheet(), QStringLiteral("color: rgb(250,240,5);background-color: rgb(10, 20, 30);"
                                                   "font:24pt \"宋体\";"));
    EXPECT_EQ(editor->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(editor->text(), QStringLiteral("单元"));
    // The text may still be selected when the editor appears, since deselecting it runs later from
    // the event loop.
    EXPECT_TRUE(TableTest::waitFor([&] { return !editor->hasSelectedText(); }));
    // Position 2 is behind both characters, so typing continues at the end of the text.
    EXPECT_EQ(editor->cursorPosition(), 2);
    EXPECT_TRUE(view->grab().save(TableTest::screenshotPath("table_cell_editor.png")));
}

TEST_F(DelegateTest, AnEditorClosedBeforeItsTextIsDeselectedIsLeftAlone)
{
    setText(0, 0, QStringLiteral("gone"));
    auto* editor = new QLineEdit(view->viewport());
    delegate()->setEditorData(editor, cell(0, 0));
    EXPECT_EQ(editor->text(), QStringLiteral("gone"));
    // No events have run since setEditorData, so the deferred step is still pending when its
    // editor goes away.
    delete editor;
    QTest::qWait(20);  // the deferred deselection finds no editor and does nothing
    SUCCEED();
}

TEST_F(DelegateTest, CommittingAnEditSignalsOnceBeforeTheModelHoldsTheText)
{
    setText(0, 0, QStringLiteral("old"));
    QStringList seen;
    // The slot reads the model at the moment of the signal. A single "old" in the list therefore
    // proves two things: the signal came once, and it came before the new text was stored.
    QObject::connect(delegate(), &VTableDelegate::beforeEditDone, [&] { seen << text(0, 0); });
    QLineEdit* editor = openEditor(cell(0, 0));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("new"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(TableTest::waitFor([&] { return text(0, 0) == QStringLiteral("new"); }));
    EXPECT_EQ(seen, QStringList{QStringLiteral("old")});
    // Text written under EditRole is not kept under that key. It is read back through DisplayRole,
    // as text() does.
    EXPECT_FALSE(model()->cells().value(cell(0, 0)).contains(Qt::EditRole));
}

TEST(SelectSheetDlgTest, TheDialogNamesTheSheetCountAndReturnsTheChosenSheet)
{
    VSelectSheetDlg three(3);
    EXPECT_EQ(three.findChild<QLabel*>()->text(), QStringLiteral("Excel文档有3页,选择导入的页数!"));
    EXPECT_TRUE(three.findChild<QLabel*>()->wordWrap());
    EXPECT_TRUE(three.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(three.size(), QSize(212, 125));

    VSelectSheetDlg two(2);
    auto* spin = two.findChild<QSpinBox*>();
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), 2);
    EXPECT_EQ(spin->value(), 1);
    // exec() blocks in its own event loop, so the steps are queued beforehand and run inside it.
    // Without the click at their end, exec() would not return.
    QTimer::singleShot(0, &two, [&two, spin] {
        EXPECT_TRUE(TableTest::waitFor([&] { return two.isVisible(); }));
        spin->setValue(5);  // beyond the sheets: held at the last one
        EXPECT_EQ(spin->value(), 2);
        two.grab().save(TableTest::screenshotPath("table_select_sheet.png"));
        QTest::mouseClick(two.findChild<QPushButton*>(), Qt::LeftButton);
    });
    EXPECT_EQ(two.exec(), QDialog::Accepted);
    EXPECT_EQ(two.sheetNumber(), 2);
}

}  // namespace

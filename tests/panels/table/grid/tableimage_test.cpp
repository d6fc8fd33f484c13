// The table's image: one pixel larger than the table with the grid lines on
// the section borders, wherever the view is scrolled; cells painted with their
// own colours; a range's image; and the grid as the window shows it.

#include "panels/table/tablemodel.h"
#include "panels/table/tableview.h"
#include "tests/panels/table/grid/tablegridkit.h"
#include "tests/ui/guitestkit.h"
#include "ui/programlook.h"

#include <QBrush>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <gtest/gtest.h>

using namespace TableTest;

namespace {

const QColor kGrid(250, 40, 20);

// Whether every pixel of the column x (or the row y, when vertical is false)
// has the colour.
bool lineAt(const QImage& image, int at, bool vertical, const QColor& colour)
{
    const int length = vertical ? image.height() : image.width();
    for (int i = 0; i < length; ++i) {
        const QColor pixel = vertical ? image.pixelColor(at, i) : image.pixelColor(i, at);
        if (pixel != colour)
            return false;
    }
    return true;
}

// The program's look on the application while it lives; the former look
// afterwards.
class ProgramLook
{
public:
    ProgramLook() { installProgramLook(qApp); }
    ~ProgramLook()
    {
        qApp->setStyleSheet(m_sheet);
        QApplication::setPalette(m_palette);
        if (QStyle* previous = QStyleFactory::create(m_style))
            QApplication::setStyle(previous);
    }

private:
    const QString m_sheet = qApp->styleSheet();
    const QPalette m_palette = QApplication::palette();
    const QString m_style = QApplication::style()->objectName();
};

}  // namespace

TEST(TableImage, IsOnePixelLargerThanTheTableWithGridLinesOnTheBordersWhereverScrolled)
{
    VTableView view;
    view.setRowCount(2);
    view.setColumnCount(3);
    view.setGridColor(kGrid);
    const QImage image = view.renderImage();
    ASSERT_EQ(image.size(), QSize(241, 61));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < image.width(); ++x)
        EXPECT_EQ(lineAt(image, x, true, kGrid), x % 80 == 0) << "x " << x;
    for (int y = 0; y < image.height(); ++y)
        EXPECT_EQ(lineAt(image, y, false, kGrid), y % 30 == 0) << "y " << y;
    // Inside the cells: their default black background.
    EXPECT_EQ(image.pixelColor(40, 15), QColor(Qt::black));

    // A larger table in a small window, scrolled to its far corner.
    view.setRowCount(20);
    view.setColumnCount(12);
    const QImage whole = view.renderImage();
    EXPECT_EQ(whole.size(), QSize(12 * 80 + 1, 20 * 30 + 1));
    view.resize(200, 150);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.scrollTo(view.tableModel()->index(19, 11));
    ASSERT_GT(view.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(view.renderImage(), whole);
}

TEST(TableImage, CellsShowTheirOwnColoursAndTextAndOwnSizes)
{
    VTableView view;
    view.setRowCount(2);
    view.setColumnCount(2);
    view.setColumnWidth(0, 120);
    view.setRowHeight(1, 50);
    VTableModel* model = view.tableModel();
    model->setData(model->index(0, 1), QBrush(QColor(0, 160, 0)), Qt::BackgroundRole);
    model->setData(model->index(1, 0), QBrush(QColor(0, 0, 200)), Qt::BackgroundRole);
    model->setData(model->index(1, 0), QBrush(Qt::yellow), Qt::ForegroundRole);
    model->setData(model->index(1, 0), s("黄字"), Qt::DisplayRole);
    QFont font(QStringLiteral("DejaVu Sans"), 20);
    font.setBold(true);
    model->setData(model->index(1, 0), font, Qt::FontRole);
    view.setCurrentIndex(model->index(1, 0));
    view.selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select);

    const QImage image = view.renderImage();
    ASSERT_EQ(image.size(), QSize(201, 81));
    EXPECT_TRUE(lineAt(image, 120, true, Qt::white));
    EXPECT_TRUE(lineAt(image, 30, false, Qt::white));
    EXPECT_EQ(image.pixelColor(160, 15), QColor(0, 160, 0));
    EXPECT_EQ(image.pixelColor(5, 35), QColor(0, 0, 200));
    EXPECT_EQ(image.pixelColor(5, 15), QColor(Qt::black));
    // The yellow text lies in its cell; selection is not part of the image.
    int yellow = 0;
    for (int y = 31; y < 80; ++y) {
        for (int x = 1; x < 120; ++x)
            yellow += image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).blue() < 100;
    }
    EXPECT_GT(yellow, 20);

    // The image of a range: the cells' own area (the view's visual region of
    // the range, which ends before the last grid line) with the grid from the
    // top-left.
    const QImage part = view.renderRange(QItemSelectionRange(model->index(0, 1), model->index(1, 1)));
    ASSERT_EQ(part.size(), QSize(80, 80));
    EXPECT_TRUE(lineAt(part, 0, true, Qt::white));
    EXPECT_TRUE(lineAt(part, 30, false, Qt::white));
    EXPECT_EQ(part.pixelColor(40, 15), QColor(0, 160, 0));
    EXPECT_EQ(part.pixelColor(40, 55), QColor(Qt::black));
}

TEST(TableImage, AMergedAreaIsOneCellWithoutGridLinesInside)
{
    VTableView view;
    view.setRowCount(3);
    view.setColumnCount(3);
    VTableModel* model = view.tableModel();
    model->setData(model->index(0, 1), QBrush(QColor(0, 150, 0)), Qt::BackgroundRole);
    model->setData(model->index(0, 1), QStringLiteral("."), Qt::DisplayRole);
    // Columns 1 and 2 of rows 0 and 1.
    view.selectionModel()->select(QItemSelection(model->index(0, 1), model->index(1, 2)),
                                  QItemSelectionModel::ClearAndSelect);
    view.mergeOrSplit();
    ASSERT_EQ(view.spans(), QList<QRect>{QRect(1, 0, 2, 2)});
    view.selectionModel()->clearSelection();

    const QImage image = view.renderImage();
    ASSERT_EQ(image.size(), QSize(241, 91));
    // Inside the area, where the grid lines would cross: the anchor's fill.
    for (const QPoint& inside : {QPoint(160, 30), QPoint(120, 30), QPoint(160, 10), QPoint(230, 55)})
        EXPECT_EQ(image.pixelColor(inside), QColor(0, 150, 0)) << inside.x() << "," << inside.y();
    // Outside it the lines stay.
    EXPECT_TRUE(lineAt(image, 80, true, Qt::white));
    EXPECT_EQ(image.pixelColor(40, 30), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(160, 60), QColor(Qt::white));
}

TEST(TableImage, TheGridAsTheWindowShowsIt)
{
    ProgramLook look;
    VTableView view;
    VTableModel* model = view.tableModel();
    view.setRowCount(6);
    view.setColumnCount(5);
    view.setGridColor(QColor(255, 200, 0));
    QFont title(QStringLiteral("DejaVu Sans"), 16);
    title.setBold(true);
    const char* heads[] = {"节目", "时间", "地点", "Notes", "状态"};
    for (int column = 0; column < 5; ++column) {
        const QModelIndex cell = model->index(0, column);
        model->setData(cell, s(heads[column]), Qt::DisplayRole);
        model->setData(cell, title, Qt::FontRole);
        model->setData(cell, QBrush(QColor(40, 70, 140)), Qt::BackgroundRole);
    }
    model->setData(model->index(1, 0), s("开场"), Qt::DisplayRole);
    model->setData(model->index(1, 1), "19:30", Qt::DisplayRole);
    model->setData(model->index(1, 3), "left aligned, top", Qt::DisplayRole);
    model->setData(model->index(1, 3), int(Qt::AlignLeft | Qt::AlignTop), Qt::TextAlignmentRole);
    model->setData(model->index(3, 3), s("合并的区域"), Qt::DisplayRole);
    model->setData(model->index(3, 3), QBrush(QColor(90, 40, 120)), Qt::BackgroundRole);
    view.selectionModel()->select(QItemSelection(model->index(3, 3), model->index(4, 4)),
                                  QItemSelectionModel::ClearAndSelect);
    view.mergeOrSplit();
    model->setData(model->index(2, 0), s("红底"), Qt::DisplayRole);
    model->setData(model->index(2, 0), QBrush(QColor(180, 20, 20)), Qt::BackgroundRole);
    QFont italic(QStringLiteral("DejaVu Serif"), 12);
    italic.setItalic(true);
    model->setData(model->index(2, 1), "italic", Qt::DisplayRole);
    model->setData(model->index(2, 1), italic, Qt::FontRole);
    model->setData(model->index(2, 1), QBrush(QColor(120, 255, 120)), Qt::ForegroundRole);
    view.setColumnWidth(3, 160);
    view.setRowHeight(0, 40);
    view.resize(620, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.selectionModel()->select(QItemSelection(model->index(3, 1), model->index(4, 2)),
                                  QItemSelectionModel::ClearAndSelect);
    QTest::qWait(50);
    const QImage shown = view.grab().toImage();
    shown.save(UiTest::screenshotPath("table_grid_formatted.png"));
    view.renderImage().save(UiTest::screenshotPath("table_grid_image.png"));

    // The window's grid has the grid colour: a point on the border between
    // the first two data columns, below the headers.
    const QPoint border = view.viewport()->mapTo(&view, QPoint(view.columnViewportPosition(1) - 1,
                                                               view.rowViewportPosition(4) + 10));
    EXPECT_EQ(shown.pixelColor(border), QColor(255, 200, 0));
}

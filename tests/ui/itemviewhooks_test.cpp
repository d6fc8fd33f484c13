/*
 * Exercises the drawing and editing hooks of an item delegate, a row-stripe event filter and a
 * header painted by a callback. The paint cases show a real window, grab its viewport into an
 * image and compare single pixels with the expected colours, while the callbacks record the
 * rectangles they are given. The editing case calls the delegate directly, without a view.
 */
#include "guitestkit.h"
#include "ui/itemviewhooks.h"

#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

TEST(ItemViewHooks, StripedDelegateAndStripeFilter)
{
    QStandardItemModel model;
    for (const char* text : {"one", "two", "three"})
        model.appendRow(new QStandardItem(QString::fromLatin1(text)));
    QListView view;
    view.setModel(&model);
    // The view does not own its delegate, so the unique_ptr must keep it alive while the view
    // paints.
    std::unique_ptr<VItemDelegate> delegate(newStripedDelegate(8));
    QList<QRect> textRects;
    delegate->drawDisplayHook = [&](QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                    const QString& text) {
        EXPECT_FALSE(option.state & QStyle::State_Selected) << "text keeps its normal colour";
        textRects << rect;
        painter->setPen(Qt::white);
        painter->drawText(rect, Qt::AlignVCenter, text);
    };
    view.setItemDelegate(delegate.get());
    view.setUniformItemSizes(true);
    view.resize(200, 200);
    // Measured after the model and the delegate are set, because the hint depends on both; the
    // filter then uses the same height for its stripes.
    const int rowHeight = view.sizeHintForRow(0);
    view.viewport()->installEventFilter(newRowStripeFilter(rowHeight, &view));
    view.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage image = view.viewport()->grab().toImage();
    image.save(UiTest::screenshotPath("itemviewhooks_striped.png"));

    // x = 150 lies to the right of the short words, and y is the middle of a row: a height of 20
    // gives 10, 30, 50, 70 and 90. Rows 0 and 4 share one stripe colour, rows 1 and 3 the other,
    // and row 2 shows the selection colour.
    EXPECT_EQ(image.pixelColor(150, rowHeight / 2).name(), "#2a2a2b");
    EXPECT_EQ(image.pixelColor(150, rowHeight + rowHeight / 2).name(), "#3c3d41");
    EXPECT_EQ(image.pixelColor(150, 2 * rowHeight + rowHeight / 2).name(), "#223d5d");
    // Below the last row the stripes go on.
    EXPECT_EQ(image.pixelColor(150, 3 * rowHeight + rowHeight / 2).name(), "#3c3d41");
    EXPECT_EQ(image.pixelColor(150, 4 * rowHeight + rowHeight / 2).name(), "#2a2a2b");
    ASSERT_FALSE(textRects.isEmpty());
    EXPECT_EQ(textRects.first().left(), view.visualRect(model.index(0, 0)).left() + 8);
}

TEST(ItemViewHooks, ModelDataHookDecidesWhetherTheDefaultStores)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), "old");
    VItemDelegate delegate;
    QLineEdit editor;
    editor.setText("new");
    int hookCalls = 0;
    // Returning false keeps the default from writing the editor's text to the model, so "old"
    // stays; the hook below returns true and "new" is stored.
    delegate.setModelDataHook = [&](QWidget*, QAbstractItemModel*, const QModelIndex&) {
        ++hookCalls;
        return false;
    };
    delegate.setModelData(&editor, &model, model.index(0, 0));
    EXPECT_EQ(model.index(0, 0).data().toString(), "old");
    delegate.setModelDataHook = [&](QWidget*, QAbstractItemModel*, const QModelIndex&) {
        ++hookCalls;
        return true;
    };
    delegate.setModelData(&editor, &model, model.index(0, 0));
    EXPECT_EQ(model.index(0, 0).data().toString(), "new");
    EXPECT_EQ(hookCalls, 2);

    VItemDelegate other;
    delegate.createEditorHook = editorFactoryOf(&other);
    QWidget parent;
    QWidget* made = delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->parent(), &parent);
}

TEST(ItemViewHooks, HeaderSectionsPaintedByTheCallback)
{
    QStandardItemModel model(2, 3);
    QTableView table;
    table.setModel(&model);
    auto* header = new VHeaderViewer(Qt::Horizontal, &table);
    // Keyed by logical index, so a section painted more than once keeps its latest rectangle and
    // keys() comes out sorted.
    QMap<int, QRect> painted;
    header->setSectionPainter([&](QPainter* painter, QRect rect, int logicalIndex) {
        painted[logicalIndex] = rect;
        painter->fillRect(rect, QColor("#123456"));
    });
    table.setHorizontalHeader(header);
    table.resize(400, 200);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    const QImage image = header->viewport()->grab().toImage();
    EXPECT_EQ(painted.keys(), QList<int>({0, 1, 2}));
    // The callback gets viewport coordinates, which is why the centre of its rectangle can index
    // the grabbed image directly.
    EXPECT_EQ(painted[1].left(), header->sectionViewportPosition(1));
    EXPECT_EQ(image.pixelColor(painted[1].center()).name(), "#123456");
}

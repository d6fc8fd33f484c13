/*
 * Exercises shared widgets with simulated clicks, keys and drag events and checks what a user or a
 * signal receiver would notice. Button and port colours are read from grabbed pixels at fixed
 * points, so a change of widget size or layout moves what those points hit. strip() paints button
 * images whose solid frame colours tell which frame was drawn, and dropAt() plays the events of
 * one drop to a list. The tests share no state; each builds its own widgets.
 */
#include "guitestkit.h"
#include "ui/uilib/cardwidget.h"
#include "ui/uilib/colordialogs.h"
#include "ui/uilib/digitlineedit.h"
#include "ui/uilib/orderlist.h"
#include "ui/uilib/toolbutton.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace VUILIB;

namespace {

// Writes frames of one solid colour each, side by side, into a PNG and returns its path. The file
// goes away with dir, so dir has to outlive the use of the path.
QString strip(QTemporaryDir& dir, int frames, int frameWidth, int height)
{
    QImage image(frames * frameWidth, height, QImage::Format_ARGB32);
    const QColor colours[] = {Qt::darkGray, Qt::red, Qt::green, Qt::blue};
    // A short strip loses colours at the front. Four frames run grey, red, green, blue; with
    // three, frame 0 takes index (4 - 3 + 0) % 4 = 1 and the strip starts at red.
    for (int i = 0; i < frames; ++i)
        for (int x = 0; x < frameWidth; ++x)
            for (int y = 0; y < height; ++y)
                image.setPixelColor(i * frameWidth + x, y, colours[(4 - frames + i) % 4]);
    // The name holds only the frame count, so a second strip of the same count in the same
    // directory replaces the first.
    const QString path = dir.filePath(QString("strip%1.png").arg(frames));
    image.save(path);
    return path;
}

}  // namespace

TEST(ColorSelectBtn, FitsTheFrameAndDrawsTheColourBar)
{
    QTemporaryDir dir;
    VColorSelectBtn small;
    small.resize(20, 20);
    // A 40x20 frame has to be halved to 20x10 to fit the width, which leaves (20 - 10) / 2 = 5
    // pixels above it.
    small.setImage(strip(dir, 4, 40, 20), 4);
    EXPECT_EQ(small.imageRect(), QRect(0, 5, 20, 10)) << "shrunk with its aspect kept, centred";
    VColorSelectBtn large;
    large.resize(30, 30);
    // A 10x10 frame keeps its size, with (30 - 10) / 2 = 10 pixels on each side.
    large.setImage(strip(dir, 4, 10, 10), 4);
    EXPECT_EQ(large.imageRect(), QRect(10, 10, 10, 10)) << "never enlarged";
    const QRect before = large.imageRect();
    // An empty path must leave the image geometry as it was.
    large.setImage(QString(), 4);
    EXPECT_EQ(large.imageRect(), before);

    large.setColor(QColor("#ff8800"));
    large.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&large));
    // Point 15,15 lies inside the image rect, where red is frame 1 of the four. Points 4,18 and
    // 6,17 lie left of it, so no frame pixel can pass for the bar or the tick line.
    QImage image = large.grab().toImage();
    EXPECT_EQ(image.pixelColor(4, 18).name(), "#ff8800");
    EXPECT_EQ(image.pixelColor(15, 15).name(), "#ff0000") << "the normal frame";
    EXPECT_EQ(image.pixelColor(6, 17), QColor(Qt::gray)) << "tick line";

    // A three-frame strip: a disabled button shows only the colour bar.
    VColorSelectBtn three;
    three.resize(30, 30);
    three.setImage(strip(dir, 3, 10, 10), 3);
    three.setEnabled(false);
    image = three.grab().toImage();
    // The point is inside the area a centred 10x10 frame would cover, and red is frame 0 of this
    // strip, so drawing that frame would fail here.
    EXPECT_NE(image.pixelColor(15, 12), QColor(Qt::red));
    // No colour was set on this button, and its bar then reads white.
    EXPECT_EQ(image.pixelColor(4, 18).name(), "#ffffff");
}

TEST(SubDialogs, ProgramTextsTitlesAndStyle)
{
    VSubFontDialog font;
    EXPECT_EQ(font.windowTitle(), QStringLiteral("选择字体"));
    EXPECT_TRUE(font.styleSheet().contains("#2687FE"));
    QStringList labels;
    // findChildren() searches the whole child tree, so the layout may change freely, but the texts
    // must match exactly, mnemonics such as (&F) included.
    for (QLabel* l : font.findChildren<QLabel*>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("字体(&F)")));
    EXPECT_TRUE(labels.contains(QStringLiteral("大小(&S)")));
    QStringList boxes;
    for (QGroupBox* g : font.findChildren<QGroupBox*>())
        boxes << g->title();
    EXPECT_TRUE(boxes.contains(QStringLiteral("效果")));
    QStringList checks;
    for (QCheckBox* c : font.findChildren<QCheckBox*>())
        checks << c->text();
    EXPECT_TRUE(checks.contains(QStringLiteral("下划线(&U)")));

    VSubColorDialog colour;
    EXPECT_EQ(colour.windowTitle(), QStringLiteral("选择颜色"));
    EXPECT_TRUE(colour.testOption(QColorDialog::ShowAlphaChannel));
    QStringList buttons;
    for (QPushButton* b : colour.findChildren<QPushButton*>())
        buttons << b->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("添加到自定义颜色(&A)"))) << buttons.join("|").toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("获取屏幕颜色(&P)")));
}

TEST(CardWidget, PortsStartInactiveAndFollowStateAndSelection)
{
    VCardWidget card;
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    QSignalSpy clicks(&card, &VCardWidget::onControlClicked);
    VCardInOutPortControl* port2 = card.port(2);
    ASSERT_TRUE(port2);
    EXPECT_EQ(port2->look(), 3);
    QTest::mouseClick(port2, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 0) << "an inactive port does not react";
    // The same pixel is sampled after each change below; this one is the baseline of the inactive
    // port.
    const QColor grey = port2->currentFrame().pixelColor(6, 24);

    card.setState(2, CardPortState3);
    const QColor orange = port2->currentFrame().pixelColor(6, 24);
    EXPECT_GT(orange.red(), orange.blue());
    EXPECT_NE(orange, grey);
    card.setSelect(2, true);
    const QColor blue = port2->currentFrame().pixelColor(6, 24);
    EXPECT_GT(blue.blue(), blue.red());
    EXPECT_TRUE(card.isSelect(2));
    // resetState() drops the selection but keeps the port's state: the pixel returns to orange,
    // not to grey, and the port still takes clicks.
    card.resetState();
    EXPECT_EQ(port2->currentFrame().pixelColor(6, 24), orange);
    EXPECT_FALSE(card.isSelect(2));

    EXPECT_EQ(card.getState(7), CardPortNone);
    EXPECT_EQ(card.getState(-1), CardPortNone);
    EXPECT_FALSE(card.isSelect(4));

    QTest::mouseClick(port2, Qt::LeftButton);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 2);
    // Press and release are sent separately so that the release can land outside the port.
    QTest::mousePress(port2, Qt::LeftButton);
    QTest::mouseRelease(port2, Qt::LeftButton, Qt::NoModifier, QPoint(-20, -20));
    EXPECT_EQ(clicks.count(), 1) << "a release outside emits nothing";
    card.grab().save(UiTest::screenshotPath("cardwidget.png"));
}

TEST(DigitLineEdit, PutsBackTheLastGoodValue)
{
    VDigitLineEdit edit;
    edit.setRange(1, 100);
    edit.setText("15");
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    edit.setFocus();
    // With the cursor at the end the key makes 150, above the limit of 100, so 15 comes back.
    edit.end(false);
    QTest::keyClick(&edit, Qt::Key_0);
    EXPECT_EQ(edit.text(), "15");
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), "15") << "an empty text reads as 0";
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_4);
    EXPECT_EQ(edit.text(), "4");
    edit.setText("1000");  // the program's own texts are not checked
    EXPECT_EQ(edit.text(), "1000");
}

namespace {

// Sends a drag of the list's dragged row to pos and drops it there. The list
// accepts outside drops for the test, since internal moves need a running
// platform drag; the reported rows are what the case checks.
void dropAt(VOrderListWidget& list, QPoint pos)
{
    // The payload is row 0 in every case, so the source row the list reports must come from the
    // mouse press made before. The caller owns the mime object and deletes it once the last event
    // was delivered.
    QMimeData* mime = list.model()->mimeData({list.model()->index(0, 0)});
    QDragEnterEvent enter(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &enter);
    QDragMoveEvent move(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    QDropEvent drop(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &drop);
    delete mime;
}

}  // namespace

TEST(OrderListWidget, ReportsTheRowsOfAMove)
{
    // The expected row is the final index, counted after the row left its old place. Moving 1
    // above 4 inserts at 4 and gives 4 - 1 = 3; below 4 it gives 5 - 1 = 4. Moving 4 below 1 needs
    // no shift and gives 2. The last case expects a report although row 0 stays put.
    struct Case
    {
        int from, onto;
        bool above;
        int to;
    } cases[] = {{1, 4, true, 3}, {1, 4, false, 4}, {4, 1, false, 2}, {4, 1, true, 1}, {0, 0, true, 0}};
    for (const Case& c : cases) {
        VOrderListWidget list;
        for (int i = 0; i < 6; ++i) {
            auto* item = new QListWidgetItem(QString("row %1").arg(i), &list);
            // A row that takes no drops itself leaves only the places above and below it as
            // targets.
            item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
        }
        list.resize(200, 300);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        list.setDragDropMode(QAbstractItemView::DragDrop);
        QSignalSpy moves(&list, &VOrderListWidget::itemPosChanged);
        // A click without movement tells the list which row the coming drop moves.
        QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                          list.visualItemRect(list.item(c.from)).center());
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                            list.visualItemRect(list.item(c.from)).center());
        const QRect target = list.visualItemRect(list.item(c.onto));
        // Both points lie one pixel inside the target row, at its upper or lower edge.
        dropAt(list, c.above ? target.topLeft() + QPoint(10, 1) : target.bottomLeft() + QPoint(10, -1));
        ASSERT_EQ(moves.count(), 1) << c.from << "->" << c.onto;
        EXPECT_EQ(moves.at(0).at(0).toInt(), c.from);
        EXPECT_EQ(moves.at(0).at(1).toInt(), c.to) << c.from << (c.above ? " above " : " below ") << c.onto;

        // Dropping on empty space below the last row does nothing at all.
        const int rows = list.count();
        // The row count was read after the first drop, so only the effect of this one is measured.
        dropAt(list, QPoint(10, 290));
        EXPECT_EQ(moves.count(), 1);
        EXPECT_EQ(list.count(), rows);
    }
}

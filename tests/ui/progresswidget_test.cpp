/*
 * Shows progress rows in real windows and checks them through grabbed pixels, signals and getters.
 * A row is built from an info record whose play time and offset set the fill, and whose type and
 * preview flag decide which buttons it has. Mouse events go straight to the widget, and a seek is
 * reported when a dragged handle is released. The expected coordinates rest on a 400 by 40 row
 * whose bar ends at 365.
 */
#include "guitestkit.h"
#include "ui/uilib/progresswidget.h"
#include "ui/uilib/toolbutton.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using VUILIB::_ProgressInfo;
using VUILIB::VProgressWidget;

namespace {

// Holds one shown row. The fixed size matters, since the pixel positions and handle rectangles in
// the cases are worked out from it.
struct Row
{
    explicit Row(_ProgressInfo info, bool preview = false) : widget(info, preview)
    {
        VUILIB::init();
        widget.resize(400, 40);
        widget.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }
    // Each call renders the widget again, so a colour read after a setter shows the new state.
    QColor pixel(int x, int y) { return widget.grab().toImage().pixelColor(x, y); }
    VProgressWidget widget;
};

// Moves with the left button held, straight to the widget (the pointer may be
// over a child there).
void dragTo(QWidget* widget, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

_ProgressInfo info(std::uint64_t playTime, std::uint64_t offset)
{
    _ProgressInfo i;
    i.name = "clip.mp4";
    i.playTime = playTime;
    i.offsetTime = offset;
    return i;
}

}  // namespace

TEST(ProgressWidget, FillColourFollowsTheRemainingTime)
{
    struct Case
    {
        // Times are in milliseconds. The remaining time is length minus offset, and the limits are
        // exclusive: 19999 left takes the first colour, while 20000 left already takes the next
        // one.
        std::uint64_t length, offset;
        const char* colour;
    } cases[] = {
        {30000, 15000, "#a15156"},   // 15 s left: below the threshold
        {100000, 50000, "#ac8740"},  // 50 s left: below three thresholds
        {100000, 10000, "#498e8e"},  // 90 s left
        {100000, 80001, "#a15156"},  // 19.999 s left
        {100000, 80000, "#ac8740"},  // exactly 20 s left
        {100000, 40000, "#498e8e"},  // exactly 60 s left
    };
    for (const Case& c : cases) {
        Row row(info(c.length, c.offset));
        // Bar from 0 to 365; sample inside the fill, away from the handle and texts.
        const int fillEnd = int(c.offset * 365 / c.length);
        // The handle is six pixels wide and ends where the fill ends. For 15000 of 30000 the fill
        // ends at 182, so x 190 is past the handle and x 167 is still fill to its left.
        EXPECT_EQ(row.pixel(3, 2).name(), QString(c.colour)) << c.length << "/" << c.offset;
        EXPECT_EQ(row.pixel(fillEnd + 8, 2).name(), QString("#1d1d1d")) << "unfilled part";
        EXPECT_EQ(row.pixel(fillEnd - 15, 38).name(), QString(c.colour));
    }
}

TEST(ProgressWidget, NoFillAtZeroButTheHandleSitsAtTheStart)
{
    Row row(info(100000, 0));
    EXPECT_EQ(row.widget.handleRect(), QRect(0, 0, 6, 40));
    const QColor handle = row.pixel(2, 5);
    EXPECT_GT(handle.red(), 0x1d) << "the light handle is drawn over the background";
    EXPECT_EQ(row.pixel(20, 5).name(), QString("#1d1d1d"));
}

TEST(ProgressWidget, DraggingTheHandleSeeksOnRelease)
{
    Row row(info(100000, 20000));
    QSignalSpy seeks(&row.widget, &VProgressWidget::setCurPlayTime);
    const QRect handle = row.widget.handleRect();
    // The fill ends at 365 * 20000 / 100000 = 73. QRect::right() is the last pixel inside the
    // rectangle, hence 72.
    ASSERT_EQ(handle.right(), 365 * 20000 / 100000 - 1);
    const QPoint start = handle.center();

    QTest::mousePress(&row.widget, Qt::LeftButton, Qt::NoModifier, start);
    row.widget.setOffsetTime(5000);  // the player's updates wait while the handle is held
    for (int x = start.x() + 10; x <= 182; x += 10)
        dragTo(&row.widget, QPoint(x, start.y()));
    dragTo(&row.widget, QPoint(182, start.y()));
    EXPECT_EQ(seeks.count(), 0) << "moving does not seek";
    QTest::mouseRelease(&row.widget, Qt::LeftButton, Qt::NoModifier, QPoint(182, start.y()));
    ASSERT_EQ(seeks.count(), 1);
    // The pointer's x is mapped directly to the bar, whatever point of the handle was grabbed: 182
    // / 365 * 100000 gives 49863 after truncation. The offset of 5000 set during the drag has no
    // effect on it.
    EXPECT_EQ(seeks.at(0).at(0).toInt(), int(182 / 365.0 * 100000));
    EXPECT_EQ(row.widget.getOffsetTime(), std::uint64_t(182 / 365.0 * 100000));
    // About 50.1 s remain after the seek, so the fill has the middle colour.
    EXPECT_EQ(row.pixel(170, 2).name(), QString("#ac8740"));
    row.widget.grab().save(UiTest::screenshotPath("progresswidget_dragged.png"));

    // Dragging past the end stops at the bar length; a press without a drag seeks nothing.
    const QPoint at = row.widget.handleRect().center();
    QTest::mousePress(&row.widget, Qt::LeftButton, Qt::NoModifier, at);
    dragTo(&row.widget, QPoint(390, at.y()));
    QTest::mouseRelease(&row.widget, Qt::LeftButton, Qt::NoModifier, QPoint(390, at.y()));
    ASSERT_EQ(seeks.count(), 2);
    // The pointer at 390 is beyond the bar's end at 365, so the seek is limited to the full
    // length.
    EXPECT_EQ(seeks.at(1).at(0).toInt(), 100000);
    QTest::mouseClick(&row.widget, Qt::LeftButton, Qt::NoModifier, row.widget.handleRect().center());
    EXPECT_EQ(seeks.count(), 2);
    // A press away from the handle does not drag.
    QTest::mousePress(&row.widget, Qt::LeftButton, Qt::NoModifier, QPoint(50, 20));
    dragTo(&row.widget, QPoint(100, 20));
    QTest::mouseRelease(&row.widget, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    EXPECT_EQ(seeks.count(), 2);
}

TEST(ProgressWidget, BarLengthRuleAndSetters)
{
    // The row starts without looping, so its length is the play time of 10000 although the end
    // time is 50000.
    _ProgressInfo i = info(10000, 0);
    i.endTime = 50000;
    Row row(i);
    EXPECT_EQ(row.widget.barLength(), 10000u);
    row.widget.setEndTime(60000);
    EXPECT_EQ(row.widget.barLength(), 10000u) << "setEndTime alone does not recompute";
    // Switching the loop on recomputes the length, and this is when the end time set before takes
    // effect.
    row.widget.setLoop(true);
    EXPECT_EQ(row.widget.barLength(), 60000u);
    // An offset beyond the bar is cut to its length, here from 90000 to 60000.
    row.widget.setOffsetTime(90000);
    EXPECT_EQ(row.widget.getOffsetTime(), 60000u);

    i.type = 2;
    i.loop = true;
    row.widget.setProgressInfo(i);
    EXPECT_EQ(row.widget.barLength(), 10000u) << "playlist entries use the play time";
}

TEST(ProgressWidget, FormatTime)
{
    // 3723000 ms is one hour, two minutes and three seconds. Hours are not wrapped at 24 or cut to
    // two digits, and a part of a second is dropped: 99999 ms shows as 99 s.
    EXPECT_EQ(VProgressWidget::formatTime(3723000), "01:02:03");
    EXPECT_EQ(VProgressWidget::formatTime(101 * 3600000), "101:00:00");
    EXPECT_EQ(VProgressWidget::formatTime(99999), "00:01:39");
}

TEST(ProgressWidget, ButtonsFollowTheRowKind)
{
    _ProgressInfo playlist = info(1000, 0);
    playlist.type = 1;
    Row list(playlist);
    QSignalSpy unfold(&list.widget, &VProgressWidget::unfoldBtnClicked);
    auto buttons = list.widget.findChildren<VUILIB::VToolButton*>();
    // The checks by index rely on the play button being found before the unfold button.
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_FALSE(buttons[0]->isVisible()) << "the play button of a playlist row is hidden";
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    ASSERT_EQ(unfold.count(), 1);
    // The first click reports false.
    EXPECT_FALSE(unfold.at(0).at(0).toBool());

    _ProgressInfo entry = info(1000, 0);
    entry.type = 2;
    entry.playable = false;
    Row entryRow(entry);
    auto* play = entryRow.widget.findChild<VUILIB::VToolButton*>();
    ASSERT_TRUE(play);
    // The disabled state lasts until the next refresh, which setName() causes below.
    entryRow.widget.setPlayBtnEnable(false);
    EXPECT_FALSE(play->isEnabled());
    entryRow.widget.setName("other");
    EXPECT_TRUE(play->isEnabled()) << "every refresh enables an entry's play button";
    QSignalSpy playClicks(&entryRow.widget, &VProgressWidget::playCtrlBtnClicked);
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_EQ(playClicks.count(), 1);
    EXPECT_TRUE(playClicks.at(0).at(0).toBool());
    // A click asks for playing by sending true but leaves the row's own status unchanged.
    EXPECT_FALSE(entryRow.widget.getPlayStatus()) << "the owner decides through setPlay";

    Row preview(info(1000, 500), true);
    EXPECT_TRUE(preview.widget.findChildren<VUILIB::VToolButton*>().isEmpty());
    // A preview row has no buttons and ignores setPlay(), so its status stays false.
    preview.widget.setPlay(true);
    EXPECT_FALSE(preview.widget.getPlayStatus());
}

TEST(ProgressWidget, LoopMarkersAndSelectionFrame)
{
    _ProgressInfo i = info(30000, 0);
    i.loopCount = 3;
    i.endTime = 90000;
    i.selected = true;
    Row row(i, true);  // preview: bar ends at 400, no handle
    row.widget.resize(300, 40);
    // Lets the resize be handled before the grab, as the marker positions depend on the new width
    // of 300.
    QTest::qWait(20);
    const QImage image = row.widget.grab().toImage();
    // Markers of 7 pixels start at 300 / 3 * i - 3.5, truncated: 96 and 196.
    auto light = [&](int x) { return image.pixelColor(x, 40 - 10 - 2 + 1).lightness() > 150; };
    // The markers cover 96 to 102 and 196 to 202, so 99 and 199 are their middles and 150 lies
    // between them.
    EXPECT_TRUE(light(99));
    EXPECT_TRUE(light(199));
    EXPECT_FALSE(light(150));

    _ProgressInfo s = info(30000, 0);
    s.selected = true;
    Row selected(s);
    selected.widget.grab().save(UiTest::screenshotPath("progresswidget_selected.png"));
    // At offset 0 the handle's rectangle covers this point too, so the frame must be drawn over
    // it. The second point is on the top edge, clear of the handle.
    EXPECT_EQ(selected.pixel(1, 20).name(), QString("#2687fe"));
    EXPECT_EQ(selected.pixel(100, 1).name(), QString("#2687fe"));
    selected.widget.setSelected(false);
    EXPECT_EQ(selected.pixel(100, 1).name(), QString("#1d1d1d"));
}

// The frameless base window: the hit test sorts the pointer into content,
// title band and border, shows the matching cursor and resizes by the border.
#include "shell/basewindow.h"

#include <QCursor>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Drives a frameless window with mouse events built by hand and checks its cursor and geometry.
// The helpers send straight to the window, so the handlers have run when they return, while a
// geometry change may still need a wait. A case sends a press, one or more drags and a release in
// that order, mostly after a move that puts the pointer in a zone. The starting geometry is 400 by
// 300 at (100, 100), so local points run from (0, 0) to (399, 299).
class BaseWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setWindowFlags(Qt::FramelessWindowHint);
        // Qt does not hand a widget moves without a button unless it tracks the mouse, so moveTo
        // would have no effect without this.
        window.setMouseTracking(true);
        window.setGeometry(100, 100, 400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void moveTo(const QPoint& p, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent event(QEvent::MouseMove, p, window.mapToGlobal(p), Qt::NoButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }
    void press(const QPoint& p)
    {
        QMouseEvent event(QEvent::MouseButtonPress, p, window.mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }
    // Takes a global point because the window itself may move or grow during a drag; the local
    // point is worked out afresh from where the window is now.
    void dragTo(const QPoint& global)
    {
        const QPoint local = window.mapFromGlobal(global);
        QMouseEvent event(QEvent::MouseMove, local, global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }
    void release(const QPoint& p)
    {
        // Qt reports the buttons still held after the event, so a release names the left button
        // but carries no held button.
        QMouseEvent event(QEvent::MouseButtonRelease, p, window.mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }

    OstrevanBaseWindow window;
};

}  // namespace

TEST_F(BaseWindow, CursorFollowsTheZoneUnderThePointer)
{
    struct Case
    {
        const char* zone;
        QPoint at;
        Qt::CursorShape cursor;
    };
    const Case cases[] = {
        {"bottom-right corner", {398, 298}, Qt::SizeFDiagCursor},
        {"top-right corner", {398, 1}, Qt::SizeBDiagCursor},
        {"left edge", {1, 150}, Qt::SizeHorCursor},
        {"bottom edge", {200, 298}, Qt::SizeVerCursor},
        {"top-left corner", {0, 0}, Qt::SizeFDiagCursor},
        {"title band", {200, 20}, Qt::ArrowCursor},
        {"content", {200, 150}, Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        // Starts from the content so that the zone of the preceding case cannot supply the
        // expected cursor.
        moveTo({200, 150});
        moveTo(c.at);
        EXPECT_EQ(window.cursor().shape(), c.cursor);
    }
    // Leaving the window with no button held resets the cursor.
    moveTo({1, 150});
    ASSERT_EQ(window.cursor().shape(), Qt::SizeHorCursor);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&window, &leave);
    moveTo({200, 150});
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(BaseWindow, DraggingTheBottomRightCornerMovesThoseEdgesToThePointer)
{
    moveTo({398, 298});
    press({398, 298});
    // With the window at (100, 100) this is (549, 439) on the screen. The edges must land on the
    // pointer itself: adding the pointer's travel of 51 by 41 to the old corner (499, 399) would
    // give (550, 440).
    const QPoint target = window.mapToGlobal(QPoint(449, 339));
    dragTo(target);
    release(window.mapFromGlobal(target));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.geometry().bottomRight() == target; }, 10000));
    EXPECT_EQ(window.geometry().right(), target.x());
    EXPECT_EQ(window.geometry().bottom(), target.y());
    EXPECT_EQ(window.geometry().topLeft(), QPoint(100, 100));
}

TEST_F(BaseWindow, ContentDragsNeitherMoveNorResize)
{
    const QRect before = window.geometry();
    moveTo({200, 150});
    press({200, 150});
    dragTo(window.mapToGlobal(QPoint(260, 210)));
    release({260, 210});
    // Lets a pending geometry change arrive before the comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.geometry(), before);
}

TEST_F(BaseWindow, AMaximisedWindowHasNoBorderZones)
{
    window.showMaximized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }, 10000));
    const QRect before = window.geometry();
    // The last pixel of the window, which would be a resize corner at normal size.
    const QPoint corner(window.width() - 1, window.height() - 1);
    moveTo({window.width() / 2, window.height() / 2});
    moveTo(corner);
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
    press(corner);
    dragTo(window.mapToGlobal(corner) - QPoint(50, 50));
    release(corner);
    EXPECT_EQ(window.geometry(), before);
}

TEST_F(BaseWindow, DraggingTheTitleBandMovesTheWindowWithThePointer)
{
    const QPoint start = window.geometry().topLeft();
    moveTo({200, 150});
    moveTo({200, 20});
    press({200, 20});
    // Taken once, before the window moves, so the steps are offsets from the press and do not add
    // up: the last leaves the window at start + (60, 45).
    const QPoint grabbed = window.mapToGlobal(QPoint(200, 20));
    for (const QPoint step : {QPoint(10, 5), QPoint(40, 30), QPoint(60, 45)}) {
        dragTo(grabbed + step);
        QTest::qWaitFor([&] { return window.geometry().topLeft() == start + step; }, 10000);
        EXPECT_EQ(window.geometry().topLeft(), start + step) << "the pressed point stays under the pointer";
    }
    release(window.mapFromGlobal(grabbed + QPoint(60, 45)));
    EXPECT_EQ(window.size(), QSize(400, 300)) << "a move keeps the size";
}

TEST_F(BaseWindow, ChildrenThatDoNotTrackTheMouseStillShowTheBorderAndTitleBand)
{
    // Pages and caption frames cover the window up to its edges, as in the
    // main window; they do not track the mouse themselves.
    auto* page = new QWidget(&window);
    page->setGeometry(window.rect());
    // A child added to a window already on screen stays hidden until shown.
    page->show();
    QWindow* native = window.windowHandle();
    ASSERT_TRUE(native);
    auto hover = [&](const QPoint& p) {
        // As the window system delivers a move: to the native window, which
        // hands it to the widget under the pointer.
        QMouseEvent event(QEvent::MouseMove, p, native->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(native, &event);
        QCoreApplication::processEvents();
    };
    hover({200, 150});
    hover({398, 298});
    EXPECT_EQ(window.cursor().shape(), Qt::SizeFDiagCursor) << "the corner over the page";
    press({398, 298});
    const QPoint target = window.mapToGlobal(QPoint(429, 319));
    dragTo(target);
    release(window.mapFromGlobal(target));
    EXPECT_EQ(window.geometry().bottomRight(), target);

    hover({200, 150});
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
    hover({200, 20});
    const QPoint start = window.geometry().topLeft();
    press({200, 20});
    dragTo(window.mapToGlobal(QPoint(230, 40)));
    // The window has followed the pointer by (30, 20), so the release falls on the same local
    // point as the press.
    release({200, 20});
    EXPECT_EQ(window.geometry().topLeft(), start + QPoint(30, 20)) << "the title band over the page moves the window";
}

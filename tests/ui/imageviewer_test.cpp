/*
 * Feeds a VImageViewer synthetic wheel and mouse events and checks its view rectangle, zoom
 * exponent and painted pixels. Picture coordinates have their origin at the picture's centre, and
 * a lower exponent means a closer view. Events are sent synchronously, so the state can be read
 * straight after a helper returns. The expected numbers rest on the 800 x 600 window that the
 * Viewer struct sets up.
 */
#include "guitestkit.h"
#include "ui/imageviewer.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QImage picture(int w, int h)
{
    // A new QImage holds uninitialised pixels, so the two fills must cover it. Using w - w / 2
    // handles odd widths: 5 gives 2 red and 3 blue columns.
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
    return image;
}

void wheel(QWidget* w, QPoint at, int delta)
{
    // The delta goes into the angle field, where 120 is one notch of an ordinary wheel; the pixel
    // delta stays empty.
    QWheelEvent event(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

// held is the button state after the event: LeftButton for a press or drag, NoButton for a
// release.
void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

struct Viewer
{
    Viewer(int w, int h)
    {
        viewer.resize(800, 600);
        viewer.setImage(picture(w, h));
    }
    VImageViewer viewer;
};

}  // namespace

TEST(ImageViewer, FitsLargePicturesAndShowsSmallOnesAtNaturalSize)
{
    Viewer wide(4000, 1000);
    // The larger ratio decides: 4000 / 800 = 5 against 1000 / 600 = 1.67, so the base is the
    // window times 5, centred on the origin.
    EXPECT_EQ(wide.viewer.baseRect(), QRect(-2000, -1500, 4000, 3000));
    Viewer small(200, 100);
    // Both ratios are below 1 and are held at 1, so the base is the window's own size.
    EXPECT_EQ(small.viewer.baseRect(), QRect(-400, -300, 800, 600));
    small.viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&small.viewer));
    const QImage shot = small.viewer.grab().toImage();
    // The 200-pixel-wide picture covers x 300 to 499 and changes colour at 400.
    EXPECT_EQ(shot.pixelColor(350, 300), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(450, 300), QColor(Qt::blue));
    EXPECT_NE(shot.pixelColor(250, 300), QColor(Qt::red)) << "outside the natural-size picture";
}

TEST(ImageViewer, WheelZoomKeepsThePointUnderThePointerWithinLimits)
{
    Viewer v(1600, 1200);
    const QPoint at(200, 150);
    const QPoint before = v.viewer.mapToWindow(at);
    const int widthBefore = v.viewer.viewRect().width();
    wheel(&v.viewer, at, 120);
    // One notch is 0.2 of an exponent, so the 1600-wide view shrinks to about 1393. The tolerance
    // covers rounding to whole pixels.
    EXPECT_NEAR(double(widthBefore) / v.viewer.viewRect().width(), std::pow(2.0, 0.2), 0.01);
    const QPoint after = v.viewer.mapToWindow(at);
    EXPECT_LE((after - before).manhattanLength(), 2);

    for (int i = 0; i < 25; ++i)
        wheel(&v.viewer, at, 120);
    // 26 notches would reach -5.2 without the limit. At -4 the view is 2^4 = 16 times narrower.
    EXPECT_DOUBLE_EQ(v.viewer.zoomExponent(), -4.0);
    EXPECT_EQ(v.viewer.viewRect().width(), 1600 / 16);

    Viewer out(1600, 1200);
    for (int i = 0; i < 25; ++i)
        wheel(&out.viewer, QPoint(10, 10), -120);
    EXPECT_DOUBLE_EQ(out.viewer.zoomExponent(), 4.0);
    // Zoomed out, the view is centred even though the pointer was near a corner.
    EXPECT_EQ(out.viewer.center(), QPoint(0, 0));
}

TEST(ImageViewer, DraggingStopsAtTheEdgeAndTheNavigatorJumps)
{
    Viewer v(1600, 1200);
    v.viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v.viewer));
    // Not magnified: a press in the navigator corner moves nothing.
    mouse(&v.viewer, QEvent::MouseButtonPress, QPoint(790, 590), Qt::LeftButton);
    mouse(&v.viewer, QEvent::MouseButtonRelease, QPoint(790, 590), Qt::NoButton);
    EXPECT_EQ(v.viewer.center(), QPoint(0, 0));

    for (int i = 0; i < 5; ++i)
        v.viewer.zoomIn();
    ASSERT_LT(v.viewer.zoomExponent(), 0);
    // Drag the picture to the left until the view reaches the right edge.
    for (int i = 0; i < 20; ++i) {
        // Twenty drags of 600 pixels go well past the edge, so the check proves that the view
        // stops there.
        mouse(&v.viewer, QEvent::MouseButtonPress, QPoint(700, 300), Qt::LeftButton);
        mouse(&v.viewer, QEvent::MouseMove, QPoint(100, 300), Qt::LeftButton);
        mouse(&v.viewer, QEvent::MouseButtonRelease, QPoint(100, 300), Qt::NoButton);
    }
    const QRect view = v.viewer.viewRect();
    EXPECT_LE(std::abs(view.right() - v.viewer.baseRect().right()), 2);

    // A click in the middle of the navigator centres the view on the picture.
    const QRect nav = v.viewer.navigatorRect();
    EXPECT_EQ(nav, QRect(800 - 266, 400, 266, 200));
    mouse(&v.viewer, QEvent::MouseButtonPress, nav.center(), Qt::LeftButton);
    mouse(&v.viewer, QEvent::MouseButtonRelease, nav.center(), Qt::NoButton);
    // One navigator pixel stands for six picture pixels on each axis.
    EXPECT_LE(v.viewer.center().manhattanLength(), 12);
    const QImage shot = v.viewer.grab().toImage();
    shot.save(UiTest::screenshotPath("imageviewer_magnified.png"));
    // The picture is pure red and blue, so green can only come from the marker.
    const QColor box = shot.pixelColor(nav.center());
    EXPECT_GT(box.green(), box.red()) << "the green box marks the visible part";

    // Resizing returns to the fitted view.
    v.viewer.resize(640, 480);
    EXPECT_DOUBLE_EQ(v.viewer.zoomExponent(), 0.0);
}

TEST(ImageViewer, NullPictureIsNotPaintedAndIgnoresTheMouse)
{
    VImageViewer viewer;
    viewer.resize(300, 200);
    wheel(&viewer, QPoint(10, 10), 120);
    EXPECT_DOUBLE_EQ(viewer.zoomExponent(), 0.0);
    int overlays = 0;
    // Counts paints; grab() renders without showing the widget, so the count changes
    // synchronously.
    viewer.setOverlayPainter([&](QPainter&, const QRect&) { ++overlays; });
    viewer.grab();
    EXPECT_EQ(overlays, 0);
    viewer.setImage(picture(100, 50));
    viewer.grab();
    EXPECT_EQ(overlays, 1);
}

// The real engine shows a rect dragged on the surface at its new place: the
// surface's drawing is read back through an off-screen window after the drag.
#include "enginescene.h"

#include "model/canvasitem.h"
#include "model/renderrectmanager.h"
#include "renderedit/rendereditwidget.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

using enginetest::axisRect;

// Drives a whole gesture with hand-made mouse events, checks the rect's stored place at once, then
// polls the picture until the engine has drawn that place. Both halves matter: the first proves
// the surface moved the rect, the second that the move reached the drawing.
TEST(SurfaceDragEngine, TheDraggedRectIsDrawnAtItsNewPlace)
{
    VEngineApi* api = VEngineApi::current();
    ASSERT_NE(api, nullptr);

    // A red canvas: a filled engine frame over all of it.
    VCanvasItem canvas(QStringLiteral("drag-canvas"), 1920, 1080);
    ASSERT_NE(canvas.renderTarget(), nullptr);
    VRenderRectBase* background = renderedittest::fillCanvas(api, canvas, 0xFFC00000u, 1920, 1080);
    ASSERT_NE(background, nullptr);

    // Declared after the canvas, so it is destroyed first and never outlives the canvas it is
    // bound to.
    VRenderEditWidget surface;
    ASSERT_NE(surface.renderTarget(), nullptr);
    const quint64 window = renderedittest::showOffscreen(api, surface, canvas, 1000, 600);
    ASSERT_NE(window, 0u);

    // A rect with a green frame; dragged by 600 x 400 canvas units.
    st_RenderRectInfoStru info;
    info.targetObject = canvas.renderTarget();
    info.objectKind = int(VEngineObjectKind::File);
    info.sourceRect = axisRect(0, 0, 100, 100);
    info.destRect = axisRect(200, 200, 600, 500);
    info.frameStyle = VFrameStyle{0xFF00FF00u, 1, 1, 0, 0, 0};
    VRenderRectBase* rect = VRenderRectManager::instance()->createRenderRect(info);
    ASSERT_NE(rect, nullptr);
    surface.addRenderRect(rect, 0, VRenderEditWidget::RectSelectable, true);
    // Taken before the drag, because the drag overwrites destRect and the old place is needed for
    // the pixel check.
    const PointRect before = surface.mapRect(rect->destRect());

    const auto at = [&](double x, double y) {
        const PointRect q = surface.mapRectToSurface({x, y, x, y, x, y, x, y});
        return surface.renderArea()->pos() + QPoint(int(std::lround(q.ltx)), int(std::lround(q.lty)));
    };
    // The last argument is the button state after the event, so the release passes NoButton.
    // sendEvent delivers before it returns, which lets the rect be checked straight after the last
    // call.
    const auto send = [&](QEvent::Type type, const QPoint& p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, surface.mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&surface, &e);
    };
    const QPoint from = at(400, 350), to = at(1000, 750);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // A small first step of 10 pixels starts the move; up to 3 pixels would still count as a
    // click.
    send(QEvent::MouseMove, from + QPoint(10, 0), Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    // Mouse points are whole pixels, so the real offset is not exactly 600 x 400. At a zoom of
    // 950/1920 the 600 units are 296.9 pixels; the rounded points lie 297 apart, about 600.25
    // units.
    const QPointF moved = surface.mapToCanvas(to) - surface.mapToCanvas(from);
    const QRectF place = rect->destRect().toRectF();
    EXPECT_NEAR(place.left(), 200 + moved.x(), 1.0);
    EXPECT_NEAR(place.top(), 200 + moved.y(), 1.0);
    EXPECT_EQ(place.size(), QSizeF(400, 300));

    // The frame's edges at the new place; the canvas where they were.
    const PointRect frame = surface.mapRect(rect->destRect());
    const int left = int(frame.ltx), top = int(frame.lty);
    const int midX = int((frame.ltx + frame.rtx) / 2), midY = int((frame.lty + frame.lby) / 2);
    const int oldLeft = int(before.ltx), oldMidY = int((before.lty + before.lby) / 2);
    QImage shot;
    // The width test comes first so that no pixel is read from an empty image. The old left edge
    // lies outside the new place, so it must show the canvas red again.
    const bool drawn = enginetest::waitFor(
        [&] {
            api->requestRedraw();
            shot = VVideoPlayerLoader::readOffscreenWindow(window);
            return shot.width() >= 1000 && enginetest::near(shot.pixel(left, midY), qRgb(0, 0xFF, 0)) &&
                   enginetest::near(shot.pixel(midX, top), qRgb(0, 0xFF, 0)) &&
                   enginetest::near(shot.pixel(oldLeft, oldMidY), qRgb(0xC0, 0, 0));
        },
        20000);
    // Saved before the check, so the picture is there when the check fails.
    shot.save(QStringLiteral(OST_SCREENSHOT_DIR "/renderedit_dragged.png"));
    EXPECT_TRUE(drawn) << "see renderedit_dragged.png";

    VRenderRectManager::instance()->destroyRenderRect(rect);
    VRenderRectManager::instance()->destroyRenderRect(background);
    // The target lets go of the window before the window is destroyed.
    api->targetBindWindow(surface.renderTarget(), 0);
    VVideoPlayerLoader::destroyOffscreenWindow(window);
}

// The real engine draws the surface: the bound canvas through the view rect
// and a rect's frame at its mapped place, read back from the X window; a
// program's picture on the canvas shows the right way up on the X screen.
#include "enginescene.h"
#include "orientation.h"

#include "core/safeobject.h"
#include "media/mediamanager.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/renderrectmanager.h"
#include "renderedit/rendereditwidget.h"

#include <QDir>
#include <QList>
#include <cmath>
#include <QTemporaryDir>

#include <QApplication>
#include <QFrame>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using enginetest::axisRect;

namespace {

// The engine presents a window's picture where the test can read it back only
// for its own off-screen windows: the surface's target is bound to one of the
// render area's size for the read-back.
QImage readBack(quint64 window)
{
    if (VEngineApi* api = VEngineApi::current())
        api->requestRedraw();
    return VVideoPlayerLoader::readOffscreenWindow(window);
}

bool near(QRgb a, QRgb e)
{
    return enginetest::near(a, e);
}

}  // namespace

TEST(SurfaceEngine, CanvasShowsThroughTheViewAndFramesAreDrawn)
{
    VEngineApi* api = VEngineApi::current();
    ASSERT_NE(api, nullptr);

    VCanvasItem canvas(QStringLiteral("engine-canvas"), 1920, 1080);
    ASSERT_NE(canvas.renderTarget(), nullptr);
    // The canvas shows red: a filled engine frame over all of it.
    VRenderRectBase* background = renderedittest::fillCanvas(api, canvas, 0xFFC00000u, 1920, 1080);
    ASSERT_NE(background, nullptr);

    VRenderEditWidget surface;
    ASSERT_NE(surface.renderTarget(), nullptr);
    const quint64 window = renderedittest::showOffscreen(api, surface, canvas, 1000, 600);
    ASSERT_NE(window, 0u);

    // The fit shows the default area (4096 x 2304) at the smallest level.
    const float z = surface.zoomFactor();
    EXPECT_FLOAT_EQ(z, 950.0f / 1920.0f);
    const int canvasRight = int(1920 * z), canvasBottom = int(1080 * z);

    // A rect with a green frame, selected (3 pixels wide), in the middle of the canvas.
    st_RenderRectInfoStru info;
    info.targetObject = canvas.renderTarget();
    info.objectKind = int(VEngineObjectKind::File);
    info.sourceRect = axisRect(0, 0, 100, 100);
    info.destRect = axisRect(400, 300, 1200, 800);
    info.frameStyle = VFrameStyle{0xFF00FF00u, 1, 1, 0, 0, 0};
    VRenderRectBase* rect = VRenderRectManager::instance()->createRenderRect(info);
    ASSERT_NE(rect, nullptr);
    surface.addRenderRect(rect, 0, 0xFFFF, true);
    surface.setRenderRectSelected(rect, true);
    surface.refreshView();

    const PointRect frame = surface.mapRect(rect->destRect());
    const int frameLeft = int(frame.ltx), frameTop = int(frame.lty);
    const int frameMidY = int((frame.lty + frame.lby) / 2), frameMidX = int((frame.ltx + frame.rtx) / 2);

    QImage shot;
    auto shows = [&] {
        shot = readBack(window);
        if (shot.width() < 1000 || shot.height() < 600)
            return false;
        return near(shot.pixel(10, 10), qRgb(0xC0, 0, 0))                          // canvas
               && near(shot.pixel(canvasRight + 20, 10), qRgb(0x0B, 0x0B, 0x0B))   // beside the canvas
               && near(shot.pixel(10, canvasBottom + 20), qRgb(0x0B, 0x0B, 0x0B))  // below it
               && near(shot.pixel(frameLeft, frameMidY), qRgb(0, 0xFF, 0))          // left edge of the frame
               && near(shot.pixel(frameMidX, frameTop), qRgb(0, 0xFF, 0))           // top edge
               && near(shot.pixel(frameMidX, frameMidY), qRgb(0xC0, 0, 0));          // inside: the canvas
    };
    const bool drawn = enginetest::waitFor(shows, 20000);
    shot.save(QStringLiteral(OST_SCREENSHOT_DIR "/renderedit_surface.png"));
    EXPECT_TRUE(drawn) << "see renderedit_surface.png";

    // Scrolling moves what the view shows: the frame moves with it.
    surface.onBtnScaleAdd();
    surface.setScrollPos(400, 300);
    const PointRect scrolled = surface.mapRect(rect->destRect());
    EXPECT_DOUBLE_EQ(scrolled.ltx, 0);
    const bool moved = enginetest::waitFor(
        [&] {
            shot = readBack(window);
            return shot.width() >= 1000 && near(shot.pixel(1, 200), qRgb(0, 0xFF, 0))
                   && near(shot.pixel(200, 200), qRgb(0xC0, 0, 0));
        },
        20000);
    shot.save(QStringLiteral(OST_SCREENSHOT_DIR "/renderedit_surface_scrolled.png"));
    EXPECT_TRUE(moved) << "see renderedit_surface_scrolled.png";

    VRenderRectManager::instance()->destroyRenderRect(rect);
    VRenderRectManager::instance()->destroyRenderRect(background);
    api->targetBindWindow(surface.renderTarget(), 0);
    VVideoPlayerLoader::destroyOffscreenWindow(window);
}

// The output canvas plays the orientation picture (made by ffmpeg) through a
// program; the surface, in its own window on the X server, shows it the right
// way up where a person sees it: on the screen.
TEST(SurfaceEngine, TheCanvasShowsTheRightWayUpOnTheScreen)
{
    VEngineApi* api = enginetest::installRealEngine();
    ASSERT_NE(api, nullptr);
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("orientation.png"));
    QStringList args;
    for (const std::string& a : orientation::ffmpegArguments())
        args << QString::fromStdString(a);
    ASSERT_TRUE(enginetest::ffmpeg(args << picture));

    VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(QStringLiteral("OutputCanvas"));
    if (!canvas)
        canvas = VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(),
                                                          QStringLiteral("OutputCanvas"), 1920, 1080);
    ASSERT_NE(canvas, nullptr);
    canvas->setBackColor(QColor(0, 0, 0));
    VMediaItemBase* media = enginetest::addLibraryFile(picture);
    ASSERT_NE(media, nullptr);
    VProgramManager* programs = VProgramManager::instance();
    VProgramItem* onAir = programs->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, QStringLiteral("On air"),
                                          {VSafeObjectRegistry::createGuid()}),
        true);
    ASSERT_NE(onAir, nullptr);
    ASSERT_TRUE(programs->addFileItem(VSafeObjectRegistry::createGuid(), media, nullptr, onAir->layerAt(0),
                                      axisRect(0, 0, canvas->width(), canvas->height()), true, false, 0));
    onAir->play(api->alignedTime(1));

    VRenderEditWidget surface;
    ASSERT_NE(surface.renderTarget(), nullptr);
    surface.pixelRatio = 1.0f;
    surface.setCanvas(canvas);
    ASSERT_TRUE(renderedittest::sizeRenderArea(surface, 1000, 600));
    surface.rebuildZoomLevels();
    surface.updateScrollRange();
    surface.refreshView();

    // The canvas's place in the render area, and the render area's on the screen.
    const PointRect onSurface = surface.mapRect(axisRect(0, 0, canvas->width(), canvas->height()));
    const QRect canvasRect(surface.renderArea()->mapToGlobal(QPoint(int(onSurface.ltx), int(onSurface.lty))),
                           QSize(int(onSurface.rbx - onSurface.ltx), int(onSurface.rby - onSurface.lty)));
    ASSERT_GT(canvasRect.width(), 100);
    QScreen* screen = QGuiApplication::primaryScreen();
    QImage shot;
    auto upright = [&] {
        shot = screen->grabWindow(0).toImage();
        const QImage part = shot.copy(canvasRect);
        return orientation::upright([&](int x, int y) { return std::uint32_t(part.pixel(x, y)); }, part.width(),
                                    part.height(), 40);
    };
    enginetest::waitFor([&] {
        api->requestRedraw();
        return bool(upright());
    });
    shot.save(QStringLiteral(OST_SCREENSHOT_DIR "/renderedit_orientation.png"));
    EXPECT_TRUE(upright()) << "see renderedit_orientation.png; the canvas is at " << canvasRect.x() << ","
                           << canvasRect.y() << " " << canvasRect.width() << "x" << canvasRect.height();

    programs->clearAll();
    VMediaManager::instance()->removeMediaItem(media, true);
    enginetest::drain();
}

// The selected current rect shows its editing handles on the real engine at
// their own sizes whatever its angle: a small square on each corner and the
// rotation handle 50 pixels from the centre, turned with the rect; beyond a
// handle's few pixels the canvas shows again.
TEST(SurfaceEngine, HandlesKeepTheirSizeAtAnyAngle)
{
    VEngineApi* api = VEngineApi::current();
    ASSERT_NE(api, nullptr);
    VCanvasItem canvas(QStringLiteral("handles-canvas"), 1920, 1080);
    VRenderRectBase* background = renderedittest::fillCanvas(api, canvas, 0xFFC00000u, 1920, 1080);
    ASSERT_NE(background, nullptr);
    VRenderEditWidget surface;
    const quint64 window = renderedittest::showOffscreen(api, surface, canvas, 1000, 600);
    ASSERT_NE(window, 0u);

    const QRgb red = qRgb(0xC0, 0, 0), white = qRgb(0xFF, 0xFF, 0xFF);
    for (float angle : {0.0f, 30.0f, 180.0f}) {
        SCOPED_TRACE(angle);
        st_RenderRectInfoStru info;
        info.targetObject = canvas.renderTarget();
        info.objectKind = int(VEngineObjectKind::File);
        info.sourceRect = axisRect(0, 0, 100, 100);
        info.destRect = axisRect(600, 300, 1400, 800);
        info.frameStyle = VFrameStyle{0xFF00FF00u, 1, 1, 0, 0, 0};
        VRenderRectBase* rect = VRenderRectManager::instance()->createRenderRect(info);
        ASSERT_NE(rect, nullptr);
        surface.addRenderRect(rect, 0, 0xFFFF, true);
        rect->setRotation(angle, false);
        surface.setRenderRectSelected(rect, true);
        surface.setCurrentRenderRect(rect);
        surface.refreshView();

        const PointRect q = surface.mapRect(rect->destRect());
        const QPointF centre((q.ltx + q.rbx) / 2, (q.lty + q.rby) / 2);
        const QList<QPointF> corners{{q.ltx, q.lty}, {q.rtx, q.rty}, {q.lbx, q.lby}, {q.rbx, q.rby}};
        // The rotation handle's end, turned clockwise by the angle.
        const double a = double(angle) * M_PI / 180;
        const QPointF end(centre.x() + 50 * std::sin(a), centre.y() - 50 * std::cos(a));
        const QPointF unturned(centre.x(), centre.y() - 50);
        auto pixelAt = [](const QImage& image, const QPointF& p) {
            return image.pixel(int(std::floor(p.x())), int(std::floor(p.y())));
        };
        // White pixels in the square of the given half side around a point.
        auto whiteAround = [&](const QImage& image, const QPointF& p, int half) {
            int count = 0;
            for (int dy = -half; dy <= half; ++dy)
                for (int dx = -half; dx <= half; ++dx)
                    count += near(pixelAt(image, p + QPointF(dx, dy)), white) ? 1 : 0;
            return count;
        };
        QImage shot;
        QString failed;
        const bool drawn = enginetest::waitFor(
            [&] {
                shot = readBack(window);
                if (shot.width() < 1000 || shot.height() < 600)
                    return false;
                failed.clear();
                for (const QPointF& c : corners) {
                    const QPointF out = c - centre;
                    const QPointF beyond = c + out * (12.0 / std::hypot(out.x(), out.y()));
                    if (!near(pixelAt(shot, c), white))
                        failed += QStringLiteral(" no handle on the corner (%1,%2);").arg(c.x()).arg(c.y());
                    if (!near(pixelAt(shot, beyond), red))
                        failed += QStringLiteral(" the handle reaches (%1,%2);").arg(beyond.x()).arg(beyond.y());
                }
                if (whiteAround(shot, end, 8) < 10)
                    failed += QStringLiteral(" no rotation handle at (%1,%2);").arg(end.x()).arg(end.y());
                if (angle != 0 && whiteAround(shot, unturned, 3) > 0)
                    failed += QStringLiteral(" the rotation handle is not turned;");
                return failed.isEmpty();
            },
            20000);
        shot.save(QStringLiteral(OST_SCREENSHOT_DIR "/renderedit_handles_%1.png").arg(int(angle)));
        EXPECT_TRUE(drawn) << failed.toStdString() << " see renderedit_handles_" << int(angle) << ".png";
        VRenderRectManager::instance()->destroyRenderRect(rect);
    }

    VRenderRectManager::instance()->destroyRenderRect(background);
    api->targetBindWindow(surface.renderTarget(), 0);
    VVideoPlayerLoader::destroyOffscreenWindow(window);
}

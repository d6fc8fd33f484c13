// A video dropped on the program edit panel bound to the output canvas, on
// the real engine: the new file item sits where the drop put it and plays
// there, read back from the canvas.

#include "commands/enginehelpers.h"
#include "programeditdropfixture.h"

#include "core/configer.h"
#include "core/invoker.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "effects/effectcatalogue.h"
#include "media/mediadrag.h"
#include "media/mediaengine.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/programengine.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/videoplayerloader.h"
#include "panels/programeditwidget.h"
#include "renderedit/rendereditwidget.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace enginetest;

// Takes one clip through the whole chain: a library item, a playing program on the output canvas,
// a panel bound to that canvas, and a drop sent as real Qt events. The placement is checked in the
// model first and in the canvas pixels afterwards, so a failure tells a wrong position from wrong
// drawing.
TEST(ProgramEditDropEngine, ADroppedVideoPlaysOnTheOutputCanvasWhereItWasDropped)
{
    initEffectCatalogue();
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    VConfiger::instance()->setValue(QStringLiteral("RealMode"), true);

    QTemporaryDir dir;
    const QString clip = dir.path() + "/blue.mp4";
    // Twenty seconds at 25 frames per second make 500 uniform blue frames, so the colour checks
    // below don't depend on which frame is showing.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=blue:size=64x32:rate=25:duration=20", "-pix_fmt", "yuv420p",
                        clip}));

    // The size of the output canvas of the panel's other tests on the real
    // engine: the canvas lives as long as the process.
    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", 640, 360);
    ASSERT_EQ(output->width(), 640u);
    ASSERT_NE(output->renderTarget(), nullptr);

    VMediaItemBase* video = addLibraryFile(clip);
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(video->info().width, 64);
    ASSERT_EQ(video->info().height, 32);

    auto* manager = VProgramManager::instance();
    VProgramItem* program = manager->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, "On air",
                                          {VSafeObjectRegistry::createGuid()}),
        true);
    ASSERT_NE(program, nullptr);
    output->addProgram(program);
    ASSERT_EQ(manager->currentProgram(), program);
    program->play(api->alignedTime(1));
    ASSERT_TRUE(program->isPlaying());

    VProgramEditWidget panel;
    panel.resize(900, 600);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Set to 1 so that the mapping between surface and canvas does not vary with the scaling of
    // the screen the test runs on. The zoom levels and scroll range are then rebuilt before any
    // point is mapped.
    panel.renderEditWidget()->pixelRatio = 1.0f;
    panel.setCanvas(output);
    panel.renderEditWidget()->rebuildZoomLevels();
    panel.renderEditWidget()->updateScrollRange();
    drain();

    // Drop over the canvas point (200, 100).
    VRenderEditWidget* surface = panel.renderEditWidget();
    // The canvas point goes to whole panel pixels and back. Rounding in toPoint can shift it
    // slightly, so the checks below use c, the point really dropped on, and not (200, 100).
    const PointRect onSurface = surface->mapRectToSurface(axisRect(200, 100, 200, 100));
    const QPoint at = surface->mapTo(&panel, onSurface.topLeft().toPoint());
    const QPointF c = surface->mapToCanvas(surface->mapFrom(&panel, at));
    ASSERT_NEAR(c.x(), 200, 3);
    ASSERT_NEAR(c.y(), 100, 3);

    QList<VMediaListNodeItem*> rows{video};
    MediaDrag::Package package = MediaDrag::listDrag(rows);
    ASSERT_TRUE(package.mimeData);
    // A Qt drag event does not own its mime data, so package has to live until both events have
    // been handled. The enter event comes first, as in a real drag.
    QDragEnterEvent enter(at, Qt::MoveAction, package.mimeData.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&panel, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(at, Qt::MoveAction, package.mimeData.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&panel, &dropped);
    drain();
    EXPECT_TRUE(dropped.isAccepted());

    const QList<VProgramFileItemBase*> items = program->fileItems(-1);
    ASSERT_EQ(items.size(), 1);
    // Half of the 64 x 32 clip on each side of the point: for c = (200, 100) the quad runs from
    // (168, 84) to (232, 116).
    const PointRect expected = axisRect(c.x() - 32, c.y() - 16, c.x() + 32, c.y() + 16);
    EXPECT_TRUE(droptest::nearQuad(items[0]->placement(), expected))
        << items[0]->placement().ltx << "," << items[0]->placement().lty << " - " << items[0]->placement().rbx << ","
        << items[0]->placement().rby;

    ShownCanvas shown(api, output->renderTarget(), 640, 360);
    ASSERT_TRUE(shown.isValid());
    const int x = int(c.x());
    const int y = int(c.y());
    // The offsets of 28 and 12 lie 4 pixels inside the quad's edges and must be blue. The offsets
    // of 40 and 24 lie 8 pixels outside and must be the canvas's black, so both position and size
    // are pinned.
    EXPECT_TRUE(shown.waitShows({{QPoint(x, y), qRgb(0, 0, 255)},
                                 {QPoint(x - 28, y - 12), qRgb(0, 0, 255)},
                                 {QPoint(x + 28, y + 12), qRgb(0, 0, 255)},
                                 {QPoint(x - 40, y), qRgb(0, 0, 0)},
                                 {QPoint(x, y + 24), qRgb(0, 0, 0)},
                                 {QPoint(10, 10), qRgb(0, 0, 0)}}))
        << std::hex << (shown.last().isNull() ? 0u : shown.last().pixel(x, y));
    shown.saveLast("programeditdrop_engine.png");

    manager->clearAll();
    shown.close();
    // The condition cannot become true, so this call only lets the full waiting time pass after
    // the programs are cleared and the reader is closed.
    waitFor([] { return false; }, 300);
}

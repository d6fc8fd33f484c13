// The program edit panel on the real engine: a video added to the output
// canvas plays and shows inside the canvas on the panel's surface; the panel
// is saved as a screenshot with the surface's picture in place. The file item's
// rect makes keys reach the default handler and is announced when chosen.
#include "programeditfixture.h"

#include "commands/programfileplacement.h"
#include "core/commandmanager.h"
#include "core/invoker.h"
#include "core/msgids.h"
#include "effects/effectcatalogue.h"
#include "media/mediaengine.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/programengine.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/videoplayerloader.h"
#include "tests/commands/enginehelpers.h"
#include "renderedit/rendereditwidget.h"

#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace programedittest;

TEST_F(ProgramEditTest, APlayingVideoShowsInsideTheOutputCanvasOnThePanel)
{
    initEffectCatalogue();
    VEngineApi* api = enginetest::installRealEngine();
    ASSERT_NE(api, nullptr);

    QTemporaryDir dir;
    const QString clip = dir.path() + "/blue.mp4";
    ASSERT_TRUE(enginetest::ffmpeg(
        {"-f", "lavfi", "-i", "color=c=blue:size=160x90:rate=25:duration=20", "-pix_fmt", "yuv420p", clip}));

    VCanvasItem* canvas = output();
    ASSERT_NE(canvas->renderTarget(), nullptr);
    canvas->setBackColor(QColor(0, 0, 0));
    VCanvasManager::instance()->setCurrentCanvas(canvas);

    VMediaItemBase* video = enginetest::addLibraryFile(clip);
    ASSERT_NE(video, nullptr);

    auto* manager = VProgramManager::instance();
    VProgramItem* program = makeOnAirProgram();
    ASSERT_NE(program, nullptr);
    // The middle half of the canvas.
    auto add = std::make_shared<CmdImpl::ProgramFile::Add>(video, program->layerAt(0),
                                                           axisRect(160, 90, 480, 270), 0);
    auto* item = VCMD::runCommand(add).cast<VProgramFileItemBase*>();
    ASSERT_NE(item, nullptr);
    VRenderRectBase* rect = item->renderRect();
    ASSERT_NE(rect, nullptr);
    program->play(api->alignedTime(1));

    quint64 window = 0;
    {
        KeyParent page;
        auto* panel = new VProgramEditWidget(&page);
        panel->setCanvasMode(0);
        panel->setCanvas(canvas);
        page.resize(910, 553);
        panel->resize(910, 553);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

        // The file item's rect came onto the surface with the canvas.
        VRenderEditWidget* surface = panel->renderEditWidget();
        ASSERT_GE(surface->renderRectIndex(rect), 0);
        EXPECT_EQ(surface->renderRectRole(rect), VProgramEditWidget::RoleFileItem);
        EXPECT_EQ(surface->editFlags(rect), 0xFFFF);

        // The engine shows a window's picture where a test can read it back
        // only for its own off-screen windows: the surface's target is bound
        // to one of the render area's size.
        QTest::qWait(50);
        surface->pixelRatio = 1.0f;
        surface->rebuildZoomLevels();
        surface->updateScrollRange();
        const QSize area = surface->renderArea()->size();
        ASSERT_GT(area.width(), 100);
        window = VVideoPlayerLoader::createOffscreenWindow(area.width(), area.height());
        api->targetBindWindow(surface->renderTarget(), window);
        surface->refreshView();

        const PointRect placed = surface->mapRect(rect->destRect());
        const QPoint middle(int((placed.ltx + placed.rbx) / 2), int((placed.lty + placed.rby) / 2));
        // Inside the item, outside its corners, and the canvas's own corner.
        const QPoint insideTopLeft(int(placed.ltx) + 8, int(placed.lty) + 8);
        const QPoint insideBottomRight(int(placed.rbx) - 8, int(placed.rby) - 8);
        const QPoint outsideTopLeft(int(placed.ltx) - 8, int(placed.lty) - 8);
        const QPoint outsideBottomRight(int(placed.rbx) + 8, int(placed.rby) + 8);
        const PointRect whole = surface->mapRect(axisRect(0, 0, kWidth, kHeight));
        const QPoint corner(int(whole.ltx) + 4, int(whole.lty) + 4);
        for (const QPoint& p : {middle, corner, outsideTopLeft, outsideBottomRight})
            ASSERT_TRUE(QRect(QPoint(0, 0), area).contains(p));
        const QRgb blue = qRgb(0, 0, 255);

        QImage picture;
        const bool shows = enginetest::waitFor([&] {
            api->requestRedraw();
            picture = VVideoPlayerLoader::readOffscreenWindow(window);
            if (picture.isNull())
                return false;
            auto isBlue = [&](const QPoint& p) { return enginetest::near(picture.pixel(p), blue); };
            return isBlue(middle) && isBlue(insideTopLeft) && isBlue(insideBottomRight) && !isBlue(corner) && !isBlue(outsideTopLeft) &&
                   !isBlue(outsideBottomRight);
        });

        // The panel with the surface's picture in place, for a person to see.
        QImage shot = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (!picture.isNull()) {
            QPainter painter(&shot);
            painter.drawImage(surface->renderArea()->mapTo(panel, QPoint(0, 0)),
                              picture.convertToFormat(QImage::Format_RGB32));
        }
        shot.save(QStringLiteral(OST_SCREENSHOT_DIR "/programedit_playing.png"));
        auto at = [&](const QPoint& p) { return picture.isNull() ? 0u : picture.pixel(p); };
        ASSERT_TRUE(shows) << std::hex << "middle " << at(middle) << ", inside " << at(insideTopLeft) << " " << at(insideBottomRight)
                           << ", outside " << at(outsideTopLeft) << " "
                           << at(outsideBottomRight) << ", canvas corner " << at(corner);

        // Choosing the file item's rect announces it at once and selects it.
        DataRecorder bus{MsgId::FileItemSelected};
        panel->onCurRenderRectChanged(rect);
        ASSERT_EQ(bus.posts.size(), 1u);
        EXPECT_EQ(bus.posts[0].second, static_cast<void*>(item));
        EXPECT_EQ(panel->currentRect(), rect);

        // With a file item's rect current, keys go on to the default handler
        // (and so to the parent), all but R.
        QTest::keyClick(panel, Qt::Key_A);
        QTest::keyClick(panel, Qt::Key_R);
        EXPECT_EQ(page.keys, (QList<int>{Qt::Key_A}));

        panel->onCurRenderRectChanged(nullptr);
        ASSERT_EQ(bus.posts.size(), 2u);
        EXPECT_EQ(bus.posts[1].second, nullptr);
        QTest::keyClick(panel, Qt::Key_B);
        EXPECT_EQ(page.keys, (QList<int>{Qt::Key_A}));
    }

    manager->clearAll();
    VVideoPlayerLoader::destroyOffscreenWindow(window);
    enginetest::waitFor([] { return false; }, 300);
}

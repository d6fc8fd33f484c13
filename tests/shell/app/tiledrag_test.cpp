// A library tile driven through the window system as the operator's mouse
// drives it: the left button pressed on the tile's picture selects the tile,
// and the button held while the mouse moves away starts the media drag, which
// the program editor takes as a new file item on the output program.
#include "media/mediadrag.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "panels/medialib/medialibwidget.h"
#include "panels/medialib/mediaplayarea.h"
#include "panels/medialib/mediaplaycontainer.h"
#include "panels/medialib/mediaplayerwidget.h"
#include "panels/programeditwidget.h"
#include "shell/pages.h"
#include "shell/playpage.h"
#include "shell/startpage.h"
#include "tests/shell/app/apptest.h"
#include "ui/dialogcontentbase.h"
#include "ui/framedialog.h"
#include "renderedit/rendereditwidget.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace enginetest;

// Delivers a drag to the widget as the window system does for a drag that
// crosses it and is let go over the point.
void deliverDrop(QWidget* target, const QMimeData* data, const QPoint& at, Qt::DropAction action)
{
    QDragEnterEvent enter(at, action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return;
    QDragMoveEvent move(at, action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

}  // namespace

TEST(TileMouse, ALeftPressSelectsTheTileAndALeftDragPutsItsMediaOnTheOutputProgram)
{
    OstrevaneWindow* w = apptest::startedWindow();
    VProjectManager* projects = VProjectManager::instance();
    VProgramManager* programs = VProgramManager::instance();
    if (projects->isProjectOpen())
        projects->closeProjectCommand();
    ASSERT_TRUE(waitFor([&] { return w->startPage()->isVisible(); }, 5000));

    apptest::ProjectFolder dir;
    ASSERT_TRUE(dir.isValid());
    apptest::answerNewProjectPage(dir.path(), QStringLiteral("tiles"));
    auto* newButton = w->startPage()->findChild<QPushButton*>(QStringLiteral("pushButton_newProject"));
    ASSERT_NE(newButton, nullptr);
    QTest::mouseClick(newButton, Qt::LeftButton);
    ASSERT_TRUE(projects->isProjectOpen());
    ASSERT_TRUE(waitFor([&] { return w->playPage()->isVisible(); }, 5000));

    // A picture and a video in the shown group, added as a file manager's drop on the tiles.
    const QString still = dir.path() + QStringLiteral("/still.png");
    const QString clip = dir.path() + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "smptebars=size=160x90", "-frames:v", "1", still}));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x32:rate=25", "-t", "5", "-c:v", "libx264", "-pix_fmt",
                        "yuv420p", clip}));
    auto* library = qobject_cast<VMediaLibWidget*>(w->playPage()->mediaLibrary());
    ASSERT_NE(library, nullptr);
    auto* tiles = library->findChild<VMediaPlayContainer*>(QStringLiteral("thumbView"));
    ASSERT_NE(tiles, nullptr);
    ASSERT_TRUE(waitFor([&] { return tiles->isVisible() && tiles->currentGroup(); }, 5000));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(still), QUrl::fromLocalFile(clip)});
    deliverDrop(tiles, &files, tiles->rect().center(), Qt::CopyAction);
    ASSERT_TRUE(waitFor([&] { return tiles->tiles().size() >= 2; }, 10000));
    VMediaManager::instance()->initPool()->waitForDone();
    VMediaPlayerWidget* tile = nullptr;
    for (VMediaPlayerWidget* t : tiles->tiles())
        if (t->mediaItem() && QFileInfo(t->mediaItem()->path()) == QFileInfo(still))
            tile = t;
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(waitFor([&] { return tile->isVisible() && MediaDrag::mayBePlaced(tile->mediaItem()); }, 10000));

    // Presses go through the main window, which hands them to the widget
    // under the pointer as it does for the real mouse.
    QWindow* window = w->windowHandle();
    ASSERT_NE(window, nullptr);
    const auto inWindow = [&](QWidget* widget, const QPoint& p) { return widget->mapTo(w, p); };
    VMediaPlayArea* picture = tile->playArea();
    const QPoint pressAt = inWindow(picture, picture->rect().center());
    EXPECT_FALSE(tile->isSelected());
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, pressAt);
    drain();
    EXPECT_TRUE(tile->isSelected()) << "a left click leaves the tile unselected";
    EXPECT_EQ(tiles->selectedWidgets(), QList<VMediaDisplayWidget*>{tile});
    w->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/tiledrag_1_selected.png"));

    // The drag: its data is let go over the middle of the output canvas in
    // the program editor, then the drag is ended as Escape ends it.
    auto* editor = qobject_cast<VProgramEditWidget*>(w->playPage()->programEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(programs->outputCanvasPrograms().size(), 1);
    VProgramItem* onAir = programs->outputCanvasPrograms().first();
    const int before = onAir->fileItems(-1).size();
    VRenderEditWidget* surface = editor->renderEditWidget();
    int canvasWidth = 0;
    int canvasHeight = 0;
    surface->canvasSize(canvasWidth, canvasHeight);
    const QPointF middle(canvasWidth / 2.0, canvasHeight / 2.0);
    const PointRect onSurface = surface->mapRectToSurface({middle.x(), middle.y(), middle.x(), middle.y(), middle.x(),
                                                           middle.y(), middle.x(), middle.y()});
    const QPoint dropAt = surface->mapTo(editor, onSurface.topLeft().toPoint());
    bool dragStarted = false;
    QStringList carried;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* drag = tile->findChild<QDrag*>();
        if (!drag || dragStarted)
            return;
        dragStarted = true;
        watch.stop();
        carried = drag->mimeData()->formats();
        deliverDrop(editor, drag->mimeData(), dropAt, Qt::CopyAction);
        QTest::keyClick(window, Qt::Key_Escape);
    });
    watch.start(20);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, pressAt);
    for (int step = 1; step <= 6 && !dragStarted; ++step)
        QTest::mouseMove(window, pressAt + QPoint(0, -6 * step));
    ASSERT_TRUE(waitFor([&] { return dragStarted; }, 5000)) << "a left drag on the tile starts no drag";
    watch.stop();
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, pressAt + QPoint(0, -36));
    drain();
    EXPECT_TRUE(carried.contains(tile->mediaItem()->mimeType())) << carried.join(',').toStdString();
    ASSERT_TRUE(waitFor([&] { return onAir->fileItems(-1).size() == before + 1; }, 5000))
        << "the drop puts no file item on the output program; current program "
        << (programs->currentProgram() == onAir ? "is" : "is not") << " the output program, canvas point "
        << surface->mapToCanvas(surface->mapFrom(editor, dropAt)).x() << ","
        << surface->mapToCanvas(surface->mapFrom(editor, dropAt)).y() << ", carried " << carried.join(',').toStdString();
    EXPECT_EQ(onAir->fileItems(-1).last()->media(), tile->mediaItem());
    w->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/tiledrag_2_dropped.png"));
    projects->closeProjectCommand();
}

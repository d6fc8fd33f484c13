// The operator's whole way through the running program, through its own
// widgets: a new project from the start page, a folder of media dropped on
// the library's tile view, the video's tile dragged onto the program editor,
// the output played with Space, saved with Ctrl+S, closed and opened again
// with Ctrl+O; the library and the output program come back as they were.
// The window is photographed after every step.
#include "media/mediadrag.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "panels/medialib/medialibwidget.h"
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

#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace enginetest;

void snap(QWidget* window, const char* name)
{
    drain();
    window->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/") + QLatin1String(name));
}

// Drags in and drops the mime data at a point of the widget, as the window
// system delivers a drag from elsewhere; whether the drag was taken in.
bool dragAndDrop(QWidget* target, const QMimeData* data, const QPoint& at, Qt::DropAction action)
{
    QDragEnterEvent enter(at, action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return true;
}

QSet<QString> pathsIn(VMediaGroup* group)
{
    QSet<QString> paths;
    if (group)
        for (VMediaItemBase* item : group->mediaItems(false))
            paths.insert(QFileInfo(item->path()).canonicalFilePath());
    return paths;
}

QSet<QString> tilePaths(VMediaPlayContainer* view)
{
    QSet<QString> paths;
    for (VMediaDisplayWidget* tile : view->itemWidgets())
        if (tile->mediaItem())
            paths.insert(QFileInfo(tile->mediaItem()->path()).canonicalFilePath());
    return paths;
}

VMediaPlayContainer* tileViewOf(OstrevaneWindow* w)
{
    auto* library = qobject_cast<VMediaLibWidget*>(w->playPage()->mediaLibrary());
    return library ? library->findChild<VMediaPlayContainer*>(QStringLiteral("thumbView")) : nullptr;
}

// Presses Space in the window until the program's play state turns.
::testing::AssertionResult pressSpace(OstrevaneWindow* w, VProgramItem* program)
{
    const bool wasPlaying = program->isPlaying();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w))
        return ::testing::AssertionFailure() << "the window does not become active";
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == w ? focus : w, Qt::Key_Space);
    if (!waitFor([&] { return program->isPlaying() != wasPlaying; }, 5000))
        return ::testing::AssertionFailure() << "Space leaves the output " << (wasPlaying ? "playing" : "paused");
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(OperatorPath, ImportDropPlaySaveAndReopenThroughTheProgramsOwnWidgets)
{
    OstrevaneWindow* w = apptest::startedWindow();
    VProjectManager* projects = VProjectManager::instance();
    VProgramManager* programs = VProgramManager::instance();
    if (projects->isProjectOpen())
        projects->closeProjectCommand();
    ASSERT_TRUE(waitFor([&] { return w->startPage()->isVisible(); }, 5000)) << "the program starts on its start page";
    snap(w, "operatorpath_1_start.png");

    // 1. A new project from the start page's "新建", named in its dialog.
    apptest::ProjectFolder dir;
    ASSERT_TRUE(dir.isValid());
    apptest::answerNewProjectPage(dir.path(), QStringLiteral("operator"));
    auto* newButton = w->startPage()->findChild<QPushButton*>(QStringLiteral("pushButton_newProject"));
    ASSERT_NE(newButton, nullptr);
    ASSERT_TRUE(newButton->isVisible());
    QTest::mouseClick(newButton, Qt::LeftButton);
    const QString projectPath = dir.path() + QStringLiteral("/operator.orv");
    ASSERT_TRUE(projects->isProjectOpen());
    EXPECT_EQ(projects->projectPath(), projectPath);
    ASSERT_TRUE(waitFor([&] { return w->playPage()->isVisible(); }, 5000)) << "the play page shows the new project";
    snap(w, "operatorpath_2_project.png");

    // 2. A folder of media, one of them in a sub-folder, dropped on the library's tile view.
    const QString folder = dir.path() + QStringLiteral("/incoming");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/more")));
    const QString video = folder + QStringLiteral("/moving.mp4");
    const QStringList media{video, folder + QStringLiteral("/still.png"), folder + QStringLiteral("/tone.wav"),
                            folder + QStringLiteral("/more/still.jpg")};
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x32:rate=25", "-t", "20", "-c:v", "libx264", "-pix_fmt",
                        "yuv420p", media[0]}));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90", "-frames:v", "1", media[1]}));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", media[2]}));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "smptebars=size=160x90", "-frames:v", "1", media[3]}));
    QSet<QString> imported;
    for (const QString& path : media) {
        ASSERT_NE(VMediaManager::mediaTypeOfFile(path), 0) << path.toStdString();
        imported.insert(QFileInfo(path).canonicalFilePath());
    }

    VMediaPlayContainer* tiles = tileViewOf(w);
    ASSERT_NE(tiles, nullptr) << "the play page holds the library panel with its tile view";
    ASSERT_TRUE(waitFor([&] { return tiles->isVisible() && tiles->currentGroup(); }, 5000))
        << "the tile view shows a group of the new project";
    VMediaGroup* shown = tiles->currentGroup();
    // A new project starts with the demo clip and picture of the interface language.
    const QSet<QString> demo = pathsIn(shown);
    EXPECT_EQ(demo.size(), 2) << "the demo clip and picture";
    imported.unite(demo);
    QMimeData folderDrag;
    folderDrag.setUrls({QUrl::fromLocalFile(folder)});
    EXPECT_TRUE(dragAndDrop(tiles, &folderDrag, tiles->rect().center(), Qt::CopyAction));
    EXPECT_TRUE(waitFor([&] { return pathsIn(shown) == imported; }, 10000)) << "the folder's media join the group";
    EXPECT_TRUE(waitFor([&] { return tilePaths(tiles).contains(imported); }, 10000)) << "every imported file has a tile";
    VMediaManager::instance()->initPool()->waitForDone();
    snap(w, "operatorpath_3_import.png");

    // 3. The video's tile dragged onto the middle of the output canvas in the program editor.
    VMediaItemBase* clip = nullptr;
    for (VMediaItemBase* item : shown->mediaItems(false))
        if (QFileInfo(item->path()).canonicalFilePath() == QFileInfo(video).canonicalFilePath())
            clip = item;
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(waitFor([&] { return MediaDrag::mayBePlaced(clip); }, 10000)) << "the video opens";
    VMediaPlayerWidget* tile = tiles->tileForGuid(clip->guid());
    ASSERT_NE(tile, nullptr);
    MediaDrag::Package package = MediaDrag::tileDrag(tile->mediaItem());
    ASSERT_TRUE(package.mimeData);

    VConfiger::instance()->setValue("RealMode", true);
    auto* editor = qobject_cast<VProgramEditWidget*>(w->playPage()->programEditor());
    ASSERT_NE(editor, nullptr) << "the play page holds the program editor";
    ASSERT_EQ(programs->outputCanvasPrograms().size(), 1);
    VProgramItem* onAir = programs->outputCanvasPrograms().first();
    VRenderEditWidget* surface = editor->renderEditWidget();
    // Dropped over the canvas point (32, 16), the 64 x 32 video covers the corner the output is read back from.
    const PointRect corner = surface->mapRectToSurface(axisRect(0, 0, 64, 32));
    const QPoint at = surface->mapTo(editor, ((corner.topLeft() + corner.bottomRight()) / 2).toPoint());
    EXPECT_TRUE(dragAndDrop(editor, package.mimeData.get(), at, package.action));
    drain();
    ASSERT_EQ(onAir->fileItems(-1).size(), 1) << "the drop puts a file item on the output program";
    EXPECT_EQ(onAir->fileItems(-1).first()->media(), clip);
    const PointRect where = onAir->fileItems(-1).first()->placement();
    EXPECT_NEAR(where.ltx, 0, 3);
    EXPECT_NEAR(where.lty, 0, 3);
    snap(w, "operatorpath_4_drop.png");

    // 4. Space plays the output; the canvas read back from the engine moves.
    apptest::OutputReader output;
    ASSERT_TRUE(output.valid());
    // At an operator's pace: the presses come a moment after the drop and
    // after each other.
    QTest::qWait(1000);
    if (onAir->isPlaying()) {
        ASSERT_TRUE(pressSpace(w, onAir));
    }
    QTest::qWait(500);
    ASSERT_TRUE(pressSpace(w, onAir));
    ASSERT_TRUE(onAir->isPlaying());
    EXPECT_TRUE(output.moves(20000)) << "the output plays the dropped video";
    output.frame().save(QStringLiteral(OST_SCREENSHOT_DIR "/operatorpath_5_output.png"));
    snap(w, "operatorpath_5_play.png");

    // 5. Ctrl+S saves; the file menu's close ends the project; Ctrl+O opens it again.
    const QDateTime before = QFileInfo(projectPath).lastModified();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    EXPECT_NE(QFileInfo(projectPath).lastModified(), before) << "Ctrl+S writes the project";
    ASSERT_TRUE(w->execMenuCommand(260));
    ASSERT_FALSE(projects->isProjectOpen());
    EXPECT_TRUE(pathsIn(VMediaManager::instance()->getMediaGroup(1)).isEmpty()) << "closing empties the library";

    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    apptest::chooseInNextFileDialog(projectPath);
    QTest::keyClick(w, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(projects->isProjectOpen());
    EXPECT_EQ(projects->projectPath(), projectPath);
    ASSERT_TRUE(waitFor([&] { return w->playPage()->isVisible(); }, 5000));

    EXPECT_TRUE(waitFor([&] { return pathsIn(VMediaManager::instance()->getMediaGroup(1)) == imported; }, 10000))
        << "the project brings back every imported file into the library; it holds "
        << pathsIn(VMediaManager::instance()->getMediaGroup(1)).size() << " of " << imported.size();
    tiles = tileViewOf(w);
    ASSERT_NE(tiles, nullptr);
    EXPECT_TRUE(waitFor([&] { return tiles->currentGroup() && tilePaths(tiles).contains(imported); }, 10000))
        << "the library shows the imported media again";
    ASSERT_EQ(programs->outputCanvasPrograms().size(), 1);
    const QList<VProgramFileItemBase*> placed = programs->outputCanvasPrograms().first()->fileItems(-1);
    ASSERT_EQ(placed.size(), 1) << "the output program holds the dropped video again";
    ASSERT_NE(placed.first()->media(), nullptr);
    EXPECT_EQ(QFileInfo(placed.first()->media()->path()).canonicalFilePath(), QFileInfo(video).canonicalFilePath());
    VMediaManager::instance()->initPool()->waitForDone();
    snap(w, "operatorpath_6_reopen.png");
    projects->closeProjectCommand();
}

// The operator's way through the running program: a project saved by the
// test is opened with Ctrl+O in the main window, and Space plays and pauses
// its output program; the output canvas, read back from the engine, moves
// while it plays and holds while it is paused.
#include "media/mediamanager.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "shell/pages.h"
#include "tests/shell/app/apptest.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace enginetest;
using apptest::OutputReader;

TEST(OpenAndPlay, AProjectOpenedWithCtrlOPlaysAndPausesItsOutputWithSpace)
{
    OstrevaneWindow* w = apptest::startedWindow();
    VProjectManager* projects = VProjectManager::instance();

    // The project: a moving test picture on the output program, saved and closed.
    apptest::ProjectFolder dir;
    const QString video = dir.path() + "/moving.mp4";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x32:rate=25", "-t", "20", "-c:v", "libx264", "-pix_fmt",
                        "yuv420p", video}));
    const QString path = dir.path() + "/show.orv";
    ASSERT_TRUE(projects->createProjectCommand(path));
    auto* media = VMediaManager::instance();
    VMediaItemBase* clip = media->addFile(VSafeObjectRegistry::createGuid(), media->getMediaGroup(1), video,
                                          QFileInfo(video).size(), false);
    ASSERT_NE(clip, nullptr);
    media->initPool()->waitForDone();
    drain();
    auto* programs = VProgramManager::instance();
    ASSERT_EQ(programs->outputCanvasPrograms().size(), 1);
    VProgramItem* onAir = programs->outputCanvasPrograms().first();
    ASSERT_NE(programs->addFileItem(VSafeObjectRegistry::createGuid(), clip, nullptr, onAir->layerAt(0),
                                    axisRect(0, 0, 64, 32), true, false, 0),
              nullptr);
    ASSERT_TRUE(projects->saveProject());
    projects->closeProjectCommand();
    ASSERT_FALSE(projects->isProjectOpen());

    // Ctrl+O in the window, the file chosen in the open dialog.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QString title;
    apptest::chooseInNextFileDialog(path, &title);
    QTest::keyClick(w, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(title, QStringLiteral("打开工程"));
    ASSERT_TRUE(projects->isProjectOpen());
    EXPECT_EQ(projects->projectPath(), path);
    EXPECT_TRUE(waitFor([&] { return w->playPage()->isVisible() && !w->startPage()->isVisible(); }, 5000))
        << "the play page shows the opened project";
    ASSERT_EQ(programs->outputCanvasPrograms().size(), 1);
    VProgramItem* main = programs->outputCanvasPrograms().first();
    ASSERT_TRUE(main->isMain());

    OutputReader output;
    ASSERT_TRUE(output.valid());
    VConfiger::instance()->setValue("RealMode", true);

    // Each Space turns play into pause and pause into play; the picture follows.
    for (int press = 0; press < 3; ++press) {
        const bool wasPlaying = main->isPlaying();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == w ? focus : w, Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return main->isPlaying() != wasPlaying; }, 5000)) << "press " << press;
        if (main->isPlaying()) {
            EXPECT_TRUE(output.moves(20000)) << "press " << press << ": the output plays";
            output.frame().save(QStringLiteral(OST_SCREENSHOT_DIR "/open_play_output.png"));
        } else {
            // The pause takes effect at the engine's next aligned time and the
            // last frames before it still reach the canvas: the picture comes
            // to a stop, then holds. A loaded machine can hold a frame back
            // for a while, so the stop is three seconds without change.
            EXPECT_TRUE(waitFor([&] { return !output.moves(3000); }, 60000)) << "press " << press << ": the output stops";
            EXPECT_FALSE(output.moves(800)) << "press " << press << ": the output holds";
        }
    }
    w->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/open_play_window.png"));
    projects->closeProjectCommand();
}

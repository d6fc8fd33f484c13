// The picture optimisation as the operator starts it in the running program:
// the library's start button asks for the size, the progress page "素材优化"
// runs over the library's pictures and closes when done, and the large
// picture then shows its reduced copy from the "imageData" folder; the cancel
// button switches it back through the same page.
#include "dialogs/pictureopt.h"
#include "dialogs/pictureprogress.h"
#include "media/imagemediaitem.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/pictureoptimize.h"
#include "model/projectmanager.h"
#include "panels/medialib/medialibwidget.h"
#include "panels/medialib/mediaplaycontainer.h"
#include "panels/medialib/mediaplayerwidget.h"
#include "shell/pages.h"
#include "shell/playpage.h"
#include "shell/startpage.h"
#include "tests/shell/app/apptest.h"
#include "ui/framedialog.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace enginetest;

// Sends enter, move and drop in the order a real drag delivers them, all at the centre of the
// target. sendEvent returns only after the target has handled the event, so the mime data can live
// on the stack. Nothing is reported back: callers learn the outcome by waiting for the library to
// change.
void dropFiles(QWidget* target, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// Compares QFileInfo objects, not strings, so a differently spelled path to the same file still
// matches. Null means the picture has not joined the library yet, which lets callers poll with it.
VImageMediaItem* pictureOf(const QString& path)
{
    QList<VMediaItemBase*> items;
    VMediaManager::instance()->getMediaItemsByType(MediaType::Picture, items);
    for (VMediaItemBase* item : items)
        if (QFileInfo(item->path()) == QFileInfo(path))
            return dynamic_cast<VImageMediaItem*>(item);
    return nullptr;
}

}  // namespace

TEST(PictureOptimisation, TheStartButtonAsksTheSizeAndTheProgressPageReducesTheLargePicture)
{
    OstrevaneWindow* w = apptest::startedWindow();
    VProjectManager* projects = VProjectManager::instance();
    // The project manager is one instance for the whole process, so a project left open by an
    // earlier test would keep this one from beginning on the start page.
    if (projects->isProjectOpen())
        projects->closeProjectCommand();
    ASSERT_TRUE(waitFor([&] { return w->startPage()->isVisible(); }, 5000));
    apptest::ProjectFolder dir;
    ASSERT_TRUE(dir.isValid());
    // Set up before the click, because the project is expected to be open as soon as the click
    // returns.
    apptest::answerNewProjectPage(dir.path(), QStringLiteral("pictures"));
    QTest::mouseClick(w->startPage()->findChild<QPushButton*>(QStringLiteral("pushButton_newProject")), Qt::LeftButton);
    ASSERT_TRUE(projects->isProjectOpen());
    ASSERT_TRUE(waitFor([&] { return w->playPage()->isVisible(); }, 5000));

    // One picture exceeds the 1280 x 720 typed below in both directions, the other lies within it,
    // so a single run covers both cases.
    const QString large = dir.path() + QStringLiteral("/large.png");
    const QString small = dir.path() + QStringLiteral("/small.png");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "smptebars=size=2400x1200", "-frames:v", "1", large}));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "smptebars=size=320x180", "-frames:v", "1", small}));
    auto* library = qobject_cast<VMediaLibWidget*>(w->playPage()->mediaLibrary());
    ASSERT_NE(library, nullptr);
    auto* tiles = library->findChild<VMediaPlayContainer*>(QStringLiteral("thumbView"));
    ASSERT_NE(tiles, nullptr);
    ASSERT_TRUE(waitFor([&] { return tiles->isVisible() && tiles->currentGroup(); }, 5000));
    dropFiles(tiles, {large, small});
    ASSERT_TRUE(waitFor([&] { return pictureOf(large) && pictureOf(small); }, 10000));
    // Lets the pool's pending work finish before the optimisation starts on the same items.
    VMediaManager::instance()->initPool()->waitForDone();
    VImageMediaItem* big = pictureOf(large);
    VImageMediaItem* little = pictureOf(small);

    // The size page: 1280 * 720 typed, Ok; then the progress page runs (its
    // picture is kept when the watch sees it before it closes).
    UiTest::whenRunning<VPictureOpt>([](VPictureOpt* page) {
        // With the old value selected, the typed digits replace it instead of being inserted into
        // it.
        page->widthBox()->selectAll();
        QTest::keyClicks(page->widthBox(), QStringLiteral("1280"));
        page->heightBox()->selectAll();
        QTest::keyClicks(page->heightBox(), QStringLiteral("720"));
        UiTest::runningWrapper()->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/pictureoptimize_1_size.png"));
        QTest::mouseClick(UiTest::buttonWithCode(UiTest::runningFrame(), VFrameDialog::Ok), Qt::LeftButton);
    });
    bool progressSeen = false;
    auto* watch = new QTimer;
    // Ticks are delivered by whichever event loop is running, including that of a modal page. The
    // flag limits the picture to the first sighting.
    QObject::connect(watch, &QTimer::timeout, [&progressSeen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!progressSeen && modal && modal->findChild<VPictureProgress*>()) {
            progressSeen = true;
            modal->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/pictureoptimize_2_progress.png"));
        }
    });
    watch->start(5);
    auto* start = library->findChild<QPushButton*>(QStringLiteral("picDealBtn"));
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return big->isPictureOptimized(); }, 30000));
    watch->stop();
    watch->deleteLater();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the progress page closed itself";
    // Both sides are made absolute, so a relative data folder would still compare equal.
    EXPECT_EQ(QFileInfo(big->shownFile()).absolutePath(), QFileInfo(VPictureOptimize::imageDataDir()).absoluteFilePath());
    // The proportions are kept: 1280/2400 is about 0.533 and 720/1200 is 0.6, the smaller factor
    // wins, and 1200 becomes 640 rather than 720.
    EXPECT_EQ(QImage(big->shownFile()).size(), QSize(1280, 640));
    // At 320 x 180 it already fits the box, so it keeps its source file.
    EXPECT_FALSE(little->isPictureOptimized());
    w->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/pictureoptimize_3_done.png"));

    // The cancel button: every optimised picture back to its source file.
    QTest::mouseClick(library->findChild<QPushButton*>(QStringLiteral("picCancelBtn")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !big->isPictureOptimized(); }, 30000));
    EXPECT_EQ(big->shownFile(), big->filePath());
    // The item can switch back while the page is still up, so its closing is awaited separately.
    EXPECT_TRUE(waitFor([&] { return QApplication::activeModalWidget() == nullptr; }, 30000));
}

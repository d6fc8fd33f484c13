// The picture optimisation's progress page in the real dialog frame over a
// library of pictures written at test time: which pictures a run chooses, the
// bar and captions, closing with Ok when done or at once with nothing to do,
// Cancel keeping what is finished, and runs without a window one after the
// other. Screenshots go into the build folder.
#include "dialogs/pictureopt.h"
#include "core/registrations/fixedids.h"
#include "dialogs/pictureprogress.h"
#include "media/imagemediaitem.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/pictureoptimize.h"
#include "media/pictureoptimizerun.h"
#include "tests/media/fakemediaengine.h"
#include "tests/ui/guitestkit.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

class PictureProgressPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        VMediaManager::instance()->createDefaultGroups();
        VPictureOptimize::instance()->setTargetSize(1280, 720);
    }
    void TearDown() override
    {
        EXPECT_TRUE(QTest::qWaitFor([] { return !VPictureOptimizeRun::backgroundBusy(); }, 60000));
        VMediaManager::instance()->initPool()->waitForDone();
        VMediaManager::instance()->clear();
        QCoreApplication::sendPostedEvents();
        VPictureOptimize::instance()->setTargetSize(1920, 1080);
    }

    // Writes a picture of the size (top red, bottom blue) and adds it to the group.
    VImageMediaItem* picture(const QString& name, QSize size, VMediaGroup* group = nullptr)
    {
        const QString path = m_dir.path() + "/" + name;
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        for (int y = 0; y < size.height() / 2; ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb(200, 20, 20));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        return add(path, group);
    }
    VImageMediaItem* add(const QString& path, VMediaGroup* group = nullptr)
    {
        VMediaManager* library = VMediaManager::instance();
        VMediaItemBase* item = library->addFile(VSafeObjectRegistry::createGuid(),
                                                group ? group : library->getMediaGroup(1), path, 0, false);
        library->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        auto* picture = dynamic_cast<VImageMediaItem*>(item);
        EXPECT_NE(picture, nullptr) << path.toStdString();
        return picture;
    }

    struct Outcome
    {
        int code = 0;
        int finished = 0;
        int total = 0;
        QStringList names;
        QString caption;
        int bar = 0;
    };
    // Runs the page over the task as the commands do; the step works the
    // running page (it may leave it running).
    Outcome run(const st_PictureOptimizeStru& task, const char* screenshot,
                std::function<void(VPictureProgress*, VFrameDialog*)> step = {})
    {
        const std::unique_ptr<VFrameDialog> frame = VPictureProgress::startInFrame(task);
        auto* page = frame->findChild<VPictureProgress*>();
        EXPECT_EQ(frame->windowTitle(), "素材优化");
        EXPECT_EQ(page->stateLabel()->text(), task.optimise ? "正在优化" : "取消优化");
        // A page that closes before it is seen leaves the step waiting: it
        // must not act on a later case's dialog.
        auto current = std::make_shared<bool>(true);
        UiTest::whenShown([current, page, step, screenshot](QDialog* wrapper, VFrameDialog* running) {
            if (!*current)
                return;
            if (screenshot)
                wrapper->grab().save(UiTest::screenshotPath(screenshot));
            if (step)
                step(page, running);
        });
        Outcome outcome;
        outcome.code = frame->exec();
        *current = false;
        outcome.finished = page->run().finished();
        outcome.total = page->run().total();
        outcome.names = page->run().names();
        outcome.caption = page->stateLabel()->text();
        outcome.bar = page->progressBar()->value();
        return outcome;
    }

    QTemporaryDir m_dir;
    FakeMediaEngine m_engine;
};

TEST_F(PictureProgressPage, AnAllRunReducesTheLargePicturesOutsideTheBuiltInGroupAndClosesWithOk)
{
    VImageMediaItem* big = picture("big.png", QSize(2400, 1200));
    VImageMediaItem* tall = picture("tall.jpg", QSize(1000, 1600));
    VImageMediaItem* small = picture("small.png", QSize(800, 600));
    VImageMediaItem* kv = picture("kv.png", QSize(2400, 1200), VMediaManager::instance()->mainKvGroup());
    ASSERT_EQ(kv->group()->guid(), kImageGroupGuid);
    // A GIF larger than the limit, made by ffmpeg, is never chosen.
    const QString gifPath = m_dir.path() + "/anim.gif";
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=2400x1200:d=0.2",
                                           "-frames:v", "2", gifPath}),
              0);
    VImageMediaItem* gif = add(gifPath);
    ASSERT_TRUE(big && tall && small && kv && gif);

    st_PictureOptimizeStru task;  // every picture, optimise, measured against 1920 x 1080
    const Outcome outcome = run(task, "picture_progress_all.png");

    EXPECT_EQ(outcome.code, VFrameDialog::Ok);
    QStringList names = outcome.names;
    names.sort();
    EXPECT_EQ(names, (QStringList{"big.png", "tall.jpg"}));
    EXPECT_EQ(outcome.finished, 2);
    EXPECT_EQ(outcome.bar, 100);
    EXPECT_EQ(outcome.caption, "优化完成");
    // Reduced to the optimiser's target, proportions kept.
    EXPECT_TRUE(big->isPictureOptimized());
    EXPECT_EQ(QImage(big->shownFile()).size(), QSize(1280, 640));
    EXPECT_EQ(QImage(big->shownFile()).pixel(10, 10), qRgb(200, 20, 20)) << "the copy is upright";
    EXPECT_TRUE(tall->isPictureOptimized());
    EXPECT_EQ(QImage(tall->shownFile()).size(), QSize(450, 720));
    EXPECT_EQ(big->optimizeWidth(), 1280);
    for (VImageMediaItem* untouched : {small, kv, gif})
        EXPECT_FALSE(untouched->isPictureOptimized()) << untouched->filePath().toStdString();
}

TEST_F(PictureProgressPage, WithNothingToDoThePageClosesItselfWithOk)
{
    picture("small.png", QSize(640, 480));
    const struct
    {
        const char* name;
        bool all;
        bool optimise;
    } cases[] = {
        {"optimise all, nothing larger", true, true},
        {"back to the sources, none optimised", true, false},
        {"one picture that is gone", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        st_PictureOptimizeStru task;
        task.all = c.all;
        task.optimise = c.optimise;
        const Outcome outcome = run(task, nullptr);
        EXPECT_EQ(outcome.code, VFrameDialog::Ok);
        EXPECT_EQ(outcome.total, 0);
    }
}

TEST_F(PictureProgressPage, SwitchingBackTakesEveryOptimisedPictureTheBuiltInGroupsToo)
{
    VImageMediaItem* big = picture("big.png", QSize(2400, 1200));
    VImageMediaItem* kv = picture("kv.png", QSize(2400, 1200), VMediaManager::instance()->mainKvGroup());
    VImageMediaItem* small = picture("small.png", QSize(800, 600));
    ASSERT_TRUE(VPictureOptimize::instance()->optimize(big, 640, 360));
    ASSERT_TRUE(VPictureOptimize::instance()->optimize(kv, 640, 360));
    ASSERT_TRUE(kv->isPictureOptimized());

    st_PictureOptimizeStru task;
    task.optimise = false;
    // Putting two pictures back is quick: on a loaded machine the page may be done and closed
    // before its window is first seen, and then there is no caption of the running page to
    // read (the caption it starts with is checked before it runs).
    std::optional<QString> captionAtStart;
    const Outcome outcome = run(task, "picture_progress_restore.png", [&](VPictureProgress* page, VFrameDialog*) {
        captionAtStart = page->stateLabel()->text();
    });
    EXPECT_EQ(outcome.code, VFrameDialog::Ok);
    EXPECT_EQ(outcome.total, 2);
    EXPECT_TRUE(outcome.names.contains("kv.png") && outcome.names.contains("big.png"));
    if (captionAtStart)
        EXPECT_TRUE(*captionAtStart == "取消优化" || *captionAtStart == "优化完成") << captionAtStart->toStdString();
    for (VImageMediaItem* item : {big, kv, small}) {
        EXPECT_FALSE(item->isPictureOptimized()) << item->filePath().toStdString();
        EXPECT_EQ(item->shownFile(), item->filePath());
    }
}

TEST_F(PictureProgressPage, OnePictureGetsItsOwnSizeAndAMissingFileStillEndsTheRun)
{
    VImageMediaItem* big = picture("big.png", QSize(2400, 1200));
    VImageMediaItem* lost = picture("lost.png", QSize(2400, 1200));
    lost->setSourceState(SourceMissing);

    st_PictureOptimizeStru task;
    task.all = false;
    task.width = 640;
    task.height = 360;
    task.item = big;
    Outcome outcome = run(task, "picture_progress_one.png");
    EXPECT_EQ(outcome.code, VFrameDialog::Ok);
    EXPECT_EQ(outcome.bar, 100);
    EXPECT_TRUE(outcome.names.isEmpty()) << "one picture shows no file name";
    EXPECT_TRUE(big->isPictureOptimized());
    EXPECT_EQ(QImage(big->shownFile()).size(), QSize(640, 320));
    EXPECT_EQ(big->optimizeWidth(), 640);

    task.item = lost;
    outcome = run(task, nullptr);
    EXPECT_EQ(outcome.code, VFrameDialog::Ok);
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_FALSE(lost->isPictureOptimized());
}

TEST_F(PictureProgressPage, CancelDropsWhatHasNotStartedAndKeepsWhatIsDone)
{
    // Many large pictures of noise, so that the run lasts long enough to be
    // cancelled after its first picture.
    QImage noise(4000, 3000, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = 0xff000000u | (random->generate() & 0xffffffu);
    }
    const QString first = m_dir.path() + "/noise00.png";
    ASSERT_TRUE(noise.save(first));
    QList<VImageMediaItem*> items;
    for (int i = 0; i < 32; ++i) {
        const QString path = m_dir.path() + QString("/noise%1.png").arg(i, 2, 10, QChar('0'));
        if (i > 0)
            ASSERT_TRUE(QFile::copy(first, path));
        items << add(path);
    }

    bool cancelVisible = false;
    bool okHidden = false;
    const Outcome outcome = run(st_PictureOptimizeStru(), nullptr, [&](VPictureProgress* page, VFrameDialog* frame) {
        cancelVisible = UiTest::buttonWithCode(frame, VFrameDialog::Cancel) != nullptr;
        okHidden = UiTest::buttonWithCode(frame, VFrameDialog::Ok) == nullptr;
        QTest::qWaitFor([page] { return page->run().finished() >= 1; }, 60000);
        QTest::qWaitFor([page] { return page->progressBar()->value() > 0; }, 60000);
        page->grab().save(UiTest::screenshotPath("picture_progress_midrun.png"));
        UiTest::runningWrapper()->grab().save(UiTest::screenshotPath("picture_progress_midrun_frame.png"));
        QTest::mouseClick(UiTest::buttonWithCode(frame, VFrameDialog::Cancel), Qt::LeftButton);
    });
    EXPECT_TRUE(cancelVisible);
    EXPECT_TRUE(okHidden);
    EXPECT_EQ(outcome.code, VFrameDialog::Cancel);
    EXPECT_EQ(outcome.total, 32);
    EXPECT_GE(outcome.finished, 1);
    EXPECT_LT(outcome.finished, 32) << "the pictures not yet started were dropped";
    // Cancel waits a short while for the pictures in hand; on a loaded
    // machine some of the pool's four finish only after the page has closed
    // and are kept when the run ends. Nothing that had not started is made.
    int optimised = 0;
    for (VImageMediaItem* item : items)
        optimised += item->isPictureOptimized();
    EXPECT_GE(optimised, outcome.finished) << "every finished picture keeps its copy";
    EXPECT_LE(optimised, outcome.finished + 4) << "only the pictures in hand at the cancel were finished after it";
}

TEST_F(PictureProgressPage, AnItemRemovedWhileItsDealRunsIsLeftAlone)
{
    VImageMediaItem* big = picture("big.png", QSize(2400, 1200));
    VPictureOptimizeRun run;
    st_PictureOptimizeStru task;
    task.all = false;
    task.item = big;
    run.start(task);
    ASSERT_TRUE(VMediaManager::instance()->removeMediaItem(big, true));
    ASSERT_TRUE(QTest::qWaitFor([&run] { return run.isComplete(); }, 60000));
    EXPECT_EQ(run.finished(), 1);
}

TEST_F(PictureProgressPage, RunsWithoutAWindowFollowOneAnother)
{
    VImageMediaItem* big = picture("big.png", QSize(2400, 1200));
    VImageMediaItem* wide = picture("wide.png", QSize(3000, 1000));
    st_PictureOptimizeStru optimiseAll;
    st_PictureOptimizeStru backAgain;
    backAgain.optimise = false;
    // As a peer replays the two commands at once: the second chooses its
    // pictures from what the first made, so both end on their source files.
    VPictureOptimizeRun::runInBackground(optimiseAll);
    VPictureOptimizeRun::runInBackground(backAgain);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no window";
    ASSERT_TRUE(QTest::qWaitFor([] { return !VPictureOptimizeRun::backgroundBusy(); }, 60000));
    EXPECT_FALSE(big->isPictureOptimized());
    EXPECT_FALSE(wide->isPictureOptimized());

    VPictureOptimizeRun::runInBackground(optimiseAll);
    ASSERT_TRUE(QTest::qWaitFor([] { return !VPictureOptimizeRun::backgroundBusy(); }, 60000));
    EXPECT_TRUE(big->isPictureOptimized());
    EXPECT_EQ(QImage(wide->shownFile()).size(), QSize(1280, 426));
}

TEST(PictureSizePage, CaptionsForAllPicturesOrOneAndTheSmallestSize)
{
    const struct
    {
        bool onePicture;
        const char* caption;
        const char* note;
        const char* screenshot;
    } cases[] = {
        {false, "最大分辨率", "低于该分辨率不优化，高于该分辨率将保持比例优化，优化完成自动刷新当前输出，可能出现闪烁",
         "picture_size_all.png"},
        {true, "目标分辨率", "优化完成自动刷新当前输出,可能出现闪烁", "picture_size_one.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        auto* page = new VPictureOpt;
        if (c.onePicture)
            page->useTargetCaptions();
        VFrameDialog frame(QStringLiteral("启动图片优化"), page, VFrameDialog::Ok | VFrameDialog::Cancel);
        UiTest::whenShown([&c, page](QDialog* wrapper, VFrameDialog* running) {
            EXPECT_EQ(page->findChild<QLabel*>("fenLabel")->text(), c.caption);
            EXPECT_EQ(page->findChild<QLabel*>("inforLabel")->text(), c.note);
            page->widthBox()->selectAll();
            QTest::keyClicks(page->widthBox(), "5");
            page->heightBox()->selectAll();
            QTest::keyClicks(page->heightBox(), "720");
            wrapper->grab().save(UiTest::screenshotPath(c.screenshot));
            QTest::mouseClick(UiTest::buttonWithCode(running, VFrameDialog::Ok), Qt::LeftButton);
        });
        ASSERT_EQ(frame.exec(), VFrameDialog::Ok);
        QSize size;
        frame.getContentData(&size);
        EXPECT_EQ(size, QSize(20, 720)) << "a side below 20 becomes 20";
    }
}

}  // namespace

// The operator's paths to the library's information pages in the running
// program: a tile's "属性" entry opens the property page of a video and of an
// audio file, a file whose opening failed gets the error page instead and its
// "复制" button puts the path on the clipboard, and "添加网络媒体" refuses an
// address of an unlisted scheme with the warning and adds one of a listed
// scheme in any letter case; a preplan asked for while a switch runs shows the
// busy tip over the preplan list until the switch ends; "播放器测试" plays a
// video in the preview player, upright, and a file the player cannot open
// leaves the dialog on its thumbnail. Screenshots of the whole window in the
// build folder.
#include "commands/preplaninvoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "dialogs/addhttpmediadlg.h"
#include "dialogs/autohidetipswidget.h"
#include "dialogs/avpropertydlg.h"
#include "dialogs/mediaerrordialog.h"
#include "dialogs/playerextestdlg.h"
#include "engine/include/pellumar.h"
#include "media/coremedia.h"
#include "media/mediadrag.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "model/fileswitchdetector.h"
#include "model/projectmanager.h"
#include "panels/medialib/medialibwidget.h"
#include "panels/medialib/mediaplayarea.h"
#include "panels/medialib/mediaplaycontainer.h"
#include "panels/medialib/mediaplayerwidget.h"
#include "shell/pages.h"
#include "shell/playpage.h"
#include "shell/startpage.h"
#include "tests/shell/app/apptest.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace enginetest;

// Delivers a drag to the widget as the window system does for a drag let go over the point.
void deliverDrop(QWidget* target, const QMimeData* data, const QPoint& at)
{
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return;
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

class MediaInfoPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w = apptest::startedWindow();
        VProjectManager* projects = VProjectManager::instance();
        if (projects->isProjectOpen())
            projects->closeProjectCommand();
        ASSERT_TRUE(waitFor([&] { return w->startPage()->isVisible(); }, 30000));
        ASSERT_TRUE(dir.isValid());
        apptest::answerNewProjectPage(dir.path(), QStringLiteral("pages"));
        auto* newButton = w->startPage()->findChild<QPushButton*>(QStringLiteral("pushButton_newProject"));
        ASSERT_NE(newButton, nullptr);
        QTest::mouseClick(newButton, Qt::LeftButton);
        ASSERT_TRUE(projects->isProjectOpen());
        ASSERT_TRUE(waitFor([&] { return w->playPage()->isVisible(); }, 30000));
        library = qobject_cast<VMediaLibWidget*>(w->playPage()->mediaLibrary());
        ASSERT_NE(library, nullptr);
        tiles = library->findChild<VMediaPlayContainer*>(QStringLiteral("thumbView"));
        ASSERT_NE(tiles, nullptr);
        ASSERT_TRUE(waitFor([&] { return tiles->isVisible() && tiles->currentGroup(); }, 30000));
    }

    // The files dropped on the tiles as a file manager drops them; their tiles once probed.
    QList<VMediaPlayerWidget*> drop(const QStringList& paths)
    {
        QMimeData files;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        files.setUrls(urls);
        const int before = tiles->tiles().size();
        deliverDrop(tiles, &files, tiles->rect().center());
        EXPECT_TRUE(waitFor([&] { return tiles->tiles().size() >= before + paths.size(); }, 30000));
        VMediaManager::instance()->initPool()->waitForDone();
        QList<VMediaPlayerWidget*> out;
        for (const QString& p : paths) {
            VMediaPlayerWidget* found = nullptr;
            for (VMediaPlayerWidget* t : tiles->tiles())
                if (t->mediaItem() && QFileInfo(t->mediaItem()->path()) == QFileInfo(p))
                    found = t;
            EXPECT_NE(found, nullptr) << p.toStdString();
            out << found;
        }
        EXPECT_TRUE(waitFor([&] {
            for (VMediaPlayerWidget* t : out)
                if (!t || t->mediaItem()->initState() == InitOpening)
                    return false;
            return true;
        }, 30000));
        return out;
    }

    // The tile's context menu, opened with the right button as the operator
    // opens it, and the entry chosen with a left click on it.
    void chooseFromMenu(VMediaPlayerWidget* tile, const QString& entry)
    {
        bool clicked = false;
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, entry, &clicked] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            for (QAction* action : menu->actions()) {
                if (action->text() == entry && action->isVisible()) {
                    clicked = true;
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    return;
                }
            }
            menu->close();
        });
        timer->start(20);
        QWidget* picture = tile->playArea();
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, picture->mapTo(w, picture->rect().center()));
        QContextMenuEvent event(QContextMenuEvent::Mouse, picture->rect().center(),
                                picture->mapToGlobal(picture->rect().center()));
        QCursor::setPos(picture->mapToGlobal(picture->rect().center()));
        QApplication::sendEvent(picture, &event);
        EXPECT_TRUE(clicked) << "no entry " << entry.toStdString();
    }

    OstrevaneWindow* w = nullptr;
    VMediaLibWidget* library = nullptr;
    VMediaPlayContainer* tiles = nullptr;
    apptest::ProjectFolder dir;
};

}  // namespace

TEST_F(MediaInfoPages, PropertyEntryShowsTheFilesPageAndAFailedFileItsErrorPage)
{
    const QString clip = dir.filePath("clip.mp4");
    const QString song = dir.filePath("song.wav");
    const QString broken = dir.filePath("broken.mp4");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "3", "-c:v", "libx264", "-pix_fmt",
                        "yuv420p", clip}));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", song}));
    QFile bad(broken);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(4096, '\x5a'));
    bad.close();
    const QList<VMediaPlayerWidget*> made = drop({clip, song, broken});
    ASSERT_EQ(made.size(), 3);
    ASSERT_TRUE(made[0] && made[1] && made[2]);

    const struct
    {
        VMediaPlayerWidget* tile;
        QString duration, codec, resolution;
        const char* shot;
    } files[] = {
        {made[0], "00:00:03", "H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10", "320*240", "mediainfo_1_video_property.png"},
        {made[1], "00:00:02", "PCM signed 16-bit little-endian", "0*0", "mediainfo_2_audio_property.png"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.shot);
        bool seen = false;
        UiTest::whenRunning<VAVPropertyDlg>([&](VAVPropertyDlg* page) {
            seen = true;
            EXPECT_EQ(page->nameLabel()->text(), f.tile->mediaItem()->name());
            EXPECT_EQ(page->folderLabel()->text(), QFileInfo(f.tile->mediaItem()->path()).absolutePath());
            EXPECT_EQ(page->durationLabel()->text(), f.duration);
            EXPECT_EQ(page->codecLabel()->text(), f.codec);
            EXPECT_EQ(page->resolutionLabel()->text(), f.resolution);
            QTest::qWait(300);
            w->screen()->grabWindow(0).save(QStringLiteral(OST_SCREENSHOT_DIR "/") + f.shot);
            QTest::mouseClick(UiTest::closeButton(page->frameDialog()), Qt::LeftButton);
        });
        chooseFromMenu(f.tile, QStringLiteral("属性"));
        EXPECT_TRUE(seen);
    }

    // The damaged file fails as soon as it is added: it cannot be placed, and
    // its entries show the reason in the operator's words.
    VMediaItemBase* failed = made[2]->mediaItem();
    ASSERT_TRUE(waitFor([&] { return failed->initState() == InitFailed; }, 30000));
    EXPECT_FALSE(MediaDrag::mayBePlaced(failed));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    bool seen = false;
    UiTest::whenRunning<VMediaErrorDialog>([&](VMediaErrorDialog* page) {
        seen = true;
        EXPECT_EQ(page->typeLabel()->text(), "视频文件");
        EXPECT_EQ(page->errorLabel()->text(), "文件已损坏或不是媒体文件，无法识别其格式");
        EXPECT_EQ(page->pathLabel()->text(), failed->path());
        QTest::mouseClick(page->copyButton(), Qt::LeftButton);
        QTest::qWait(300);
        w->screen()->grabWindow(0).save(QStringLiteral(OST_SCREENSHOT_DIR "/mediainfo_3_error_page.png"));
        QTest::mouseClick(UiTest::buttonWithCode(page->frameDialog(), VFrameDialog::Ok), Qt::LeftButton);
    });
    chooseFromMenu(made[2], QStringLiteral("属性"));
    EXPECT_TRUE(seen);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), failed->path());
}

TEST_F(MediaInfoPages, NetworkMediaRefusesAnUnlistedSchemeAndAddsAListedOneInAnyCase)
{
    const auto streams = [] {
        QList<VMediaItemBase*> out;
        VMediaManager::instance()->getMediaItemsByType(0x80, out);
        return out;
    };
    const int before = streams().size();
    // The page's note, the check and the refusal name the same schemes.
    const QString kSchemes = QStringLiteral("支持的协议：http、https、rtsp、rtmp、rtp、udp、tcp、srt");
    const struct
    {
        QString typed;
        QString box;  // empty: no message
        bool added;
    } cases[] = {
        {"xhttp://cam.example/live", "网络媒体链接错误，无法添加！\n" + kSchemes, false},
        {"ftp://files.example/a.mp4", "网络媒体链接错误，无法添加！\n" + kSchemes, false},
        {"   ", QString(), false},
        {"  RTMP://live.example/app/key ", QString(), true},
        {"tcp://10.0.0.7:17460", QString(), true},
    };
    int expected = before;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const bool shots = c.typed.startsWith(QLatin1Char('x'));
        QString box;
        if (shots) {
            // The refusal as the operator sees it, before it is answered.
            UiTest::whenRunning<VTipDlg>([&](VTipDlg* tip) {
                QTest::qWait(200);
                w->screen()->grabWindow(0).save(QStringLiteral(OST_SCREENSHOT_DIR "/mediainfo_5_address_refused.png"));
                box = tip->textLabel()->text();
                // Over the main window, never elsewhere on the desktop.
                EXPECT_TRUE(w->frameGeometry().contains(tip->window()->frameGeometry().center()));
                QTest::mouseClick(UiTest::buttonWithCode(tip, VFrameDialog::Ok), Qt::LeftButton);
            });
        }
        QTimer* answer = shots ? nullptr : apptest::answerNextQuestion(VFrameDialog::Ok, &box);
        bool typed = false;
        UiTest::whenRunning<VAddHttpMediaDlg>([&](VAddHttpMediaDlg* page) {
            typed = true;
            const QLabel* note = page->findChild<QLabel*>(QStringLiteral("label_2"));
            EXPECT_EQ(note->text(), kSchemes);
            // The whole line is shown, "srt" at its end included: the label is
            // as tall as its words need at its width, inside the page.
            const QRect needed = note->fontMetrics().boundingRect(QRect(0, 0, note->width(), 1000),
                                                                  Qt::TextWordWrap, note->text());
            EXPECT_LE(needed.height(), note->height()) << note->width() << " x " << note->height();
            EXPECT_LE(note->geometry().bottom(), page->height());
            QTest::keyClicks(page->urlEdit(), c.typed);
            if (shots) {
                QTest::qWait(200);
                w->screen()->grabWindow(0).save(QStringLiteral(OST_SCREENSHOT_DIR "/mediainfo_4_address_page.png"));
            }
            QTest::mouseClick(UiTest::buttonWithCode(page->frameDialog(), VFrameDialog::Ok), Qt::LeftButton);
        });
        library->menuExec(1375);
        EXPECT_TRUE(typed);
        EXPECT_EQ(box, c.box);
        if (answer && box.isEmpty())
            answer->deleteLater();  // never fired
        if (c.added)
            ++expected;
        ASSERT_EQ(streams().size(), expected);
    }
    bool found = false;
    for (VMediaItemBase* s : streams())
        found = found || s->path() == QLatin1String("RTMP://live.example/app/key");
    EXPECT_TRUE(found);
}

TEST_F(MediaInfoPages, APreplanAskedForDuringASwitchShowsTheBusyTipOverThePreplanListUntilTheSwitchEnds)
{
    QWidget* list = w->playPage()->prePlanGroupList();
    ASSERT_NE(list, nullptr);
    (void)VFileSwitchDetector::instance();
    VMsgEngine::instance()->postData(MsgId::BlackSwitchBegin, true, false);
    ASSERT_FALSE(VFileSwitchDetector::instance()->canSwitch());

    bool seen = false;
    QElapsedTimer clock;
    UiTest::whenRunning<VAutoHideTipsWidget>([&](VAutoHideTipsWidget* tip) {
        seen = true;
        EXPECT_EQ(tip->label()->text(), "黑屏切换中，请稍等！");
        const QRect over(list->mapToGlobal(QPoint(0, 0)), list->size());
        EXPECT_LE(qAbs(tip->frameGeometry().center().x() - over.center().x()), 2);
        EXPECT_LE(qAbs(tip->frameGeometry().center().y() - over.center().y()), 2);
        QTest::qWait(300);
        w->screen()->grabWindow(0).save(QStringLiteral(OST_SCREENSHOT_DIR "/mediainfo_6_busy_tip.png"));
        clock.start();
        VMsgEngine::instance()->postData(MsgId::BlackSwitchEnd, false, false);
    });
    // Whoever asks for a preplan while the switch runs gets the tip instead.
    VPreplanInvoker::switchPrePlan(nullptr, true, false);
    EXPECT_TRUE(seen);
    EXPECT_LT(clock.elapsed(), VAutoHideTipsWidget::kAutoHideMs);
    EXPECT_TRUE(VFileSwitchDetector::instance()->canSwitch());
}

namespace {

// A picture whose four parts differ: the player's picture cannot pass flipped or mirrored.
struct Quadrants
{
    QRgb topLeft, topRight, bottomLeft, bottomRight;
};

bool closeColour(QRgb got, QRgb want)
{
    return qAbs(qRed(got) - qRed(want)) < 70 && qAbs(qGreen(got) - qGreen(want)) < 70
           && qAbs(qBlue(got) - qBlue(want)) < 70;
}

// The colours at the middles of the picture's four parts (the picture fills the area).
Quadrants quadrantsOf(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    return {image.pixel(w / 4, h / 4), image.pixel(3 * w / 4, h / 4), image.pixel(w / 4, 3 * h / 4),
            image.pixel(3 * w / 4, 3 * h / 4)};
}

}  // namespace

TEST_F(MediaInfoPages, PlayerTestPlaysTheClipInThePreviewPlayerAndStopBringsTheThumbnailBack)
{
    // Green over red on top, blue over yellow below, at the shape of the video area.
    const QString clip = dir.filePath("corners.mp4");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=400x216:rate=25:duration=20", "-vf",
                        "drawbox=x=0:y=0:w=200:h=108:color=lime:t=fill,"
                        "drawbox=x=0:y=108:w=200:h=108:color=blue:t=fill,"
                        "drawbox=x=200:y=108:w=200:h=108:color=yellow:t=fill",
                        "-c:v", "libx264", "-pix_fmt", "yuv420p", clip}));
    const QList<VMediaPlayerWidget*> made = drop({clip});
    ASSERT_EQ(made.size(), 1);
    ASSERT_TRUE(made[0]);
    VMediaItemBase* item = made[0]->mediaItem();
    ASSERT_TRUE(waitFor([&] { return !item->thumbnail().isNull(); }, 30000)) << "no thumbnail";
    const Quadrants want{qRgb(0, 255, 0), qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};

    bool seen = false;
    UiTest::whenRunning<VPlayerExTestDlg>([&](VPlayerExTestDlg* page) {
        seen = true;
        VFrameDialog* frame = page->frameDialog();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->windowTitle(), QStringLiteral("播放器测试"));
        EXPECT_EQ(page->size(), QSize(400, 250));
        EXPECT_EQ(page->videoArea()->geometry(), QRect(0, 0, 400, 215));
        auto button = [page](const char* text) {
            for (QPushButton* b : page->findChildren<QPushButton*>())
                if (b->text() == QLatin1String(text))
                    return b;
            return static_cast<QPushButton*>(nullptr);
        };
        ASSERT_TRUE(button("PLAY") && button("PAUSE") && button("STOP"));

        // Before the first PLAY the thumbnail shows; PAUSE and STOP do nothing.
        QTest::mouseClick(button("PAUSE"), Qt::LeftButton);
        QTest::mouseClick(button("STOP"), Qt::LeftButton);
        EXPECT_EQ(page->player(), nullptr);
        const QImage thumb = page->grab(page->videoArea()->geometry()).toImage();
        const Quadrants t = quadrantsOf(thumb);
        EXPECT_TRUE(closeColour(t.topLeft, want.topLeft) && closeColour(t.bottomRight, want.bottomRight)) << "thumbnail";

        // PLAY: the preview player draws the clip into the area's own window, upright.
        QTest::mouseClick(button("PLAY"), Qt::LeftButton);
        ASSERT_TRUE(page->isOpened());
        pellumar::IBasePlayer* player = page->player();
        ASSERT_NE(player, nullptr);
        QScreen* screen = page->screen();
        const auto onScreen = [&] {
            return screen->grabWindow(page->videoArea()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        const auto upright = [&](const QImage& image) {
            const Quadrants q = quadrantsOf(image);
            return closeColour(q.topLeft, want.topLeft) && closeColour(q.topRight, want.topRight)
                   && closeColour(q.bottomLeft, want.bottomLeft) && closeColour(q.bottomRight, want.bottomRight);
        };
        QImage shown;
        EXPECT_TRUE(waitFor([&] { return upright(shown = onScreen()); }, 20000)) << "the clip is not on screen";
        QTest::qWait(200);
        w->screen()->grabWindow(0).save(QStringLiteral(OST_SCREENSHOT_DIR "/mediainfo_7_player_test.png"));
        shown.save(QStringLiteral(OST_SCREENSHOT_DIR "/mediainfo_7_player_test_video.png"));
        QTest::mouseClick(button("PAUSE"), Qt::LeftButton);
        QTest::mouseClick(button("PLAY"), Qt::LeftButton);
        EXPECT_TRUE(page->isOpened());

        // STOP closes the file; the same player opens it again on the next PLAY.
        QTest::mouseClick(button("STOP"), Qt::LeftButton);
        EXPECT_FALSE(page->isOpened());
        EXPECT_EQ(page->player(), player);
        EXPECT_TRUE(waitFor([&] { return closeColour(quadrantsOf(page->grab(page->videoArea()->geometry()).toImage()).topLeft,
                                              want.topLeft); }, 5000));
        QTest::mouseClick(button("PLAY"), Qt::LeftButton);
        EXPECT_TRUE(page->isOpened());
        EXPECT_EQ(page->player(), player);
        EXPECT_TRUE(waitFor([&] { return upright(onScreen()); }, 20000)) << "no picture after the second PLAY";
        QTest::mouseClick(UiTest::closeButton(frame), Qt::LeftButton);
    });
    chooseFromMenu(made[0], QStringLiteral("播放器测试"));
    EXPECT_TRUE(seen);
}

TEST_F(MediaInfoPages, PlayerTestOfAFileThePlayerCannotOpenStaysOnTheThumbnail)
{
    const QString clip = dir.filePath("short.mp4");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t", "2", "-c:v", "libx264", "-pix_fmt",
                        "yuv420p", clip}));
    const QList<VMediaPlayerWidget*> made = drop({clip});
    ASSERT_EQ(made.size(), 1);
    ASSERT_TRUE(made[0]);
    // The file goes once the library knows it.
    ASSERT_TRUE(QFile::remove(clip));
    bool seen = false;
    UiTest::whenRunning<VPlayerExTestDlg>([&](VPlayerExTestDlg* page) {
        seen = true;
        QPushButton* play = nullptr;
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("PLAY"))
                play = b;
        ASSERT_NE(play, nullptr);
        QTest::mouseClick(play, Qt::LeftButton);
        EXPECT_FALSE(page->isOpened());
        QTest::mouseClick(play, Qt::LeftButton);
        EXPECT_FALSE(page->isOpened());
        QTest::mouseClick(UiTest::closeButton(page->frameDialog()), Qt::LeftButton);
    });
    chooseFromMenu(made[0], QStringLiteral("播放器测试"));
    EXPECT_TRUE(seen);
}

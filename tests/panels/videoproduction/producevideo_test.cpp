// The production runs on the real engine: ten seconds of the output canvas
// become an H.264 file of the chosen size, rate and length, right way up; a
// picture run writes one JPG of the chosen size; a cancelled recording leaves
// the file that was there before; a start the engine refuses and a capture
// that fails are reported and leave no file, no flag and no encoder behind;
// the produced file is readable as the user's other files are.
#include "videoproductionfixture.h"

#include "platform/filemodes.h"
#include "ui/framedialog.h"

#include <QAbstractButton>
#include <QFile>
#include <QProgressBar>
#include <QScopeGuard>

#include <sys/stat.h>

using namespace videotest;

namespace {

// Counts the production-finished messages.
class DoneWatch : public QObject
{
public:
    // Messages come as custom events. Only one kind is subscribed to, so customEvent() can count
    // without looking at the event. The destructor must unsubscribe, or the message engine would
    // be left with a pointer to a dead object.
    DoneWatch() { VMsgEngine::instance()->subscribe(this, MsgId::EncodingDone); }
    ~DoneWatch() override { VMsgEngine::instance()->unsubscribeAll(this); }
    int count = 0;

protected:
    void customEvent(QEvent*) override { ++count; }
};

// A video of the whole region rect: size, length (ms) and encode type as given.
std::shared_ptr<VideoProduceParams> videoParams(const QString& path, const QString& size, qint64 duration,
                                                int encodeType, VRenderRectBase* region)
{
    // Parameters made by hand go straight to the dialog and so pass by the page's checks, which
    // lets a case hand over values that the page would refuse.
    auto params = std::make_shared<VideoProduceParams>();
    params->outputPath = path;
    params->size = size;
    params->duration = duration;
    params->encodeType = encodeType;
    params->videoKbps = 1000;
    params->frameRate = 25;
    params->audioKbps = 128;
    params->sampleRate = 48000;
    params->regionRect = region;
    return params;
}

// The starting values are the opposite of what a finished run shows, so a dialog that was never
// met cannot pass for a good one.
struct Ending
{
    VProduceVideoDlg::State state = VProduceVideoDlg::State::Idle;
    bool okShown = false;
    QString okText;
    bool cancelShown = true;
    int progress = -1;
};

// Once the production dialog runs: waits until it has ended, notes what it
// shows, saves a screenshot and closes it with the title bar's close button.
void closeWhenEnded(Ending& ending, const char* shot)
{
    // Has to be set up before the click on Create, which does not return until this closes the
    // dialog. The ending is captured by reference and must live until then.
    UiTest::whenRunning<VProduceVideoDlg>([&ending, shot](VProduceVideoDlg* dialog) {
        VFrameDialog* frame = dialog->frameDialog();
        waitFor([&] { return dialog->state() != VProduceVideoDlg::State::Running; }, 120000);
        QAbstractButton* ok = frame->button(VFrameDialog::Ok);
        // The Ok button may appear a little after the state turns to Finished, so it gets its own
        // wait. In any other state no button is due and the wait ends at once.
        waitFor([&] { return dialog->state() != VProduceVideoDlg::State::Finished || ok->isVisible(); }, 5000);
        // Everything is noted before the click on the close button, since the dialog may not
        // outlive it.
        ending.state = dialog->state();
        ending.okShown = ok->isVisible();
        ending.okText = ok->text();
        ending.cancelShown = frame->button(VFrameDialog::Cancel)->isVisible();
        ending.progress = dialog->ui().progressBar->value();
        if (QWidget* wrapper = frame->movingWindow())
            wrapper->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/") + QLatin1String(shot));
        QTest::mouseClick(UiTest::closeButton(frame), Qt::LeftButton);
    });
}

}  // namespace

// One production from the page's button to the finished file: the dialog's end state is noted by
// closeWhenEnded(), and ffprobe then reads the size, rate, length and number of pictures from the
// file itself.
TEST_F(VideoProductionTest, TenSecondsOfTheOutputCanvasBecomeAnH264FileOfTheChosenSizeRateAndLength)
{
    ASSERT_NE(placePicture(), nullptr);
    // setUpRun() goes first, so that the choices after it are the ones that count.
    setUpRun(QStringLiteral("show"), 1);
    // A small size keeps the case short: three hundred pictures are encoded.
    choose(ui().cmb_videoSize, VMakeVideoPage::kCustomSizeIndex);
    type(ui().lineEdit_SizeW, QStringLiteral("320"));
    type(ui().lineEdit_SizeH, QStringLiteral("180"));
    choose(ui().cmb_VideoFPS, 3);
    choose(ui().cmb_VideoLength, 2);
    // Ten seconds is the shortest length the field accepts.
    ui().timeEdit_Lenth->setTime(QTime(0, 0, 10));
    // Entry 1 of the sound list stands for no sound.
    choose(ui().cmb_AudioChoose, 1);

    // Both the watch and the closing must be in place before the click, as the whole run takes
    // place inside it.
    ProgressWatch progress;
    Ending ending;
    closeWhenEnded(ending, "videoproduction_dialog_done.png");
    QTest::mouseClick(ui().btnCreate, Qt::LeftButton);
    drain();

    EXPECT_EQ(ending.state, VProduceVideoDlg::State::Finished);
    EXPECT_TRUE(ending.okShown) << "the finished dialog offers to open the folder";
    EXPECT_EQ(ending.okText, QStringLiteral("打开存储路径"));
    EXPECT_FALSE(ending.cancelShown);
    EXPECT_EQ(ending.progress, 100);
    EXPECT_GT(progress.reports, 0);
    EXPECT_TRUE(progress.recordingWhileReported) << "RT_VideoRecording is set while the engine encodes";
    EXPECT_FALSE(VConfiger::instance()->getBool(QStringLiteral("RT_VideoRecording")));
    // Only the output file is left in the folder: the working file took its name.
    EXPECT_EQ(outFiles(), QStringList{QStringLiteral("show.mp4")});

    const QString file = outPath(QStringLiteral("show.mp4"));
    EXPECT_EQ(probe(file, QStringLiteral("stream=codec_name")), QStringLiteral("h264"));
    // ffprobe prints each value on its own line, hence the line break between the sides.
    EXPECT_EQ(probe(file, QStringLiteral("stream=width,height")), QStringLiteral("320\n180"));
    EXPECT_EQ(probe(file, QStringLiteral("stream=r_frame_rate")), QStringLiteral("30/1"));
    // The tolerance of 0.05 s is one and a half pictures at 30 a second.
    EXPECT_NEAR(probe(file, QStringLiteral("format=duration")).toDouble(), 10.0, 0.05);
    QProcess count;
    // Counts the packets of the video stream, one for each picture: 30 a second for 10 seconds
    // make 300. A dropped or doubled picture would show here even if the length were right.
    count.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                                            "stream=nb_read_packets", "-of", "csv=p=0", file});
    ASSERT_TRUE(count.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(count.readAllStandardOutput()).trimmed(), QStringLiteral("300"));
    // Near the start, in the middle and near the end; the last stays half a second inside the ten,
    // where a picture is sure to be due.
    for (double at : {0.5, 5.0, 9.5}) {
        const QImage frame = frameAt(file, at, m_dir.filePath(QStringLiteral("media/frame%1.png").arg(at)));
        ASSERT_EQ(frame.size(), QSize(320, 180)) << at;
        EXPECT_TRUE(upright(frame)) << "at " << at << " s";
    }
    // The settings of a start that ran are the project's.
    EXPECT_EQ(VVideoRecordManager::instance()->settings()->name, QStringLiteral("show"));
    // The index of the chosen entry is stored, 3, and not the 30 pictures a second it stands for.
    EXPECT_EQ(VVideoRecordManager::instance()->settings()->fps, 3);
}

// The same way through the page as for a video, but with record type 2. The size is typed in, so
// the file shows whether the picture was scaled to it.
TEST_F(VideoProductionTest, APictureRunWritesOneUprightJpgOfTheChosenSize)
{
    ASSERT_NE(placePicture(), nullptr);
    // The show is on: the output program plays.
    ASSERT_TRUE(waitFor([&] { return m_program->isEngineLoaded(); }, 10000));
    m_program->play(m_api->alignedTime(1));
    setUpRun(QStringLiteral("still"), 2);
    choose(ui().cmb_videoSize, VMakeVideoPage::kCustomSizeIndex);
    type(ui().lineEdit_SizeW, QStringLiteral("800"));
    type(ui().lineEdit_SizeH, QStringLiteral("450"));

    // Subscribed before the click, or the message sent during the run would be missed.
    DoneWatch done;
    Ending ending;
    closeWhenEnded(ending, "videoproduction_picture_done.png");
    QTest::mouseClick(ui().btnCreate, Qt::LeftButton);
    drain();

    EXPECT_EQ(ending.state, VProduceVideoDlg::State::Finished);
    EXPECT_TRUE(ending.okShown);
    EXPECT_EQ(ending.progress, 100);
    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(outFiles(), QStringList{QStringLiteral("still.jpg")});
    const QImage picture(outPath(QStringLiteral("still.jpg")));
    EXPECT_EQ(picture.size(), QSize(800, 450));
    EXPECT_TRUE(upright(picture));
}

// As the program runs, its own new files are private (platform/filemodes.h):
// the engine writes the working file so, and the finished file is the
// operator's, with the mode the user's other programs give.
TEST_F(VideoProductionTest, TheProducedFileIsReadableAsTheUsersOtherFilesAre)
{
    // With the mask 022 an ordinary new file gets 0644, since 0666 loses the write bits of group
    // and others. It is set before the program's private mode, so that the result does not depend
    // on the mask the tests were started with.
    const mode_t before = ::umask(022);
    OstPlatform::keepNewFilesPrivate();
    // The mask belongs to the whole process. The guard puts it back even when an ASSERT leaves the
    // case early.
    auto restoreMask = qScopeGuard([before] { ::umask(before); });
    ASSERT_NE(placePicture(), nullptr);
    ASSERT_TRUE(waitFor([&] { return m_program->isEngineLoaded(); }, 10000));
    m_program->play(m_api->alignedTime(1));
    setUpRun(QStringLiteral("shared"), 2);

    Ending ending;
    closeWhenEnded(ending, "videoproduction_shared_done.png");
    QTest::mouseClick(ui().btnCreate, Qt::LeftButton);
    drain();

    ASSERT_EQ(ending.state, VProduceVideoDlg::State::Finished);
    ASSERT_EQ(outFiles(), QStringList{QStringLiteral("shared.jpg")});
    // stat names both a structure and a function, hence the keyword here and the scope operator in
    // the call below.
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(outPath(QStringLiteral("shared.jpg"))).constData(), &info), 0);
    // st_mode also carries the type of the file; the mask keeps the permission bits and the three
    // special ones.
    EXPECT_EQ(info.st_mode & 07777, OstPlatform::usualFileMode());
    EXPECT_NE(info.st_mode & 07777, mode_t(0600)) << "left as the engine wrote it, for the user alone";
}

TEST_F(VideoProductionTest, ACancelledRecordingLeavesTheFileThatWasThereAndClearsTheFlag)
{
    ASSERT_NE(placePicture(), nullptr);
    setUpRun(QStringLiteral("show"), 1);
    const QString file = outPath(QStringLiteral("show.mp4"));
    {
        // The block closes the file, so its contents are on disk before the recording begins.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("last night's show");
    }
    // In real time: a minute of wall time.
    auto params = videoParams(file, QStringLiteral("640*360"), 60000, 0, m_page->recordRegionRect());

    auto* dialog = new VProduceVideoDlg(params);
    VFrameDialog frame(QStringLiteral("合成"), dialog, VFrameDialog::Ok | VFrameDialog::Cancel, m_window.get());
    frame.setButtonsVisible(VFrameDialog::Cancel);
    // This call starts the run; in the refusal cases further down the message is there as soon as
    // it returns.
    frame.setContentData(nullptr);
    bool recording = false;
    qint64 written = 0;
    // Registered before exec(), which blocks until Cancel is pressed from in here.
    UiTest::whenShown([&](QDialog*, VFrameDialog* shown) {
        // Waits for the first bytes in the working file, so that Cancel meets a recording that is
        // writing and not one that has barely begun.
        waitFor(
            [&] {
                written = QFileInfo(dialog->workingPath()).size();
                return written > 0;
            },
            30000);
        // Read before the click, because cancelling clears the flag.
        recording = VConfiger::instance()->getBool(QStringLiteral("RT_VideoRecording"));
        QTest::mouseClick(UiTest::buttonWithCode(shown, VFrameDialog::Cancel), Qt::LeftButton);
    });
    EXPECT_EQ(frame.exec(), int(VFrameDialog::Cancel));

    EXPECT_TRUE(recording);
    EXPECT_GT(written, 0) << "the engine was writing its working file";
    EXPECT_FALSE(VConfiger::instance()->getBool(QStringLiteral("RT_VideoRecording")));
    // The frame is still in scope, so the dialog can be asked for its path. The engine wrote only
    // to this working file, which is why the old show under the output's name is unharmed.
    EXPECT_FALSE(QFileInfo::exists(dialog->workingPath()));
    EXPECT_EQ(outFiles(), QStringList{QStringLiteral("show.mp4")});
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("last night's show"));
}

// Each case hands the dialog one bad value and looks at the result straight after the start,
// without exec(). A good run at the end shows that the engine still accepts work after the three
// refusals.
TEST_F(VideoProductionTest, AStartTheEngineRefusesIsReportedAndLeavesNothingBehind)
{
    ASSERT_NE(placePicture(), nullptr);
    setUpRun(QStringLiteral("show"), 1);
    struct Case
    {
        const char* what;
        QString size;
        qint64 duration;
        // False passes a null region to the dialog.
        bool region;
        QString box;
    };
    // The faults are a length of zero, a width of 5000 and a missing region; the last is told
    // apart by the title of its box.
    const Case cases[] = {
        {"no length", "640*360", 0, true, QStringLiteral("合成|编码器启动失败，无法生成影片!")},
        {"a size the encoder refuses", "5000*360", 2000, true, QStringLiteral("合成|生成视频参数错误，无法生成影片!")},
        {"no region", "640*360", 2000, false, QStringLiteral("存在无效对象|生成视频参数错误，无法生成影片!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto params = videoParams(outPath(QStringLiteral("show.mp4")), c.size, c.duration, 1,
                                  c.region ? m_page->recordRegionRect() : nullptr);
        // Declared before the dialog, since the refusal comes up while the run is being started.
        BoxAnswerer boxes;
        auto* dialog = new VProduceVideoDlg(params);
        VFrameDialog frame(QStringLiteral("合成"), dialog, VFrameDialog::Ok | VFrameDialog::Cancel, m_window.get());
        frame.setContentData(nullptr);
        EXPECT_EQ(boxes.texts, QStringList{c.box});
        EXPECT_EQ(dialog->state(), VProduceVideoDlg::State::Failed);
        EXPECT_EQ(dialog->ui().label->text(), QStringLiteral("合成失败!"));
        EXPECT_FALSE(VConfiger::instance()->getBool(QStringLiteral("RT_VideoRecording")));
        EXPECT_TRUE(outFiles().isEmpty()) << outFiles().join(' ').toStdString();
    }

    // No encoder output stayed in the engine: the next start records.
    auto params = videoParams(outPath(QStringLiteral("short.mp4")), QStringLiteral("320*180"), 1000, 1,
                              m_page->recordRegionRect());
    auto* dialog = new VProduceVideoDlg(params);
    VFrameDialog frame(QStringLiteral("合成"), dialog, VFrameDialog::Ok | VFrameDialog::Cancel, m_window.get());
    frame.setContentData(nullptr);
    // The frame is not executed here, so it is this wait that lets the run go on to its end.
    ASSERT_TRUE(waitFor([&] { return dialog->state() != VProduceVideoDlg::State::Running; }, 60000));
    EXPECT_EQ(dialog->state(), VProduceVideoDlg::State::Finished);
    // Called on a finished run, so it must not take the file away; the probe below still reads it.
    dialog->onCancel();
    EXPECT_NEAR(probe(params->outputPath, QStringLiteral("format=duration")).toDouble(), 1.0, 0.05);
    EXPECT_EQ(outFiles(), QStringList{QStringLiteral("short.mp4")});
}

TEST_F(VideoProductionTest, AFailedCaptureIsReportedAndWritesNoPicture)
{
    ASSERT_NE(placePicture(), nullptr);
    setUpRun(QStringLiteral("still"), 2);
    auto params = std::make_shared<VideoProduceParams>();
    // The folder went away after the checks.
    params->outputPath = m_dir.filePath(QStringLiteral("gone/still.jpg"));
    params->size = QStringLiteral("640*360");
    params->picture = 1;
    params->regionRect = m_page->recordRegionRect();

    DoneWatch done;
    BoxAnswerer boxes;
    auto* dialog = new VProduceVideoDlg(params);
    VFrameDialog frame(QStringLiteral("合成"), dialog, VFrameDialog::Ok | VFrameDialog::Cancel, m_window.get());
    frame.setButtonsVisible(VFrameDialog::Cancel);
    frame.setContentData(nullptr);
    // Unlike the refused starts, a capture fails some time after the start, so the state is waited
    // for. The box gets a wait of its own because it may follow the change of state.
    ASSERT_TRUE(waitFor([&] { return dialog->state() != VProduceVideoDlg::State::Running; }, 30000));
    EXPECT_EQ(dialog->state(), VProduceVideoDlg::State::Failed);
    ASSERT_TRUE(waitFor([&] { return !boxes.texts.isEmpty(); }, 5000));
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("合成|截图失败，无法生成图片!")});
    EXPECT_EQ(dialog->ui().label->text(), QStringLiteral("合成失败!"));
    // The frame was never shown, so isVisible() would be false in any case. isVisibleTo() tells
    // whether the button would show if the dialog did; isHidden() serves the same end for Ok
    // below.
    EXPECT_FALSE(dialog->ui().outputSuccBtn->isVisibleTo(dialog));
    // A finished message could still be on its way, so a count of zero means something only after
    // this.
    drain();
    EXPECT_EQ(done.count, 0) << "a failed picture is not announced as finished";
    EXPECT_TRUE(frame.button(VFrameDialog::Ok)->isHidden()) << "no folder to open";
    EXPECT_FALSE(QFileInfo::exists(params->outputPath));
    dialog->onCancel();
}

TEST_F(VideoProductionTest, WithoutACurrentProgramNothingIsRecordedAndItIsSaid)
{
    setUpRun(QStringLiteral("show"), 1);
    // The program is removed after the setup, which leaves the region and all the parameters in
    // order; the missing program is then the only reason to refuse. The fixture's pointer is
    // cleared because the program is no longer there to be used.
    ASSERT_TRUE(VProgramManager::instance()->removeProgram(m_program));
    m_program = nullptr;
    drain();
    ASSERT_EQ(VProgramManager::instance()->currentProgram(), nullptr);
    auto params = videoParams(outPath(QStringLiteral("show.mp4")), QStringLiteral("640*360"), 2000, 1,
                              m_page->recordRegionRect());
    BoxAnswerer boxes;
    auto* dialog = new VProduceVideoDlg(params);
    VFrameDialog frame(QStringLiteral("合成"), dialog, VFrameDialog::Ok | VFrameDialog::Cancel, m_window.get());
    frame.setContentData(nullptr);
    // Compared directly after the start: the refusal comes within the call, before any recording,
    // so no flag and no file may be left.
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("合成|没有当前节目，无法生成影片!")});
    EXPECT_EQ(dialog->state(), VProduceVideoDlg::State::Failed);
    EXPECT_FALSE(VConfiger::instance()->getBool(QStringLiteral("RT_VideoRecording")));
    EXPECT_TRUE(outFiles().isEmpty());
}

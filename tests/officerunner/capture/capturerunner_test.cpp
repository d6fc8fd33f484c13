// The real runner dovrelan against the stand-in office server: live slide
// shows of a three-slide presentation made at test time (a wipe into slide 2,
// a box on slide 3 that appears on a click), played by the office suite on
// the runner's own X server and copied into the frame block that the test
// reads as the presentation item does. The cases of LiveSlideShow share one
// runner and its show; the others make runners of their own.
#include "capturesupport.h"

#include "officerunner/protocol/officeframeblock.h"
#include "platform/officeconvert.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

using namespace CaptureTest;

namespace {

// The screen size of the open messages: wider than the 16:9 slides, so the
// show draws the slide 799 x 449 with 200 pixels of black on either side; the
// capture holds the 797 x 447 of them that are the slide's own (the show's
// white and black lines at its right and bottom edges are left out).
constexpr int kScreenWidth = 1201;
constexpr int kScreenHeight = 450;
constexpr int kWidth = 797;
constexpr int kHeight = 447;

QString screenArgument(const QString& key)
{
    return QStringLiteral("%1,%2,%3").arg(key).arg(kScreenWidth).arg(kScreenHeight);
}

// The block of key, once it shows slide (with slide 3's box appeared, 1, or
// not, 0; -1 either way) and was written since the test marked it taken.
::testing::AssertionResult newFrameShows(const QString& key, int slide, int appeared = -1)
{
    std::optional<Frame> last;
    const bool seen = waitFor([&] {
        last = readBlock(key, kWidth, kHeight);
        return last && last->taken == 0 && last->slide == slide && slideShownIn(last->picture) == slide &&
               (appeared < 0 || appearedIn(last->picture) == (appeared == 1));
    });
    if (seen)
        return ::testing::AssertionSuccess();
    if (!last)
        return ::testing::AssertionFailure() << "no block for " << key.toStdString();
    return ::testing::AssertionFailure() << "block of " << key.toStdString() << " holds slide number " << last->slide
                                         << ", taken " << int(last->taken) << ", picture of slide "
                                         << slideShownIn(last->picture) << (appearedIn(last->picture) ? " with" : " without")
                                         << " the box; expected slide " << slide << " box " << appeared;
}

// Once the runner writes no more frames into the block of key: marked taken,
// it stays so for a while.
bool stoppedWriting(const QString& key)
{
    return waitFor([&] {
        if (!markTaken(key, kWidth, kHeight))
            return false;
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 200) {
            const std::optional<Frame> frame = readBlock(key, kWidth, kHeight);
            if (!frame || frame->taken != 1)
                return false;
            QThread::msleep(10);
        }
        return true;
    });
}

// The block keeps what the test saw: no frame is written meanwhile.
::testing::AssertionResult unchangedFor(const QString& key, int slide, int ms)
{
    std::optional<Frame> seen;
    const bool changed = waitFor(
        [&] {
            seen = readBlock(key, kWidth, kHeight);
            return !seen || seen->taken != 1 || seen->slide != slide || slideShownIn(seen->picture) != slide;
        },
        ms);
    if (!changed)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the block of " << key.toStdString() << " changed: "
                                         << (seen ? seen->slide : -1) << " taken " << (seen ? int(seen->taken) : -1);
}

// The picture's outermost columns and rows, every pixel, hold the colour of
// the slide's background: no line of the show's own or of the window's
// border is copied with the slide.
::testing::AssertionResult edgesHold(const QImage& picture, const QColor& background)
{
    auto near = [&](int x, int y) {
        const QColor seen = picture.pixelColor(x, y);
        return qAbs(seen.red() - background.red()) <= 12 && qAbs(seen.green() - background.green()) <= 12 &&
               qAbs(seen.blue() - background.blue()) <= 12;
    };
    const int right = picture.width() - 1;
    const int bottom = picture.height() - 1;
    for (int x = 0; x <= right; ++x) {
        for (const int y : {0, bottom}) {
            if (!near(x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is "
                                                     << picture.pixelColor(x, y).name().toStdString();
        }
    }
    for (int y = 0; y <= bottom; ++y) {
        for (const int x : {0, right}) {
            if (!near(x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is "
                                                     << picture.pixelColor(x, y).name().toStdString();
        }
    }
    return ::testing::AssertionSuccess();
}

bool suiteMissing()
{
    return OstPlatform::officeConverterProgram().isEmpty();
}

// --- one show on one runner, shared by the cases ----------------------------

class LiveSlideShow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (suiteMissing())
            return;
        folder = new QTemporaryDir;
        document = writePresentation(folder->path());
        key = uniqueKey("show");
        session = new RunnerSession;
        if (!session->start())
            return;
        session->open(int(OfficeDocumentKind::PowerPointSharedShow), document, screenArgument(key), key);
        reply = session->nextReply();
    }
    static void TearDownTestSuite()
    {
        if (session) {
            session->command(OfficeMessageType::Close, key);
            session->waitForExit();
        }
        delete session;
        session = nullptr;
        delete folder;
        folder = nullptr;
        reply.reset();
    }
    void SetUp() override
    {
        if (suiteMissing())
            GTEST_SKIP() << "the office suite is not installed";
        ASSERT_TRUE(reply) << session->error().toStdString();
        ASSERT_EQ(reply->code, 0) << reply->reason.toStdString();
    }
    // Back at the first slide, shown, with a frame of it written.
    static void showFirstSlide()
    {
        session->gotoPage(1, key);
        session->command(OfficeMessageType::Shown, key);
        ASSERT_TRUE(newFrameShows(key, 1));
    }

    static QTemporaryDir* folder;
    static QString document;
    static QString key;
    static RunnerSession* session;
    static std::optional<OfficeReply> reply;
};
QTemporaryDir* LiveSlideShow::folder = nullptr;
QString LiveSlideShow::document;
QString LiveSlideShow::key;
RunnerSession* LiveSlideShow::session = nullptr;
std::optional<OfficeReply> LiveSlideShow::reply;

TEST_F(LiveSlideShow, TheReplyCountsTheSlidesAndNarrowsTheScreenToTheSlide)
{
    EXPECT_EQ(reply->key, key);
    EXPECT_EQ(reply->reason, QStringLiteral("3X797X447"));
    const std::optional<OfficeFrameBlock::CaptureReply> parsed = OfficeFrameBlock::parseCaptureReply(reply->reason);
    ASSERT_TRUE(parsed);
    const std::optional<Frame> frame = readBlock(key, parsed->width, parsed->height);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->blockSize, OfficeFrameBlock::blockBytes(kWidth, kHeight));
}

TEST_F(LiveSlideShow, ShownWritesTheFirstSlideEdgeToEdgeWithItsNumberAndTheTakenFlagCleared)
{
    showFirstSlide();
    const std::optional<Frame> frame = readBlock(key, kWidth, kHeight);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->slide, 1);
    EXPECT_EQ(frame->taken, 0);
    EXPECT_EQ(slideShownIn(frame->picture), 1);
    EXPECT_TRUE(edgesHold(frame->picture, slideLook(1).background));
    frame->picture.save(QStringLiteral(OST_SCREENSHOT_DIR "/live-slide-1.png"));
}

TEST_F(LiveSlideShow, SlideCommandsChangeThePictureAndTheSlideNumber)
{
    showFirstSlide();
    struct Step
    {
        const char* what;
        std::function<void()> send;
        int slide;
        int appeared;  // slide 3's box: 1 shown, 0 not, -1 either
    };
    auto next = [] { session->command(OfficeMessageType::Next, key); };
    auto previous = [] { session->command(OfficeMessageType::Previous, key); };
    const QList<Step> steps = {
        {"next", next, 2, -1},
        {"next", next, 3, 0},
        {"next reaches the box's click before the slide's end", next, 3, 1},
        {"next after the last step loops to the first", next, 1, -1},
        {"previous before the first loops to the last, its steps taken", previous, 3, 1},
        {"previous takes the box's step back", previous, 3, 0},
        {"previous", previous, 2, -1},
        {"go to 1", [] { session->gotoPage(1, key); }, 1, -1},
        {"go to 3 starts the slide before its steps", [] { session->gotoPage(3, key); }, 3, 0},
        // A slide the show does not have is ignored: the next that follows
        // moves on from slide 3's start.
        {"go to 9, then next",
         [] {
             session->gotoPage(9, key);
             session->gotoPage(0, key);
             session->command(OfficeMessageType::Next, key);
         },
         3, 1},
        // Commands for a key this runner does not hold reach nothing.
        {"next for another key, then previous",
         [] {
             session->command(OfficeMessageType::Next, uniqueKey("nobody"));
             session->command(OfficeMessageType::Previous, key);
         },
         3, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(markTaken(key, kWidth, kHeight));
        step.send();
        EXPECT_TRUE(newFrameShows(key, step.slide, step.appeared));
    }
    const std::optional<Frame> frame = readBlock(key, kWidth, kHeight);
    ASSERT_TRUE(frame);
    frame->picture.save(QStringLiteral(OST_SCREENSHOT_DIR "/live-slide-2.png"));
}

TEST_F(LiveSlideShow, HiddenStopsWritingUntilShownAgain)
{
    showFirstSlide();
    session->command(OfficeMessageType::Hidden, key);
    ASSERT_TRUE(stoppedWriting(key));
    session->command(OfficeMessageType::Next, key);
    // Hidden, the show moves on but writes nothing: the flag the reader set
    // stays, and so do the first slide's picture and number.
    EXPECT_TRUE(unchangedFor(key, 1, 600));
    session->command(OfficeMessageType::Shown, key);
    EXPECT_TRUE(newFrameShows(key, 2));
}

// The wipe into slide 2 as the show plays it: frames copied while it runs
// hold slide 2 on the left and slide 1 on the right, each in its own colours
// (no mix of the two, as a cross-fade would give), before slide 2 stands alone.
TEST_F(LiveSlideShow, FramesCopiedMidTransitionShowTheShowsOwnWipe)
{
    showFirstSlide();
    const QColor first = slideLook(1).background;
    const QColor second = slideLook(2).background;
    auto near = [](const QColor& a, const QColor& b) {
        return qAbs(a.red() - b.red()) <= 12 && qAbs(a.green() - b.green()) <= 12 && qAbs(a.blue() - b.blue()) <= 12;
    };
    int wipes = 0;
    int mixed = 0;
    QImage wipe;
    int wipeEdge = 0;
    session->command(OfficeMessageType::Next, key);
    const bool arrived = waitFor([&] {
        const std::optional<Frame> frame = readBlock(key, kWidth, kHeight);
        if (!frame)
            return false;
        // Along the top edge, left to right: where slide 2 has come, then
        // slide 1.
        int lastSecond = -1;
        int firstFirst = kWidth;
        int others = 0;
        for (int x = 2; x < kWidth; x += 20) {
            const QColor seen = frame->picture.pixelColor(x, 10);
            if (near(seen, second))
                lastSecond = x;
            else if (near(seen, first))
                firstFirst = qMin(firstFirst, x);
            else
                ++others;
        }
        const bool both = lastSecond >= 0 && firstFirst < kWidth;
        if (both && others <= 1 && lastSecond < firstFirst) {
            ++wipes;
            // The one with the edge nearest the middle is kept.
            if (wipe.isNull() || qAbs(lastSecond - kWidth / 2) < qAbs(wipeEdge - kWidth / 2)) {
                wipe = frame->picture;
                wipeEdge = lastSecond;
            }
        } else if (others > 1) {
            ++mixed;
        }
        return slideShownIn(frame->picture) == 2 && frame->slide == 2;
    });
    EXPECT_TRUE(arrived);
    EXPECT_GE(wipes, 1) << "no frame showed the wipe";
    EXPECT_EQ(mixed, 0) << "frames mixed the slides' colours";
    if (!wipe.isNull()) {
        EXPECT_EQ(slideShownIn(wipe), 0);
        wipe.save(QStringLiteral(OST_SCREENSHOT_DIR "/live-wipe.png"));
    }
}

// --- one show per runner --------------------------------------------------------

// The frames of a runner of its own carry no key: every command reaches its
// one show, and the close ends the runner.
TEST(OwnCaptureRunner, PlaysItsOneShowWhateverTheKeyAndEndsOnClose)
{
    if (suiteMissing())
        GTEST_SKIP() << "the office suite is not installed";
    QTemporaryDir folder;
    const QString document = writePresentation(folder.path());
    const QString key = uniqueKey("own");
    RunnerSession session;
    ASSERT_TRUE(session.start()) << session.error().toStdString();
    session.open(int(OfficeDocumentKind::PowerPointShow), document, screenArgument(key));
    const std::optional<OfficeReply> reply = session.nextReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 0) << reply->reason.toStdString();
    EXPECT_EQ(reply->key, key);
    EXPECT_EQ(reply->reason, QStringLiteral("3X797X447"));

    // The show runs in the office suite on an X server of the runner's own.
    const QList<qint64> started = descendantsOf(session.runnerPid());
    QStringList commands;
    for (const qint64 pid : started)
        commands << commandOf(pid);
    EXPECT_TRUE(commands.join('\n').contains(QStringLiteral("Xvfb"))) << commands.join('\n').toStdString();
    EXPECT_TRUE(commands.join('\n').contains(QStringLiteral("soffice"))) << commands.join('\n').toStdString();

    session.command(OfficeMessageType::Shown, QString());
    EXPECT_TRUE(newFrameShows(key, 1));
    ASSERT_TRUE(markTaken(key, kWidth, kHeight));
    session.command(OfficeMessageType::Previous, QString());
    EXPECT_TRUE(newFrameShows(key, 3, 1));

    session.command(OfficeMessageType::Close, QString());
    ASSERT_TRUE(session.waitForExit());
    EXPECT_EQ(session.exitCode(), 0);
    EXPECT_FALSE(blockExists(key));
    // Nothing of the show is left: no office suite, no bridge, no X server.
    EXPECT_TRUE(waitFor([&] { return stillRunning(started).isEmpty(); }, 15000))
        << commandOf(stillRunning(started).value(0)).toStdString();
}

// --- the shared runner with several shows ------------------------------------

// The office processes below the runner that are not among known.
QList<qint64> newOfficeProcesses(qint64 runner, const QList<qint64>& known)
{
    QList<qint64> found;
    for (const qint64 pid : descendantsOf(runner)) {
        if (!known.contains(pid) && commandOf(pid).contains(QStringLiteral("soffice")))
            found.append(pid);
    }
    return found;
}

TEST(SharedCaptureRunner, CommandsAndClosesReachOnlyTheCaptureOfTheirKey)
{
    if (suiteMissing())
        GTEST_SKIP() << "the office suite is not installed";
    QTemporaryDir folder;
    const QString document = writePresentation(folder.path());
    const QString closedEarly = folder.filePath(QStringLiteral("closed early.fodp"));
    ASSERT_TRUE(QFile::copy(document, closedEarly));
    const QString a = uniqueKey("a");
    const QString b = uniqueKey("b");
    const QString c = uniqueKey("c");
    const QString missing = uniqueKey("missing");
    RunnerSession session;
    ASSERT_TRUE(session.start()) << session.error().toStdString();

    // One open at a time, as the office server sends them.
    session.open(int(OfficeDocumentKind::PowerPointSharedShow), document, screenArgument(a), a);
    std::optional<OfficeReply> reply = session.nextReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->key, a);
    EXPECT_EQ(reply->code, 0) << reply->reason.toStdString();
    // A show that cannot start fails alone; the runner keeps the others.
    session.open(int(OfficeDocumentKind::PowerPointSharedShow), folder.filePath("gone.pptx"), screenArgument(missing),
                 missing);
    reply = session.nextReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->key, missing);
    EXPECT_EQ(reply->code, 1);
    EXPECT_EQ(reply->reason, QStringLiteral("找不到文件"));
    // A show closed while it still starts: its office suite and X server
    // (the processes the runner started for it) end; no reply.
    const QList<qint64> beforeC = descendantsOf(session.runnerPid());
    session.open(int(OfficeDocumentKind::PowerPointSharedShow), closedEarly, screenArgument(c), c);
    QList<qint64> startedForC;
    ASSERT_TRUE(waitFor([&] { return !newOfficeProcesses(session.runnerPid(), beforeC).isEmpty(); }, 30000));
    for (const qint64 pid : descendantsOf(session.runnerPid())) {
        if (!beforeC.contains(pid))
            startedForC.append(pid);
    }
    session.command(OfficeMessageType::Close, c);
    EXPECT_TRUE(waitFor([&] { return stillRunning(startedForC).isEmpty(); }, 15000));
    session.open(int(OfficeDocumentKind::PowerPointSharedShow), document, screenArgument(b), b);
    reply = session.nextReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->key, b);
    EXPECT_EQ(reply->code, 0) << reply->reason.toStdString();
    EXPECT_EQ(reply->reason, QStringLiteral("3X797X447"));
    EXPECT_FALSE(blockExists(c));

    session.command(OfficeMessageType::Shown, a);
    session.command(OfficeMessageType::Shown, b);
    ASSERT_TRUE(newFrameShows(a, 1));
    ASSERT_TRUE(newFrameShows(b, 1));
    ASSERT_TRUE(markTaken(a, kWidth, kHeight));
    ASSERT_TRUE(markTaken(b, kWidth, kHeight));

    session.command(OfficeMessageType::Next, b);
    EXPECT_TRUE(newFrameShows(b, 2));
    session.gotoPage(3, a);
    EXPECT_TRUE(newFrameShows(a, 3));
    const std::optional<Frame> other = readBlock(b, kWidth, kHeight);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->slide, 2);
    EXPECT_EQ(other->taken, 0);

    // Closing A releases its block and leaves B running.
    session.command(OfficeMessageType::Close, a);
    EXPECT_TRUE(waitFor([&] { return !blockExists(a); }));
    ASSERT_TRUE(markTaken(b, kWidth, kHeight));
    session.command(OfficeMessageType::Next, b);
    EXPECT_TRUE(newFrameShows(b, 3)) << "the runner's log:\n" << session.log().toStdString();
    EXPECT_NE(session.exitStatus(), QProcess::CrashExit);

    // The failed show goes with its close; closing B, the last, ends the runner.
    session.command(OfficeMessageType::Close, missing);
    session.command(OfficeMessageType::Close, b);
    ASSERT_TRUE(session.waitForExit());
    EXPECT_EQ(session.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(session.exitCode(), 0);
    EXPECT_FALSE(blockExists(b));
    EXPECT_FALSE(session.nextReply(0));
    const QString log = session.log();
    EXPECT_TRUE(log.contains(QStringLiteral("QuitOne:") + a)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("QuitOne:") + b));
    // C's start was stopped, not waited for.
    EXPECT_TRUE(log.contains(QStringLiteral("截图已关闭:") + c));
    EXPECT_TRUE(log.contains(QStringLiteral("Dovrelan运行结束!")));
}

// A runner whose server goes away while it starts a show ends at once with
// the office suite and the X server it started; a process of someone else's
// that names the same program and document stays.
TEST(SharedCaptureRunner, ARunnerThatLosesItsServerStopsOnlyTheShowItStarted)
{
    if (suiteMissing())
        GTEST_SKIP() << "the office suite is not installed";
    QTemporaryDir folder;
    const QString document = writePresentation(folder.path());
    QProcess foreign;
    foreign.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import time; time.sleep(120)"),
                                                     QStringLiteral("soffice"), QStringLiteral("Xvfb"), document});
    ASSERT_TRUE(foreign.waitForStarted());

    RunnerSession session;
    ASSERT_TRUE(session.start()) << session.error().toStdString();
    const QString key = uniqueKey("lost");
    session.open(int(OfficeDocumentKind::PowerPointSharedShow), document, screenArgument(key), key);
    ASSERT_TRUE(waitFor([&] { return !newOfficeProcesses(session.runnerPid(), {}).isEmpty(); }, 30000));
    const QList<qint64> started = descendantsOf(session.runnerPid());
    session.disconnect();
    EXPECT_TRUE(session.waitForExit());
    EXPECT_EQ(session.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return stillRunning(started).isEmpty(); }, 15000));
    EXPECT_FALSE(blockExists(key));
    EXPECT_EQ(foreign.state(), QProcess::Running);
    const QString log = session.log();
    EXPECT_TRUE(log.contains(QStringLiteral("QuitAllPpt"))) << log.toStdString();
    foreign.kill();
    foreign.waitForFinished();
}

// --- shows that cannot start -------------------------------------------------

struct FailedOpen
{
    const char* name;
    int kind;
    bool documentExists;
    QString size;  // ",width,height" after the key
    QString reason;
    // The runner finds no office suite on its PATH.
    bool withoutSuite = false;
};

void PrintTo(const FailedOpen& open, std::ostream* os)
{
    *os << open.name;
}

class ShowThatCannotStart : public ::testing::TestWithParam<FailedOpen>
{
};

// The reply carries the show's key; a runner of its own ends with its one
// show, the shared runner once the server closed the failed show (it may
// already have sent the next one).
TEST_P(ShowThatCannotStart, RepliesFailureWithItsKeyAndTheRunnerEnds)
{
    if (suiteMissing())
        GTEST_SKIP() << "the office suite is not installed";
    const FailedOpen& open = GetParam();
    QTemporaryDir folder;
    const QString document =
        open.documentExists ? writePresentation(folder.path()) : folder.filePath(QStringLiteral("gone.pptx"));
    const QString key = uniqueKey("failed");
    RunnerSession session;
    const QByteArray path = qgetenv("PATH");
    if (open.withoutSuite)
        qputenv("PATH", "/nonexistent-ost-path");
    const bool started = session.start();
    qputenv("PATH", path);
    ASSERT_TRUE(started) << session.error().toStdString();
    session.open(open.kind, document, key + open.size, open.kind == 4 ? key : QString());
    const std::optional<OfficeReply> reply = session.nextReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 1);
    EXPECT_EQ(reply->key, key);
    EXPECT_EQ(reply->reason, open.reason);
    if (open.kind == 4) {
        EXPECT_FALSE(session.waitForExit(1000)) << "the shared runner ended before the failed show's close";
        session.command(OfficeMessageType::Close, key);
    }
    EXPECT_TRUE(session.waitForExit());
    EXPECT_EQ(session.exitCode(), 0);
    EXPECT_FALSE(blockExists(key));
}

INSTANTIATE_TEST_SUITE_P(
    Opens, ShowThatCannotStart,
    ::testing::Values(FailedOpen{"missing_file_shared", 4, false, ",1200,450", QStringLiteral("找不到文件")},
                      FailedOpen{"missing_file_own_runner", 3, false, ",1200,450", QStringLiteral("找不到文件")},
                      FailedOpen{"width_beyond_8K", 4, true, ",9000,450", QStringLiteral("截图尺寸无效:9000x450")},
                      FailedOpen{"height_beyond_8K", 3, true, ",800,8193", QStringLiteral("截图尺寸无效:800x8193")},
                      FailedOpen{"no_size", 4, true, "", QStringLiteral("截图尺寸无效:0x0")},
                      FailedOpen{"negative_size", 4, true, ",-800,450", QStringLiteral("截图尺寸无效:-800x450")},
                      FailedOpen{"no_office_suite_shared", 4, true, ",1200,450", QStringLiteral("无法启动ppt的Com组件"), true},
                      FailedOpen{"no_office_suite_own_runner", 3, true, ",1200,450", QStringLiteral("无法启动ppt的Com组件"),
                                 true}),
    [](const ::testing::TestParamInfo<FailedOpen>& info) { return std::string(info.param.name); });

}  // namespace

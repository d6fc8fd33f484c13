// A live slide show end to end: the main program's office server starts the
// real runner for a capture, the runner answers with the slide count and the
// narrowed size, and the slide commands the server sends move the picture and
// the slide number in the frame block; closing the client ends the runner.
#include "capturesupport.h"

#include "media/office/officeserver.h"
#include "officerunner/protocol/officeframeblock.h"
#include "platform/officeconvert.h"

#include <QFile>
#include <QMutex>

#include <gtest/gtest.h>

using namespace CaptureTest;

namespace {

// The answers of the client, recorded on the server's worker thread.
class Recorded
{
public:
    void add(bool success, const QString& reason)
    {
        const QMutexLocker guard(&m_mutex);
        m_answers.append(qMakePair(success, reason));
    }
    QList<QPair<bool, QString>> answers() const
    {
        const QMutexLocker guard(&m_mutex);
        return m_answers;
    }

private:
    mutable QMutex m_mutex;
    QList<QPair<bool, QString>> m_answers;
};

// Whether the block comes to hold a fresh frame of slide; if not, what it
// last held and what the runner wrote, to tell a show that did not move from
// a command that did not arrive.
::testing::AssertionResult frameShows(const QString& key, int width, int height, int slide, const QString& logFolder)
{
    std::optional<Frame> last;
    if (waitFor([&] {
            last = readBlock(key, width, height);
            return last && last->taken == 0 && last->slide == slide && slideShownIn(last->picture) == slide;
        }))
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "slide " << slide << " not shown; ";
    if (last)
        failure << "the block last held slide number " << last->slide << ", taken " << int(last->taken)
                << ", a picture of slide " << slideShownIn(last->picture);
    else
        failure << "no block";
    return failure << "\nthe runner's log:\n" << runnerLogIn(logFolder).toStdString();
}

TEST(CaptureThroughTheOfficeServer, TheSharedRunnerPlaysTheShowTheServerAsksFor)
{
    if (OstPlatform::officeConverterProgram().isEmpty())
        GTEST_SKIP() << "the office suite is not installed";
    QTemporaryDir dir;
    const QString document = writePresentation(dir.path());
    VOfficeServer::Settings settings = VOfficeServer::Settings::defaults();
    settings.runnerProgram = QStringLiteral(OST_DOVRELAN_PROGRAM);
    settings.logFolder = dir.filePath(QStringLiteral("Log/Office"));
    settings.connectWaitMs = 10000;
    settings.killGraceMs = 10000;
    VOfficeServer server(settings);

    auto recorded = std::make_shared<Recorded>();
    auto client = QSharedPointer<VOfficeClient>::create([recorded](bool success, const QString& reason) {
        recorded->add(success, reason);
        return true;
    });
    const QString key = uniqueKey("served");
    server.requestCapture(client, document, key + QStringLiteral(",1201,450"));
    ASSERT_TRUE(waitFor([&] { return !recorded->answers().isEmpty(); }, 60000));
    EXPECT_EQ(recorded->answers().first(), qMakePair(true, QStringLiteral("3X797X447")));
    const std::optional<OfficeFrameBlock::CaptureReply> size =
        OfficeFrameBlock::parseCaptureReply(recorded->answers().first().second);
    ASSERT_TRUE(size);

    server.postMessage(client, 6);
    EXPECT_TRUE(frameShows(key, size->width, size->height, 1, settings.logFolder));
    for (const auto& [move, slide] : QList<QPair<std::function<void()>, int>>{
             {[&] { server.nextPage(client); }, 2},
             {[&] { server.gotoPage(client, 3); }, 3},
             {[&] { server.previousPage(client); }, 2}}) {
        ASSERT_TRUE(markTaken(key, size->width, size->height));
        move();
        EXPECT_TRUE(frameShows(key, size->width, size->height, slide, settings.logFolder));
    }

    // Its last capture closed, the runner ends by itself and its block goes.
    server.closeClient(client);
    EXPECT_TRUE(waitFor([&] { return !blockExists(key); }));
    EXPECT_TRUE(waitFor([&] { return runnerLogIn(settings.logFolder).contains(QStringLiteral("Dovrelan运行结束!")); }));
    EXPECT_EQ(recorded->answers().size(), 1);
}

// The office server with a stand-in for the program's answer wait: long, so
// that an answer that comes only from the wait cannot pass for one at once.
VOfficeServer::Settings liveSettings(const QTemporaryDir& dir)
{
    VOfficeServer::Settings settings = VOfficeServer::Settings::defaults();
    settings.runnerProgram = QStringLiteral(OST_DOVRELAN_PROGRAM);
    settings.logFolder = dir.filePath(QStringLiteral("Log/Office"));
    settings.connectWaitMs = 10000;
    settings.killGraceMs = 10000;
    settings.answerTimeoutMs = 30 * 60 * 1000;
    return settings;
}

QSharedPointer<VOfficeClient> recordingClient(const std::shared_ptr<Recorded>& recorded)
{
    return QSharedPointer<VOfficeClient>::create([recorded](bool success, const QString& reason) {
        recorded->add(success, reason);
        return true;
    });
}

// Two live presentations, the first a damaged file: it fails with its own
// reason as soon as the runner has looked at it, and the second, which waited
// behind it, plays and follows its slide commands.
TEST(CaptureThroughTheOfficeServer, TwoLiveShowsTheFirstDamagedTheSecondPlays)
{
    if (OstPlatform::officeConverterProgram().isEmpty())
        GTEST_SKIP() << "the office suite is not installed";
    QTemporaryDir dir;
    const QString document = writePresentation(dir.path());
    const QString damaged = dir.filePath(QStringLiteral("damaged.pptx"));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("PK\x03\x04\x14\x00\x06\x00this is no", 18));
    }
    const VOfficeServer::Settings settings = liveSettings(dir);
    VOfficeServer server(settings);
    auto first = std::make_shared<Recorded>();
    auto second = std::make_shared<Recorded>();
    auto firstClient = recordingClient(first);
    auto secondClient = recordingClient(second);
    const QString firstKey = uniqueKey("damaged");
    const QString secondKey = uniqueKey("playing");
    server.requestCapture(firstClient, damaged, firstKey + QStringLiteral(",1201,450"));
    server.requestCapture(secondClient, document, secondKey + QStringLiteral(",1201,450"));

    ASSERT_TRUE(waitFor([&] { return !first->answers().isEmpty(); }, 60000)) << runnerLogIn(settings.logFolder).toStdString();
    EXPECT_FALSE(first->answers().first().first);
    const QString reason = first->answers().first().second;
    EXPECT_NE(reason, VOfficeServer::TimedOutText);
    EXPECT_NE(reason, VOfficeServer::RunnerLostText);
    EXPECT_FALSE(reason.isEmpty());

    ASSERT_TRUE(waitFor([&] { return !second->answers().isEmpty(); }, 60000)) << runnerLogIn(settings.logFolder).toStdString();
    ASSERT_EQ(second->answers().first(), qMakePair(true, QStringLiteral("3X797X447")));
    server.postMessage(secondClient, 6);
    EXPECT_TRUE(frameShows(secondKey, 797, 447, 1, settings.logFolder));
    ASSERT_TRUE(markTaken(secondKey, 797, 447));
    server.nextPage(secondClient);
    EXPECT_TRUE(frameShows(secondKey, 797, 447, 2, settings.logFolder));
    EXPECT_FALSE(blockExists(firstKey));
    EXPECT_EQ(first->answers().size(), 1);
    EXPECT_EQ(second->answers().size(), 1);
    server.closeClient(firstClient);
    server.closeClient(secondClient);
    EXPECT_TRUE(waitFor([&] { return !blockExists(secondKey); }));
}

// Without the office suite every live presentation fails at once with the
// runner's text for it; none waits for the answer time, none for another.
TEST(CaptureThroughTheOfficeServer, WithoutTheOfficeSuiteEachLiveShowFailsAtOnce)
{
    QTemporaryDir dir;
    const QString document = writePresentation(dir.path());
    const QByteArray path = qgetenv("PATH");
    // The runners the server starts inherit the program's environment.
    qputenv("PATH", "/nonexistent-ost-path");
    const VOfficeServer::Settings settings = liveSettings(dir);
    auto server = std::make_unique<VOfficeServer>(settings);
    QList<std::shared_ptr<Recorded>> recorded;
    QList<QSharedPointer<VOfficeClient>> clients;
    for (int i = 0; i < 3; ++i) {
        recorded.append(std::make_shared<Recorded>());
        clients.append(recordingClient(recorded.last()));
        server->requestCapture(clients.last(), document, uniqueKey("nosuite") + QStringLiteral(",1201,450"));
    }
    const bool answered = waitFor(
        [&] {
            for (const auto& r : recorded)
                if (r->answers().isEmpty())
                    return false;
            return true;
        },
        60000);
    qputenv("PATH", path);
    ASSERT_TRUE(answered) << runnerLogIn(settings.logFolder).toStdString();
    for (const auto& r : recorded)
        EXPECT_EQ(r->answers(), (QList<QPair<bool, QString>>{{false, QStringLiteral("无法启动ppt的Com组件")}}));
    for (const auto& c : clients)
        server->closeClient(c);
    server.reset();
}

}  // namespace

// A live slide show end to end: the main program's office server starts the
// real runner for a capture, the runner answers with the slide count and the
// narrowed size, and the slide commands the server sends move the picture and
// the slide number in the frame block; closing the client ends the runner.
#include "capturesupport.h"

#include "media/office/officeserver.h"
#include "officerunner/protocol/officeframeblock.h"
#include "platform/officeconvert.h"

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

}  // namespace

// A live slide show end to end: the main program's office server starts the
// real runner for a capture, the runner answers with the slide count and the
// narrowed size, and the slide commands the server sends move the picture and
// the slide number in the frame block; closing the client ends the runner.
#include "capturesupport.h"

#include "media/office/officeserver.h"
#include "officerunner/protocol/officeframeblock.h"
#include "platform/officeconvert.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <gtest/gtest.h>

using namespace CaptureTest;

namespace {

struct Answers
{
    QMutex mutex;
    QList<QPair<bool, QString>> list;
    int disconnects = 0;

    int count()
    {
        QMutexLocker lock(&mutex);
        return list.size();
    }
    QPair<bool, QString> first()
    {
        QMutexLocker lock(&mutex);
        return list.value(0);
    }
};

bool frameShows(const QString& key, int width, int height, int slide)
{
    return waitFor([&] {
        const std::optional<Frame> frame = readBlock(key, width, height);
        return frame && frame->taken == 0 && frame->slide == slide && slideShownIn(frame->picture) == slide;
    });
}

QString runnerLog(const QString& folder)
{
    QString all;
    const QDir logs(folder);
    for (const QString& name : logs.entryList({QStringLiteral("log_*")}, QDir::Files, QDir::Name)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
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

    auto answers = std::make_shared<Answers>();
    auto client = QSharedPointer<VOfficeClient>::create(
        [answers](bool success, const QString& reason) {
            QMutexLocker lock(&answers->mutex);
            answers->list.append({success, reason});
            return true;
        },
        [answers] {
            QMutexLocker lock(&answers->mutex);
            ++answers->disconnects;
        });
    const QString key = uniqueKey("served");
    server.requestCapture(client, document, key + QStringLiteral(",1201,450"));
    ASSERT_TRUE(waitFor([&] { return answers->count() == 1; }, 60000));
    EXPECT_EQ(answers->first(), qMakePair(true, QStringLiteral("3X801X450")));
    const std::optional<OfficeFrameBlock::CaptureReply> size = OfficeFrameBlock::parseCaptureReply(answers->first().second);
    ASSERT_TRUE(size);

    server.postMessage(client, 6);
    EXPECT_TRUE(frameShows(key, size->width, size->height, 1));
    for (const auto& [move, slide] : QList<QPair<std::function<void()>, int>>{
             {[&] { server.nextPage(client); }, 2},
             {[&] { server.gotoPage(client, 3); }, 3},
             {[&] { server.previousPage(client); }, 2}}) {
        ASSERT_TRUE(markTaken(key, size->width, size->height));
        move();
        EXPECT_TRUE(frameShows(key, size->width, size->height, slide)) << "slide " << slide;
    }

    // Its last capture closed, the runner ends by itself and its block goes.
    server.closeClient(client);
    EXPECT_TRUE(waitFor([&] { return !blockExists(key); }));
    EXPECT_TRUE(waitFor([&] { return runnerLog(settings.logFolder).contains(QStringLiteral("Dovrelan运行结束!")); }));
    EXPECT_EQ(answers->count(), 1);
}

}  // namespace

// A live slide show of a presentation whose picture lies at an address of
// this machine (tests/linkeddocuments.py, a listener of the test counting
// every connection there), played by the real runner and the installed
// office suite: the show plays its grey slide with the picture missing and
// nothing reaches the listener. While it plays, the suite's pipe and profile
// lie in the runner's private folder (its user's alone), none in the system's
// temporary folder; a runner killed with its show leaves that folder, and the
// next runner's start removes it.
#include "capturesupport.h"

#include "officerunner/protocol/officeframeblock.h"
#include "platform/machineload.h"
#include "platform/officeconvert.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace CaptureTest;

namespace {

// The runner's private folder, as its log names it; empty while it has not.
QString privateFolderOf(const RunnerSession& session)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("私有目录:(\\S+)")).match(session.log());
    return match.hasMatch() ? match.captured(1) : QString();
}

// The pipe files of this user's office suites in the system's temporary
// folders that were not among before (a runner's start may remove old ones).
QStringList newSuitePipes(const QStringList& before = {})
{
    QStringList pipes;
    for (const char* shared : {"/tmp", "/var/tmp"}) {
        const QDir folder(QString::fromLatin1(shared));
        for (const QString& name :
             folder.entryList({QStringLiteral("OSL_PIPE_%1_ostoffice*").arg(::geteuid())}, QDir::System | QDir::Hidden))
            if (!before.contains(folder.filePath(name)))
                pipes << folder.filePath(name);
    }
    return pipes;
}

struct FolderContents
{
    QStringList pipes;
    QStringList profiles;
    // Folders and files that others than their user may read.
    QStringList open;
};

FolderContents contentsOf(const QString& folder)
{
    FolderContents contents;
    if ((QFileInfo(folder).permissions() & 0x0077) != 0)
        contents.open << folder;
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat facts {};
        if (::lstat(QFile::encodeName(path).constData(), &facts) != 0)
            continue;
        if (S_ISSOCK(facts.st_mode) && it.fileName().startsWith(QLatin1String("OSL_PIPE_")))
            contents.pipes << path;
        if (it.fileName() == QLatin1String("registrymodifications.xcu"))
            contents.profiles << path;
        if ((S_ISDIR(facts.st_mode) || S_ISREG(facts.st_mode)) && (facts.st_mode & 077) != 0)
            contents.open << QStringLiteral("%1 %2").arg(path).arg(facts.st_mode & 0777, 0, 8);
    }
    return contents;
}

TEST(LiveShowConfinement, ALinkedPictureIsNotFetchedAndTheSuiteKeepsToTheRunnersFolder)
{
    if (OstPlatform::officeConverterProgram().isEmpty())
        GTEST_SKIP() << "the office suite is not installed";
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    int connections = 0;
    const auto takeConnections = [&] {
        while (QTcpSocket* socket = listener.nextPendingConnection()) {
            ++connections;
            socket->abort();
            delete socket;
        }
    };
    QObject::connect(&listener, &QTcpServer::newConnection, takeConnections);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(OST_SOURCE_DIR "/tests/linkeddocuments.py"), folder.path(),
                  QStringLiteral("http://127.0.0.1:%1").arg(listener.serverPort())});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList pipesBefore = newSuitePipes();

    const QString key = uniqueKey("linked");
    QString privateFolder;
    {
        RunnerSession session;
        ASSERT_TRUE(session.start()) << session.error().toStdString();
        session.open(int(OfficeDocumentKind::PowerPointShow), folder.filePath(QStringLiteral("linked.pptx")),
                     QStringLiteral("%1,960,540").arg(key));
        const std::optional<OfficeReply> reply = session.nextReply(OstPlatform::MachineLoad::stretchedMs(120000));
        ASSERT_TRUE(reply) << session.log().toStdString();
        ASSERT_EQ(reply->code, 0) << reply->reason.toStdString();
        const std::optional<OfficeFrameBlock::CaptureReply> size = OfficeFrameBlock::parseCaptureReply(reply->reason);
        ASSERT_TRUE(size) << reply->reason.toStdString();
        session.command(OfficeMessageType::Shown, QString());
        // The slide's grey background fills the frame but for the missing picture's place.
        std::optional<Frame> frame;
        const bool grey = waitFor([&] {
            frame = readBlock(key, size->width, size->height);
            if (!frame || frame->picture.isNull())
                return false;
            int count = 0;
            for (int y = 0; y < frame->picture.height(); y += 4)
                for (int x = 0; x < frame->picture.width(); x += 4) {
                    const QColor colour = frame->picture.pixelColor(x, y);
                    count += qAbs(colour.red() - 128) < 10 && colour.saturation() < 20;
                }
            return count > (frame->picture.width() / 4) * (frame->picture.height() / 4) / 2;
        });
        if (frame && !frame->picture.isNull())
            frame->picture.save(QStringLiteral(OST_SCREENSHOT_DIR "/live-linked.png"));
        EXPECT_TRUE(grey) << "the linked slide's grey background is not in the frame";

        privateFolder = privateFolderOf(session);
        ASSERT_FALSE(privateFolder.isEmpty()) << session.log().toStdString();
        const FolderContents contents = contentsOf(privateFolder);
        EXPECT_FALSE(contents.pipes.isEmpty()) << "no pipe of the suite in " << privateFolder.toStdString();
        EXPECT_FALSE(contents.profiles.isEmpty()) << "no profile of the suite in " << privateFolder.toStdString();
        EXPECT_TRUE(contents.open.isEmpty()) << contents.open.join('\n').toStdString();
        EXPECT_TRUE(newSuitePipes(pipesBefore).isEmpty()) << newSuitePipes(pipesBefore).join(QLatin1Char(' ')).toStdString();

        // Killed with its show, the runner leaves its folder behind.
        const QList<qint64> started = descendantsOf(session.runnerPid());
        ::kill(pid_t(session.runnerPid()), SIGKILL);
        ASSERT_TRUE(session.waitForExit());
        EXPECT_TRUE(waitFor([&] { return stillRunning(started).isEmpty(); }, 30000))
            << commandOf(stillRunning(started).value(0)).toStdString();
        EXPECT_TRUE(QFileInfo::exists(privateFolder));
    }
    QCoreApplication::processEvents();
    takeConnections();
    EXPECT_EQ(connections, 0) << "the show fetched its linked picture";

    // The next runner's start removes it.
    RunnerSession next;
    ASSERT_TRUE(next.start()) << next.error().toStdString();
    EXPECT_TRUE(waitFor([&] { return !privateFolderOf(next).isEmpty(); }, 30000)) << next.log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(privateFolder)) << privateFolder.toStdString();
    const QString nextFolder = privateFolderOf(next);
    EXPECT_TRUE(QFileInfo::exists(nextFolder));
    EXPECT_EQ(QFileInfo(nextFolder).permissions() & 0x0077, QFileDevice::Permissions());
    // A runner that ends as it should takes its folder with it.
    next.disconnect();
    ASSERT_TRUE(next.waitForExit());
    EXPECT_FALSE(QFileInfo::exists(nextFolder)) << nextFolder.toStdString();
    EXPECT_TRUE(newSuitePipes(pipesBefore).isEmpty()) << newSuitePipes(pipesBefore).join(QLatin1Char(' ')).toStdString();
}

}  // namespace

// The real runner program against a stand-in office server written in Python
// from the protocol alone (fakeserver.py): it listens on a local socket,
// starts dovrelan with the socket's path, its log folder and a one-time
// token, and plays one scenario. The heartbeat watch is shortened for these
// runs.
#include "platform/machineload.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Scenario
{
    const char* name;
    int watchdogMs;
};

void PrintTo(const Scenario& s, std::ostream* os)
{
    *os << s.name;
}

QString runScenario(const QStringList& extra, const QString& folder, bool* passed)
{
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral(OST_SOURCE_DIR "/tests/officerunner/runner/fakeserver.py"),
                          QStringLiteral("--runner"), QStringLiteral(OST_DOVRELAN_PROGRAM),
                          QStringLiteral("--dir"), folder};
    server.start(QStringLiteral("/usr/bin/python3"), arguments + extra);
    // The scenarios stretch their own waits with the machine's load as the
    // office server does; this one outlasts theirs.
    const int limitMs = std::min(OstPlatform::MachineLoad::stretchedMs(180000), 900000);
    const bool ended = server.waitForFinished(limitMs);
    if (!ended)
        server.kill();
    server.waitForFinished(5000);
    const QString output = QString::fromUtf8(server.readAll());
    *passed = ended && server.exitStatus() == QProcess::NormalExit && server.exitCode() == 0 &&
              output.contains(QLatin1String("PASS"));
    return output;
}

class RunnerProcess : public ::testing::TestWithParam<Scenario>
{
};

TEST_P(RunnerProcess, Scenario)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    bool passed = false;
    const QString output = runScenario({QStringLiteral("--scenario"), QString::fromLatin1(GetParam().name),
                                        QStringLiteral("--watchdog"), QString::number(GetParam().watchdogMs)},
                                       folder.path(), &passed);
    EXPECT_TRUE(passed) << output.toStdString();
}

// split-close: a close message over two reads acts only when whole.
// glued-open: heartbeat, open and heartbeat in one read; one failure reply for
//   a kind this platform has no converter for, then the runner ends.
// heartbeats-keep: heartbeats glued behind frames keep the runner; it ends one
//   watch time after the last.
// no-heartbeat: messages without heartbeats do not keep it.
// bad-token: the server turns the runner away; it ends cleanly (exit 0).
// garbage: frames that are no messages are ignored.
// flood: more than the receive buffer holds without a frame end ends it.
// no-server: nothing listens: it ends at once.
// frames-flood: thousands of whole and broken frames in writes of every size,
//   then an open that is answered.
INSTANTIATE_TEST_SUITE_P(FakeServer, RunnerProcess,
                         ::testing::Values(Scenario{"split-close", 30000}, Scenario{"glued-open", 30000},
                                           Scenario{"heartbeats-keep", 1500}, Scenario{"no-heartbeat", 1500},
                                           Scenario{"bad-token", 30000}, Scenario{"garbage", 30000},
                                           Scenario{"flood", 30000}, Scenario{"no-server", 30000},
                                           Scenario{"frames-flood", 30000}),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

}  // namespace

#ifdef OST_HAVE_OFFICE_CONVERTERS
namespace {

// One small text document written at test time (the office suite opens plain
// text as a text document), shared by the cases below.
class RunnerConversion : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        document = folder->filePath("letter.txt");
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Office runner page one\n\nA small text document made by the test.\n");
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }

    static QTemporaryDir* folder;
    static QString document;
};
QTemporaryDir* RunnerConversion::folder = nullptr;
QString RunnerConversion::document;

TEST_F(RunnerConversion, ATextDocumentBecomesPagesWithOneSuccessReply)
{
    QTemporaryDir work;
    const QString cache = work.filePath("cache");
    ASSERT_TRUE(QDir().mkpath(cache));
    bool passed = false;
    const QString output = runScenario({QStringLiteral("--scenario"), QStringLiteral("convert"),
                                        QStringLiteral("--kind"), QStringLiteral("0"), QStringLiteral("--document"),
                                        document, QStringLiteral("--argument"), cache},
                                       work.path(), &passed);
    EXPECT_TRUE(passed) << output.toStdString();
    EXPECT_TRUE(QFile::exists(cache + "/1.png"));
    EXPECT_TRUE(QFile::exists(cache + "/done.txt"));
}

TEST_F(RunnerConversion, ACloseDuringTheConversionEndsOnlyTheOfficeProcessesTheRunnerStarted)
{
    QTemporaryDir work;
    const QString cache = work.filePath("cache");
    ASSERT_TRUE(QDir().mkpath(cache));
    bool passed = false;
    const QString output = runScenario({QStringLiteral("--scenario"), QStringLiteral("convert-closed"),
                                        QStringLiteral("--kind"), QStringLiteral("0"), QStringLiteral("--document"),
                                        document, QStringLiteral("--argument"), cache},
                                       work.path(), &passed);
    EXPECT_TRUE(passed) << output.toStdString();
}

}  // namespace
#endif

// The office converter runner: a real workbook converted by the installed
// office suite, and stand-in converters (shell scripts) for what the suite
// will not do on demand: hang past the time-out, fail, or show how it was
// called.
#include "platform/officeconvert.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <cstring>
#include <memory>
#include <functional>

using OstPlatform::OfficeConversion;
using OstPlatform::OfficeConversionResult;
using OstPlatform::OfficeConverter;

namespace {

// Debian's own interpreter, which has openpyxl.
const char kPython[] = "/usr/bin/python3";

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool waitFor(const std::function<bool()>& condition, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return true;
}

// Whether the process runs: a zombie (killed, not yet reaped by whoever
// adopted it) counts as ended.
bool alive(qint64 pid)
{
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.isEmpty())
        return false;
    const int close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) != "Z";
}

QString writeScript(const QTemporaryDir& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

class OfficeConvertTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(OfficeConvertTest, ConvertsAWorkbookToHtmlWithTheInstalledSuite)
{
    if (OstPlatform::officeConverterProgram().isEmpty() || !QFileInfo::exists(kPython))
        GTEST_SKIP() << "soffice or Debian's python3 missing";
    // A name with a space and shell characters: it must reach the converter
    // as one argument, untouched.
    const QString workbook = dir.filePath(QStringLiteral("sales $(x) 1.xlsx"));
    QProcess python;
    python.start(kPython, {QStringLiteral("-c"),
                           QStringLiteral("import openpyxl,sys\nwb=openpyxl.Workbook()\nws=wb.active\n"
                                          "ws['A1']='north'\nws['B2']='south'\nwb.save(sys.argv[1])\n"),
                           workbook});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    QDir().mkpath(dir.filePath(QStringLiteral("out")));

    OfficeConverter converter;
    const OfficeConversionResult result = converter.run(
        {workbook, QStringLiteral("html:HTML (StarCalc)"), dir.filePath(QStringLiteral("out")), 120000});
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.outputFile, dir.filePath(QStringLiteral("out/sales $(x) 1.html")));
    const QByteArray html = readAll(result.outputFile);
    EXPECT_TRUE(html.contains("north")) << html.left(400).constData();
    EXPECT_TRUE(html.contains("south"));
    EXPECT_FALSE(converter.isRunning());
}

TEST_F(OfficeConvertTest, PassesPathsAsArgumentsWithAPrivateProfileWithoutMacros)
{
    // The stand-in records its arguments, the profile's settings and how it
    // finds itself confined into the output folder (the one folder besides
    // its profile it may write), then writes the output as the converter
    // would.
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const QString args = QDir(out).filePath(QStringLiteral("args.txt"));
    const QString confined = QDir(out).filePath(QStringLiteral("confined.txt"));
    const QString script = writeScript(
        dir, QStringLiteral("conv"),
        QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n"
                       "profile=$(printf '%s' \"$1\" | sed 's|^-env:UserInstallation=file://||; s|%20| |g')\n"
                       "cp \"$profile/user/registrymodifications.xcu\" '%2'\n"
                       "touch /tmp/ost-standin-$$ 2>/dev/null && echo tmp writable >> '%3' || echo tmp read-only >> '%3'\n"
                       "touch \"$OSL_SOCKET_PATH/pipe\" && echo pipes writable >> '%3'\n"
                       "echo converted > \"$OUT\"\n")
            .arg(args, QDir(out).filePath(QStringLiteral("profile.xcu")), confined)
            .toUtf8());
    const QString input = dir.filePath(QStringLiteral("a b;'c\".xlsx"));
    QFile(input).open(QIODevice::WriteOnly);
    qputenv("OUT", QDir(out).filePath(QStringLiteral("a b;'c\".html")).toUtf8());
    OfficeConverter converter;
    converter.setProgram(script);
    const OfficeConversionResult result = converter.run({input, QStringLiteral("html:HTML (StarCalc)"), out, 20000});
    qunsetenv("OUT");
    ASSERT_TRUE(result.ok) << result.error.toStdString();

    const QStringList seen = QString::fromUtf8(readAll(args)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(seen.size(), 5);
    EXPECT_TRUE(seen.first().startsWith(QLatin1String("-env:UserInstallation=file:///")));
    EXPECT_EQ(seen.last(), input);
    for (const char* option : {"--headless", "--norestore", "--nofirststartwizard", "--convert-to", "--outdir"})
        EXPECT_TRUE(seen.contains(QLatin1String(option))) << option;
    EXPECT_EQ(seen.at(seen.indexOf(QStringLiteral("--outdir")) + 1), out);
    const QByteArray settings = readAll(QDir(out).filePath(QStringLiteral("profile.xcu")));
    EXPECT_TRUE(settings.contains("DisableMacrosExecution")) << settings.constData();
    EXPECT_TRUE(settings.contains("BlockUntrustedRefererLinks")) << settings.constData();
    EXPECT_EQ(readAll(confined), QByteArray("tmp read-only\npipes writable\n"));
    // The profile is thrown away with the run.
    const QString profile = QUrl(seen.first().mid(int(strlen("-env:UserInstallation=")))).toLocalFile();
    EXPECT_FALSE(profile.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(profile));
}

// The import filter and a profile kept by the caller reach the converter:
// "--infilter=" before the target, the caller's folder as the profile, kept
// after the run.
TEST_F(OfficeConvertTest, PassesTheImportFilterAndAKeptProfile)
{
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const QString args = QDir(out).filePath(QStringLiteral("args.txt"));
    const QString script = writeScript(
        dir, QStringLiteral("conv"),
        QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\necho converted > \"$OUT\"\n")
            .arg(args)
            .toUtf8());
    const QString input = dir.filePath(QStringLiteral("letter.docx"));
    QFile(input).open(QIODevice::WriteOnly);
    const QString profile = dir.filePath(QStringLiteral("kept profile"));
    qputenv("OUT", QDir(out).filePath(QStringLiteral("letter.pdf")).toUtf8());
    OfficeConverter converter;
    converter.setProgram(script);
    OfficeConversion request{input, QStringLiteral("pdf"), out, 20000};
    request.importFilter = QStringLiteral("MS Word 2007 XML");
    request.profileFolder = profile;
    const OfficeConversionResult result = converter.run(request);
    qunsetenv("OUT");
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    const QStringList seen = QString::fromUtf8(readAll(args)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const int filter = seen.indexOf(QStringLiteral("--infilter=MS Word 2007 XML"));
    ASSERT_GE(filter, 0);
    EXPECT_LT(filter, seen.indexOf(QStringLiteral("--convert-to")));
    EXPECT_EQ(QUrl(seen.first().mid(int(strlen("-env:UserInstallation=")))).toLocalFile(), profile);
    EXPECT_TRUE(QFileInfo::exists(profile + QStringLiteral("/user/registrymodifications.xcu")));
}

// The profile on its own (the suite run by hand, unconfined): documents
// whose pictures lie at an address of a listener the test counts connections
// on. With the profile's settings the suite fetches none of them; without the
// setting against links from documents it does (so the count can see a
// fetch). A picture an OpenDocument file links is fetched whatever the
// profile says: the confinement keeps that one from the network
// (childconfinement_test.cpp, the converters' tests).
TEST_F(OfficeConvertTest, TheProfileAloneKeepsTheSuiteFromFetchingLinkedPictures)
{
    if (OstPlatform::officeConverterProgram().isEmpty() || !QFileInfo::exists(kPython))
        GTEST_SKIP() << "soffice or Debian's python3 missing";
    // Counts every connection and answers each request as a web server
    // that has nothing there would, so that a suite that fetches goes on.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = listener.nextPendingConnection()) {
            ++connections;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    const auto takeConnections = [] { QCoreApplication::processEvents(); };
    QProcess python;
    python.start(kPython, {QStringLiteral(OST_LINKED_DOCUMENTS), dir.path(),
                           QStringLiteral("http://127.0.0.1:%1").arg(listener.serverPort())});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    // The suite by hand, waiting in an event loop so that the listener takes what comes.
    const auto convert = [&](const QString& document, const QString& profile) {
        // In a session of its own, which ends whole with the case.
        QProcess suite;
        suite.start(QStringLiteral("/usr/bin/setsid"),
                    {OstPlatform::officeConverterProgram(),
                     QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                     QStringLiteral("pdf"), QStringLiteral("--outdir"), dir.filePath(QStringLiteral("out")), document});
        EXPECT_TRUE(waitFor([&] { return suite.state() == QProcess::NotRunning; }, 180000))
            << document.toStdString() << suite.readAll().toStdString();
        if (suite.processId() > 0)
            ::kill(-pid_t(suite.processId()), SIGKILL);
        takeConnections();
        return QFileInfo::exists(dir.filePath(QStringLiteral("out/") + QFileInfo(document).completeBaseName() +
                                              QStringLiteral(".pdf")));
    };
    ASSERT_TRUE(OstPlatform::writeOfficeProfile(dir.filePath(QStringLiteral("profile"))));
    for (const char* name : {"linked.docx", "linked.xlsx", "linked.pptx"}) {
        EXPECT_TRUE(convert(dir.filePath(QString::fromLatin1(name)), dir.filePath(QStringLiteral("profile")))) << name;
        EXPECT_EQ(connections, 0) << name;
    }
    // The same profile without its setting against links from documents.
    ASSERT_TRUE(OstPlatform::writeOfficeProfile(dir.filePath(QStringLiteral("open-profile"))));
    QFile settings(dir.filePath(QStringLiteral("open-profile/user/registrymodifications.xcu")));
    ASSERT_TRUE(settings.open(QIODevice::ReadWrite));
    QList<QByteArray> lines = settings.readAll().split('\n');
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QByteArray& line) { return line.contains("BlockUntrustedRefererLinks"); }),
                lines.end());
    ASSERT_TRUE(settings.resize(0));
    settings.write(lines.join('\n'));
    settings.close();
    EXPECT_TRUE(convert(dir.filePath(QStringLiteral("linked.docx")), dir.filePath(QStringLiteral("open-profile"))));
    EXPECT_GT(connections, 0) << "the suite without the setting fetched nothing: the count sees no fetch";
    // The profile is its user's alone.
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("profile"))).permissions() & 0x0077, QFileDevice::Permissions());
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("profile/user/registrymodifications.xcu"))).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOwner),
              QFileDevice::Permissions());
}

// Text named as a document: the suite's own detection reads it as text; with
// the document format's import filter it is refused.
TEST_F(OfficeConvertTest, AnImportFilterReadsOnlyItsFormat)
{
    if (OstPlatform::officeConverterProgram().isEmpty())
        GTEST_SKIP() << "soffice missing";
    const QString input = dir.filePath(QStringLiteral("letter.docx"));
    QFile text(input);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("plain words that are no document\n");
    text.close();
    QDir().mkpath(dir.filePath(QStringLiteral("guessed")));
    QDir().mkpath(dir.filePath(QStringLiteral("refused")));
    OfficeConverter converter;
    EXPECT_TRUE(converter.run({input, QStringLiteral("pdf"), dir.filePath(QStringLiteral("guessed")), 120000}).ok);
    OfficeConversion strict{input, QStringLiteral("pdf"), dir.filePath(QStringLiteral("refused")), 120000};
    strict.importFilter = QStringLiteral("MS Word 2007 XML");
    const OfficeConversionResult refused = converter.run(strict);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("refused/letter.pdf"))));
}

TEST_F(OfficeConvertTest, KillsAHangingConverterWithWhatItStartedAtTheTimeOut)
{
    const QString pidFile = dir.filePath(QStringLiteral("child.pid"));
    const QString script = writeScript(dir, QStringLiteral("hang"),
                                       QStringLiteral("sleep 300 &\necho $! > '%1'\nsleep 300\n").arg(pidFile).toUtf8());
    const QString input = dir.filePath(QStringLiteral("in.xlsx"));
    QFile(input).open(QIODevice::WriteOnly);
    OfficeConverter converter;
    converter.setProgram(script);
    QDeadlineTimer took(30000);
    const OfficeConversionResult result = converter.run({input, QStringLiteral("html"), dir.path(), 1500});
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_GT(took.remainingTime(), 0);
    const qint64 child = readAll(pidFile).trimmed().toLongLong();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(waitFor([&] { return !alive(child); })) << "the converter's child still runs";
}

TEST_F(OfficeConvertTest, ReportsFailuresWithoutAResult)
{
    const QString input = dir.filePath(QStringLiteral("in.xlsx"));
    QFile(input).open(QIODevice::WriteOnly);
    struct Case
    {
        const char* name;
        QString program;
        QString input;
        const char* errorHas;
    };
    const QString silent = writeScript(dir, QStringLiteral("silent"),
                                       "echo 'Error: source file could not be loaded'\nexit 0\n");
    const QString failing = writeScript(dir, QStringLiteral("failing"), "echo broken\nexit 3\n");
    const Case cases[] = {
        {"converter missing", dir.filePath(QStringLiteral("no-such-converter")), input, "could not start"},
        {"no output written", silent, input, "source file could not be loaded"},
        {"non-zero exit", failing, input, "code 3"},
        {"document missing", silent, dir.filePath(QStringLiteral("gone.xlsx")), "no such document"},
    };
    for (const Case& c : cases) {
        OfficeConverter converter;
        converter.setProgram(c.program);
        int calls = 0;
        OfficeConversionResult result;
        ASSERT_TRUE(converter.start({c.input, QStringLiteral("html"), dir.path(), 20000},
                                    [&](const OfficeConversionResult& r) {
                                        ++calls;
                                        result = r;
                                    }))
            << c.name;
        ASSERT_TRUE(waitFor([&] { return calls > 0; })) << c.name;
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_TRUE(result.error.contains(QLatin1String(c.errorHas))) << c.name << ": " << result.error.toStdString();
    }
}

TEST_F(OfficeConvertTest, RunsOneConversionAtATimeAndCancelsOnDestruction)
{
    const QString pidFile = dir.filePath(QStringLiteral("self.pid"));
    const QString script =
        writeScript(dir, QStringLiteral("slow"), QStringLiteral("echo $$ > '%1'\nsleep 300\n").arg(pidFile).toUtf8());
    const QString input = dir.filePath(QStringLiteral("in.xlsx"));
    QFile(input).open(QIODevice::WriteOnly);
    bool called = false;
    {
        OfficeConverter converter;
        converter.setProgram(script);
        ASSERT_TRUE(converter.start({input, QStringLiteral("html"), dir.path(), 60000},
                                    [&](const OfficeConversionResult&) { called = true; }));
        EXPECT_TRUE(converter.isRunning());
        EXPECT_FALSE(converter.start({input, QStringLiteral("html"), dir.path(), 60000}, {}));
        ASSERT_TRUE(waitFor([&] { return !readAll(pidFile).trimmed().isEmpty(); }));
    }
    const qint64 pid = readAll(pidFile).trimmed().toLongLong();
    EXPECT_TRUE(waitFor([&] { return !alive(pid); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST_F(OfficeConvertTest, AWaitEndedByItsThreadQuittingLeavesTheConverterSafeToDestroy)
{
    // The office runner's worker thread is told to quit while a conversion
    // waits in it: the wait returns a failure, and destroying the converter
    // afterwards kills the conversion instead of touching the ended wait.
    const QString pidFile = dir.filePath(QStringLiteral("self.pid"));
    const QString script =
        writeScript(dir, QStringLiteral("slow"), QStringLiteral("echo $$ > '%1'\nsleep 300\n").arg(pidFile).toUtf8());
    const QString input = dir.filePath(QStringLiteral("in.xlsx"));
    QFile(input).open(QIODevice::WriteOnly);
    std::atomic<bool> returned{false};
    OfficeConversionResult result;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        OfficeConverter converter;
        converter.setProgram(script);
        result = converter.run({input, QStringLiteral("html"), dir.path(), 60000});
        returned = true;
    }));
    thread->start();
    ASSERT_TRUE(waitFor([&] { return !readAll(pidFile).trimmed().isEmpty(); }));
    thread->quit();
    ASSERT_TRUE(thread->wait(20000));
    EXPECT_TRUE(returned);
    EXPECT_FALSE(result.ok);
    const qint64 pid = readAll(pidFile).trimmed().toLongLong();
    EXPECT_TRUE(waitFor([&] { return !alive(pid); }));
}

// The ostrevane program as a process: it shows its splash for a second, then
// the main window; a second start with a project path ends with exit code 0
// and the running instance receives the path on its bus; a fatal signal
// writes the named dump file; a socket left by the killed instance does not
// keep the next start from running.
#include "core/globalinitializer.h"
#include "core/invoker.h"
#include "model/projectmanager.h"
#include "privatehome.h"
#include "floorregistrations.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

QProcessEnvironment programEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = QString::fromStdString(TestEnv::privateHome());
    const QString runtime = home + QStringLiteral("/run");
    QDir().mkpath(runtime);
    ::chmod(runtime.toLocal8Bit().constData(), 0700);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), env.contains(QStringLiteral("DISPLAY")) ? QStringLiteral("xcb")
                                                                                          : QStringLiteral("offscreen"));
    return env;
}

// A started program whose output (both channels) is collected.
struct Program
{
    QProcess process;
    QByteArray output;

    explicit Program(const QStringList& arguments = {})
    {
        process.setProcessEnvironment(programEnvironment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process, &QProcess::readyRead, [this] { output += process.readAll(); });
        process.start(QStringLiteral(OST_PROGRAM_PATH), arguments);
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    bool waitForOutput(const QByteArray& text, int timeoutMs)
    {
        return QTest::qWaitFor([&] { return output.contains(text) || process.state() == QProcess::NotRunning; },
                               timeoutMs)
               && output.contains(text);
    }
};

QString programDumpDir()
{
    return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Ostrevane M7/dump");
}

}  // namespace

TEST(Program, SingleInstanceHandOverCrashDumpAndRestartAfterTheCrash)
{
    QDir(programDumpDir()).removeRecursively();

    QElapsedTimer clock;
    clock.start();
    Program first;
    // The splash (its top rows are the blue band) appears in the middle of the
    // screen before the main window.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint splashBand = screen->geometry().center() + QPoint(0, -150 + 3);
    const bool splashSeen = QTest::qWaitFor(
        [&] {
            return first.output.contains("Main window shown")
                   || screen->grabWindow(0, splashBand.x(), splashBand.y(), 1, 1).toImage().pixelColor(0, 0)
                          == QColor(0x26, 0x87, 0xfe);
        },
        60000);
    EXPECT_TRUE(splashSeen && !first.output.contains("Main window shown")) << "the splash was on screen";
    ASSERT_TRUE(first.waitForOutput("Main window shown", 60000)) << first.output.toStdString();
    EXPECT_GE(clock.elapsed(), 1000) << "the splash stays at least one second";

    // The main window covers the screen from (0, 0): caption on top, status bar at the bottom.
    const QColor caption(0x2b, 0x2a, 0x2a);
    const bool windowSeen = QTest::qWaitFor(
        [&] { return screen->grabWindow(0, screen->geometry().width() / 3, 3, 1, 1).toImage().pixelColor(0, 0) == caption; },
        10000);
    QTest::qWait(1500);  // a load sample or two reach the status bar
    const QImage shot = screen->grabWindow(0).toImage();
    shot.save(QStringLiteral(OST_SCREENSHOT_DIR "/program.png"));
    EXPECT_TRUE(windowSeen);

    // A second start with a project path hands it over and ends with 0.
    const QString project = QString::fromStdString(TestEnv::privateHome()) + QStringLiteral("/shows/opening night.orv");
    QDir().mkpath(QFileInfo(project).path());
    QFile(project).open(QIODevice::WriteOnly);
    Program second({project});
    ASSERT_TRUE(second.process.waitForFinished(20000));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_FALSE(second.output.contains("Main window shown"));
    ASSERT_TRUE(first.waitForOutput("project named on the command line: " + project.toLocal8Bit(), 10000))
        << first.output.toStdString();

    // A fatal signal writes the dump file the crash handler names.
    const qint64 pid = first.process.processId();
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGSEGV);
    ASSERT_TRUE(first.process.waitForFinished(10000));
    EXPECT_EQ(first.process.exitStatus(), QProcess::CrashExit);
    const QStringList dumps = QDir(programDumpDir()).entryList({QStringLiteral("*.dmp")}, QDir::Files);
    ASSERT_EQ(dumps.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^OstrevaneM7_2\\.2\\.0\\.12412_\\d{14}\\.dmp$")).match(dumps.first()).hasMatch())
        << dumps.first().toStdString();

    // The killed instance left its socket behind; the next start still runs,
    // and serves the start after it.
    Program third;
    ASSERT_TRUE(third.waitForOutput("Main window shown", 60000)) << third.output.toStdString();
    Program fourth;
    ASSERT_TRUE(fourth.process.waitForFinished(20000));
    EXPECT_EQ(fourth.process.exitCode(), 0);
    EXPECT_TRUE(third.waitForOutput("handed over its command line", 10000)) << third.output.toStdString();
    EXPECT_EQ(third.process.state(), QProcess::Running);
}

TEST(Program, OpensTheProjectNamedOnItsCommandLine)
{
    // A project made and saved by the real project commands of this process
    // (commands run through the invoker, as in the program).
    InvokerHelper::instance()->enable();
    installLinkedFloors();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString project = dir.filePath(QStringLiteral("from-the-command-line.orv"));
    ASSERT_TRUE(VProjectManager::instance()->createProjectCommand(project));
    VProjectManager::instance()->closeProjectCommand();
    ASSERT_TRUE(QFile::exists(project));

    Program program({project});
    EXPECT_TRUE(program.waitForOutput("opened the project " + project.toLocal8Bit(), 30000))
        << program.output.toStdString();
    EXPECT_EQ(program.process.state(), QProcess::Running);
}

// A service stop or a system shutdown (SIGTERM) and Ctrl+C in a terminal
// (SIGINT) close the program as its close button does: it ends by itself
// with exit code 0, and an unchanged project is left as it was, asking
// nothing (the case of a changed project, whose changes wait for the next
// open, is the operator session's, tests/e2e/signal_close.py).
TEST(Program, SigtermAndSigintCloseItAsItsCloseButtonDoes)
{
    InvokerHelper::instance()->enable();
    installLinkedFloors();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber == SIGTERM ? "SIGTERM" : "SIGINT");
        const QString project = dir.filePath(QStringLiteral("signal-%1.orv").arg(signalNumber));
        ASSERT_TRUE(VProjectManager::instance()->createProjectCommand(project));
        VProjectManager::instance()->closeProjectCommand();
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        file.close();

        Program program({project});
        ASSERT_TRUE(program.waitForOutput("opened the project " + project.toLocal8Bit(), 60000))
            << program.output.toStdString();
        ::kill(pid_t(program.process.processId()), signalNumber);
        ASSERT_TRUE(program.process.waitForFinished(60000)) << "the program did not end on the signal";
        EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.process.exitCode(), 0);
        EXPECT_TRUE(program.output.contains("the program closes as its close button does"))
            << program.output.toStdString();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), saved) << "an unchanged project was written";
    }
}

// A main program that dies during a live slide show: the runner it started
// ends (its connection is gone), and with it the office suite and the X
// server the show ran on. The main program here is the stand-in office
// server written from the protocol alone (fakeserver.py), killed outright as
// a crash would end it.
#include "capturesupport.h"

#include "platform/officeconvert.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace CaptureTest;

namespace {

TEST(LiveShowOfAKilledMainProgram, EndsTheRunnerTheSuiteAndTheXServer)
{
    if (OstPlatform::officeConverterProgram().isEmpty())
        GTEST_SKIP() << "the office suite is not installed";
    QTemporaryDir folder;
    const QString document = writePresentation(folder.path());
    const QString key = uniqueKey("orphan");
    QProcess main;
    main.setProcessChannelMode(QProcess::SeparateChannels);
    main.setReadChannel(QProcess::StandardOutput);
    main.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(OST_SOURCE_DIR "/tests/officerunner/runner/fakeserver.py"), QStringLiteral("--runner"),
                QStringLiteral(OST_DOVRELAN_PROGRAM), QStringLiteral("--dir"), folder.path(),
                QStringLiteral("--scenario"), QStringLiteral("hold_show"), QStringLiteral("--kind"),
                QString::number(int(OfficeDocumentKind::PowerPointShow)), QStringLiteral("--document"), document,
                QStringLiteral("--argument"), key + QStringLiteral(",640,360")});
    ASSERT_TRUE(main.waitForStarted());
    QByteArray said;
    qint64 runner = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            said += main.readAllStandardOutput();
            const int at = said.indexOf("SHOWING ");
            if (at >= 0 && said.indexOf('\n', at) > at)
                runner = said.mid(at + 8, said.indexOf('\n', at) - at - 8).trimmed().toLongLong();
            return runner > 0 || main.state() == QProcess::NotRunning;
        },
        120000));
    ASSERT_GT(runner, 0) << said.toStdString() << main.readAllStandardError().toStdString();

    QList<qint64> show = descendantsOf(runner);
    QStringList commands;
    for (const qint64 pid : show)
        commands << commandOf(pid);
    ASSERT_TRUE(commands.join('\n').contains(QStringLiteral("Xvfb"))) << commands.join('\n').toStdString();
    ASSERT_TRUE(commands.join('\n').contains(QStringLiteral("soffice"))) << commands.join('\n').toStdString();
    show.append(runner);

    main.kill();
    main.waitForFinished();
    EXPECT_TRUE(waitFor([&] { return stillRunning(show).isEmpty(); }, 30000))
        << "still running: " << commandOf(stillRunning(show).value(0)).toStdString();
    EXPECT_TRUE(waitFor([&] { return !blockExists(key); }, 5000));
}

}  // namespace

// An X server of our own: it takes connections only from clients that
// present its cookie (a real client, xdpyinfo, with and without the
// authority file), its one screen has the size asked for, and stop() ends it
// and takes its socket away.
#include "platform/privatexserver.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using OstPlatform::PrivateXServer;

namespace {

// xdpyinfo run against display with the given authority file.
struct Answer
{
    bool connected = false;
    QString output;
};

Answer askServer(const QString& display, const QString& authorityFile)
{
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XAUTHORITY"), authorityFile);
    client.setProcessEnvironment(environment);
    client.start(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), display});
    if (!client.waitForFinished(30000)) {
        client.kill();
        client.waitForFinished();
        return {};
    }
    return {client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0,
            QString::fromLocal8Bit(client.readAllStandardOutput())};
}

TEST(PrivateXServer, LetsInOnlyClientsWithItsCookieAndEndsWithStop)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PrivateXServer server;
    QString error;
    ASSERT_TRUE(server.start(QSize(321, 123), folder.path(), 30000, &error)) << error.toStdString();
    ASSERT_TRUE(server.display().startsWith(QLatin1Char(':')));
    EXPECT_TRUE(server.isRunning());
    EXPECT_EQ(server.cookie().size(), 16);

    const Answer allowed = askServer(server.display(), server.authorityFile());
    EXPECT_TRUE(allowed.connected);
    EXPECT_TRUE(allowed.output.contains(QStringLiteral("dimensions:    321x123 pixels"))) << allowed.output.toStdString();

    // Without the cookie (an empty authority file) the server refuses.
    const QString empty = folder.filePath(QStringLiteral("empty"));
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_FALSE(askServer(server.display(), empty).connected);

    const QString socket = QStringLiteral("/tmp/.X11-unix/X") + server.display().mid(1);
    EXPECT_TRUE(QFile::exists(socket));
    const qint64 pid = server.pid();
    server.stop();
    EXPECT_FALSE(server.isRunning());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
    // Ended by SIGTERM, the server took its socket away.
    EXPECT_FALSE(QFile::exists(socket));
}

TEST(PrivateXServer, RefusesAScreenWithoutSize)
{
    QTemporaryDir folder;
    PrivateXServer server;
    QString error;
    EXPECT_FALSE(server.start(QSize(0, 100), folder.path(), 5000, &error));
    EXPECT_EQ(error, QStringLiteral("no screen size"));
    EXPECT_FALSE(server.isRunning());
}

}  // namespace

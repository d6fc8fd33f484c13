// A confined child process (what the office suite runs in): a shell checks
// from the inside that no address can be reached (a TCP listener of the test
// on 127.0.0.1 counts every connection), that the temporary folder is
// read-only but for the folder it was given, that what it makes there is its
// user's alone, and that it still reads files where they lie. Run by root
// and, through this program started again as "--confinement-probe" that
// drops to the user nobody first, by a user of no privileges (the user
// namespace's way).
#include "platform/childconfinement.h"
#include "platform/childprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// The shell's checks; each line "what value".
const char kChecks[] = R"(
touch /tmp/ost-confined-$$ 2>/dev/null && echo tmp writable || echo tmp read-only
touch "$1/made" && echo made $(stat -c %a "$1/made")
mkdir "$1/folder" && echo folder $(stat -c %a "$1/folder")
echo reads $(head -c 4 "$2")
/usr/bin/python3 -c "
import socket, sys
s = socket.socket()
s.settimeout(3)
print('connect', s.connect_ex(('127.0.0.1', int(sys.argv[1]))))
" "$3"
echo pipes "$OSL_SOCKET_PATH"
)";

// Runs the checks confined, writable only; the shell's lines.
QStringList confinedChecks(const QString& writable, const QString& readable, quint16 port, QString* error)
{
    const std::optional<OstPlatform::ChildConfinement> confinement =
        OstPlatform::ChildConfinement::prepare({writable}, error);
    if (!confinement)
        return {};
    OstPlatform::ChildProcess child;
    OstPlatform::ChildProcess::Options options;
    options.pipeOutput = true;
    options.confinement = &*confinement;
    QStringList environment = QProcess::systemEnvironment();
    environment += OstPlatform::officeConfinementEnvironment(writable);
    options.environment = environment;
    if (!child.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QString::fromLatin1(kChecks), QStringLiteral("checks"), writable, readable,
                      QString::number(port)},
                     options, error))
        return {};
    QStringList lines;
    while (std::optional<QByteArray> line = child.readLine(30000))
        lines << QString::fromLocal8Bit(*line);
    child.waitForExit(30000);
    return lines;
}

struct Expected
{
    QString writable;
    QString readable;
};

void expectConfined(const QStringList& lines, const Expected& expected)
{
    EXPECT_TRUE(lines.contains(QStringLiteral("tmp read-only"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("made 600"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("folder 700"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("reads read"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("pipes ") + expected.writable)) << lines.join('\n').toStdString();
    // Not connected (0): the network has no way to 127.0.0.1.
    bool refused = false;
    for (const QString& line : lines)
        refused = refused || (line.startsWith(QStringLiteral("connect ")) && line != QStringLiteral("connect 0"));
    EXPECT_TRUE(refused) << lines.join('\n').toStdString();
}

class Confinement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
        QObject::connect(&listener, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = listener.nextPendingConnection()) {
                ++connections;
                socket->deleteLater();
            }
        });
        writable = dir.filePath(QStringLiteral("work"));
        readable = dir.filePath(QStringLiteral("document.txt"));
        ASSERT_TRUE(QDir().mkpath(writable));
        QFile document(readable);
        ASSERT_TRUE(document.open(QIODevice::WriteOnly));
        document.write("read me");
    }

    // Connections the listener took once the events were handled.
    int takenConnections()
    {
        QCoreApplication::processEvents();
        return connections;
    }

    QTemporaryDir dir;
    QTcpServer listener;
    int connections = 0;
    QString writable;
    QString readable;
};

TEST_F(Confinement, TheChildReachesNoAddressAndWritesOnlyItsFolder)
{
    QString error;
    const QStringList lines = confinedChecks(writable, readable, listener.serverPort(), &error);
    ASSERT_FALSE(lines.isEmpty()) << error.toStdString();
    expectConfined(lines, {writable, readable});
    EXPECT_EQ(takenConnections(), 0);
    // The same child unconfined reaches the listener: the check can see a connection.
    OstPlatform::ChildProcess open;
    OstPlatform::ChildProcess::Options options;
    options.pipeOutput = true;
    ASSERT_TRUE(open.start(QStringLiteral("/bin/sh"),
                           {QStringLiteral("-c"), QString::fromLatin1(kChecks), QStringLiteral("checks"), writable,
                            readable, QString::number(listener.serverPort())},
                           options));
    QStringList openLines;
    while (std::optional<QByteArray> line = open.readLine(30000))
        openLines << QString::fromLocal8Bit(*line);
    EXPECT_TRUE(openLines.contains(QStringLiteral("connect 0"))) << openLines.join('\n').toStdString();
    EXPECT_TRUE(openLines.contains(QStringLiteral("tmp writable"))) << openLines.join('\n').toStdString();
    EXPECT_EQ(takenConnections(), 1);
    const QStringList left = QDir(QStringLiteral("/tmp")).entryList({QStringLiteral("ost-confined-*")}, QDir::Files);
    for (const QString& name : left)
        QFile::remove(QStringLiteral("/tmp/") + name);
}

TEST_F(Confinement, AUserWithoutPrivilegesIsConfinedAsWell)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the probe drops from root to nobody";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chown(QFile::encodeName(writable).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    QProcess probe;
    probe.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--confinement-probe"), writable, readable, QString::number(listener.serverPort())});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QStringList lines = QString::fromLocal8Bit(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(probe.exitCode(), 0) << lines.join('\n').toStdString() << probe.readAllStandardError().toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("probe uid %1").arg(nobody->pw_uid))) << lines.join('\n').toStdString();
    expectConfined(lines, {writable, readable});
    EXPECT_EQ(takenConnections(), 0);
    EXPECT_EQ(QFileInfo(writable + QStringLiteral("/made")).ownerId(), nobody->pw_uid);
}

TEST(ConfinementPlan, FoldersToWriteMustExist)
{
    QString error;
    EXPECT_FALSE(OstPlatform::ChildConfinement::prepare({QStringLiteral("/nonexistent/ost-folder")}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent/ost-folder"))) << error.toStdString();
}

}  // namespace

// The probe: this program started again by the case above, as root; it
// becomes the user nobody before it confines the checks, and prints their
// lines.
int confinementProbe(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || ::setgroups(0, nullptr) != 0 || ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
        ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
        return 3;
    // As a program its user started: the change of user made it undumpable,
    // which would hand its /proc files to root.
    ::prctl(PR_SET_DUMPABLE, 1);
    QCoreApplication app(argc, argv);
    std::printf("probe uid %u\n", unsigned(::geteuid()));
    QString error;
    const QStringList lines = confinedChecks(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                             quint16(QByteArray(argv[4]).toUInt()), &error);
    for (const QString& line : lines)
        std::printf("%s\n", line.toLocal8Bit().constData());
    if (lines.isEmpty())
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    return lines.isEmpty() ? 4 : 0;
}

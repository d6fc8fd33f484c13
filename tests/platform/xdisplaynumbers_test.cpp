// Display numbers of our own X servers: a number that another server holds in
// any way this process can see (its lock file, its socket file, its abstract
// socket) is never chosen; a server that finds its number locked meanwhile
// ends before it touches the number's socket, and the next number is taken;
// a server in another network namespace, which this one's abstract sockets
// do not reach, cannot take the number of a server started here.
#include "platform/privatexserver.h"
#include "platform/xdisplaynumbers.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace Numbers = OstPlatform::XDisplayNumbers;

namespace {

// A few numbers of the range nobody uses, from a base picked by the code under test itself.
int freeBlock(int size)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int base = Numbers::unused(Numbers::kFirst, Numbers::kLast - size);
        bool free = base >= 0;
        for (int n = base; free && n < base + size; ++n)
            free = Numbers::unused(n, n + 1) == n;
        if (free)
            return base;
    }
    return -1;
}

// Removes the files a case made when it ends, passed or not.
struct Removed
{
    QStringList paths;
    ~Removed()
    {
        for (const QString& path : paths)
            QFile::remove(path);
    }
};

// The inode of a file, 0 when there is none.
ino_t inodeOf(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// An abstract socket of the name an X server of display number listens on.
int abstractListener(int number)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 1) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

TEST(XDisplayNumbers, ANumberHeldByALockASocketFileOrAnAbstractSocketIsNeverChosen)
{
    const int base = freeBlock(4);
    ASSERT_GE(base, 0);
    Removed removed;
    // A lock file (a server of another mount of /tmp's sockets), a socket
    // file (a server of another network namespace), an abstract socket.
    QFile lock(QString::fromStdString(Numbers::lockFile(base)));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(qint64(::getpid())).rightJustified(10) + '\n');
    lock.close();
    removed.paths << lock.fileName();
    QFile socket(QString::fromStdString(Numbers::socketFile(base + 1)));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();
    removed.paths << socket.fileName();
    const int listener = abstractListener(base + 2);
    ASSERT_GE(listener, 0);

    for (int round = 0; round < 50; ++round)
        EXPECT_EQ(Numbers::unused(base, base + 4), base + 3);
    EXPECT_EQ(Numbers::unused(base, base + 3), -1) << "every number of the range is held";
    ::close(listener);
    EXPECT_EQ(Numbers::unused(base + 2, base + 3), base + 2) << "the abstract socket is gone";
}

TEST(XDisplayNumbers, AServerThatFindsItsNumberLockedLeavesItsSocketAloneAndTheNextNumberServes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Removed removed;
    QProcess server;
    int first = -1;
    std::string why;
    const int number = Numbers::start(
        [&](int n) -> long {
            if (first < 0) {
                // Another server locks the number between the choice and the start.
                first = n;
                QFile lock(QString::fromStdString(Numbers::lockFile(n)));
                if (lock.open(QIODevice::WriteOnly))
                    lock.write(QByteArray::number(qint64(::getpid())).rightJustified(10) + '\n');
                removed.paths << lock.fileName();
            }
            server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-nolisten"),
                                                  QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                                  QStringLiteral("64x64x24")});
            return server.waitForStarted(10000) ? long(server.processId()) : 0;
        },
        [&] {
            server.waitForFinished(0);
            return server.state() != QProcess::NotRunning;
        },
        [&] {
            server.kill();
            server.waitForFinished(10000);
        },
        60000, &why);
    ASSERT_GE(number, 0) << why;
    EXPECT_NE(number, first);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Numbers::socketFile(first))))
        << "the refused server listened on the locked number";
    EXPECT_TRUE(Numbers::serves(number, long(server.processId())));
    EXPECT_FALSE(Numbers::serves(first, long(server.processId())));
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_FALSE(Numbers::serves(number, 0));
}

TEST(XDisplayNumbers, AServerInAnotherNetworkNamespaceCannotTakeTheNumberOfOneStartedHere)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "unshare (util-linux) is needed for a network namespace";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    OstPlatform::PrivateXServer here;
    QString error;
    ASSERT_TRUE(here.start(QSize(64, 64), folder.path(), 60000, &error)) << error.toStdString();
    const int number = here.display().mid(1).toInt();
    const ino_t made = inodeOf(Numbers::socketFile(number));
    ASSERT_NE(made, ino_t(0));

    // A server on the same number in a network namespace of its own, where
    // the abstract socket of this one is out of sight.
    QProcess other;
    other.start(unshare, {QStringLiteral("-rn"), QStringLiteral("Xvfb"), here.display(), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("64x64x24")});
    ASSERT_TRUE(other.waitForStarted(10000));
    const bool ended = other.waitForFinished(60000);
    if (!ended)
        other.kill();
    other.waitForFinished(10000);
    if (other.readAllStandardError().contains("unshare"))
        GTEST_SKIP() << "no network namespace can be made here";
    EXPECT_TRUE(ended) << "the other server runs on the number this one holds";
    EXPECT_NE(other.exitCode(), 0);
    EXPECT_EQ(inodeOf(Numbers::socketFile(number)), made) << "the other server replaced this one's socket file";
    EXPECT_TRUE(Numbers::serves(number, long(here.pid())));
}

}  // namespace

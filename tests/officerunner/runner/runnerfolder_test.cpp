// The runner's private folder: its user's alone, held while it lives and
// removed with it; a start removes the folders of runners that were killed
// (their lock held by nobody) and the pipe files their office suites left in
// the system's temporary folder, and leaves alone what still lives: the
// folder of a runner that runs, a pipe somebody listens on, a folder just
// being made.
#include "officerunner/runner/runnerfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QFileDevice::Permissions othersOf(const QString& path)
{
    return QFileInfo(path).permissions() & QFileDevice::Permissions(0x0077);
}

// Sets the modification time of path (a folder or a socket) back by seconds.
void age(const QString& path, int seconds)
{
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

// A socket file at path that nobody listens on: what a killed suite leaves.
void deadPipe(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path.toStdString();
    ::close(fd);
}

QString pipeName()
{
    return QStringLiteral("/tmp/OSL_PIPE_%1_ostoffice%2%3")
        .arg(::geteuid())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

TEST(RunnerFolder, IsItsUsersAloneAndGoesWithIt)
{
    QString path;
    {
        VRunnerFolder folder;
        ASSERT_TRUE(folder.error().isEmpty()) << folder.error().toStdString();
        path = folder.path();
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(QFileInfo(path).absolutePath(), VRunnerFolder::baseFolder());
        EXPECT_EQ(othersOf(path), QFileDevice::Permissions());
        EXPECT_EQ(othersOf(VRunnerFolder::baseFolder()), QFileDevice::Permissions());
        EXPECT_EQ(othersOf(path + QStringLiteral("/lock")), QFileDevice::Permissions());
        // A start beside it leaves a living runner's folder alone.
        VRunnerFolder::removeLeftovers(VRunnerFolder::baseFolder());
        EXPECT_TRUE(QFileInfo(path).isDir());
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(RunnerFolder, AStartRemovesWhatKilledRunsLeftAndNothingThatLives)
{
    VRunnerFolder living;
    ASSERT_FALSE(living.path().isEmpty()) << living.error().toStdString();
    const QDir base(VRunnerFolder::baseFolder());

    // A killed runner's folder: its lock file held by nobody, the suite's
    // profile and pipe folder in it.
    const QString killed = base.filePath(QStringLiteral("r-killed%1").arg(QRandomGenerator::global()->generate()));
    ASSERT_TRUE(QDir().mkpath(killed + QStringLiteral("/w-abcdef/user")));
    QFile lock(killed + QStringLiteral("/lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    QFile profile(killed + QStringLiteral("/w-abcdef/user/registrymodifications.xcu"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.close();
    // A start interrupted before its lock: removed once it is a minute old,
    // kept while it may be a start going on now.
    const QString interrupted = base.filePath(QStringLiteral("r-old%1").arg(QRandomGenerator::global()->generate()));
    const QString starting = base.filePath(QStringLiteral("r-new%1").arg(QRandomGenerator::global()->generate()));
    ASSERT_TRUE(QDir().mkpath(interrupted));
    ASSERT_TRUE(QDir().mkpath(starting));
    age(interrupted, 120);

    // Pipes in the temporary folder: one of a killed suite (old, nobody
    // listens), one somebody listens on, one too young to judge.
    const QString dead = pipeName();
    deadPipe(dead);
    age(dead, 120);
    const QString young = pipeName();
    deadPipe(young);
    QLocalServer listener;
    listener.setSocketOptions(QLocalServer::UserAccessOption);
    const QString heard = pipeName();
    ASSERT_TRUE(listener.listen(heard)) << listener.errorString().toStdString();
    age(heard, 120);

    const VRunnerFolder::Leftovers removed = VRunnerFolder::removeLeftovers(base.path());
    EXPECT_GE(removed.folders, 2);
    EXPECT_GE(removed.pipes, 1);
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_FALSE(QFileInfo::exists(interrupted));
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(starting));
    EXPECT_TRUE(QFileInfo::exists(young));
    EXPECT_TRUE(QFileInfo::exists(heard));
    EXPECT_TRUE(QFileInfo(living.path()).isDir());
    EXPECT_TRUE(QFileInfo::exists(living.path() + QStringLiteral("/lock")));

    listener.close();
    QFile::remove(young);
    QDir(starting).removeRecursively();
}

}  // namespace

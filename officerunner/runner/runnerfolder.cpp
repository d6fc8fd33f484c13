#include "officerunner/runner/runnerfolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A folder or pipe younger than this may belong to a runner that is just
// starting: it is left alone.
constexpr qint64 kSettledSeconds = 60;

const QString kLockName = QStringLiteral("lock");

bool settled(const struct stat& facts)
{
    return QDateTime::currentSecsSinceEpoch() - qint64(facts.st_mtime) >= kSettledSeconds;
}

// Whether anybody listens on the local socket at path.
bool listening(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= int(sizeof address.sun_path))
        return true;  // not ours to judge
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    const bool refused = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                         errno == ECONNREFUSED;
    ::close(fd);
    return !refused;
}

// The folder of a runner that is gone: removed, under its own lock.
bool removeIfGone(const QString& folder)
{
    struct stat facts {};
    const QByteArray name = QFile::encodeName(folder);
    if (::lstat(name.constData(), &facts) != 0 || !S_ISDIR(facts.st_mode) || facts.st_uid != ::geteuid())
        return false;
    const int fd = ::open(QFile::encodeName(folder + QLatin1Char('/') + kLockName).constData(),
                          O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // A runner ends up in its folder's lock at once after making it:
        // without one, the folder is an interrupted start's, once it settled.
        if (errno != ENOENT || !settled(facts))
            return false;
        return QDir(folder).removeRecursively();
    }
    bool removed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        removed = QDir(folder).removeRecursively();
    ::close(fd);
    return removed;
}

}  // namespace

QString VRunnerFolder::baseFolder()
{
    return QDir::tempPath() + QStringLiteral("/ostoffice-%1").arg(::geteuid());
}

VRunnerFolder::Leftovers VRunnerFolder::removeLeftovers(const QString& base)
{
    Leftovers removed;
    const QDir runners(base);
    for (const QString& name : runners.entryList({QStringLiteral("r-*")}, QDir::Dirs | QDir::NoDotAndDotDot |
                                                                                QDir::Hidden | QDir::NoSymLinks)) {
        if (removeIfGone(runners.filePath(name)))
            ++removed.folders;
    }
    // The office suites of earlier runners put their pipes here themselves.
    const QRegularExpression pipeName(
        QStringLiteral("^OSL_PIPE_%1_ostoffice[0-9a-f]{16}$").arg(::geteuid()));
    for (const char* shared : {"/tmp", "/var/tmp"}) {
        const QDir folder(QString::fromLatin1(shared));
        for (const QString& name : folder.entryList({QStringLiteral("OSL_PIPE_*")}, QDir::System | QDir::Hidden)) {
            if (!pipeName.match(name).hasMatch())
                continue;
            const QByteArray path = QFile::encodeName(folder.filePath(name));
            struct stat facts {};
            if (::lstat(path.constData(), &facts) != 0 || !S_ISSOCK(facts.st_mode) || facts.st_uid != ::geteuid() ||
                !settled(facts) || listening(path))
                continue;
            if (::unlink(path.constData()) == 0)
                ++removed.pipes;
        }
    }
    return removed;
}

VRunnerFolder::VRunnerFolder()
{
    QString base = baseFolder();
    const QByteArray baseName = QFile::encodeName(base);
    ::mkdir(baseName.constData(), 0700);
    struct stat facts {};
    const bool ours = ::lstat(baseName.constData(), &facts) == 0 && S_ISDIR(facts.st_mode) &&
                      facts.st_uid == ::geteuid();
    if (ours) {
        ::chmod(baseName.constData(), 0700);
        removeLeftovers(base);
    } else {
        // Someone else's name in a shared folder: a folder of this run's own
        // beside it all the same, left for nobody to find.
        m_error = QStringLiteral("%1 is not this user's folder; the runner's folder is made beside it").arg(base);
        base = QDir::tempPath();
    }
    QByteArray pattern = QFile::encodeName(base + QStringLiteral("/r-XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        m_error = QStringLiteral("cannot make the runner's folder in %1: %2")
                      .arg(base, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    const QString made = QFile::decodeName(pattern);
    m_lock = ::open(QFile::encodeName(made + QLatin1Char('/') + kLockName).constData(),
                    O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lock < 0 || ::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        m_error = QStringLiteral("cannot lock the runner's folder %1: %2")
                      .arg(made, QString::fromLocal8Bit(std::strerror(errno)));
        if (m_lock >= 0)
            ::close(m_lock);
        m_lock = -1;
        QDir(made).removeRecursively();
        return;
    }
    m_path = made;
}

VRunnerFolder::~VRunnerFolder()
{
    remove();
}

void VRunnerFolder::remove()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
    m_path.clear();
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

#include "platform/childconfinement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace OstPlatform {

namespace {

// Writes all of text into the file at path (a /proc file of the process's own).
int writeWhole(const char* path, const std::string& text) noexcept
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const ssize_t n = ::write(fd, text.data(), text.size());
    const int error = n == ssize_t(text.size()) ? 0 : (n < 0 ? errno : EIO);
    ::close(fd);
    return error;
}

// The mount flags of the mount path lies on that a remount must keep (in a
// user namespace they are locked, and a remount without them is refused).
unsigned long keptFlags(const char* path) noexcept
{
    struct statfs facts {};
    if (::statfs(path, &facts) != 0)
        return 0;
    unsigned long flags = 0;
    if (facts.f_flags & ST_NOSUID)
        flags |= MS_NOSUID;
    if (facts.f_flags & ST_NODEV)
        flags |= MS_NODEV;
    if (facts.f_flags & ST_NOEXEC)
        flags |= MS_NOEXEC;
    if (facts.f_flags & ST_NOATIME)
        flags |= MS_NOATIME;
    if (facts.f_flags & ST_NODIRATIME)
        flags |= MS_NODIRATIME;
    if (facts.f_flags & ST_RELATIME)
        flags |= MS_RELATIME;
    return flags;
}

}  // namespace

std::optional<ChildConfinement> ChildConfinement::prepare(const QStringList& writable, QString* error)
{
    ChildConfinement plan;
    for (const QString& folder : writable) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || !QFileInfo(canonical).isDir()) {
            if (error)
                *error = QStringLiteral("no such folder to write into: %1").arg(folder);
            return std::nullopt;
        }
        plan.m_writable.push_back(QFile::encodeName(canonical).toStdString());
    }
    for (const char* shared : {"/tmp", "/var/tmp"}) {
        const QFileInfo folder(QString::fromLatin1(shared));
        if (folder.isDir() && !folder.isSymLink())
            plan.m_readOnly.emplace_back(shared);
    }
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    plan.m_userNamespace = uid != 0;
    plan.m_uidMap = std::to_string(uid) + ' ' + std::to_string(uid) + " 1\n";
    plan.m_gidMap = std::to_string(gid) + ' ' + std::to_string(gid) + " 1\n";
    return plan;
}

int ChildConfinement::enter(const char** step) const noexcept
{
    const auto failed = [step](const char* what) {
        const int error = errno ? errno : EPERM;
        if (step)
            *step = what;
        return error;
    };
    const int namespaces = CLONE_NEWNS | CLONE_NEWNET | (m_userNamespace ? CLONE_NEWUSER : 0);
    if (::unshare(namespaces) != 0)
        return failed("unshare");
    if (m_userNamespace) {
        if (const int error = writeWhole("/proc/self/setgroups", "deny")) {
            errno = error;
            return failed("setgroups");
        }
        if (const int error = writeWhole("/proc/self/uid_map", m_uidMap)) {
            errno = error;
            return failed("uid_map");
        }
        if (const int error = writeWhole("/proc/self/gid_map", m_gidMap)) {
            errno = error;
            return failed("gid_map");
        }
    }
    // Nothing done below reaches the mounts of the rest of the system.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("private mounts");
    // The shared folders become mounts of their own, the writable folders
    // mounts of their own on top of them; then only the shared ones are made
    // read-only, each a single mount: the writable ones stay as they were.
    for (const std::string& shared : m_readOnly)
        if (::mount(shared.c_str(), shared.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            return failed("bind the temporary folder");
    for (const std::string& folder : m_writable)
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            return failed("bind a writable folder");
    for (const std::string& shared : m_readOnly) {
        const unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY | keptFlags(shared.c_str());
        if (::mount(nullptr, shared.c_str(), nullptr, flags, nullptr) != 0)
            return failed("read-only temporary folder");
    }
    ::umask(077);
    // A change of credentials may have cleared the death signal.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    return 0;
}

QStringList officeConfinementEnvironment(const QString& socketFolder)
{
    return {QStringLiteral("OSL_SOCKET_PATH=") + socketFolder, QStringLiteral("TMPDIR=") + socketFolder};
}

}  // namespace OstPlatform

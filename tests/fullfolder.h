#pragma once
// A small file system of its own that a test fills up, for writes that must
// meet a real full disk (ENOSPC from the kernel). A tmpfs of a few hundred
// KiB is mounted on a fresh folder in a mount namespace of the calling thread
// (made private, so nothing of it reaches the machine's own mounts); it is
// gone with the thread's namespace, and unmounted when the object goes.
//
// Mounting needs CAP_SYS_ADMIN (root, as in the test container); without it
// valid() is false and error() says why.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

class FullFolder
{
public:
    explicit FullFolder(int kib = 512)
    {
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        const QByteArray at = QFile::encodeName(m_dir.path());
        if (::unshare(CLONE_NEWNS) != 0) {
            m_error = QStringLiteral("unshare(CLONE_NEWNS): %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        // Mounts made from here on stay in this namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            m_error = QStringLiteral("making / private: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0777";
        if (::mount("ostfull", at.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            m_error = QStringLiteral("mounting a tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~FullFolder()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    bool valid() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Takes every free block with a filler file; true when none is left.
    bool fill()
    {
        QFile filler(filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        return freeBytes() < 4096;
    }
    // Gives the space back.
    void free() { QFile::remove(filePath(QStringLiteral(".filler"))); }

    qint64 freeBytes() const
    {
        struct statvfs s {};
        if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &s) != 0)
            return -1;
        return qint64(s.f_bavail) * qint64(s.f_frsize);
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

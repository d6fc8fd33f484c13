#pragma once
// Notices removable disks arriving and going away. Here the kernel's mount
// table stands for the window system's device messages: a local block device
// mounted under a removable-media folder ("/media/..." or "/run/media/...") is
// such a disk; network shares and virtual file systems never are. The table
// is read again whenever the kernel reports that it changed.

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

class QSocketNotifier;

class VUdisk : public QWidget
{
    Q_OBJECT

public:
    struct Mount
    {
        QString device;
        QString mountPoint;
        QString type;
    };

    // Hidden; the disks present at construction are known, not announced.
    explicit VUdisk(QWidget* parent = nullptr);
    ~VUdisk() override;

    // Where the mount table comes from; tests replace it.
    static std::function<QList<Mount>()>& mountSource();
    // Lines of "/proc/self/mounts" (device, mount point, type, ...; spaces
    // and other characters written as \ooo octal escapes).
    static QList<Mount> parseMounts(const QByteArray& table);
    // Whether a mount is a removable disk.
    static bool isRemovableDisk(const Mount& mount);

    // Reads the table again and reports every disk that came or went.
    void recheck();

signals:
    // rootPath: the disk's mount point followed by "/".
    void sigUDiskStateChanged(const QString& rootPath, bool arrived);

private:
    QSet<QString> currentRoots() const;

    QSet<QString> m_roots;
    int m_tableFd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

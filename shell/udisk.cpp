/*
 * Keeps the set of mount points that count as removable disks and signals the differences when the
 * mount table changes. The constructor records the current set silently, then watches an open
 * descriptor of the table. Each notification drains that descriptor and calls recheck, which
 * builds a fresh set through mountSource, parseMounts and isRemovableDisk and compares it with
 * m_roots.
 */
#include "shell/udisk.h"

#include <QDebug>
#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char kMountTable[] = "/proc/self/mounts";

// Turns a backslash and three octal digits into one byte, so "\040" becomes a space. The first
// digit ends at 3 because octal 377 is the largest byte. UTF-8 is decoded last, since one
// character may span several escapes.
QString unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

QList<VUdisk::Mount> readMountTable()
{
    QFile file(QString::fromLatin1(kMountTable));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return VUdisk::parseMounts(file.readAll());
}

}  // namespace

std::function<QList<VUdisk::Mount>()>& VUdisk::mountSource()
{
    static std::function<QList<Mount>()> source = readMountTable;
    return source;
}

QList<VUdisk::Mount> VUdisk::parseMounts(const QByteArray& table)
{
    QList<Mount> mounts;
    for (const QByteArray& line : table.split('\n')) {
        // Split before unescaping: a space inside a path is still "\040" here and cannot break the
        // field in two.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3 || fields[0].isEmpty())
            continue;
        mounts.append({unescapeMountField(fields[0]), unescapeMountField(fields[1]), QString::fromLatin1(fields[2])});
    }
    return mounts;
}

bool VUdisk::isRemovableDisk(const Mount& mount)
{
    if (!mount.device.startsWith(QLatin1String("/dev/")))
        return false;  // network shares, virtual and memory file systems
    return mount.mountPoint.startsWith(QLatin1String("/media/"))
           || mount.mountPoint.startsWith(QLatin1String("/run/media/"));
}

VUdisk::VUdisk(QWidget* parent) : QWidget(parent)
{
    hide();
    m_roots = currentRoots();
    // The kernel marks the mount table as changed with an exceptional
    // condition on an open descriptor of it.
    m_tableFd = ::open(kMountTable, O_RDONLY | O_CLOEXEC);
    if (m_tableFd < 0) {
        qWarning() << "VUdisk: the mount table cannot be watched; removable disks are not noticed";
        return;
    }
    m_notifier = new QSocketNotifier(m_tableFd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // Reading the table to its end re-arms the notification.
        char buffer[4096];
        ::lseek(m_tableFd, 0, SEEK_SET);
        while (::read(m_tableFd, buffer, sizeof buffer) > 0) {
        }
        recheck();
    });
}

VUdisk::~VUdisk()
{
    // Deleted before the descriptor is closed; as a child it would otherwise live on past this
    // body and watch a closed descriptor.
    delete m_notifier;
    if (m_tableFd >= 0)
        ::close(m_tableFd);
}

QSet<QString> VUdisk::currentRoots() const
{
    QSet<QString> roots;
    for (const Mount& mount : mountSource()())
        if (isRemovableDisk(mount))
            roots.insert(mount.mountPoint + QLatin1Char('/'));
    return roots;
}

void VUdisk::recheck()
{
    const QSet<QString> now = currentRoots();
    for (const QString& root : now)
        if (!m_roots.contains(root))
            emit sigUDiskStateChanged(root, true);
    for (const QString& root : m_roots)
        if (!now.contains(root))
            emit sigUDiskStateChanged(root, false);
    // Replaced only after both loops, which need the old set: with "/media/a/" known and
    // "/media/b/" found, b is announced as arrived, then a as gone.
    m_roots = now;
}

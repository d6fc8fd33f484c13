/*
 * Scans the meminfo text line by line and converts the two wanted figures from kB to bytes,
 * leaving -1 where a line is absent or unusable.
 */
#include "platform/memoryfigures.h"

#include <QFile>
#include <QList>

namespace OstPlatform {

MemoryFigures readMemoryFigures(const QString& meminfoPath)
{
    MemoryFigures figures;
    QFile file(meminfoPath);
    if (!file.open(QIODevice::ReadOnly))
        return figures;
    // Files under /proc report size 0, so the whole text is read at once.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        bool ok = false;
        const qint64 kb = fields.at(1).toLongLong(&ok);
        // The limit keeps the product below 2^60, so it cannot overflow: "MemTotal: 16384 kB"
        // gives 16777216, a negative or non-numeric field -1.
        const qint64 bytes = ok && kb >= 0 && kb < (qint64(1) << 50) ? kb * 1024 : -1;
        if (fields.at(0) == "MemTotal:")
            figures.totalBytes = bytes;
        else if (fields.at(0) == "MemAvailable:")
            figures.availableBytes = bytes;
    }
    return figures;
}

}  // namespace OstPlatform

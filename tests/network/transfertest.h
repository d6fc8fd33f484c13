#pragma once
// What the media transfer tests share: files of random bytes, and comparing
// two files.

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

namespace TransferTest {

// Writes size random bytes (made in 1 MiB pieces) to path; false when it cannot.
inline bool writeRandomFile(const QString& path, qint64 size, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QRandomGenerator random(seed);
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        const int n = int(qMin<qint64>(left, piece.size()));
        random.fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
        if (file.write(piece.constData(), n) != n)
            return false;
        left -= n;
    }
    return true;
}

// Whether both files exist and hold the same bytes.
inline bool sameContent(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        if (fa.read(4 * 1024 * 1024) != fb.read(4 * 1024 * 1024))
            return false;
    }
    return true;
}

}  // namespace TransferTest

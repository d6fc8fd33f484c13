/*
 * Turns a map of item states into bytes and back. Encoding first filters the map down to the value
 * types the decoder accepts, then leaves the layout to QDataStream; decoding walks that layout by
 * hand. There a reader takes lengths and bytes from a bounds-checked cursor, and the first failure
 * sets an error text and stops the walk. The caller's map then ends up empty, not partly filled.
 */
#include "core/statemapstream.h"

#include <QDataStream>
#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QtEndian>

namespace {

// Marks a null text or byte array, as opposed to an empty one, whose length is 0.
constexpr quint32 kNullLength = 0xFFFFFFFFu;
// The smallest entry: an empty key (4 bytes), a type id (4) and a null flag (1).
constexpr qint64 kMinEntryBytes = 9;

// Must accept the same types as readValue; one more here would yield streams that decodeStateMap
// refuses.
bool isStoredType(const QVariant& value)
{
    return !value.isValid() || value.userType() == QMetaType::QByteArray;
}

// Holds a bare pointer into the caller's byte array, which has to outlive it unchanged. A read
// that doesn't fit leaves both the position and the output as they were.
class Cursor
{
public:
    explicit Cursor(const QByteArray& bytes) : m_data(bytes.constData()), m_size(bytes.size()) {}

    qint64 remaining() const { return m_size - m_pos; }
    qint64 position() const { return m_pos; }

    bool readUInt32(quint32& value)
    {
        if (remaining() < 4)
            return false;
        value = qFromBigEndian<quint32>(m_data + m_pos);
        m_pos += 4;
        return true;
    }
    bool readInt8(qint8& value)
    {
        if (remaining() < 1)
            return false;
        value = qint8(m_data[m_pos++]);
        return true;
    }
    const char* take(qint64 n)
    {
        if (n < 0 || remaining() < n)
            return nullptr;
        const char* at = m_data + m_pos;
        m_pos += n;
        return at;
    }

private:
    const char* m_data;
    qint64 m_size;
    qint64 m_pos = 0;
};

class Reader
{
public:
    explicit Reader(const QByteArray& bytes) : m_in(bytes) {}

    bool readMap(QMap<QString, QVariant>& map, const VStateMapLimits& limits)
    {
        quint32 count = 0;
        if (!m_in.readUInt32(count))
            return fail(QObject::tr("the data ends before the entry count"));
        if (count > limits.maxEntries)
            return fail(QObject::tr("it claims %1 entries, more than the %2 allowed").arg(count).arg(limits.maxEntries));
        // Widened to 64 bits so that the product can't wrap. A count of 1000 needs at least 9000
        // more bytes; with fewer left, reading ends before the loop.
        if (qint64(count) * kMinEntryBytes > m_in.remaining())
            return fail(QObject::tr("it claims %1 entries but only %2 bytes follow").arg(count).arg(m_in.remaining()));
        for (quint32 n = 0; n < count; ++n) {
            QString key;
            QVariant value;
            // The key comes first in the stream, and readValue needs it to name the entry in its
            // errors.
            if (!readString(key, n) || !readValue(value, key))
                return false;
            // A key written twice keeps its later value.
            map.insert(key, value);
        }
        return true;
    }

    QString error() const { return m_error; }

private:
    bool fail(const QString& what)
    {
        m_error = what;
        return false;
    }

    bool readString(QString& out, quint32 entry)
    {
        quint32 length = 0;
        if (!m_in.readUInt32(length))
            return fail(QObject::tr("the data ends inside the key of entry %1").arg(entry + 1));
        // Tested before the parity check, since 0xFFFFFFFF is odd and a null key would be refused
        // there.
        if (length == kNullLength) {
            out = QString();
            return true;
        }
        if (length % 2)
            return fail(QObject::tr("the key of entry %1 has an odd byte length").arg(entry + 1));
        const char* raw = m_in.take(length);
        if (!raw)
            return fail(QObject::tr("the key of entry %1 claims %2 bytes but only %3 follow")
                            .arg(entry + 1)
                            .arg(length)
                            .arg(m_in.remaining()));
        // Two bytes make one UTF-16 unit, so a length of 6 gives 3. The text grows only after take
        // has found the bytes.
        out.resize(int(length / 2));
        QChar* chars = out.data();
        for (quint32 i = 0; i < length / 2; ++i)
            chars[i] = QChar(qFromBigEndian<quint16>(raw + 2 * i));
        return true;
    }

    bool readValue(QVariant& out, const QString& key)
    {
        quint32 type = 0;
        qint8 isNull = 0;
        if (!m_in.readUInt32(type) || !m_in.readInt8(isNull))
            return fail(QObject::tr("the data ends inside the value of %1").arg(key));
        // The flag has been consumed by now, so the next entry starts right here. For a byte array
        // the length marker, not the flag, decides whether it is null.
        if (type == QMetaType::UnknownType) {
            out = QVariant();
            return true;
        }
        if (type != QMetaType::QByteArray)
            return fail(QObject::tr("the value of %1 is of type %2; saved item states are byte arrays")
                            .arg(key)
                            .arg(type));
        quint32 length = 0;
        if (!m_in.readUInt32(length))
            return fail(QObject::tr("the data ends inside the value of %1").arg(key));
        if (length == kNullLength) {
            out = QVariant(QByteArray());
            return true;
        }
        const char* raw = m_in.take(length);
        if (!raw)
            return fail(QObject::tr("the value of %1 claims %2 bytes but only %3 follow")
                            .arg(key)
                            .arg(length)
                            .arg(m_in.remaining()));
        // Copies the bytes, so the map doesn't depend on the input buffer.
        out = QVariant(QByteArray(raw, int(length)));
        return true;
    }

    Cursor m_in;
    QString m_error;
};

}  // namespace

QByteArray encodeStateMap(const QMap<QString, QVariant>& map, QStringList* skipped)
{
    // Filtered beforehand because the stream opens with the entry count, which must not include
    // skipped entries.
    QMap<QString, QVariant> kept;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (isStoredType(it.value()))
            kept.insert(it.key(), it.value());
        else if (skipped)
            skipped->append(it.key());
    }
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << kept;
    return bytes;
}

bool decodeStateMap(const QByteArray& bytes, QMap<QString, QVariant>& map, QString* error,
                    const VStateMapLimits& limits)
{
    map.clear();
    auto refuse = [&](const QString& why) {
        // readMap may have inserted entries before it failed.
        map.clear();
        if (error)
            *error = why;
        return false;
    };
    if (bytes.size() > limits.maxBytes)
        return refuse(QObject::tr("the saved item states are %1 bytes, more than the %2 allowed")
                          .arg(bytes.size())
                          .arg(limits.maxBytes));
    Reader reader(bytes);
    if (!reader.readMap(map, limits))
        return refuse(QObject::tr("the saved item states are damaged: %1").arg(reader.error()));
    if (error)
        error->clear();
    return true;
}

#pragma once
// The items' saved-state map of a project: text keys (item guids) to the
// state each item keeps, a byte array. Stored in the toolkit's data-stream
// form of a map of variants (default stream version, big-endian):
//   quint32 entry count, then per entry from the greatest key to the smallest
//   the key (quint32 byte length or 0xFFFFFFFF for a null text, UTF-16)
//   and the value as a variant: quint32 type id, qint8 null flag, then for a
//   byte array its quint32 length (0xFFFFFFFF: null) and bytes; an invalid
//   variant (type 0) has nothing after its flag.
//
// The reader takes exactly these two value types and checks every length
// against the bytes that remain before it allocates, so nested lists, huge
// counts and cut data end in an error message, never in a deep recursion or
// an allocation the data cannot back. The writer writes only what the reader
// takes, so a saved map always reads back.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

struct VStateMapLimits
{
    qint64 maxBytes = qint64(256) << 20;  // the whole stream
    quint32 maxEntries = 1u << 20;
};

// The stream form of map. Entries of any other value type than a byte array
// (or an invalid variant) are left out; their keys go to skipped when given.
QByteArray encodeStateMap(const QMap<QString, QVariant>& map, QStringList* skipped = nullptr);

// Reads a whole map. False, with map emptied and error saying what is wrong,
// for data that is cut short, holds another value type, claims more entries
// or longer texts than the bytes hold, or passes a limit. Bytes after the map
// are not read.
bool decodeStateMap(const QByteArray& bytes, QMap<QString, QVariant>& map, QString* error = nullptr,
                    const VStateMapLimits& limits = VStateMapLimits());

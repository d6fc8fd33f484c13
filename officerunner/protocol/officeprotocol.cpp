/*
 * Turns messages, replies and hellos into framed text and back. Each encode() writes its fields to
 * a big-endian blob, which frame() turns into Base64 text with a terminator. On the receiving side
 * OfficeFrameReader collects bytes and cuts them at the terminators, decodeFrameText() restores
 * the blob, and the matching decode() accepts it only if it is complete and has nothing left over.
 * Fields carry no names or tags, so encode() and decode() must handle them in the same order.
 */
#include "officerunner/protocol/officeprotocol.h"

#include <QDataStream>

namespace OfficeProtocol {

// Both directions must call this before the first field; the fixed version and byte order keep
// blobs readable between builds with different Qt versions.
void prepareStream(QDataStream& stream)
{
    stream.setVersion(QDataStream::Qt_5_12);
    stream.setByteOrder(QDataStream::BigEndian);
}

// Reads a byte count, then UTF-16 units with the high byte first. Failure also returns a null
// string, so only the stream's status tells it from a null that was sent.
QString readString(QDataStream& stream)
{
    quint32 bytes = 0;
    stream >> bytes;
    if (stream.status() != QDataStream::Ok)
        return QString();
    if (bytes == 0xFFFFFFFFu)
        return QString();
    if (bytes == 0)
        return QString(QLatin1String(""));
    // Without a device nothing counts as left, so a non-empty string ends as ReadPastEnd.
    QIODevice* device = stream.device();
    const qint64 left = device ? device->bytesAvailable() : 0;
    // A UTF-16 unit takes two bytes, so an odd count is corrupt. This and the next check come
    // before the allocation, so a wrong count cannot reserve memory for data that never came.
    if (bytes % 2 != 0 || bytes > MaxStringBytes) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return QString();
    }
    if (qint64(bytes) > left) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return QString();
    }
    QByteArray raw(int(bytes), Qt::Uninitialized);
    if (stream.readRawData(raw.data(), raw.size()) != raw.size()) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return QString();
    }
    QString text(raw.size() / 2, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const uchar*>(raw.constData());
    // Built from single bytes to be independent of the machine's order: 0x20 0xAC becomes 0x20AC,
    // the euro sign.
    for (int i = 0; i < text.size(); ++i)
        text[i] = QChar(ushort((in[2 * i] << 8) | in[2 * i + 1]));
    return text;
}

void writeString(QDataStream& stream, const QString& text)
{
    // Null gets its own marker instead of a length, so that null and empty stay distinct after
    // readString().
    if (text.isNull()) {
        stream << quint32(0xFFFFFFFFu);
        return;
    }
    stream << quint32(text.size() * 2);
    QByteArray raw(text.size() * 2, Qt::Uninitialized);
    for (int i = 0; i < text.size(); ++i) {
        const ushort unit = text.at(i).unicode();
        raw[2 * i] = char(unit >> 8);
        raw[2 * i + 1] = char(unit & 0xFF);
    }
    stream.writeRawData(raw.constData(), raw.size());
}

QByteArray frame(const QByteArray& blob)
{
    return blob.toBase64() + heartbeat();
}

// Strict decoding: one character outside the Base64 alphabet rejects the whole text instead of
// being skipped. An empty text gives an empty blob, which the decode() methods then refuse.
std::optional<QByteArray> decodeFrameText(const QByteArray& text)
{
    const auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return result.decoded;
}

} // namespace OfficeProtocol

namespace {

// Reads a whole blob; nullopt when anything was missing, broken or left over.
template <class Read>
bool readWhole(const QByteArray& blob, Read read)
{
    QDataStream stream(blob);
    OfficeProtocol::prepareStream(stream);
    read(stream);
    // The stream keeps its first error, so read needs no checks between fields; atEnd() refuses
    // surplus bytes.
    return stream.status() == QDataStream::Ok && stream.atEnd();
}

template <class Write>
QByteArray writeBlob(Write write)
{
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    OfficeProtocol::prepareStream(stream);
    write(stream);
    return blob;
}

} // namespace

// The type goes first because decode() needs it to know which fields follow. Fields that don't
// belong to the type are not sent and arrive with their defaults.
QByteArray OfficeMessage::encode() const
{
    return writeBlob([this](QDataStream& s) {
        s << type;
        OfficeProtocol::writeString(s, key);
        switch (OfficeMessageType(type)) {
        case OfficeMessageType::Open:
            s << kind;
            OfficeProtocol::writeString(s, path);
            OfficeProtocol::writeString(s, argument);
            break;
        case OfficeMessageType::GotoPage:
            s << page;
            break;
        default:
            break;
        }
    });
}

std::optional<OfficeMessage> OfficeMessage::decode(const QByteArray& blob)
{
    OfficeMessage message;
    const bool whole = readWhole(blob, [&message](QDataStream& s) {
        s >> message.type;
        message.key = OfficeProtocol::readString(s);
        switch (OfficeMessageType(message.type)) {
        case OfficeMessageType::Open:
            s >> message.kind;
            message.path = OfficeProtocol::readString(s);
            message.argument = OfficeProtocol::readString(s);
            break;
        case OfficeMessageType::GotoPage:
            s >> message.page;
            break;
        default:
            break;
        }
    });
    // The range test relies on Open and Hidden being the lowest and highest types; a type added
    // outside them would be refused here.
    if (!whole || message.type < qint32(OfficeMessageType::Open) || message.type > qint32(OfficeMessageType::Hidden))
        return std::nullopt;
    return message;
}

OfficeMessage OfficeMessage::open(OfficeDocumentKind kind, const QString& path, const QString& argument,
                                  const QString& key)
{
    OfficeMessage message;
    message.type = qint32(OfficeMessageType::Open);
    message.key = key;
    message.kind = qint32(kind);
    message.path = path;
    message.argument = argument;
    return message;
}

// Enough for types that carry only a key; gotoPage() builds on it and adds the page.
OfficeMessage OfficeMessage::simple(OfficeMessageType type, const QString& key)
{
    OfficeMessage message;
    message.type = qint32(type);
    message.key = key;
    return message;
}

OfficeMessage OfficeMessage::gotoPage(int page, const QString& key)
{
    OfficeMessage message = simple(OfficeMessageType::GotoPage, key);
    message.page = page;
    return message;
}

QByteArray OfficeReply::encode() const
{
    return writeBlob([this](QDataStream& s) {
        OfficeProtocol::writeString(s, key);
        s << code;
        OfficeProtocol::writeString(s, reason);
    });
}

std::optional<OfficeReply> OfficeReply::decode(const QByteArray& blob)
{
    OfficeReply reply;
    const bool whole = readWhole(blob, [&reply](QDataStream& s) {
        reply.key = OfficeProtocol::readString(s);
        s >> reply.code;
        reply.reason = OfficeProtocol::readString(s);
    });
    if (!whole)
        return std::nullopt;
    return reply;
}

QByteArray OfficeHello::encode() const
{
    return writeBlob([this](QDataStream& s) {
        OfficeProtocol::writeString(s, token);
        s << pid;
    });
}

std::optional<OfficeHello> OfficeHello::decode(const QByteArray& blob)
{
    OfficeHello hello;
    const bool whole = readWhole(blob, [&hello](QDataStream& s) {
        hello.token = OfficeProtocol::readString(s);
        s >> hello.pid;
    });
    // A hello with a null or empty token is refused even when the blob is intact.
    if (!whole || hello.token.isEmpty())
        return std::nullopt;
    return hello;
}

std::optional<OfficeRunnerArguments> OfficeRunnerArguments::fromList(const QStringList& arguments)
{
    if (arguments.size() != 3)
        return std::nullopt;
    // Filled by position, so the order of the arguments must match the order in which the members
    // are declared.
    OfficeRunnerArguments parsed{arguments.at(0), arguments.at(1), arguments.at(2)};
    if (parsed.serverName.isEmpty() || parsed.logFolder.isEmpty() || parsed.token.isEmpty())
        return std::nullopt;
    return parsed;
}

// Returns false once the capacity is exceeded and on every later call, even for small input.
// Filling the buffer exactly to capacity is still accepted.
bool OfficeFrameReader::append(const QByteArray& bytes)
{
    if (m_overflowed)
        return false;
    if (qint64(m_buffer.size()) + bytes.size() > m_capacity) {
        // Readers take whole frames after every append, so the buffer holds
        // one unfinished frame: a peer that fills it never ends its frame.
        m_buffer.clear();
        m_overflowed = true;
        return false;
    }
    m_buffer.append(bytes);
    return true;
}

// Removes one terminator at the front, that is, a frame without text. Called before
// takeFrameText(), it keeps a heartbeat from being returned as an empty frame.
bool OfficeFrameReader::takeLeadingHeartbeat()
{
    if (!m_buffer.startsWith(OfficeProtocol::FrameEnd))
        return false;
    m_buffer.remove(0, OfficeProtocol::FrameEndSize);
    return true;
}

// Without a terminator the buffer stays untouched, so the next append() can complete the frame.
// With "AAAA", a terminator and "BB" buffered, it returns "AAAA" and keeps "BB".
std::optional<QByteArray> OfficeFrameReader::takeFrameText()
{
    const int end = m_buffer.indexOf(OfficeProtocol::FrameEnd);
    if (end < 0)
        return std::nullopt;
    QByteArray text = m_buffer.left(end);
    m_buffer.remove(0, end + OfficeProtocol::FrameEndSize);
    return text;
}

QList<QByteArray> OfficeFrameReader::takeAllFrameTexts()
{
    QList<QByteArray> texts;
    // An empty text still counts as a value, so heartbeats land in the list and don't end the
    // loop; only a missing terminator does.
    while (auto text = takeFrameText())
        texts.append(*text);
    return texts;
}

/*
 * Turns packages, file items and file lists into bytes and back through QDataStream, and cuts
 * whole packages out of a received stream. Each decoder reads the fields in the order its encoder
 * wrote them, so the two must change together, on both ends of the link. The frame functions wrap
 * a package for one direction each; the Reader undoes that framing and keeps an incomplete package
 * buffered until more bytes are appended.
 */
#include "network/transferpackage.h"

#include <QDataStream>
#include <QtEndian>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace TransferWire {

QByteArray encodePackage(const st_TransferPackageStru& package)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream version is pinned so that both ends agree on the layout whatever Qt version each
    // one runs.
    out.setVersion(QDataStream::Qt_5_15);
    out << package.command << package.status << package.sequence << package.length << package.payload;
    return bytes;
}

bool decodePackage(const QByteArray& bytes, st_TransferPackageStru& package)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    st_TransferPackageStru read;
    in >> read.command >> read.status >> read.sequence >> read.length >> read.payload;
    // The fields went into a local package, so a short read leaves the caller's one untouched.
    if (in.status() != QDataStream::Ok)
        return false;
    package = read;
    return true;
}

QByteArray encodeFileItem(const st_TransferFileStru& item)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    // This order differs from the struct's declaration order; readItem and the loop in
    // encodeFileList follow it too.
    out << item.sourcePath << item.targetPath << item.resourceId << item.size;
    return bytes;
}

namespace {
void readItem(QDataStream& in, st_TransferFileStru& item)
{
    in >> item.sourcePath >> item.targetPath >> item.resourceId >> item.size;
}
}  // namespace

bool decodeFileItem(const QByteArray& bytes, st_TransferFileStru& item)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    st_TransferFileStru read;
    readItem(in, read);
    if (in.status() != QDataStream::Ok)
        return false;
    item = read;
    return true;
}

QByteArray encodeFileList(const QList<st_TransferFileStru>& items)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << quint32(items.size());
    for (const st_TransferFileStru& item : items)
        out << item.sourcePath << item.targetPath << item.resourceId << item.size;
    return bytes;
}

bool decodeFileList(const QByteArray& bytes, QList<st_TransferFileStru>& items)
{
    items.clear();
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    quint32 count = 0;
    in >> count;
    // Each item takes at least 20 bytes; a count beyond that is a broken list.
    if (in.status() != QDataStream::Ok || qint64(count) * 20 > bytes.size())
        return false;
    for (quint32 i = 0; i < count; ++i) {
        st_TransferFileStru item;
        readItem(in, item);
        if (in.status() != QDataStream::Ok) {
            items.clear();
            return false;
        }
        items.append(item);
    }
    return true;
}

QByteArray frameForReceiver(const st_TransferPackageStru& package)
{
    // Base64 text from Qt contains no line feed, so the one added here can only mean the end of
    // the package.
    return encodePackage(package).toBase64() + '\n';
}

QByteArray frameForSender(st_TransferPackageStru package)
{
    package.length = package.payload.size();
    return encodePackage(package);
}

Reader::Result Reader::next(st_TransferPackageStru& package)
{
    if (m_framing == Lines) {
        const int end = m_buffer.indexOf('\n');
        if (end < 0) {
            if (m_buffer.size() > kMaxLine) {
                m_buffer.clear();
                return Broken;
            }
            return NeedMore;
        }
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        const auto decoded = QByteArray::fromBase64Encoding(line, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || !decodePackage(*decoded, package)) {
            m_buffer.clear();
            return Broken;
        }
        return Package;
    }
    if (m_buffer.size() < kHeaderSize)
        return NeedMore;
    // The count sits behind 4 + 4 + 4 + 8 = 20 bytes of fixed fields, big-endian as QDataStream
    // writes by default.
    const quint32 count = qFromBigEndian<quint32>(m_buffer.constData() + 20);
    // QDataStream writes a null QByteArray as 0xFFFFFFFF with no bytes behind it, so that value
    // means an empty payload, not 4 GB.
    const qint64 payload = count == 0xFFFFFFFFu ? 0 : qint64(count);
    if (payload > kMaxPayload) {
        m_buffer.clear();
        return Broken;
    }
    if (m_buffer.size() < kHeaderSize + payload)
        return NeedMore;
    const int whole = int(kHeaderSize + payload);
    const bool ok = decodePackage(m_buffer.left(whole), package);
    m_buffer.remove(0, whole);
    // The sender's own length field must agree with the bytes that came, which is why
    // frameForSender sets it.
    if (!ok || package.length != package.payload.size()) {
        m_buffer.clear();
        return Broken;
    }
    return Package;
}

}  // namespace TransferWire

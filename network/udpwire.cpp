/*
 * Wraps parameters into datagrams, takes received ones apart, and checks that an address named in
 * text is the one a datagram came from. Parsing stops at the first test that fails and leaves the
 * reason in refusal, so type and params count only when ok is true.
 */
#include "network/udpwire.h"

#include "core/jsontext.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace UdpWire {

QByteArray envelope(int type, const QByteArray& paramsText)
{
    const QJsonDocument params = QJsonDocument::fromJson(paramsText);
    QJsonObject object;
    object.insert(QStringLiteral("OstrevaneDeviceMsg"), type);
    object.insert(QStringLiteral("params"), params.isObject() ? params.object() : QJsonObject());
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

Message parse(const QByteArray& datagram)
{
    Message m;
    // Tested before the JSON reader sees the bytes: 4096 bytes pass, 4097 are refused.
    if (datagram.size() > kMaxDatagramSize) {
        m.refusal = QStringLiteral("oversized datagram (%1 bytes, at most %2)").arg(datagram.size()).arg(kMaxDatagramSize);
        return m;
    }
    const OstJson::Read read = OstJson::readDocument(datagram);
    if (!read.error.isEmpty()) {
        m.refusal = QStringLiteral("unreadable datagram (%1)").arg(read.error);
        return m;
    }
    const QJsonDocument& doc = read.document;
    if (!doc.isObject()) {
        m.refusal = QStringLiteral("datagram is not a JSON object");
        return m;
    }
    const QJsonObject object = doc.object();
    const QJsonValue type = object.value(QStringLiteral("OstrevaneDeviceMsg"));
    if (!type.isDouble()) {
        m.refusal = QStringLiteral("datagram without a message type");
        return m;
    }
    // toInt gives 0 for a number that is not whole, so 10001.5 comes out as type 0 with ok still
    // true.
    m.type = type.toInt();
    m.params = object.value(QStringLiteral("params")).toObject();
    m.ok = true;
    return m;
}

bool isMachineIPv4(const QString& text)
{
    QHostAddress address;
    if (text.isEmpty() || !address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    // setAddress also takes shortened forms; writing the address back and comparing refuses them.
    if (address.toString() != text)
        return false;
    return !address.isNull() && address != QHostAddress(QHostAddress::AnyIPv4) &&
           address != QHostAddress(QHostAddress::Broadcast) && !address.isMulticast();
}

bool cameFrom(const QHostAddress& source, const QString& text)
{
    bool sourceOk = false;
    // An IPv4 address mapped into IPv6 converts too, so such a source can still match.
    const quint32 from = source.toIPv4Address(&sourceOk);
    return sourceOk && isMachineIPv4(text) && from == QHostAddress(text).toIPv4Address();
}

}  // namespace UdpWire

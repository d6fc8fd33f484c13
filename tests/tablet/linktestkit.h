#pragma once
// What the tablet link tests share: the settings that let the server run
// (put back after each case), a tablet made of a real QWebSocket over
// loopback (it answers pings by itself), and a bare tablet on a TCP socket
// that speaks just enough WebSocket to authenticate and never answers a ping.

#include "core/configer.h"
#include "tablet/tabletwire.h"
#include "tablet/websocketmanager.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace linktest {

constexpr int kWaitMs = 30000;
inline const QString kPassword = QStringLiteral("pw-4711");

// Remote control on, role 0, a password, no recording; all put back at the end.
class LinkSettings
{
public:
    explicit LinkSettings(const QString& password = kPassword)
    {
        for (const char* key : {"CouldControlEnable", "RT_VideoRecording"})
            m_saved.emplace_back(QLatin1String(key), QVariant(settings()->getBool(QLatin1String(key))));
        m_saved.emplace_back(QStringLiteral("OstrevaneDeviceRole"),
                             QVariant(settings()->getInt(QStringLiteral("OstrevaneDeviceRole"))));
        m_saved.emplace_back(QStringLiteral("OstrevanePassword"),
                             QVariant(settings()->getString(QStringLiteral("OstrevanePassword"))));
        settings()->setValue(QStringLiteral("CouldControlEnable"), true);
        settings()->setValue(QStringLiteral("OstrevaneDeviceRole"), 0);
        settings()->setValue(QStringLiteral("OstrevanePassword"), password);
        settings()->setValue(QStringLiteral("RT_VideoRecording"), false);
        // No tablet is known from an earlier case, and the operator names none.
        for (const char* key : {"TabletKnownAddresses", "TabletKnownDevices", "TabletAddresses"}) {
            m_savedRegistry.emplace_back(QLatin1String(key), readRegistryValue(QLatin1String(key), QString()));
            writeRegistryValue(QLatin1String(key), QString());
        }
    }
    ~LinkSettings()
    {
        for (auto& [key, value] : m_saved)
            settings()->setValue(key, value);
        for (auto& [key, value] : m_savedRegistry)
            writeRegistryValue(key, value);
    }
    static VConfiger* settings() { return VConfiger::instance(); }

private:
    std::vector<std::pair<QString, QVariant>> m_saved;
    std::vector<std::pair<QString, QVariant>> m_savedRegistry;
};

inline QJsonObject parse(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

inline QString requestText(const QString& name, const QString& id, const QJsonObject& params = {})
{
    QJsonObject request{{QStringLiteral("OstrevaneMsg"), name}, {QStringLiteral("identificationID"), id}};
    if (!params.isEmpty())
        request.insert(QStringLiteral("params"), params);
    return QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
}

inline QJsonObject authParams(const QString& password, const QString& deviceId, bool seize = false,
                              const QString& ip = QString())
{
    QJsonObject p{{QStringLiteral("password"), password}, {QStringLiteral("deviceid"), deviceId}};
    if (seize)
        p.insert(QStringLiteral("seize"), true);
    if (!ip.isEmpty())
        p.insert(QStringLiteral("ip"), ip);
    return p;
}

// A tablet on a real QWebSocket: every text frame it gets, in order.
class Tablet : public QObject
{
public:
    Tablet()
    {
        connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString& t) { messages << parse(t); });
        connect(&socket, &QWebSocket::disconnected, this, [this] { closed = true; });
    }
    bool open(quint16 port)
    {
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState || closed; },
                               kWaitMs) &&
               !closed;
    }
    void send(const QString& name, const QString& id, const QJsonObject& params = {})
    {
        socket.sendTextMessage(requestText(name, id, params));
    }
    // The first message with that identificationID (waits for it); empty when none came.
    QJsonObject reply(const QString& id, int ms = kWaitMs)
    {
        QJsonObject found;
        QTest::qWaitFor([&] { return !(found = withId(id)).isEmpty(); }, ms);
        return found;
    }
    QJsonObject withId(const QString& id) const
    {
        for (const QJsonObject& m : messages)
            if (m.value(QStringLiteral("identificationID")) == id)
                return m;
        return {};
    }
    // The first push of that name (waits for it); empty when none came.
    QJsonObject push(const QString& name, int ms = kWaitMs)
    {
        QJsonObject found;
        QTest::qWaitFor(
            [&] {
                for (const QJsonObject& m : messages)
                    if (m.value(QStringLiteral("OstrevaneMsg")) == name && !m.contains(QStringLiteral("identificationID")))
                        return !(found = m).isEmpty();
                return false;
            },
            ms);
        return found;
    }
    bool waitClosed(int ms = kWaitMs)
    {
        return QTest::qWaitFor([this] { return closed; }, ms);
    }
    QJsonObject authenticate(const QString& deviceId, bool seize = false, const QString& password = kPassword)
    {
        const QString id = QStringLiteral("auth-%1").arg(++m_auths);
        send(TabletWire::name("Authentication"), id, authParams(password, deviceId, seize));
        return reply(id);
    }

    QWebSocket socket;
    QList<QJsonObject> messages;
    bool closed = false;

private:
    int m_auths = 0;
};

// A tablet on a bare TCP socket: it opens the WebSocket, sends masked text
// frames, reads the server's frames, and never answers a ping.
class BareTablet : public QObject
{
public:
    BareTablet()
    {
        connect(&socket, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(&socket, &QTcpSocket::disconnected, this, [this] { closed = true; });
    }
    bool open(quint16 port)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket.waitForConnected(kWaitMs))
            return false;
        const QByteArray key = QByteArray::number(QRandomGenerator::global()->generate64()).toBase64();
        socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: " + key + "\r\nSec-WebSocket-Version: 13\r\n\r\n");
        return QTest::qWaitFor([this] { return m_upgraded || closed; }, kWaitMs) && m_upgraded;
    }
    void sendText(const QString& text)
    {
        const QByteArray payload = text.toUtf8();
        QByteArray frame;
        frame.append(char(0x81));
        if (payload.size() < 126) {
            frame.append(char(0x80 | payload.size()));
        } else {
            frame.append(char(0x80 | 126));
            frame.append(char((payload.size() >> 8) & 0xFF));
            frame.append(char(payload.size() & 0xFF));
        }
        const quint32 mask = QRandomGenerator::global()->generate();
        char maskBytes[4];
        qToBigEndian(mask, maskBytes);
        frame.append(maskBytes, 4);
        for (int i = 0; i < payload.size(); ++i)
            frame.append(char(payload[i] ^ maskBytes[i % 4]));
        socket.write(frame);
    }

    QTcpSocket socket;
    QList<QJsonObject> texts;
    int pings = 0;
    bool closed = false;

private:
    void read()
    {
        m_buffer += socket.readAll();
        if (!m_upgraded) {
            const int end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            m_upgraded = m_buffer.startsWith("HTTP/1.1 101");
            m_buffer.remove(0, end + 4);
        }
        // Server frames are never masked; only short and 16-bit lengths are expected here.
        while (m_buffer.size() >= 2) {
            const int opcode = m_buffer[0] & 0x0F;
            int length = m_buffer[1] & 0x7F;
            int header = 2;
            if (length == 126) {
                if (m_buffer.size() < 4)
                    return;
                length = (quint8(m_buffer[2]) << 8) | quint8(m_buffer[3]);
                header = 4;
            }
            if (m_buffer.size() < header + length)
                return;
            const QByteArray payload = m_buffer.mid(header, length);
            m_buffer.remove(0, header + length);
            if (opcode == 0x1)
                texts << parse(QString::fromUtf8(payload));
            else if (opcode == 0x9)
                ++pings;
        }
    }

    QByteArray m_buffer;
    bool m_upgraded = false;
};

}  // namespace linktest

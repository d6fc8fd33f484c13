#pragma once
// A tablet in the test's own process: a real QWebSocket client on loopback
// that keeps every text frame it receives, parsed, in arrival order. Its
// requests are answered in order with the pushes on the same socket, so a
// heart beat sent after a change and answered marks the end of what the
// change pushed: everything received before that answer is what came of it.

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <QWebSocket>

#include <functional>
#include <string>

namespace tabletpushtest {

// Generous: the machine may be loaded.
constexpr int kWaitMs = 30000;

class TabletClient
{
public:
    explicit TabletClient(quint16 port)
    {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            m_received << QJsonDocument::fromJson(text.toUtf8()).object();
        });
        m_socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    }
    ~TabletClient() { m_socket.abort(); }
    TabletClient(const TabletClient&) = delete;
    TabletClient& operator=(const TabletClient&) = delete;

    bool waitConnected()
    {
        return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs);
    }

    void send(const QString& rest, const QString& id, const QJsonObject& params)
    {
        QJsonObject request{{QStringLiteral("OstrevaneMsg"), QStringLiteral("OstrevaneMsg_") + rest},
                            {QStringLiteral("identificationID"), id}};
        if (!params.isEmpty())
            request.insert(QStringLiteral("params"), params);
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
        m_socket.flush();
    }

    // Waits for the first message not yet taken that has the name (after the
    // "OstrevaneMsg_" prefix) and passes the check; takes it and everything
    // before it. The message, or an empty object when none came; before, when
    // given, receives the messages that came ahead of it.
    QJsonObject take(const QString& rest, const std::function<bool(const QJsonObject&)>& check = {},
                     QList<QJsonObject>* before = nullptr)
    {
        const QString name = QStringLiteral("OstrevaneMsg_") + rest;
        int at = -1;
        QTest::qWaitFor(
            [&] {
                for (int i = 0; i < m_received.size(); ++i)
                    if (m_received[i].value(QStringLiteral("OstrevaneMsg")).toString() == name &&
                        (!check || check(m_received[i]))) {
                        at = i;
                        return true;
                    }
                return false;
            },
            kWaitMs);
        if (at < 0)
            return {};
        if (before)
            *before = m_received.mid(0, at);
        const QJsonObject found = m_received.at(at);
        m_received.erase(m_received.begin(), m_received.begin() + at + 1);
        return found;
    }

    // What arrived before the answer to a heart beat sent now (the marker);
    // the marker is taken too. Fails the test when no answer came.
    QList<QJsonObject> untilMarker()
    {
        const QString marker = QStringLiteral("marker-%1").arg(++m_markers);
        send(QStringLiteral("HeartBeat"), marker, QJsonObject{{QStringLiteral("deviceid"), marker}});
        QList<QJsonObject> before;
        const QJsonObject answer = take(QStringLiteral("HeartBeat"), [&marker](const QJsonObject& m) {
            return m.value(QStringLiteral("identificationID")).toString() == marker;
        }, &before);
        EXPECT_FALSE(answer.isEmpty()) << "no answer to the heart beat " << marker.toStdString();
        return before;
    }

    // The names of the messages, without their prefix, one blank between two.
    static std::string names(const QList<QJsonObject>& messages)
    {
        QStringList list;
        for (const QJsonObject& m : messages)
            list << m.value(QStringLiteral("OstrevaneMsg")).toString().mid(13);
        return list.join(QLatin1Char(' ')).toStdString();
    }

    QWebSocket& socket() { return m_socket; }

private:
    QWebSocket m_socket;
    QList<QJsonObject> m_received;
    int m_markers = 0;
};

}  // namespace tabletpushtest

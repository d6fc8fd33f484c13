#pragma once
// The tablet link's request queue: received frames wait here, first in first
// out, and are parsed and dispatched one at a time on the main thread; the
// reply goes back to the socket that sent the request.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QWebSocket;

struct WebSocketMessage
{
    bool binary = false;
    QPointer<QWebSocket> socket;  // empty once the socket is deleted
    QString text;
    QByteArray bytes;
};

class VWebSocketMessageHandler : public QObject
{
    Q_OBJECT

public:
    explicit VWebSocketMessageHandler(QObject* parent);
    ~VWebSocketMessageHandler() override;

    // Takes the message and dispatches it on the main thread, after the
    // messages queued before it.
    void enqueue(std::unique_ptr<WebSocketMessage> message);
    // Parses and dispatches one message and sends its reply.
    void processMessage(const WebSocketMessage& message);
    // Runs the handler of the request's message; the reply text is kept in
    // reply(); true when that text is not empty.
    bool dispatch(const QJsonObject& request, QWebSocket* sender);

    const QString& reply() const { return m_reply; }
    bool isDraining() const { return m_draining; }
    void stopDraining() { m_draining = false; }
    int queued() const { return int(m_queue.size()); }

private:
    void drain();

    bool m_draining = false;
    std::vector<std::unique_ptr<WebSocketMessage>> m_queue;
    QString m_reply;
};

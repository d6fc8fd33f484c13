#pragma once
// The tablet link's request queue: received frames wait here, first in first
// out, and are parsed and dispatched one at a time on the main thread; the
// reply goes back to the socket that sent the request.
//
// The queue is worked off in passes started by a zero timer: a pass runs
// requests for a few milliseconds and, when requests are left, defers the
// next one the same way, so the event loop (timers, painting, sockets) runs
// between passes, a burst of frames is only queued where it arrives, and the
// main thread never sleeps. A handler that lets the event
// loop run (a nested loop) never starts a pass inside itself: frames that
// arrive meanwhile are queued and answered after it, in their order.

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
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
    // Requests run in one pass before the rest waits for the next.
    static constexpr int kPassBudgetMs = 5;
    // Text waiting in the queue, at most; frames beyond it are dropped unanswered.
    static constexpr qint64 kMaxQueuedBytes = 16 * 1024 * 1024;

    explicit VWebSocketMessageHandler(QObject* parent);
    ~VWebSocketMessageHandler() override;

    // Takes the message; it is dispatched on the main thread by the drain,
    // after the messages queued before it.
    void enqueue(std::unique_ptr<WebSocketMessage> message);
    // Parses and dispatches one message and sends its reply. A message whose
    // socket has left the link is dropped; a socket that has not given the
    // password gets the not-authenticated answer for anything but
    // Authentication and HeartBeat.
    void processMessage(const WebSocketMessage& message);
    // Runs the handler of the request's message; the reply text is kept in
    // reply(); true when that text is not empty.
    bool dispatch(const QJsonObject& request, QWebSocket* sender);

    const QString& reply() const { return m_reply; }
    // Ends the drain after the message in hand; what is still queued waits
    // for the drain the next frame starts.
    void stopDraining();
    int queued() const { return int(m_queue.size()); }

private:
    void runPass();

    bool m_draining = false;
    bool m_inPass = false;
    std::deque<std::unique_ptr<WebSocketMessage>> m_queue;
    qint64 m_queuedBytes = 0;
    QTimer m_nextPass;
    QString m_reply;
};

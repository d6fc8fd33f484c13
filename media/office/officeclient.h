#pragma once
// One request of an office media item to the office server: a conversion or a
// slide-show capture. Shared through QSharedPointer by the item, the server's
// connection handlers, its timers and queued jobs.

#include <QString>
#include <functional>
#include <mutex>

class QLocalSocket;

class VOfficeClient
{
public:
    using ReplyCallback = std::function<bool(bool success, const QString& reason)>;
    using DisconnectCallback = std::function<void()>;

    VOfficeClient() = default;
    VOfficeClient(ReplyCallback reply, DisconnectCallback disconnect = {});

    // The answer: called at most once, on the server's worker thread, under
    // the mutex, then cleared. True when it reached a callback.
    bool reply(bool success, const QString& reason);
    // Still waiting for an answer (not answered, not closed).
    bool waiting();
    // Calls the disconnect callback when set (kept for later disconnects).
    void notifyDisconnected();
    // Clears both callbacks: after this returns none of them runs.
    void clearCallbacks();
    void clearDisconnectCallback();

    void setReplyCallback(ReplyCallback callback);
    void setDisconnectCallback(DisconnectCallback callback);

    // The runner connection serving this client; set and read on the server's
    // worker thread only, never owned by the client.
    QLocalSocket* socket = nullptr;
    // Set when the answer time-out answered the client.
    bool timedOut = false;
    // Null, except for clients of the shared capture runner.
    QString key;

private:
    ReplyCallback m_replyCallback;
    DisconnectCallback m_disconnectCallback;
    std::mutex m_mutex;
};

/*
 * Holds the answer and disconnect callbacks of one request behind a mutex. Callbacks run with that
 * mutex held, so clearCallbacks waits for a running one, and the owner can go away once it
 * returns. For the same reason a callback must not call back into its client: the mutex is not
 * recursive.
 */
#include "media/office/officeclient.h"

VOfficeClient::VOfficeClient(ReplyCallback reply, DisconnectCallback disconnect)
    : m_replyCallback(std::move(reply)), m_disconnectCallback(std::move(disconnect))
{
}

bool VOfficeClient::reply(bool success, const QString& reason)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_replyCallback)
        return false;
    // Cleared before the call: an answer is delivered once even when the
    // callback itself leads to another answer.
    ReplyCallback callback = std::move(m_replyCallback);
    m_replyCallback = nullptr;
    // The callback's own result is dropped; true only says that one was called.
    callback(success, reason);
    return true;
}

bool VOfficeClient::waiting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return bool(m_replyCallback);
}

void VOfficeClient::notifyDisconnected()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_disconnectCallback)
        m_disconnectCallback();
}

void VOfficeClient::clearCallbacks()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replyCallback = nullptr;
    m_disconnectCallback = nullptr;
}

void VOfficeClient::clearDisconnectCallback()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_disconnectCallback = nullptr;
}

void VOfficeClient::setReplyCallback(ReplyCallback callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Setting a callback after an answer makes the client wait again.
    m_replyCallback = std::move(callback);
}

void VOfficeClient::setDisconnectCallback(DisconnectCallback callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_disconnectCallback = std::move(callback);
}

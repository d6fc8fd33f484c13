/*
 * Queues received bytes between a receiving thread and the parser, and reports transport errors.
 * One mutex guards the chunks and their byte count, so put(), take() and clear() change both
 * together.
 */
#include "devicelib/transport.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QtGlobal>

namespace corvexa {

void Inbox::put(const std::uint8_t* data, std::size_t n, bool replaces)
{
    std::lock_guard lock(mutex_);
    if (replaces) {
        // What the parser has not seen yet is replaced as well.
        chunks_.clear();
        bytes_ = 0;
    }
    chunks_.push_back({Bytes(data, data + n), replaces});
    bytes_ += n;
    // A parser that has fallen far behind loses the oldest bytes, never memory.
    while (bytes_ > 4 * MaxTransferBytes && chunks_.size() > 1) {
        // The newest chunk stays even if it exceeds the limit by itself, because the loop stops at
        // one chunk.
        bytes_ -= chunks_.front().bytes.size();
        chunks_.pop_front();
    }
}

std::deque<Inbox::Chunk> Inbox::take()
{
    std::lock_guard lock(mutex_);
    std::deque<Chunk> out;
    // Swapping hands over the whole queue without copying bytes, so the lock is held briefly.
    out.swap(chunks_);
    bytes_ = 0;
    return out;
}

void Inbox::clear()
{
    std::lock_guard lock(mutex_);
    chunks_.clear();
    bytes_ = 0;
}

void showTransportError(const QString& call, const QString& error, int portNumber)
{
    const QString text = QString::asprintf("WARNING:  %s Failed with the following error: \n%s\nPort: %d\n",
                                           qUtf8Printable(call), qUtf8Printable(error), portNumber);
    qWarning("corvexa: %s", qUtf8Printable(text));
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    // Widgets belong to the GUI thread, while the caller may be on another one. The queued call
    // runs in the application's thread, with its own copy of the text.
    QMetaObject::invokeMethod(
        app,
        [text] {
            auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Application Error"), text);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->show();
        },
        Qt::QueuedConnection);
}

} // namespace corvexa

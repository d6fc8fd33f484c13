/*
 * Sends queued files one after another through a sender and can run a receiver for incoming ones;
 * the base class creates both on demand and owns them. connectCommandChannel must come before
 * start(), which announces the front file. The sender's startTransfer signal then leads to
 * sendFile, and its transferNext signal removes that file and announces the next. A file stays at
 * the front of the queue while it is being sent. A watchdog started at 100 percent moves the queue
 * on if transferNext does not follow.
 */
#include "network/transfermanager.h"

#include "core/invoker.h"
#include "network/transferreceiver.h"
#include "network/transfersender.h"

#include <QDebug>
#include <QPointer>

#include <mutex>

namespace {
const char* kTrace = "[VTransferFile]";
}

VTransferBase::VTransferBase() = default;

VTransferBase::~VTransferBase()
{
    delete m_sender;
    delete m_receiver;
}

void VTransferBase::setReceiverPorts(int commandPort, int dataPort)
{
    // Remembered for a receiver that startServer has yet to create; an existing one is told at
    // once.
    m_receiverCommandPort = commandPort;
    m_receiverDataPort = dataPort;
    if (m_receiver)
        m_receiver->setPorts(commandPort, dataPort);
}

void VTransferBase::connectCommandChannel(const QHostAddress& address, int port, std::function<void()> onConnected,
                                          std::function<void(int)> onFailed)
{
    // The first call creates the sender and starts it. The sender is kept even if that fails, so
    // later calls give it the new address and port and reconnect its command socket.
    if (!m_sender) {
        m_sender = new VSender(address, port);
        if (m_sender->start()) {
            if (onConnected)
                onConnected();
        } else if (onFailed) {
            onFailed(1);
        }
        return;
    }
    m_sender->setAddress(address);
    m_sender->setPort(port);
    if (m_sender->connectCommandSocket() && onConnected)
        onConnected();
}

// The address and port arguments are not used; the ports come from setReceiverPorts, so call that
// first.
void VTransferBase::startServer(const QHostAddress&, int, std::function<void()> onStarted,
                                std::function<void(int)> onFailed)
{
    const bool existed = m_receiver != nullptr;
    if (!m_receiver) {
        m_receiver = new VReceiver;
        m_receiver->setPorts(m_receiverCommandPort, m_receiverDataPort);
    }
    if (m_receiver->start()) {
        if (onStarted)
            onStarted();
    } else if (onFailed) {
        // Code 1 means a receiver created by this call did not start, code 2 that one from an
        // earlier call did not start again.
        onFailed(existed ? 2 : 1);
    }
}

void VTransferBase::stopServer()
{
    // The object is kept after stopping, so startServer can start the same receiver again.
    if (m_receiver)
        m_receiver->stop();
}

void VTransferBase::sendPackage(const st_TransferPackageStru& package)
{
    qDebug() << kTrace << "VTransferBase::sendPackage" << package.command;
    // Without a sender the package is dropped and the caller is not told.
    if (m_sender)
        m_sender->writeCommand(TransferWire::frameForReceiver(package));
}

std::optional<st_TransferPackageStru> VTransferBase::sendPackageAndWait(const st_TransferPackageStru& package)
{
    if (!m_sender)
        return std::nullopt;
    // A cancel request is answered under a code of its own; for other commands the reply is
    // expected under the command's own code.
    const int replyCode = package.command == OSTREVANE_REQUEST_FILETRANSFER_CANCLE
                              ? int(OSTREVANE_RESPONE_FILETRANSFER_CANCLE)
                              : package.command;
    const QPointer<VSender> sender(m_sender);
    // Counted before sending, so a quick reply is not missed and older ones do not match: with 3
    // counted so far, the wait ends at 4.
    const int before = sender->replyCount(replyCode);
    sendPackage(package);
    const bool timedOut = InvokerHelper::waitUntil(
        kReplyTimeoutMs, [sender, replyCode, before] { return !sender || sender->replyCount(replyCode) > before; });
    // The wait also ends, without a time-out, when the sender is deleted meanwhile, so the pointer
    // is tested again before use.
    if (timedOut || !sender)
        return std::nullopt;
    return sender->lastReply();
}

// ---- manager ------------------------------------------------------------------------

VTransferManager* VTransferManager::instance()
{
    static std::once_flag once;
    static VTransferManager* manager = nullptr;
    std::call_once(once, [] { manager = new VTransferManager; });
    return manager;
}

VTransferManager::VTransferManager()
{
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, [this] { onTimerOut(); });
}

void VTransferManager::append(const st_TransferFileStru& item)
{
    QMutexLocker lock(&m_queueMutex);
    m_queue.append(item);
}

void VTransferManager::clear()
{
    QMutexLocker lock(&m_queueMutex);
    m_queue.clear();
}

// Returns a copy and leaves the item in the queue; transferNext is what removes it.
std::optional<st_TransferFileStru> VTransferManager::getTransferItem()
{
    QMutexLocker lock(&m_queueMutex);
    if (m_queue.isEmpty())
        return std::nullopt;
    return m_queue.first();
}

int VTransferManager::queueSize()
{
    QMutexLocker lock(&m_queueMutex);
    return m_queue.size();
}

bool VTransferManager::isTransferring() const
{
    return m_sender && m_sender->isTransferring();
}

void VTransferManager::stop()
{
    // Stopped first, so that a time-out cannot move the queue on after the stop. The queue itself
    // is not touched here.
    m_watchdog.stop();
    if (m_sender)
        m_sender->stopTransfer();
}

void VTransferManager::closeSender()
{
    if (m_sender)
        m_sender->shutdown();
}

bool VTransferManager::reConnection()
{
    return m_sender && m_sender->reConnection();
}

void VTransferManager::initConnect()
{
    if (!m_sender)
        return;
    // start() comes through here each time; without dropping the old connections, each signal
    // would be handled once per start.
    for (const QMetaObject::Connection& c : qAsConst(m_connections))
        disconnect(c);
    m_connections = {
        connect(m_sender, &VSender::startTransfer, this, [this] { startTransfer(); }),
        connect(m_sender, &VSender::onProgress, this, [this](const QString& f, int p) { onProgress(f, p); }),
        connect(m_sender, &VSender::transferNext, this, [this] { transferNext(); }),
        connect(m_sender, &VSender::onError, this, [this](const QString& f, int c) { onError(f, c); }),
    };
}

// m_current must hold a file, as it is dereferenced without a test; both callers check it first.
void VTransferManager::requestStart()
{
    st_TransferPackageStru package;
    package.command = OSTREVANE_REQUEST_FILETRANSFER_START;
    package.sequence = m_sequence++;
    package.payload = TransferWire::encodeFileItem(*m_current).toBase64();
    sendPackage(package);
}

bool VTransferManager::start()
{
    qDebug() << kTrace << "VTransferManager::start" << queueSize();
    if (queueSize() == 0)
        return false;
    initConnect();
    qDebug() << kTrace << "initConnnect";
    m_current = getTransferItem();
    // The queue is locked separately for the size and for the item, so it may have been emptied in
    // between.
    if (!m_current) {
        qDebug() << kTrace << "getTransferItem failed";
        return false;
    }
    requestStart();
    return true;
}

void VTransferManager::startTransfer()
{
    qDebug() << kTrace << "VTransferManager::startTransfer";
    m_watchdog.stop();
    if (m_sender && m_current)
        m_sender->sendFile(*m_current);
}

void VTransferManager::onProgress(const QString& file, int progress)
{
    qDebug() << kTrace << "VTransferManager::onProgress" << file << progress;
    // All of the file is out at this point, and what remains is the sender's transferNext signal;
    // the watchdog limits the wait for it.
    if (progress == 100) {
        qDebug() << kTrace << "VTransferManager::onProgress" << "begin next";
        m_watchdog.start(kWatchdogMs);
    }
    emit onProgressValueChanged(file, progress);
}

void VTransferManager::onError(const QString& file, int code)
{
    // Only the watchdog is stopped and the error passed on; the queue does not move, so the file
    // stays at the front.
    m_watchdog.stop();
    emit onTransferFileError(file, code);
}

void VTransferManager::transferNext()
{
    m_watchdog.stop();
    qDebug() << kTrace << "VTransferManager::transferNext";
    {
        // The block releases the lock before getTransferItem takes the same one. The empty test is
        // needed because clear() may run during a transfer.
        QMutexLocker lock(&m_queueMutex);
        if (!m_queue.isEmpty())
            m_queue.removeFirst();
    }
    // With the queue used up this becomes empty, and a late startTransfer signal then sends
    // nothing.
    m_current = getTransferItem();
    if (m_current)
        requestStart();
}

void VTransferManager::onTimerOut()
{
    qDebug() << kTrace << "VTransferManager::onTimerOut";
    m_watchdog.stop();
    if (m_sender)
        m_sender->stopTransfer();
    // The file that timed out is treated as finished: it leaves the queue and the next one is
    // announced.
    transferNext();
}

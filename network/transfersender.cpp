/*
 * Drives a file copy from two threads: replies on the command connection are handled on the thread
 * VSender lives in, while send() pushes one file's bytes from VSenderThread. The start reply has
 * to come before sendFile(), because it leaves the ticket and port with which send() opens its
 * data connection. From then on the two sides talk through atomic flags that the sending loop
 * polls. Reaching the end of the file does not end a run; a finished reply, a cancel, a forced
 * exit or a broken connection does.
 */
#include "network/transfersender.h"

#include "core/invoker.h"
#include "core/logmsgmanage.h"
#include "network/lanhandshake.h"
#include "network/lanserver.h"

#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QTcpSocket>

namespace {
const char* kTrace = "[VTransferFile]";
}

// The wait is bounded, so the thread may still be running on return; callers check isRunning()
// before they reuse or delete it. VSender::stop() only raises m_cancel, which the sending loop
// notices at its next check.
void VSenderThread::stopSending()
{
    if (isRunning() && m_sender) {
        m_sender->stop();
        wait(500);
    }
}

void VSenderThread::run()
{
    if (m_sender)
        m_sender->send();
}

VSender::VSender(const QHostAddress& address, int port, QObject* parent)
    : VTcpSocketBase(parent), m_address(address), m_port(port)
{
    // errorOccurred is emitted on the sending thread but handled on this object's thread, so its
    // argument travels through a queued connection and its type must be registered.
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
}

VSender::~VSender()
{
    m_hasCurrent = false;
    shutdown();
    if (m_thread) {
        // A run still in a write leaves at its next turn; it is not destroyed under it.
        m_forceExit = 1;
        // Unbounded, unlike stopSending(): shutdown() leaves the thread object in place when the
        // run outlasts its 500 ms, and destroying a running QThread would abort the program.
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
}

bool VSender::connectCommandSocket()
{
    closeCommandSocket();
    const QByteArray secret = lanLinkSecret();
    if (secret.isEmpty())
        return false;
    auto* socket = new QTcpSocket(this);
    m_commandSocket = socket;
    socket->connectToHost(m_address, quint16(m_port));
    const QPointer<QTcpSocket> guard(socket);
    InvokerHelper::waitUntil(3000, [guard] { return !guard || guard->state() == QAbstractSocket::ConnectedState ||
                                                    guard->state() == QAbstractSocket::UnconnectedState; });
    // The socket can be closed or replaced during the wait, so both the guard and the member are
    // compared before it is used; the same check follows the handshake.
    if (!guard || socket != m_commandSocket || socket->state() != QAbstractSocket::ConnectedState)
        return false;
    auto* handshake = new VLanHandshake(socket, VLanHandshake::ClientSide, secret, socket);
    int outcome = 0;
    connect(handshake, &VLanHandshake::succeeded, this, [&outcome] { outcome = 1; });
    connect(handshake, &VLanHandshake::failed, this, [&outcome](const QString& reason) {
        outcome = 2;
        VLogMsgManage::instance()->logError(kTransferLogModule,
                                            QStringLiteral("文件传输：命令通道验证失败（%1）").arg(reason));
    });
    handshake->begin();
    InvokerHelper::waitUntil(LanHandshake::kTimeoutMs + 1000, [&outcome, guard] { return outcome != 0 || !guard; });
    if (!guard || socket != m_commandSocket) {
        return false;
    }
    // The lambdas hold a reference to the local outcome, so they must be cut off before this
    // function returns.
    handshake->disconnect(this);
    handshake->deleteLater();
    if (outcome != 1) {
        closeCommandSocket();
        return false;
    }
    m_authenticated = true;
    connect(socket, &QTcpSocket::readyRead, this, &VSender::receivedCommand);
    connect(socket, &QTcpSocket::errorOccurred, this, &VSender::onCommandError);
    // Bytes that came in right behind the handshake raise no further readyRead, so they are picked
    // up by a queued call, which runs after the caller has its result.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &VSender::receivedCommand, Qt::QueuedConnection);
    return true;
}

// The member is cleared and the signals are cut before abort(), so closing does not re-enter this
// object's slots. Deletion is deferred because receivedCommand() can get here from the socket's
// own readyRead. Clearing the reader keeps half a package from the old connection out of the next
// one.
void VSender::closeCommandSocket()
{
    m_authenticated = false;
    m_reader.clear();
    if (QTcpSocket* socket = m_commandSocket) {
        m_commandSocket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

bool VSender::reConnection()
{
    qDebug() << kTrace << "VSender::reConnection";
    const bool ok = connectCommandSocket();
    qDebug() << kTrace << "VSender::reConnection" << (ok ? "create command succeeded" : "create command failed");
    return ok;
}

bool VSender::isCommandConnected() const
{
    return m_commandSocket && m_authenticated && m_commandSocket->state() == QAbstractSocket::ConnectedState;
}

bool VSender::writeCommand(const QByteArray& frame)
{
    if (!isCommandConnected())
        return false;
    if (m_commandSocket->write(frame) != frame.size())
        return false;
    m_commandSocket->flush();
    return true;
}

void VSender::receivedCommand()
{
    QTcpSocket* socket = m_commandSocket;
    if (!socket)
        return;
    m_reader.append(socket->readAll());
    st_TransferPackageStru package;
    for (;;) {
        const auto result = m_reader.next(package);
        if (result == TransferWire::Reader::NeedMore)
            return;
        if (result == TransferWire::Reader::Broken) {
            VLogMsgManage::instance()->logError(kTransferLogModule,
                                                QStringLiteral("文件传输：备端回复无法读取，命令通道已关闭"));
            closeCommandSocket();
            return;
        }
        parseCommandPackage(package);
        // A slot reached from the parsed package may have closed or replaced the connection; the
        // reader then no longer belongs to this socket, so the loop must end.
        if (socket != m_commandSocket)
            return;
    }
}

void VSender::parseCommandPackage(const st_TransferPackageStru& package)
{
    switch (package.command) {
    case OSTREVANE_QUERY_MEDIAFILES:
        m_lastReply = package;
        ++m_replyCounts[package.command];
        emit receivedMediaLibsResponeCommand();
        break;
    case OSTREVANE_RESPONE_FILETRANSFER_START: {
        qDebug() << "[VTransferFile] OSTREVANE_RESPONE_FILETRANSFER_START";
        const QList<QByteArray> parts = package.payload.split(';');
        // The payload is the ticket in hex and the port, split by a semicolon: 64 hex digits and
        // "8848" give 32 bytes and port 8848. Any other number of parts leaves an empty ticket and
        // port 0, which send() reports as ReceiverRefused.
        m_ticket = parts.size() == 2 ? QByteArray::fromHex(parts.at(0)) : QByteArray();
        m_dataPort = parts.size() == 2 ? parts.at(1).toInt() : 0;
        // Forgetting the item lets sendFile() accept the same resource id again.
        m_hasCurrent = false;
        m_transferring = 1;
        m_receivedCompleted = 0;
        ++m_replyCounts[package.command];
        emit startTransfer();
        break;
    }
    case OSTREVANE_RESPONE_FILETRANSFER_CANCLE:
        qDebug() << "[VTransferFile] OSTREVANE_RESPONE_FILETRANSFER_CANCLE";
        m_hasCurrent = false;
        m_cancel = 1;
        ++m_replyCounts[package.command];
        emit receivedCancelResponeCommand();
        break;
    case OSTREVANE_TRANSFER_PROGRESS: {
        const int percent = package.payload.toInt();
        if (m_hasCurrent)
            emit onProgress(m_current.sourcePath, percent);
        qDebug() << kTrace << "VSender::parseCommandPackage" << percent;
        break;
    }
    case OSTREVANE_TRANSFER_FINISHED: {
        m_receivedCompleted = 1;
        // "0": the receiving end could not keep the file.
        const bool kept = package.payload != "0";
        if (m_hasCurrent) {
            if (kept)
                emit onProgress(m_current.sourcePath, 100);
            else
                emit onError(m_current.sourcePath, ReceiverFailed);
        }
        qDebug() << kTrace << "VSender::parseCommandPackage" << "OSTREVANE_TRANSFER_FINISHED";
        m_hasCurrent = false;
        // The old run is asked to end before transferNext(), since that signal may lead straight
        // to the next sendFile().
        if (m_thread)
            m_thread->stopSending();
        m_transferring = 0;
        emit transferNext();
        break;
    }
    case OSTREVANE_RESPONSE_SOCKETERROR:
        qDebug() << kTrace << "VSender::parseCommandPackage" << "OSTREVANE_RESPONSE_SOCKETERROR";
        ++m_replyCounts[package.command];
        emit socketError();
        break;
    default:
        break;
    }
}

void VSender::onCommandError(QAbstractSocket::SocketError error)
{
    qDebug() << kTrace << "VSender::onCommandError" << error;
    if (m_commandSocket)
        m_commandSocket->disconnectFromHost();
}

void VSender::onFileError(QAbstractSocket::SocketError error)
{
    // The sending thread's short waits for a slow peer end in this "error";
    // they are not one.
    if (error == QAbstractSocket::SocketTimeoutError)
        return;
    qDebug() << kTrace << "VSender::onFileError" << error;
    m_hostError = 1;
    m_transferring = 0;
    // A finished or cancel reply has already forgotten the item, so a connection that drops
    // afterwards is not reported as a lost file.
    if (!m_hasCurrent)
        return;
    m_hasCurrent = false;
    emit onError(m_current.sourcePath, int(error));
    // The file is lost for this run; the copy goes on with the next one.
    emit transferNext();
}

void VSender::sendFile(const st_TransferFileStru& item)
{
    qDebug() << kTrace << "VSender::sendFile" << "send file";
    if (m_hasCurrent && m_current.resourceId == item.resourceId)
        return;
    m_current = item;
    m_hasCurrent = true;
    m_forceExit = 0;
    m_transferring = 1;
    m_cancel = 0;
    qDebug() << kTrace << "VSender::sendFile" << item.sourcePath;
    if (!m_thread)
        m_thread = new VSenderThread;
    if (m_thread->isRunning())
        m_thread->stopSending();
    if (m_thread->isRunning())
        return;
    // stopSending() above raises m_cancel, so the flags are cleared again here or the new run
    // would leave at once. m_sending is written only now, with no run active, which is why the
    // thread can read it without a lock.
    m_forceExit = 0;
    m_cancel = 0;
    m_sending = item;
    m_thread->setSender(this);
    m_thread->start(QThread::InheritPriority);
}

void VSender::stopTransfer()
{
    m_transferring = 0;
    m_cancel = 1;
    if (m_thread)
        m_thread->stopSending();
}

void VSender::shutdown()
{
    if (m_thread) {
        m_thread->stopSending();
        if (!m_thread->isRunning()) {
            delete m_thread;
            m_thread = nullptr;
        }
    }
    closeCommandSocket();
}

void VSender::send()
{
    const QString path = m_sending.sourcePath;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << kTrace << path << "文件打开失败";
        m_transferring = 0;
        emit onError(path, FileNotOpened);
        emit transferNext();
        return;
    }
    // An empty file needs no data connection; it is reported with 101, which sets it apart from
    // the 100 of a file the receiving end confirmed.
    if (file.size() == 0) {
        m_transferring = 0;
        emit onProgress(path, 101);
        emit transferNext();
        qDebug() << kTrace << "VSender::send" << "transferNext()";
        return;
    }
    if (m_ticket.size() != 32 || m_dataPort <= 0) {
        m_transferring = 0;
        emit onError(path, ReceiverRefused);
        emit transferNext();
        return;
    }
    QTcpSocket socket;
    socket.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 104857600);
    m_hostError = 0;
    socket.connectToHost(m_address, quint16(m_dataPort));
    if (!socket.waitForConnected(5000))
        return;
    connect(&socket, &QTcpSocket::errorOccurred, this, &VSender::onFileError);
    // The ticket must be the first bytes on the connection, ahead of any file data.
    socket.write(m_ticket);
    QByteArray chunk(int(kChunkSize), Qt::Uninitialized);
    // Decides whether the run ends, checked before each piece. The finished flag is consumed here
    // so that it does not end the next run too.
    auto leave = [&](const char* why) {
        if (m_cancel.load()) {
            qDebug() << kTrace << "VSender::send" << "_bCancel";
            socket.flush();
            return true;
        }
        if (m_receivedCompleted.load()) {
            qDebug() << kTrace << "VSender::send" << "_bReceivedCompleted";
            m_receivedCompleted = 0;
            return true;
        }
        if (m_hostError.load() || socket.state() != QAbstractSocket::ConnectedState || m_forceExit.load()) {
            qDebug() << kTrace << "VSender::send" << why;
            return true;
        }
        return false;
    };
    while (!leave("leave")) {
        const qint64 read = file.read(chunk.data(), chunk.size());
        // With 4 MiB pieces a 10 MiB file is read as 4, 4 and 2 MiB; after that read() gives 0 and
        // the loop idles in 10 ms steps, holding the connection open until the finished reply or a
        // stop arrives.
        if (read <= 0) {
            QThread::msleep(10);
            continue;
        }
        // This thread runs no event loop, so the waits below are what moves the data out; draining
        // each piece before the next read also keeps the socket's buffer to about one piece.
        socket.write(chunk.constData(), read);
        // Waits in short steps so that a cancel is seen while the peer is slow.
        while (socket.bytesToWrite() > 0 && !m_cancel.load() && !m_forceExit.load() &&
               socket.state() == QAbstractSocket::ConnectedState)
            socket.waitForBytesWritten(100);
    }
    disconnect(&socket, nullptr, this, nullptr);
    file.close();
}

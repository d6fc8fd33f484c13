/*
 * Receives media files from the linked master over two connections, one for commands and one for
 * file data. A query fills m_listed with the missing files; a start request is checked against
 * that list, opens a temporary file and answers with a one-time ticket, and the data connection
 * that presents the ticket is handed to a saving task on a pool thread. The task writes the file
 * and posts its result back to this object's thread, which reports to the master. The task shares
 * m_state and the file record with that thread, so it must be stopped before the record's file or
 * the data descriptor is closed.
 */
#include "network/transferreceiver.h"

#include "core/configer.h"
#include "core/logmsgmanage.h"
#include "core/refusaltally.h"
#include "media/coremedia.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "model/projectmanager.h"
#include "network/lanhandshake.h"
#include "network/lannetworkmanager.h"
#include "network/lanserver.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <poll.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcReceiver, "ostrevane.lan.transfer")

namespace {

const char* kTrace = "[VTransferFile]";

void logTransfer(const QString& text)
{
    VLogMsgManage::instance()->logInfo(kTransferLogModule, text);
    qCInfo(lcReceiver).noquote() << text;
}

void logRefusal(const QString& text)
{
    VLogMsgManage::instance()->logError(kTransferLogModule, text);
    qCWarning(lcReceiver).noquote() << text;
}

// Gives one spelling per target. The keys of m_listed and the lookup in startFile both go through
// here, or equal paths written differently would not match.
QString cleanTarget(const QString& path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

QByteArray freshTicket()
{
    QByteArray ticket(VReceiver::kTicketSize, Qt::Uninitialized);
    // The buffer is filled as 32-bit words from the system's random source, so kTicketSize has to
    // be a multiple of 4.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(ticket.data()),
                                         reinterpret_cast<quint32*>(ticket.data() + ticket.size()));
    return ticket;
}

void closeSocket(QTcpSocket* socket)
{
    if (!socket)
        return;
    // Signals are cut first so that abort() does not run the handlers for errors or disconnection.
    // Deletion is deferred because callers may be inside a signal of this very socket.
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}

}  // namespace

VReceiver::VReceiver(QObject* parent) : VTcpSocketBase(parent)
{
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    // With one thread there is at most one saving task, so m_state and m_dataDescriptor need to
    // describe just one file.
    m_pool.setMaxThreadCount(1);
    m_sendTimer = std::make_shared<QTimer>(this);
    m_progressTimer = std::make_shared<QTimer>(this);
    connect(m_sendTimer.get(), &QTimer::timeout, this, &VReceiver::onSendCommand);
    connect(m_progressTimer.get(), &QTimer::timeout, this, &VReceiver::onProgress);
    // The default rule for who may connect. The door servers and both connection handlers ask
    // through this member, and an empty one lets nobody in.
    m_peerCheck = &VReceiver::isLinkedMaster;
    m_refusals = new VRefusalTally(
        kTransferLogModule,
        [](int count, const QString& from) {
            return QStringLiteral("文件传输：拒绝了%1个连接（不是已连接的主端），来自%2").arg(count).arg(from);
        },
        this);
}

VReceiver::~VReceiver()
{
    // The saving task uses this object, so stop() waits for it before the members go.
    stop();
    m_sendTimer.reset();
    m_progressTimer.reset();
}

void VReceiver::setPorts(int commandPort, int dataPort)
{
    m_commandPortWanted = commandPort;
    m_dataPortWanted = dataPort;
}

// The port really in use, which differs from the wanted one when that was 0; it is 0 while there
// is no server.
quint16 VReceiver::commandPort() const
{
    return m_commandServer ? m_commandServer->serverPort() : 0;
}

quint16 VReceiver::dataPort() const
{
    return m_dataServer ? m_dataServer->serverPort() : 0;
}

bool VReceiver::isLinkedMaster(const QHostAddress& address)
{
    // A machine that hosts no link has no server here, and then no address counts as the master.
    VLanServer* server = VLanNetWorkManager::instance()->server();
    return server && server->isLinkedPeer(address);
}

// ---- servers ------------------------------------------------------------------------

bool VReceiver::start()
{
    return startCommandServer() && startFileServer();
}

bool VReceiver::stop()
{
    // The listening ends go first, so no new connection can arrive while the running ones are
    // taken down below. Accepted sockets were given this object as parent and therefore outlive
    // their server.
    for (std::shared_ptr<QTcpServer>* server : {&m_dataServer, &m_commandServer}) {
        if (*server) {
            (*server)->disconnect();
            (*server)->close();
            server->reset();
        }
    }
    // A machine that stops hosting the link takes nothing more from its
    // former master: its connections go, and an unfinished file with them.
    stopSaving();
    // Follows stopSaving() because the task writes to the same QFile; closing it earlier would
    // pull it away in the middle of a write.
    closeAllFiles();
    dropDataSocket();
    if (QTcpSocket* socket = m_commandSocket) {
        m_commandSocket = nullptr;
        closeSocket(socket);
    }
    // After this, a start request is refused until a new query has listed the files again.
    m_listed.clear();
    {
        QMutexLocker lock(&m_sendLock);
        m_sendQueue.clear();
    }
    return true;
}

// Returns the server even when it could not listen. The callers test isListening(), report failure
// from start(), and build a new server on the next attempt.
std::shared_ptr<QTcpServer> VReceiver::listenOn(const QString& name, VDoorServer::Limits limits, int port)
{
    // Connections past the door's limits are refused before a byte of theirs
    // is read; the linked master is let in ahead of strangers.
    auto server = std::make_shared<VDoorServer>(name, kTransferLogModule, limits, this);
    // The check is looked up at each call, so a later change of m_peerCheck takes effect without
    // reopening the port.
    server->setPreferred([this](const QHostAddress& address) { return m_peerCheck && m_peerCheck(address); });
    server->setMaxPendingConnections(1);
    if (!server->listen(QHostAddress::Any, quint16(port)))
        logRefusal(QStringLiteral("文件传输：无法监听端口%1（%2）").arg(port).arg(server->errorString()));
    return server;
}

bool VReceiver::startCommandServer()
{
    // A repeated start() keeps a listening server and its port; only a missing or failed one is
    // replaced.
    if (m_commandServer && m_commandServer->isListening())
        return true;
    m_commandServer = listenOn(QStringLiteral("文件传输命令端口"), {kDoorPerAddress, kDoorTotal}, m_commandPortWanted);
    connect(m_commandServer.get(), &QTcpServer::newConnection, this, &VReceiver::newConnection_c);
    return m_commandServer->isListening();
}

bool VReceiver::startFileServer()
{
    if (m_dataServer && m_dataServer->isListening())
        return true;
    m_dataServer = listenOn(QStringLiteral("文件传输数据端口"), {kDoorPerAddress, kDoorTotal}, m_dataPortWanted);
    connect(m_dataServer.get(), &QTcpServer::newConnection, this, &VReceiver::newConnection_f);
    return m_dataServer->isListening();
}

// ---- command connection -------------------------------------------------------------

void VReceiver::newConnection_c()
{
    while (QTcpSocket* socket = m_commandServer->nextPendingConnection()) {
        qDebug() << kTrace << "VReceiver::newConnection_c";
        // By default a pending socket belongs to its server and would be deleted with it.
        socket->setParent(this);
        // Only the master linked to this machine is heard: anyone else is
        // closed before the handshake, and counted for the log's line.
        if (!m_peerCheck || !m_peerCheck(socket->peerAddress())) {
            m_refusals->note(VDoorServer::addressKey(socket->peerAddress()));
            closeSocket(socket);
            continue;
        }
        logTransfer(QStringLiteral("新的命令连接请求"));
        const QByteArray secret = lanLinkSecret();
        if (secret.isEmpty()) {
            logRefusal(QStringLiteral("文件传输：没有设置连接密钥（LanLinkSecret），拒绝命令连接"));
            closeSocket(socket);
            continue;
        }
        // Cleans up a socket that ends before it is adopted. The adopted one is left to
        // onCommandError, which also clears m_commandSocket; deleting it here would leave that
        // pointer dangling.
        connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            if (socket != m_commandSocket)
                socket->deleteLater();
        });
        // The handshake is a child of the socket, so it goes too if the socket is deleted before
        // either outcome.
        auto* handshake = new VLanHandshake(socket, VLanHandshake::HostSide, secret, socket);
        connect(handshake, &VLanHandshake::failed, this, [socket, handshake](const QString& reason) {
            handshake->deleteLater();
            logRefusal(QStringLiteral("文件传输：拒绝来自%1的命令连接（%2）").arg(socket->peerAddress().toString(), reason));
            // abort() on a live connection emits disconnected, and the handler above then deletes
            // the socket.
            socket->abort();
        });
        connect(handshake, &VLanHandshake::succeeded, this, [this, socket, handshake] {
            handshake->deleteLater();
            // The link may have changed while the handshake ran, so the address is checked a
            // second time before the socket is adopted.
            if (!m_peerCheck || !m_peerCheck(socket->peerAddress())) {
                logRefusal(QStringLiteral("文件传输：%1 不是已连接的主端，拒绝其命令连接")
                               .arg(socket->peerAddress().toString()));
                socket->abort();
                return;
            }
            acceptCommandSocket(socket);
        });
        handshake->begin();
    }
}

// Makes a socket that passed the handshake the single command connection. The newest one wins: an
// older connection is dropped, which lets a master reconnect while its previous connection still
// looks alive here.
void VReceiver::acceptCommandSocket(QTcpSocket* socket)
{
    if (m_commandSocket && m_commandSocket != socket) {
        QTcpSocket* old = m_commandSocket;
        // Cleared before closing, so that m_commandSocket does not point at a socket on its way
        // out.
        m_commandSocket = nullptr;
        closeSocket(old);
    }
    m_commandSocket = socket;
    if (auto* door = dynamic_cast<VDoorServer*>(m_commandServer.get()))
        door->settle(socket);
    // Half a package left over from the previous connection would otherwise be glued to the first
    // bytes of this one.
    m_commandReader.clear();
    connect(socket, &QTcpSocket::readyRead, this, &VReceiver::onReceivedCommand);
    connect(socket, &QTcpSocket::errorOccurred, this, &VReceiver::onCommandError);
    if (!m_sendTimer->isActive())
        m_sendTimer->start(100);
    // Bytes that arrived before readyRead was connected raise no new signal, so they are handled
    // at once instead of waiting for the next package.
    if (socket->bytesAvailable() > 0)
        onReceivedCommand();
}

// Appends what arrived to the reader and handles packages until it needs more bytes. One read may
// hold several packages or end inside one; the rest stays in m_commandReader for the next call.
void VReceiver::onReceivedCommand()
{
    QTcpSocket* socket = m_commandSocket;
    if (!socket)
        return;
    m_commandReader.append(socket->readAll());
    st_TransferPackageStru package;
    for (;;) {
        const auto result = m_commandReader.next(package);
        if (result == TransferWire::Reader::NeedMore)
            return;
        if (result == TransferWire::Reader::Broken) {
            logRefusal(QStringLiteral("文件传输：命令连接收到无法读取的数据，连接已关闭"));
            // After a broken package there is no telling where the next one begins, so the
            // connection ends here and the master has to connect again.
            m_commandSocket = nullptr;
            closeSocket(socket);
            return;
        }
        parseCommandPackage(package);
        // Handling a package may end or replace the connection; what is still buffered then no
        // longer belongs to the current one.
        if (socket != m_commandSocket)
            return;
    }
}

void VReceiver::onCommandError(QAbstractSocket::SocketError error)
{
    qDebug() << kTrace << "VReceiver::onCommandError" << error;
    if (QTcpSocket* socket = m_commandSocket) {
        m_commandSocket = nullptr;
        closeSocket(socket);
    }
}

// Encodes a package and leaves it for onSendCommand, which the send timer runs every 100 ms.
// Packages go out in the order they were queued, so a reply can wait up to about one tick.
void VReceiver::queuePackage(st_TransferPackageStru package)
{
    // Encoding happens before the lock is taken, so a large file list does not hold up the queue.
    const QByteArray bytes = TransferWire::frameForSender(std::move(package));
    QMutexLocker lock(&m_sendLock);
    m_sendQueue.append(bytes);
}

void VReceiver::sendProgress(int percent)
{
    st_TransferPackageStru package;
    package.command = OSTREVANE_TRANSFER_PROGRESS;
    package.payload = QByteArray::number(percent);
    queuePackage(package);
    qDebug() << kTrace << "VReceiver::sendProgress" << percent;
}

void VReceiver::onSendCommand()
{
    // Turns away a nested call, which would otherwise try to take the lock already held here.
    if (m_sendBusy)
        return;
    m_sendBusy = true;
    QMutexLocker lock(&m_sendLock);
    if (!m_sendQueue.isEmpty()) {
        if (!m_commandSocket || m_commandSocket->state() != QAbstractSocket::ConnectedState) {
            // Replies are meant for the connection that asked. With none open they are dropped, so
            // a later connection does not receive stale answers.
            m_sendQueue.clear();
        } else {
            for (const QByteArray& bytes : qAsConst(m_sendQueue))
                if (m_commandSocket->write(bytes) != bytes.size())
                    qDebug() << kTrace << "send command failed";
            m_sendQueue.clear();
            m_commandSocket->flush();
        }
    }
    m_sendBusy = false;
}

// Carries out one command from the master. Replies are queued, not written here, and an unknown
// code is ignored.
void VReceiver::parseCommandPackage(const st_TransferPackageStru& package)
{
    qDebug() << kTrace << "VReceiver::parseCommandPackage" << package.command;
    switch (package.command) {
    case OSTREVANE_QUERY_MEDIAFILES:
        answerQuery();
        break;
    case OSTREVANE_REQUEST_FILETRANSFER_START:
        startFile(package);
        break;
    case OSTREVANE_REQUEST_FILETRANSFER_CANCLE: {
        qDebug() << kTrace << "cancle transfer";
        // The saving task has already given the file its final name, so there is nothing left to
        // cancel and the file stays.
        if (m_state.load() == Completed)
            break;
        // The order matters: the task must have ended before its file is deleted and its
        // descriptor closed.
        stopSaving();
        closeAllFiles();
        dropDataSocket();
        st_TransferPackageStru reply;
        reply.command = OSTREVANE_RESPONE_FILETRANSFER_CANCLE;
        queuePackage(reply);
        break;
    }
    case OSTREVANE_REQUEST_SOCKETERROR: {
        qDebug() << kTrace << "OSTREVANE_REQUEST_SOCKETERROR";
        // The stopped task deletes its own unfinished file. Unlike a cancel, this does not clear
        // m_current itself.
        stopSaving();
        dropDataSocket();
        st_TransferPackageStru reply;
        reply.command = OSTREVANE_RESPONSE_SOCKETERROR;
        queuePackage(reply);
        break;
    }
    default:
        break;
    }
}

// ---- the missing media --------------------------------------------------------------

void VReceiver::collectMissingMedia(VMediaGroup* group, QList<st_TransferFileStru>& list)
{
    if (!group)
        return;
    for (VMediaListNodeItem* node : group->nodes()) {
        if (node->nodeKind() == VMediaListNodeItem::GroupNode) {
            collectMissingMedia(static_cast<VMediaGroup*>(node), list);
            continue;
        }
        // Walks the group tree depth first and collects the items whose source is missing. The
        // item's own path becomes the target; sourcePath stays empty, since this machine does not
        // know where the master keeps the file.
        auto* item = dynamic_cast<VMediaItemBase*>(node);
        if (!item || item->sourceState() != SourceMissing)
            continue;
        st_TransferFileStru file;
        file.resourceId = item->info().resourceid;
        file.targetPath = item->path();
        // Nowhere to put it.
        if (file.targetPath.isEmpty())
            continue;
        file.size = item->info().size;
        qDebug() << kTrace << file.targetPath << file.resourceId << file.size;
        list.append(file);
    }
}

qint64 VReceiver::getDiskSpace(const QString& root)
{
    if (root.isEmpty()) {
        qDebug() << "VReceiver::getDiskSpace" << "driver content is empty.";
        // An unknown volume counts as having no free space, so the space checks turn the file
        // down.
        return 0;
    }
    QStorageInfo storage(root);
    storage.refresh();
    return storage.bytesAvailable();
}

namespace {
// The volume root of the nearest existing folder above path.
QString volumeRoot(const QString& path)
{
    QFileInfo info(QFileInfo(path).absolutePath());
    // Climbs until a folder exists, because QStorageInfo needs an existing path. For
    // /media/show/new/a.mp4 with only /media/show present, it tries /media/show/new, then takes
    // the volume of /media/show.
    while (!info.exists()) {
        const QString up = info.absolutePath();
        // The top folder is its own parent; stopping here keeps the loop from running forever.
        if (up == info.absoluteFilePath())
            return {};
        info = QFileInfo(up);
    }
    QStorageInfo storage(info.absoluteFilePath());
    return storage.isValid() ? storage.rootPath() : QString();
}
}  // namespace

// Answers with the missing files and a status: 0 when they fit, 1 when space is short (the list is
// sent all the same), 2 when nothing is missing. It also renews m_listed, the list that later
// start requests are held to.
void VReceiver::answerQuery()
{
    st_TransferPackageStru reply;
    reply.command = OSTREVANE_QUERY_MEDIAFILES;
    QList<st_TransferFileStru> list;
    collectMissingMedia(VMediaManager::instance()->getMediaGroup(1), list);
    // The new list replaces the old one, so a target from an earlier query is no longer accepted.
    // If two items share a target, the size of the later one counts.
    m_listed.clear();
    for (const st_TransferFileStru& item : list)
        m_listed.insert(cleanTarget(item.targetPath), item.size);
    if (list.isEmpty()) {
        reply.status = 2;
    } else {
        reply.payload = TransferWire::encodeFileList(list).toBase64();
        // Measured on the volume of the first target only; startFile measures again for each file
        // on that file's own volume.
        const qint64 free = getDiskSpace(volumeRoot(list.first().targetPath));
        qint64 total = 0;
        for (const st_TransferFileStru& item : list)
            total += item.size;
        // With 900 bytes free and 100 to spare, a total of 800 passes and 801 gives status 1.
        if (total > free - kSpareSpace)
            reply.status = 1;
    }
    qDebug() << kTrace << "OSTREVANE_QUERY_MEDIAFILES" << reply.status << list.size();
    queuePackage(reply);
}

// ---- the target ---------------------------------------------------------------------

QStringList VReceiver::mediaFolders()
{
    // The folders under which files may be written: the configured receiving folder and the folder
    // of the open project. With neither set the list is empty and checkTarget refuses every
    // target.
    QStringList folders;
    const QString received = VConfiger::instance()->getString(QStringLiteral("OstrevaneRemotePath"));
    if (!received.isEmpty())
        folders << received;
    const QString project = VProjectManager::instance()->projectPath();
    if (!project.isEmpty())
        folders << QFileInfo(project).absolutePath();
    return folders;
}

// Decides whether a target may be written. Each refusal sets a non-empty reason, and startFile
// relies on that: it looks at the reason and ignores the returned value.
bool VReceiver::checkTarget(const QString& target, const QStringList& folders, QString* reason)
{
    auto refuse = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    const QString path = QDir::fromNativeSeparators(target);
    if (path.isEmpty() || QDir::isRelativePath(path))
        return refuse(QStringLiteral("不是绝对路径"));
    // Checked before cleanPath(), which would resolve such parts and hide them.
    for (const QString& part : path.split(QLatin1Char('/')))
        if (part == QLatin1String("..") || part == QLatin1String("."))
            return refuse(QStringLiteral("路径含有“.”或“..”"));
    const QString clean = QDir::cleanPath(path);
    const QFileInfo file(clean);
    if (file.fileName().isEmpty())
        return refuse(QStringLiteral("没有文件名"));
    const QString parent = file.absolutePath();
    QString root;
    for (const QString& folder : folders) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        // canonicalFilePath() is empty for a folder that does not exist, and an empty root would
        // match any absolute path.
        if (canonical.isEmpty())
            continue;
        // The slash is added so that only whole folder names match: /media/show accepts
        // /media/show/day1 but not /media/show2.
        if (parent == canonical || parent.startsWith(canonical.endsWith('/') ? canonical : canonical + '/')) {
            root = canonical;
            break;
        }
    }
    if (root.isEmpty())
        return refuse(QStringLiteral("不在媒体文件夹内"));
    // Below the canonical root every existing part must be a real folder.
    const QStringList below = parent.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Grows one folder at a time: for root /media and parent /media/show/day1 it looks at
    // /media/show, then at /media/show/day1.
    QString walk = root;
    for (const QString& part : below) {
        walk += (walk.endsWith('/') ? QString() : QStringLiteral("/")) + part;
        const QFileInfo info(walk);
        // Tested before exists(), which follows links and reports a dangling one as absent.
        if (info.isSymLink())
            return refuse(QStringLiteral("路径经过符号链接"));
        // Nothing can exist below a missing folder, so the walk ends; startFile creates the rest.
        if (!info.exists())
            break;
        if (!info.isDir())
            return refuse(QStringLiteral("路径中的%1不是文件夹").arg(walk));
    }
    // The rename in finishFile would replace the link itself, so a linked target is turned down
    // here.
    if (file.isSymLink())
        return refuse(QStringLiteral("目标是符号链接"));
    if (file.exists() && !file.isFile())
        return refuse(QStringLiteral("目标不是普通文件"));
    return true;
}

// ---- one file -----------------------------------------------------------------------

void VReceiver::stopSaving()
{
    // The state changes only while a task runs, so Ready or Completed survives a call that has
    // nothing to stop.
    if (m_pool.activeThreadCount() > 0) {
        m_state = Stopped;
        // The task looks at the state between polls of at most 50 ms. Waiting cannot deadlock on
        // its result, because that is posted to this thread without blocking.
        m_pool.waitForDone();
    }
    m_progressTimer->stop();
}

void VReceiver::closeAllFiles()
{
    // Moving the record out empties m_current first, so a result still queued for it is ignored by
    // onSaved.
    if (std::shared_ptr<st_ReceiveFileStru> record = std::move(m_current)) {
        // A file the saving task did not finish is not left behind.
        if (record->file && record->file->isOpen())
            abortFile(*record);
    }
    m_current.reset();
    m_currentKey.clear();
}

void VReceiver::dropDataSocket()
{
    // Only once no saving task reads it (callers stop the task first).
    if (m_dataDescriptor >= 0) {
        ::close(m_dataDescriptor);
        m_dataDescriptor = -1;
    }
}

// Prepares one file: ends the previous transfer, checks the request, opens a temporary file and
// replies. A reply with a payload carries the ticket and port for the data connection; a refused
// request and an empty file both get a reply without payload.
void VReceiver::startFile(const st_TransferPackageStru& package)
{
    stopSaving();
    dropDataSocket();
    // Also clears a Completed left by the previous file, which would make a cancel of this one do
    // nothing.
    m_state = Ready;
    st_TransferPackageStru reply;
    reply.command = OSTREVANE_RESPONE_FILETRANSFER_START;
    st_TransferFileStru item;
    const auto payload = QByteArray::fromBase64Encoding(package.payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!payload || !TransferWire::decodeFileItem(*payload, item))
        item = st_TransferFileStru();
    qDebug() << kTrace << " OSTREVANE_REQUEST_FILETRANSFER_START" << item.targetPath;
    closeAllFiles();
    if (item.targetPath.isEmpty())
        return;

    const QString target = cleanTarget(item.targetPath);
    QString reason;
    if (!m_listed.contains(target))
        reason = QStringLiteral("不在本机上次列出的缺失文件中");
    else if (item.size < 0)
        reason = QStringLiteral("大小无效");
    else if (item.size != m_listed.value(target))
        // The file this machine lacks has the size its project records; any
        // other is not that file (and a smaller one would be taken as whole).
        reason = QStringLiteral("声明的大小%1字节与本机列出的%2字节不符").arg(item.size).arg(m_listed.value(target));
    else
        checkTarget(item.targetPath, mediaFolders(), &reason);
    if (reason.isEmpty() && item.size > 0) {
        const qint64 free = getDiskSpace(volumeRoot(target));
        // Written as a subtraction from the free space, so a huge announced size cannot overflow a
        // sum.
        if (item.size > free - kSpareSpace)
            reason = QStringLiteral("磁盘空间不足（需要%1字节，可用%2字节，另需保留%3字节）")
                         .arg(item.size)
                         .arg(free)
                         .arg(kSpareSpace);
    }
    // Comes after the checks, so a refused request leaves no new folders behind.
    if (reason.isEmpty() && !QDir().mkpath(QFileInfo(target).absolutePath()))
        reason = QStringLiteral("无法创建文件夹");
    if (!reason.isEmpty()) {
        logRefusal(QStringLiteral("文件传输：拒绝写入%1（%2）").arg(item.targetPath, reason));
        queuePackage(reply);
        return;
    }

    if (item.size == 0) {
        // An empty file is made only where none is; an existing file stays as it is.
        QFile empty(target);
        if (!QFileInfo::exists(target) && !empty.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            logRefusal(QStringLiteral("文件传输：无法创建%1（%2）").arg(target, empty.errorString()));
        // The entry is used up: another request for this file needs a new query.
        m_listed.remove(target);
        queuePackage(reply);
        return;
    }

    auto record = std::make_shared<st_ReceiveFileStru>();
    record->targetPath = target;
    record->size = item.size;
    // The temporary file lies beside the target, so the final rename stays on one volume. The UUID
    // keeps it apart from leftovers of earlier attempts.
    record->file = std::make_unique<QFile>(target + QUuid::createUuid().toString());
    if (!record->file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        logRefusal(QStringLiteral("文件传输：无法创建%1（%2）").arg(record->file->fileName(), record->file->errorString()));
        queuePackage(reply);
        return;
    }
    // Valid for this file and one connection; newConnection_f empties it on first use.
    record->ticket = freshTicket();
    m_current = record;
    m_currentKey = target;
    // Text of the form hex digits, semicolon, port. Hex contains no semicolon, so the first one
    // separates the two.
    reply.payload = record->ticket.toHex() + ';' + QByteArray::number(dataPort());
    queuePackage(reply);
}

// ---- data connection ----------------------------------------------------------------

void VReceiver::newConnection_f()
{
    while (QTcpSocket* socket = m_dataServer->nextPendingConnection()) {
        qDebug() << kTrace << "VReceiver::newConnection_f";
        socket->setParent(this);
        // A data connection is expected only while a ticket is waiting, and only from the address
        // of the command connection. IPv4 and its IPv6-mapped form count as equal, since the two
        // sockets may report either.
        const bool fromMaster = m_commandSocket && m_current && !m_current->ticket.isEmpty() &&
                                socket->peerAddress().isEqual(m_commandSocket->peerAddress(),
                                                              QHostAddress::ConvertV4MappedToIPv4);
        if (!fromMaster) {
            m_refusals->note(VDoorServer::addressKey(socket->peerAddress()));
            closeSocket(socket);
            continue;
        }
        logTransfer(QStringLiteral("新的文件传输请求"));
        // Bounds what Qt buffers before the hand-over; the kernel's own receive buffer is asked to
        // be 100 MiB (104857600 bytes).
        socket->setReadBufferSize(kPiece);
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 104857600);
        // The connection counts only once it opened with the file's ticket.
        auto check = [this, socket] {
            if (socket->bytesAvailable() < kTicketSize)
                return;
            // Only the link to this object is cut, so the check does not run again, while the
            // socket still deletes itself on disconnection.
            socket->disconnect(this);
            // Takes exactly the ticket; file bytes that came along stay in the socket for
            // acceptDataSocket.
            const QByteArray ticket = socket->read(kTicketSize);
            if (!m_current || m_current->ticket.isEmpty() || !LanHandshake::sameBytes(ticket, m_current->ticket)) {
                logRefusal(QStringLiteral("文件传输：数据连接的凭据不符，连接已关闭"));
                closeSocket(socket);
                return;
            }
            // Emptied before the hand-over, so a second connection with the same ticket is
            // refused.
            m_current->ticket.clear();
            acceptDataSocket(socket);
        };
        connect(socket, &QTcpSocket::readyRead, this, check);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The ticket may have arrived before readyRead was connected, and then no signal would
        // announce it.
        check();
    }
}

void VReceiver::acceptDataSocket(QTcpSocket* socket)
{
    dropDataSocket();
    std::shared_ptr<st_ReceiveFileStru> record = m_current;
    // What arrived behind the ticket is the file's start (bytes past the
    // announced size are dropped). From here the saving task reads the
    // connection itself, straight into the file: the socket object lets go
    // of its descriptor and keeps nothing buffered.
    const QByteArray start = socket->read(qMin(socket->bytesAvailable(), record->size));
    // The duplicate keeps the connection open when abort() closes the socket object's own
    // descriptor.
    const int descriptor = ::dup(int(socket->socketDescriptor()));
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
    if (descriptor < 0) {
        logRefusal(QStringLiteral("文件传输：无法接管数据连接"));
        return;
    }
    m_dataDescriptor = descriptor;
    qDebug() << kTrace << "VReceiver::acceptDataSocket" << "start save";
    // Set before the task starts; afterwards it could overwrite the Completed of a task that
    // finished quickly.
    m_state = Saving;
    // The task holds its own reference to the record, so the file object lives until the task ends
    // even if m_current is dropped.
    m_pool.start([this, record, descriptor, start] { save(record, descriptor, start); });
    if (!m_progressTimer->isActive())
        m_progressTimer->start(500);
}

// Runs on the pool thread: writes the first bytes, then reads the connection until the announced
// size is reached. It touches the record, m_state and its arguments, and leaves everything else to
// onSaved through a queued call.
void VReceiver::save(std::shared_ptr<st_ReceiveFileStru> record, int descriptor, const QByteArray& start)
{
    QFile& file = *record->file;
    auto report = [this, record](bool ok, bool lost, const QString& error) {
        QMetaObject::invokeMethod(this, [this, record, ok, lost, error] { onSaved(record, ok, lost, error); },
                                  Qt::QueuedConnection);
    };
    auto keep = [&](const char* bytes, qint64 count) {
        // The count grows only after a complete write, so progress and the final size check
        // reflect what was written.
        if (file.write(bytes, count) != count)
            return false;
        record->received += count;
        return true;
    };
    if (!start.isEmpty() && !keep(start.constData(), start.size())) {
        const QString error = file.errorString();
        abortFile(*record);
        report(false, false, error);
        return;
    }
    QByteArray buffer(int(kPiece), Qt::Uninitialized);
    while (record->received.load() < record->size) {
        if (m_state.load() == Stopped) {
            // No report is sent: whoever set Stopped is waiting for the task and does the rest.
            abortFile(*record);
            return;
        }
        pollfd ready{descriptor, POLLIN, 0};
        // The 50 ms limit keeps the task responsive to Stopped while the master sends nothing.
        const int polled = ::poll(&ready, 1, 50);
        if (polled == 0 || (polled < 0 && errno == EINTR))
            continue;
        // Never asks for more than is missing: with 900 of 1000 bytes received, at most 100 are
        // read.
        const qint64 wanted = qMin<qint64>(buffer.size(), record->size - record->received.load());
        const ssize_t got = polled < 0 ? -1 : ::read(descriptor, buffer.data(), size_t(wanted));
        // The duplicate shares the non-blocking mode Qt gave the socket, so a read may find
        // nothing even after poll() reported data.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (got <= 0) {
            // The master went away before the whole file came.
            const QString error = got == 0 ? QStringLiteral("连接已关闭") : QString::fromLocal8Bit(strerror(errno));
            abortFile(*record);
            report(false, true, error);
            return;
        }
        // A failed write is reported with lost as false, because the connection still works and
        // the master can be told.
        if (!keep(buffer.constData(), got)) {
            const QString error = file.errorString();
            abortFile(*record);
            report(false, false, error);
            return;
        }
    }
    qDebug() << kTrace << "VReceiver::save" << "received end";
    QString error;
    const bool ok = finishFile(*record, &error);
    if (ok)
        m_state = Completed;
    report(ok, false, error);
}

// Turns the complete temporary file into the target. The target's name appears only after the data
// was flushed and the size confirmed; on any failure the temporary file is removed and an existing
// target stays as it was.
bool VReceiver::finishFile(st_ReceiveFileStru& record, QString* error)
{
    QFile& file = *record.file;
    const QString temp = file.fileName();
    bool ok = file.flush();
    // The data must reach the disk before the rename, or a power cut could leave the final name on
    // a file with missing content.
    if (ok && ::fsync(file.handle()) != 0)
        ok = false;
    if (!ok)
        *error = file.errorString();
    // What is on the disk is what was announced and listed, byte for byte in number.
    if (ok && (record.received.load() != record.size || file.size() != record.size)) {
        *error = QStringLiteral("收到%1字节，文件%2字节，应为%3字节").arg(record.received.load()).arg(file.size()).arg(record.size);
        ok = false;
    }
    file.close();
    // POSIX rename() replaces an existing target in one step, whereas QFile::rename() refuses when
    // the target exists.
    if (ok && ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(record.targetPath).constData()) != 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        ok = false;
    }
    if (!ok)
        QFile::remove(temp);
    return ok;
}

void VReceiver::abortFile(st_ReceiveFileStru& record)
{
    if (!record.file)
        return;
    record.file->close();
    if (!QFile::exists(record.file->fileName()))
        return;
    // If the file cannot be deleted, the suffix at least marks it as a leftover.
    if (!record.file->remove())
        QFile::rename(record.file->fileName(), record.file->fileName() + QStringLiteral("_delete"));
}

// Runs on this object's thread when the task has ended and tells the master the outcome: "1" for a
// stored file, "0" for one that could not be saved, nothing when the connection was lost.
void VReceiver::onSaved(std::shared_ptr<st_ReceiveFileStru> record, bool ok, bool lost, const QString& error)
{
    // The call was queued, so a cancel or a new start may have replaced the record in the
    // meantime; an outdated result must not touch the current file.
    if (record != m_current)
        return;
    m_progressTimer->stop();
    if (lost) {
        // Nothing goes back: the sending end sees its own connection fail.
        logRefusal(QStringLiteral("文件传输：%1 的数据连接中断（%2），未完成的文件已删除").arg(record->targetPath, error));
        // The entry in m_listed is kept, so the master can ask for this file again without a new
        // query.
        m_state = Stopped;
        dropDataSocket();
        m_current.reset();
        m_currentKey.clear();
        return;
    }
    // The sending end closes the data connection once it has read the
    // completion; closing it here first would look like a failure there.
    m_listed.remove(record->targetPath);
    st_TransferPackageStru finished;
    finished.command = OSTREVANE_TRANSFER_FINISHED;
    if (ok) {
        qDebug() << kTrace << "transferCompleded";
        logTransfer(QStringLiteral("文件传输：已收到%1").arg(record->targetPath));
        // The library's item for it was marked missing: it takes the file now.
        VMediaManager::instance()->onMediaSystemFileChanged(record->targetPath, true);
        // The only place that reports 100, since onProgress stops at 99; by now the file has its
        // final name.
        sendProgress(100);
        finished.payload = "1";
        queuePackage(finished);
        sendProgress(100);
    } else {
        logRefusal(QStringLiteral("文件传输：%1 未能保存（%2）").arg(record->targetPath, error));
        m_state = Stopped;
        finished.payload = "0";
        queuePackage(finished);
    }
    m_current.reset();
    m_currentKey.clear();
}

void VReceiver::onProgress()
{
    std::shared_ptr<st_ReceiveFileStru> record = m_current;
    if (!record)
        return;
    if (m_state.load() == Stopped) {
        m_progressTimer->stop();
        return;
    }
    // Only reports: the saving task alone decides that the file is complete.
    const qint64 percent = record->size == 0 ? 100 : record->received.load() * 100 / record->size;
    // With 750 of 1000 bytes this sends 75; with all 1000 it still sends 99, because the flush and
    // rename may be pending.
    sendProgress(int(qMin<qint64>(percent, 99)));
}

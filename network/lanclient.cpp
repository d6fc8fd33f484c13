/*
 * Keeps one link to a peer alive and carries commands, requests, heart beats and media queries
 * over it. start stores the address and secret, connectNow opens a socket, VLanHandshake proves
 * the secret on it, and onLinked builds the remote-object node and replica on the same socket.
 * Once the replica turns valid, stateChanged raises vconnect, and onConnected sends the first beat
 * and the host information. A failed attempt or lost connection goes through dropLink, which takes
 * down socket, node and replica together, and then to the retry timer while m_running holds. A
 * link of kind 1 also drives the shared VTransferManager.
 */
#include "network/lanclient.h"

#include "commands/globalcommands.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/invoker.h"
#include "core/logmsgmanage.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "network/hostaddress.h"
#include "network/lanbeats.h"
#include "network/lancommandnames.h"
#include "network/lanhandshake.h"
#include "network/transfermanager.h"
#include "network/transfersender.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "rep_ostrevane_merged.h"

#include <QEvent>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QRemoteObjectNode>
#include <QTcpSocket>
#include <QTimer>

Q_LOGGING_CATEGORY(lcLanClient, "ostrevane.lan.client")

namespace {

// The host must offer its remote object under this same name, since acquire finds the source by
// name.
const QString kTypeName = QStringLiteral("Ostrevane");

void logLink(const QString& text)
{
    VLogMsgManage::instance()->logInfo(kLanLogModule, text);
    qCInfo(lcLanClient).noquote() << text;
}

// The order is fixed, name first and address second: setIdentity is given them by position.
QStringList ownHostInfo()
{
    return {VConfiger::instance()->getString(QStringLiteral("OstrevaneName")), getHostIpAddress()};
}

}  // namespace

VLanClient::VLanClient(QObject* parent)
    : VLanNewWorkBase(parent), m_heartbeat(new QTimer(this)), m_retry(new QTimer(this))
{
    connect(m_heartbeat, &QTimer::timeout, this, &VLanClient::heatBeatTimeOut);
    // Single shot, because each failed attempt arms it anew with its own delay: 3 s, or 30 s after
    // a refusal.
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &VLanClient::connectNow);
    connect(this, &VLanClient::vconnect, this, &VLanClient::onConnected);
    VMsgEngine::instance()->subscribe(this, MsgId::ProjectLoadFinished);
}

VLanClient::~VLanClient()
{
    VMsgEngine::instance()->unsubscribeAll(this);
    // Also takes this client's entry out of the beat sender. Its key is the object's address,
    // which a later client could be given again.
    stop();
}

// True means that the attempts have begun, not that a link exists; the outcome shows later in
// isReplicaValid or failureReason.
bool VLanClient::start(const QString& ip, int port)
{
    if (ip.isEmpty())
        return false;
    m_ip = ip;
    m_port = port;
    m_secret = lanLinkSecret();
    if (m_secret.isEmpty()) {
        const QString text = QStringLiteral("局域网链接：没有设置连接密钥（LanLinkSecret），不连接%1").arg(ip);
        VLogMsgManage::instance()->logError(kLanLogModule, text);
        qCWarning(lcLanClient).noquote() << text;
        return false;
    }
    // Set before connectNow, which returns at once while it is false.
    m_running = true;
    m_lastFailure.clear();
    connectNow();
    return true;
}

void VLanClient::stop()
{
    // Cleared before dropLink, so that nothing raised during the teardown can arm the retry again.
    m_running = false;
    m_retry->stop();
    m_heartbeat->stop();
    if (carriesTransfer()) {
        VTransferManager* transfer = VTransferManager::instance();
        transfer->stop();
        transfer->clear();
        transfer->closeSender();
    }
    // The address is cleared only after this, as dropLink names it in its log line.
    dropLink();
    m_ip.clear();
}

bool VLanClient::isReplicaValid() const
{
    return m_replica && m_replica->isReplicaValid();
}

void VLanClient::connectNow()
{
    if (!m_running)
        return;
    dropLink();
    auto* socket = new QTcpSocket(this);
    m_socket = socket;
    // Ends the attempt on this socket, or the link if it was already up. A late report about a
    // socket that is no longer the current one returns without a log line or another retry.
    auto lost = [this, socket](const QString& reason) {
        if (m_socket != socket)
            return;
        // A peer that stays switched off gives the same reason every 3 s, and it is logged once. A
        // new reason, or the first other failure after a refusal, is logged again.
        if (reason != m_lastFailure || m_refused) {
            m_lastFailure = reason;
            logLink(QStringLiteral("局域网链接：连接%1失败（%2）").arg(m_ip, reason));
        }
        m_refused = false;
        dropLink();
        scheduleRetry();
    };
    // A connect that fails never raises disconnected, so it is reported here. An error on a
    // connected socket is left to the disconnected handler, which runs if the connection closes.
    connect(socket, &QTcpSocket::errorOccurred, this, [socket, lost](QAbstractSocket::SocketError) {
        if (socket->state() != QAbstractSocket::ConnectedState)
            lost(socket->errorString());
    });
    connect(socket, &QTcpSocket::disconnected, this, [lost] { lost(QStringLiteral("连接已关闭")); });
    connect(socket, &QTcpSocket::connected, this, [this, socket, lost] {
        // The socket is the handshake's parent, so dropping the socket in mid-handshake frees the
        // handshake too.
        auto* handshake = new VLanHandshake(socket, VLanHandshake::ClientSide, m_secret, socket);
        m_handshake = handshake;
        connect(handshake, &VLanHandshake::failed, this, [this, socket, handshake, lost](const QString& reason) {
            handshake->deleteLater();
            // Only a refusal by the host on the current socket gets the slow retry. With code 0
            // (timeout, close, other protocol) lost tries again after 3 s; with code 2, say, the
            // next attempt waits 30 s.
            if (handshake->peerRefusal() == 0 || m_socket != socket) {
                lost(reason);
                return;
            }
            // The host's reason is this machine's operator's to see.
            if (!m_refused || reason != m_lastFailure) {
                const QString text = QStringLiteral("局域网链接：%1拒绝了本机的连接（%2）").arg(m_ip, reason);
                VLogMsgManage::instance()->logError(kLanLogModule, text);
                qCWarning(lcLanClient).noquote() << text;
            }
            m_refused = true;
            m_lastFailure = reason;
            dropLink();
            if (m_running && !m_retry->isActive())
                m_retry->start(kRefusedRetryMs);
        });
        connect(handshake, &VLanHandshake::succeeded, this, [this, handshake] {
            // deleteLater keeps the handshake alive until control is back in the event loop, so
            // its session values can still be read on the next line.
            handshake->deleteLater();
            onLinked(handshake->sessionId(), handshake->sessionKey(), handshake->beatPort());
        });
        handshake->begin();
    });
    socket->connectToHost(m_ip, quint16(m_port));
}

namespace {

// The beat sender's name for a client's host.
QString beatKey(const VLanClient* client)
{
    // The address in hex: a client at 0x1a2b40 is named 1a2b40. It is unique among living clients
    // and the same in onLinked and dropLink.
    return QString::number(quintptr(client), 16);
}

}  // namespace

// Takes over the proven socket. The handlers set in connectNow stay connected to it, so a later
// loss of the link also ends in lost and is tried again.
void VLanClient::onLinked(const QByteArray& sessionId, const QByteArray& sessionKey, quint16 beatPort)
{
    m_lastFailure.clear();
    m_refused = false;
    m_linkedOnce = true;
    logLink(QStringLiteral("局域网链接：已通过%1的验证").arg(m_ip));
    // The heart beats go their own way from now on, besides those on the link.
    if (beatPort != 0) {
        VLanBeatSender* beats = VLanBeatSender::instance();
        const QStringList own = ownHostInfo();
        beats->setIdentity(own.value(0), own.value(1));
        beats->addPeer(beatKey(this), QHostAddress(m_ip), beatPort, sessionId, sessionKey);
    }
    m_node = new QRemoteObjectNode;
    m_node->addClientSideConnection(m_socket);
    // The caller owns what acquire returns, and m_replica holds it until dropLink. It need not be
    // usable yet: stateChanged tells when it becomes valid.
    m_replica.reset(m_node->acquire<OstrevaneReplica>(kTypeName));
    OstrevaneReplica* replica = m_replica.get();
    connect(replica, &QRemoteObjectReplica::stateChanged, this, &VLanClient::stateChanged);
    connect(replica, &OstrevaneReplica::replyCommand, this, &VLanClient::onReplyCommand);
    connect(replica, &OstrevaneReplica::sendCommand, this, &VLanClient::recvCommandFromServer);
    connect(replica, &OstrevaneReplica::sendRequest, this, &VLanClient::recvRequestFromServer);
    // Emitting sendCommandS or sendRequestS is what sends to the peer, through these two
    // connections.
    connect(this, &VLanClient::sendCommandS, replica, &OstrevaneReplica::recvCommand);
    connect(this, &VLanClient::sendRequestS, replica, &OstrevaneReplica::recvRequest);
    // What the host sent behind its proof is already buffered: have the link read it.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(m_socket, "readyRead", Qt::QueuedConnection);
}

// Also runs when there is little or nothing to drop, as at the start of an attempt, so each part
// may be null.
void VLanClient::dropLink()
{
    if (VLanBeatSender* beats = VLanBeatSender::existing())
        beats->removePeer(beatKey(this));
    // Read before the replica goes. If stateChanged has already seen the replica leave Valid and
    // posted the loss, this is false and the loss is not posted twice.
    const bool wasValid = isReplicaValid();
    if (m_replica) {
        // Cut first, so that destroying the replica does not lead back into stateChanged.
        disconnect(m_replica.get(), nullptr, this, nullptr);
        disconnect(this, nullptr, m_replica.get(), nullptr);
        m_replica.reset();
    }
    delete m_node.data();
    if (m_socket) {
        QTcpSocket* socket = m_socket;
        // Cleared before abort, because abort can raise disconnected at once and a handshake still
        // running then emits failed; lost must already see that this socket is given up.
        m_socket = nullptr;
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
    if (wasValid) {
        m_heartbeat->stop();
        logLink(QStringLiteral("局域网链接：与%1的连接已断开").arg(m_ip));
        VMsgEngine::instance()->postMessage(MsgId::LanClientLost, false);
    }
}

void VLanClient::scheduleRetry()
{
    if (m_running && !m_retry->isActive())
        m_retry->start(kRetryMs);
}

void VLanClient::stateChanged(QRemoteObjectReplica::State state, QRemoteObjectReplica::State oldState)
{
    if (state == QRemoteObjectReplica::Valid) {
        // Runs onConnected before the timer starts, so the first beat goes out at once and the
        // next ones follow at 500 ms, 1000 ms and so on.
        emit vconnect();
        if (!m_heartbeat->isActive())
            m_heartbeat->start(kHeartbeatMs);
        VMsgEngine::instance()->postMessage(MsgId::LanClientValid, false);
        return;
    }
    m_heartbeat->stop();
    // Going from Default to a state other than Valid posts LanClientNotValid; leaving a later
    // state, as from Valid to Suspect, posts LanClientLost.
    VMsgEngine::instance()->postMessage(
        oldState == QRemoteObjectReplica::Default ? MsgId::LanClientNotValid : MsgId::LanClientLost, false);
}

void VLanClient::onConnected()
{
    logLink(QStringLiteral("局域网链接：已连接%1").arg(m_ip));
    heatBeatTimeOut();
    VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SendHostInfo>(ownHostInfo()));
    // Queued, so that the replica's state signal is finished before the channel is made. The link
    // may be gone by then, hence the checks at the start of connectTransferChannel.
    if (carriesTransfer())
        QMetaObject::invokeMethod(this, &VLanClient::connectTransferChannel, Qt::QueuedConnection);
}

void VLanClient::connectTransferChannel()
{
    if (!isReplicaValid() || !carriesTransfer())
        return;
    VTransferManager* transfer = VTransferManager::instance();
    // The callbacks may run after this client is gone, so they hold a guarded pointer instead of
    // this.
    const QPointer<VLanClient> self(this);
    transfer->connectCommandChannel(
        QHostAddress(m_ip), transfer->peerCommandPort(),
        [self, transfer] {
            logLink(QStringLiteral("创建文件传输消息命令通道成功"));
            if (!self)
                return;
            // A reconnect brings this callback again for the same transfer manager; the unique
            // connection keeps a progress report from arriving twice.
            connect(transfer, &VTransferBase::onProgressValueChanged, self, &VLanClient::progressValueChanged,
                    Qt::UniqueConnection);
            connect(transfer, &VTransferBase::onTransferFileError, self, &VLanClient::onTransferFileError,
                    Qt::UniqueConnection);
        },
        [](int) { logLink(QStringLiteral("创建文件传输消息命令通道失败")); });
}

// Only asks and queues; startTransfer must follow to move data. m_files is emptied first, so after
// 3, 4 or a nonzero status queuedFiles is empty and holds nothing from an earlier query.
int VLanClient::queryMediasInfo()
{
    const char* trace = "[VTransferFile]";
    const char* where = "VLanClient::queryMediasInfo";
    qCDebug(lcLanClient) << trace << where;
    m_files.clear();
    VTransferManager* transfer = VTransferManager::instance();
    if (!transfer->sender() || !transfer->sender()->isCommandConnected()) {
        // The channel is made when the link comes up; one more try before giving up.
        connectTransferChannel();
        if (!transfer->sender() || !transfer->sender()->isCommandConnected())
            return 3;
    }
    st_TransferPackageStru query;
    query.command = OSTREVANE_QUERY_MEDIAFILES;
    const std::optional<st_TransferPackageStru> reply = transfer->sendPackageAndWait(query);
    if (!reply) {
        qCDebug(lcLanClient) << trace << where << " time out";
        // Helps only the next query: this one is not repeated and returns 4 even if the reconnect
        // succeeds.
        const bool again = transfer->reConnection();
        qCDebug(lcLanClient) << trace << where << (again ? "reconnect succeeded" : "reconnect failed");
        return 4;
    }
    const int code = reply->status;
    qCDebug(lcLanClient) << trace << where << "code " << code;
    if (code != 0)
        return code;
    QList<st_TransferFileStru> records;
    const auto payload = QByteArray::fromBase64Encoding(reply->payload, QByteArray::AbortOnBase64DecodingErrors);
    if (payload)
        TransferWire::decodeFileList(*payload, records);
    // Each record is copied, as its path and size are rewritten for this machine. Media not found
    // here is skipped: of 5 records with 2 unknown, 3 are queued.
    for (st_TransferFileStru record : qAsConst(records)) {
        VMediaItemBase* item = VMediaManager::instance()->getMediaItem(record.resourceId);
        if (!item)
            continue;
        record.sourcePath = item->path();
        // The receiving end takes as many bytes as the file here holds.
        const QFileInfo source(record.sourcePath);
        if (source.isFile())
            record.size = source.size();
        m_files << record.sourcePath;
        transfer->append(record);
    }
    return code;
}

bool VLanClient::startTransfer()
{
    qCDebug(lcLanClient) << "[VTransferFile]" << "VLanClient::startTransfer";
    if (!m_files.isEmpty())
        logLink(QStringLiteral("开始向%1传输%2个媒体文件").arg(m_ip).arg(m_files.size()));
    return VTransferManager::instance()->start();
}

// The peer is told only if a transfer was running, and its reply is not looked at. The queue is
// cleared in either case.
void VLanClient::cancelTransfer()
{
    VTransferManager* transfer = VTransferManager::instance();
    if (transfer->isTransferring()) {
        transfer->stop();
        st_TransferPackageStru cancel;
        cancel.command = OSTREVANE_REQUEST_FILETRANSFER_CANCLE;
        transfer->sendPackageAndWait(cancel);
    }
    transfer->clear();
}

// Runs on the timer and once directly from onConnected. Name and address are read anew each time,
// so a change reaches both the link's beats and the beat sender with the next beat.
void VLanClient::heatBeatTimeOut()
{
    if (!isReplicaValid())
        return;
    const QStringList own = ownHostInfo();
    m_replica->onHeatBeat(own);
    if (VLanBeatSender* beats = VLanBeatSender::existing())
        beats->setIdentity(own.value(0), own.value(1));
}

// Does not wait: the peer's acknowledgement comes later through onReplyCommand. Without a replica
// the command is dropped and not logged.
void VLanClient::sendCommand(int id, const QString& text)
{
    if (!m_replica)
        return;
    VLogMsgManage::instance()->logInfo(kLanLogModule, QStringLiteral("已向备端发送命令：%1").arg(lanCommandName(id)));
    emit sendCommandS(id, text);
}

QVariant VLanClient::sendRequest(int kind, const QVariant& arg)
{
    if (!isReplicaValid())
        return {};
    qCDebug(lcLanClient) << "[VTransferFile] sendRequest";
    // Events go on during the wait, so a handler may call sendRequest again. If kind 5 waits and a
    // nested call asks 7, that call puts back 5 with m_answered false, and the outer wait goes on
    // for 5.
    const int previousKind = m_pendingKind;
    m_pendingKind = kind;
    m_answered = false;
    m_answer = QVariant();
    emit sendRequestS(kind, arg);
    const QPointer<VLanClient> self(this);
    // Ends on an answer, the timeout, the loss of the link or the deletion of this client; in the
    // last case no member may be touched any more.
    InvokerHelper::waitUntil(kRequestTimeoutMs, [self] { return !self || self->m_answered || !self->isReplicaValid(); });
    if (!self)
        return {};
    const QVariant answer = m_answered ? m_answer : QVariant();
    m_pendingKind = previousKind;
    m_answered = false;
    return answer;
}

void VLanClient::recvRequestFromServer(int kind, const QVariant& answer)
{
    // An answer to another kind than the one waited for (a late one, or one
    // the peer sent unasked) answers nothing.
    if (kind != m_pendingKind || m_answered)
        return;
    m_answer = answer;
    // This flag ends the wait in sendRequest, so the answer is stored before it. While it is set,
    // a second answer cannot overwrite the first.
    m_answered = true;
    emit recvRequest();
}

void VLanClient::onReplyCommand(int iCommand)
{
    emit commandAcknowledged(iCommand);
}

void VLanClient::recvCommandFromServer(int id, const QString& text)
{
    qCDebug(lcLanClient) << "VLanClient::recvCommandFromServer";
    // Only id 0 has an effect here; other ids are ignored.
    if (id == 0)
        VMsgEngine::instance()->postMessage(MsgId::TimeDeviceMissing, true);
}

void VLanClient::customEvent(QEvent* event)
{
    // The queued paths were taken from the media known before the load, so the list and any
    // running transfer are given up before LanClientLoadHandled is posted.
    if (int(event->type()) == MsgId::ProjectLoadFinished) {
        m_files.clear();
        if (carriesTransfer())
            cancelTransfer();
        VMsgEngine::instance()->postMessage(MsgId::LanClientLoadHandled, false);
    }
}

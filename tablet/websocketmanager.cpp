#include "tablet/websocketmanager.h"

#include "core/any.h"
#include "core/configer.h"
#include "core/doorserver.h"
#include "core/lanrole.h"
#include "core/logmsgmanage.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/refusaltally.h"
#include "panels/programeditwidget.h"
#include "tablet/previewstream.h"
#include "tablet/tabletwire.h"
#include "tablet/websocketmessagehandler.h"
#include "ui/tipdlg.h"

#include <QApplication>
#include <QTcpSocket>
#include <QWebSocket>

namespace {

VWebSocketManager* s_instance = nullptr;

// The operation log's module of the tablet link's records ("全局").
constexpr int kLogModule = 1;

VConfiger* settings()
{
    return VConfiger::instance();
}

bool remoteControlAllowed()
{
    return settings()->getBool(QStringLiteral("CouldControlEnable")) &&
           settings()->getInt(QStringLiteral("OstrevaneDeviceRole")) == OstrevaneRole_Master;
}

bool passwordSet()
{
    return !settings()->getString(QStringLiteral("OstrevanePassword")).isEmpty();
}

QString passwordMissingText()
{
    return QObject::tr("平板远程控制未启动：尚未设置连接密码。请在“设置 › 系统设置 › 连接设置”中设置密码。");
}

}  // namespace

VWebSocketServer::VWebSocketServer(QObject* parent)
    : QWebSocketServer(QStringLiteral("DedudezaVezuzo"), QWebSocketServer::NonSecureMode, parent)
{
}

VWebSocketClient::VWebSocketClient(QObject* parent) : QObject(parent), m_handler(new VWebSocketMessageHandler(this))
{
}

void VWebSocketClient::onTextMessage(QWebSocket* socket, const QString& text)
{
    auto message = std::make_unique<WebSocketMessage>();
    message->socket = socket;
    message->text = text;
    m_handler->enqueue(std::move(message));
}

void VWebSocketClient::onBinaryMessage(QWebSocket*, const QByteArray&)
{
    // Binary frames carry nothing of the protocol.
}

void VWebSocketClient::stopProcessing()
{
    m_handler->stopDraining();
}

// ---- the manager -----------------------------------------------------------------

VWebSocketManager* VWebSocketManager::instance()
{
    if (!s_instance)
        s_instance = new VWebSocketManager();
    return s_instance;
}

VWebSocketManager* VWebSocketManager::existingInstance()
{
    return s_instance;
}

void VWebSocketManager::destroyInstance()
{
    if (!s_instance)
        return;
    delete s_instance;
    s_instance = nullptr;
}

VWebSocketManager::VWebSocketManager() : m_client(new VWebSocketClient(this))
{
    m_clock.start();
    m_refusals = new VRefusalTally(
        kLogModule,
        [](int count, const QString& from) {
            return tr("平板远程控制：拒绝了%1次登录（密码错误或错误次数过多），来自%2").arg(count).arg(from);
        },
        this);
    m_pingTimer.setInterval(kPingIntervalMs);
    connect(&m_pingTimer, &QTimer::timeout, this, &VWebSocketManager::onHeartBeatCheck);
    m_waitingTimer.setInterval(100);
    connect(&m_waitingTimer, &QTimer::timeout, this, &VWebSocketManager::closeExpiredWaiting);
    for (int id : {1013, 1159, 1012, 1102, 2603, 2604, 2110, 1256, 1258, 2605, 1016, 1107, 2606, 2607, 1619, 1620,
                   2610, 1709, 2608, 2609, 1158, 1153, 1157, 2106, 2107, 1604})
        VMsgEngine::instance()->subscribe(this, id);
}

VWebSocketManager::~VWebSocketManager()
{
    VMsgEngine::instance()->unsubscribeAll(this);
    stop();
    m_pingTimer.stop();
    m_waitingTimer.stop();
    m_waiting.clear();
    closePreviewStream();
    // What was written to the sockets (a last send-away) goes out before they close.
    const QList<QWebSocket*> sockets = m_connections;
    m_connections.clear();
    m_controlling = nullptr;
    for (QWebSocket* socket : sockets) {
        socket->disconnect(this);
        socket->flush();
        delete socket;
    }
    delete m_client;
    m_client = nullptr;
}

void VWebSocketManager::start()
{
    if (m_door || !remoteControlAllowed())
        return;
    if (!passwordSet()) {
        VLogMsgManage::instance()->logWarning(kLogModule, passwordMissingText());
        return;
    }
    readKnownTablets();
    // The port is a door that counts its connections and refuses the ones
    // past its limits before their upgrade; the WebSocket server only
    // upgrades what the door lets in.
    m_server = new VWebSocketServer(this);
    m_server->setHandshakeTimeout(kHandshakeTimeoutMs);
    connect(m_server, &QWebSocketServer::newConnection, this, &VWebSocketManager::onNewConnection);
    m_door = new VDoorServer(tr("平板远程控制端口"), kLogModule, {kDoorPerAddress, kDoorTotal}, this);
    m_door->setPreferred([this](const QHostAddress& address) { return isKnownAddress(address); });
    if (m_door->listen(QHostAddress::Any, m_port)) {
        connect(m_door, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_door->nextPendingConnection()) {
                // The WebSocket server's object holds what it upgrades (see stop).
                socket->setParent(m_server);
                m_server->handleConnection(socket);
            }
        });
        return;
    }
    // The door stays, deaf, until the next stop; the operator learns why.
    VLogMsgManage::instance()->logWarning(
        kLogModule, tr("平板远程控制未启动：端口%1无法监听（%2）。").arg(m_port).arg(m_door->errorString()));
}

void VWebSocketManager::stop()
{
    if (!m_door)
        return;
    m_door->close();
    m_door->disconnect(this);
    m_door->deleteLater();
    m_door = nullptr;
    m_server->disconnect(this);
    // The server's object holds the connections it accepted: it goes with
    // the last of them, so that the stop leaves the connected sockets alone.
    if (m_connections.isEmpty())
        delete m_server;
    else
        m_closedServers.append(m_server);
    m_server = nullptr;
}

void VWebSocketManager::shutDown()
{
    stop();
    if (m_controlling) {
        sendDisconnect(WebSocketDisconnectCode::Disconnected);
        m_client->stopProcessing();
    }
    const QList<QWebSocket*> sockets = m_connections;
    for (QWebSocket* socket : sockets)
        release(socket);
    m_unansweredPings = 0;
    m_pingTimer.stop();
}

bool VWebSocketManager::isListening() const
{
    return m_door && m_door->isListening();
}

quint16 VWebSocketManager::serverPort() const
{
    return isListening() ? m_door->serverPort() : m_port;
}

void VWebSocketManager::onNewConnection()
{
    while (QWebSocket* socket = m_server ? m_server->nextPendingConnection() : nullptr) {
        // The manager owns the sockets (their TCP ends stay with the server's
        // object, which a stop keeps while they live).
        socket->setParent(this);
        if (m_authenticated.size() >= kMaxConnections) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many connections"));
            socket->deleteLater();
            continue;
        }
        const QString address = addressKey(socket);
        makeRoomForWaiting(address);
        socket->setMaxAllowedIncomingFrameSize(quint64(kMaxMessageBytes));
        socket->setMaxAllowedIncomingMessageSize(quint64(kMaxMessageBytes));
        m_connections.append(socket);
        connect(socket, &QWebSocket::textMessageReceived, this, &VWebSocketManager::processTextMessage);
        connect(socket, &QWebSocket::binaryMessageReceived, this, &VWebSocketManager::processBinaryMessage);
        connect(socket, &QWebSocket::disconnected, this, &VWebSocketManager::socketDisconnected);
        // Its time to give the password: the shorter the more sockets wait,
        // and those already waiting get no more than the newcomer.
        const qint64 floor = std::min<qint64>(kMinAuthenticationWindowMs, m_authenticationTimeoutMs);
        const qint64 window = std::max<qint64>(floor, m_authenticationTimeoutMs / (m_waiting.size() + 1));
        const qint64 deadline = m_clock.elapsed() + window;
        for (Waiting& waiting : m_waiting)
            waiting.deadline = std::min(waiting.deadline, deadline);
        m_waiting.append(Waiting{socket, address, m_clock.elapsed(), deadline});
        if (!m_waitingTimer.isActive())
            m_waitingTimer.start();
    }
}

QWebSocket* VWebSocketManager::waitingToClose(const QString& onlyFrom, qint64 minAgeMs) const
{
    const qint64 now = m_clock.elapsed();
    QHash<QString, int> perAddress;
    for (const Waiting& waiting : m_waiting)
        ++perAddress[waiting.address];
    // From the address that holds the most, one from an address that gave
    // wrong passwords before one from an address that gave none (a tablet
    // coming from a new address while strangers guess keeps its place, also
    // when its login waits for their limit or the machine is too loaded for
    // it to have spoken yet), a socket that has said nothing before one that
    // has (a tablet asks at once), the oldest first.
    const auto gaveWrongPasswords = [this, now](const QString& address) {
        const auto it = m_addresses.constFind(address);
        return it != m_addresses.cend() && (it->failures > 0 || it->lockOuts > 0 || it->lockedUntil > now);
    };
    QWebSocket* victim = nullptr;
    int best = -1;
    for (const Waiting& waiting : m_waiting) {
        if ((!onlyFrom.isEmpty() && waiting.address != onlyFrom) || now - waiting.since < minAgeMs)
            continue;
        // A known tablet makes no room for strangers.
        if (onlyFrom.isEmpty() && isKnownKey(waiting.address))
            continue;
        const int score = perAddress.value(waiting.address) * 4 + (gaveWrongPasswords(waiting.address) ? 2 : 0) +
                          (waiting.spoke ? 0 : 1);
        if (score > best) {
            best = score;
            victim = waiting.socket;
        }
    }
    return victim;
}

void VWebSocketManager::closeWaiting(QWebSocket* socket, const QString& why)
{
    stopWaiting(socket);
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, why);
    release(socket);
}

void VWebSocketManager::makeRoomForWaiting(const QString& address)
{
    // An address's own share is kept at once. Beyond the few that may wait,
    // the newcomer is taken in for now: the waiting check closes the ones
    // over once they have had their grace, by which time a tablet has given
    // its password (and waits no more) or at least spoken, where a squatter
    // has said nothing.
    int fromAddress = 0;
    for (const Waiting& waiting : qAsConst(m_waiting))
        fromAddress += waiting.address == address ? 1 : 0;
    if (fromAddress >= kMaxUnauthenticatedPerAddress) {
        if (QWebSocket* victim = waitingToClose(address))
            closeWaiting(victim, QStringLiteral("room for another connection"));
    }
    while (m_waiting.size() >= kMaxUnauthenticatedAtOnce) {
        QWebSocket* victim = waitingToClose(QString(), kWaitingGraceMs);
        if (!victim)
            victim = waitingToClose(QString());
        if (!victim)
            break;
        closeWaiting(victim, QStringLiteral("room for another connection"));
    }
}

void VWebSocketManager::closeExpiredWaiting()
{
    const qint64 now = m_clock.elapsed();
    const QList<Waiting> waiting = m_waiting;
    for (const Waiting& entry : waiting) {
        if (entry.deadline > now)
            continue;
        stopWaiting(entry.socket);
        if (m_connections.contains(entry.socket))
            entry.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("not authenticated"));
    }
    while (m_waiting.size() > kMaxUnauthenticated) {
        QWebSocket* victim = waitingToClose(QString(), kWaitingGraceMs);
        if (!victim)
            break;
        closeWaiting(victim, QStringLiteral("room for another connection"));
    }
    if (m_waiting.isEmpty())
        m_waitingTimer.stop();
}

void VWebSocketManager::stopWaiting(QWebSocket* socket)
{
    for (int i = 0; i < m_waiting.size(); ++i) {
        if (m_waiting.at(i).socket == socket) {
            m_waiting.removeAt(i);
            break;
        }
    }
}

bool VWebSocketManager::sendReply(QWebSocket* socket, const QString& text)
{
    if (!socket || !m_connections.contains(socket))
        return false;
    const qint64 limit = isAuthenticated(socket) ? kMaxSendBacklogBytes : kMaxWaitingBacklogBytes;
    if (socket->bytesToWrite() > limit) {
        // It asks and reads nothing: what waits for it would only grow.
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("replies are not read"));
        return false;
    }
    socket->sendTextMessage(text);
    return true;
}

void VWebSocketManager::processTextMessage(const QString& text)
{
    auto* socket = qobject_cast<QWebSocket*>(sender());
    if (!socket || m_connections.isEmpty())
        return;
    for (Waiting& waiting : m_waiting)
        if (waiting.socket == socket)
            waiting.spoke = true;
    // While the output is recorded the tablet is heard by nobody.
    if (settings()->getBool(QStringLiteral("RT_VideoRecording")))
        return;
    m_client->onTextMessage(socket, text);
}

void VWebSocketManager::processBinaryMessage(const QByteArray& bytes)
{
    auto* socket = qobject_cast<QWebSocket*>(sender());
    if (!socket || m_connections.isEmpty())
        return;
    m_client->onBinaryMessage(socket, bytes);
}

void VWebSocketManager::release(QWebSocket* socket)
{
    if (!socket)
        return;
    m_connections.removeAll(socket);
    m_authenticated.removeAll(socket);
    m_failures.remove(socket);
    stopWaiting(socket);
    if (m_controlling == socket) {
        m_controlling = nullptr;
        closePreviewStream();
    }
    socket->disconnect(this);
    socket->deleteLater();
    if (m_connections.isEmpty()) {
        for (VWebSocketServer* server : std::exchange(m_closedServers, {}))
            server->deleteLater();
    }
}

void VWebSocketManager::dropControlling()
{
    QWebSocket* lost = m_controlling;
    m_client->stopProcessing();
    release(lost);
    m_unansweredPings = 0;
    m_pingTimer.stop();
    VMsgEngine::instance()->postData(MsgId::TabletLost, nullptr, true);
}

void VWebSocketManager::socketDisconnected()
{
    auto* socket = qobject_cast<QWebSocket*>(sender());
    if (!socket)
        return;
    if (socket == m_controlling)
        dropControlling();
    else
        release(socket);
}

void VWebSocketManager::setActiveClient(QWebSocket* socket)
{
    if (m_controlling && m_controlling != socket) {
        sendDisconnect(WebSocketDisconnectCode::Replaced);
        release(m_controlling);
    }
    m_unansweredPings = 0;
    m_pingTimer.stop();
    m_controlling = socket;
    if (!socket)
        return;
    // The controlling tablet has given the password by definition.
    if (!m_authenticated.contains(socket))
        m_authenticated.append(socket);
    stopWaiting(socket);
    connect(socket, &QWebSocket::pong, this, &VWebSocketManager::pong, Qt::UniqueConnection);
    m_pingTimer.start();
}

void VWebSocketManager::restartHeartbeat()
{
    if (!m_controlling)
        return;
    connect(m_controlling, &QWebSocket::pong, this, &VWebSocketManager::pong, Qt::UniqueConnection);
    m_pingTimer.start();
}

void VWebSocketManager::pong(quint64, const QByteArray&)
{
    if (sender() == m_controlling)
        m_unansweredPings = 0;
}

void VWebSocketManager::onHeartBeatCheck()
{
    if (!m_controlling) {
        m_unansweredPings = 0;
        m_pingTimer.stop();
        return;
    }
    if (++m_unansweredPings <= 5) {
        m_controlling->ping();
        return;
    }
    dropControlling();
}

void VWebSocketManager::sendDisconnect(WebSocketDisconnectCode code)
{
    if (!m_controlling)
        return;
    QJsonObject data{{QStringLiteral("discode"), int(code)}};
    if (code == WebSocketDisconnectCode::Replaced)
        data.insert(QStringLiteral("deviceid"), m_deviceId);
    sendToControlling(TabletWire::envelope(TabletWire::name("DisconnectWebSocket"), nullptr, 1, data));
}

// ---- preview stream ------------------------------------------------------------------

QString VWebSocketManager::openPreviewStream(const QString& host, QWebSocket* tablet)
{
    closePreviewStream();
    if (!tablet)
        return {};
    // The stream goes to the address the authenticated tablet speaks from.
    m_previewUrl = TabletPreview::open(host, tablet->peerAddress());
    // The tablet's player connects to the address the engine listens at.
    return TabletPreview::playerAddress(m_previewUrl);
}

void VWebSocketManager::closePreviewStream()
{
    const QString url = m_previewUrl;
    m_previewUrl.clear();
    TabletPreview::close(url);
}

// ---- the rest --------------------------------------------------------------------------

void VWebSocketManager::setProgramEditPanel(VProgramEditWidget* panel)
{
    m_programEditPanel = panel;
    m_panelGuard = panel;
}

bool VWebSocketManager::sendToControlling(const QJsonObject& object)
{
    if (!m_controlling)
        return false;
    m_controlling->sendTextMessage(TabletWire::text(object));
    return true;
}

void VWebSocketManager::onSettingsApplied(const QStringList& names)
{
    const bool enabling = names.contains(QStringLiteral("CouldControlEnable"));
    const bool newPassword = names.contains(QStringLiteral("OstrevanePassword"));
    if (!enabling && !newPassword)
        return;
    if (!settings()->getBool(QStringLiteral("CouldControlEnable"))) {
        if (enabling)
            shutDown();
        return;
    }
    // A new password ends every session the old one opened.
    if (newPassword)
        shutDown();
    if (remoteControlAllowed() && !passwordSet()) {
        VLogMsgManage::instance()->logWarning(kLogModule, passwordMissingText());
        VTipDlg::warning(QApplication::activeWindow(), tr("平板远程控制"), passwordMissingText());
        return;
    }
    start();
}

bool VWebSocketManager::handleLinkMessage(QEvent* event)
{
    switch (int(event->type())) {
    case MsgId::TabletConnected:
        m_deviceId = QString::fromStdString(VMsgEngine::textOf(MsgId::TabletConnected, event));
        return true;
    case MsgId::TabletDisconnect: {
        WebSocketDisconnectCode code = WebSocketDisconnectCode::Disconnected;
        try {
            code = VMsgEngine::anyData(MsgId::TabletDisconnect, event);
        } catch (const Any::bad_cast_exception&) {
            return true;
        }
        if (!m_controlling)
            return true;
        sendDisconnect(code);
        m_client->stopProcessing();
        release(m_controlling);
        return true;
    }
    case MsgId::SettingsApplied:
        try {
            onSettingsApplied(VMsgEngine::anyData(MsgId::SettingsApplied, event));
        } catch (const Any::bad_cast_exception&) {
        }
        return true;
    case MsgId::ProjectOpened:
    case MsgId::ProjectClosing:
        start();
        return true;
    case MsgId::ProjectCloseStarted:
        // The CloseProject push still reaches the controlling tablet: stopping
        // the server leaves the connected sockets alone.
        stop();
        return false;
    default:
        return false;
    }
}

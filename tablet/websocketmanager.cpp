#include "tablet/websocketmanager.h"

#include "core/any.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "panels/programeditwidget.h"
#include "tablet/tabletwire.h"
#include "tablet/websocketmessagehandler.h"

#include <QWebSocket>

namespace {
VWebSocketManager* s_instance = nullptr;
}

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
    delete s_instance;
    s_instance = nullptr;
}

VWebSocketManager::VWebSocketManager() : m_client(new VWebSocketClient(this))
{
    m_pingTimer.setInterval(2000);
    connect(&m_pingTimer, &QTimer::timeout, this, &VWebSocketManager::onHeartBeatCheck);
    for (int id : {1013, 1159, 1012, 1102, 2603, 2604, 2110, 1256, 1258, 2605, 1016, 1107, 2606, 2607, 1619, 1620,
                   2610, 1709, 2608, 2609, 1158, 1153, 1157, 2106, 2107, 1604})
        VMsgEngine::instance()->subscribe(this, id);
}

VWebSocketManager::~VWebSocketManager()
{
    VMsgEngine::instance()->unsubscribeAll(this);
    stop();
    for (QWebSocket* socket : m_connections)
        delete socket;
    m_connections.clear();
    m_controlling = nullptr;
    m_pingTimer.stop();
}

void VWebSocketManager::start()
{
    if (m_server)
        return;
    m_server = new VWebSocketServer(this);
    if (m_server->listen(QHostAddress::Any, m_port))
        connect(m_server, &QWebSocketServer::newConnection, this, &VWebSocketManager::onNewConnection);
}

void VWebSocketManager::stop()
{
    if (!m_server)
        return;
    m_server->close();
    delete m_server;
    m_server = nullptr;
}

bool VWebSocketManager::isListening() const
{
    return m_server && m_server->isListening();
}

quint16 VWebSocketManager::serverPort() const
{
    return isListening() ? m_server->serverPort() : m_port;
}

void VWebSocketManager::onNewConnection()
{
    while (QWebSocket* socket = m_server ? m_server->nextPendingConnection() : nullptr) {
        m_connections.append(socket);
        connect(socket, &QWebSocket::textMessageReceived, this, &VWebSocketManager::processTextMessage);
        connect(socket, &QWebSocket::binaryMessageReceived, this, &VWebSocketManager::processBinaryMessage);
        connect(socket, &QWebSocket::disconnected, this, &VWebSocketManager::socketDisconnected);
    }
}

void VWebSocketManager::processTextMessage(const QString& text)
{
    auto* socket = qobject_cast<QWebSocket*>(sender());
    if (!socket || m_connections.isEmpty())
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
    if (m_controlling == socket)
        m_controlling = nullptr;
    socket->disconnect(this);
    socket->deleteLater();
}

void VWebSocketManager::socketDisconnected()
{
    auto* socket = qobject_cast<QWebSocket*>(sender());
    if (!socket)
        return;
    if (socket == m_controlling) {
        m_client->stopProcessing();
        m_unansweredPings = 0;
        m_pingTimer.stop();
        release(socket);
        VMsgEngine::instance()->postData(1014, nullptr, true);
        return;
    }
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
    if (socket) {
        connect(socket, &QWebSocket::pong, this, &VWebSocketManager::pong, Qt::UniqueConnection);
        m_pingTimer.start();
    }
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
    QWebSocket* lost = m_controlling;
    m_client->stopProcessing();
    m_unansweredPings = 0;
    m_pingTimer.stop();
    release(lost);
    VMsgEngine::instance()->postData(1014, nullptr, true);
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

bool VWebSocketManager::handleLinkMessage(QEvent* event)
{
    switch (int(event->type())) {
    case MsgId::TabletConnected:
        if (auto* e = dynamic_cast<VStringDataEvent*>(event))
            m_deviceId = QString::fromStdString(e->text());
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

#pragma once
// VWebSocketManager: the tablet link. One WebSocket server (port 1702,
// plain ws) accepts tablets; the last one to authenticate, or the one that
// seized control from it, is the controlling tablet: it alone receives the
// pushes that follow the show. Every request of a connected socket is queued
// for the request handlers and answered to that socket. Lives on the main
// thread, created on first use.

#include "core/websocketcodes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWebSocketServer>

class QWebSocket;
class VMediaGroup;
class VProgramEditWidget;
class VProgramItem;
class VWebSocketMessageHandler;

class VWebSocketServer : public QWebSocketServer
{
    Q_OBJECT

public:
    explicit VWebSocketServer(QObject* parent);
};

// Owns the request queue; turns frames into queued messages.
class VWebSocketClient : public QObject
{
    Q_OBJECT

public:
    explicit VWebSocketClient(QObject* parent);
    void onTextMessage(QWebSocket* socket, const QString& text);
    void onBinaryMessage(QWebSocket* socket, const QByteArray& bytes);
    void stopProcessing();
    VWebSocketMessageHandler* handler() const { return m_handler; }

private:
    VWebSocketMessageHandler* m_handler = nullptr;
};

class VWebSocketManager : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 kPort = 1702;

    static VWebSocketManager* instance();
    // The manager if it was made, else null (for code that must not make it).
    static VWebSocketManager* existingInstance();
    // Ends the manager (program shutdown).
    static void destroyInstance();

    void start();
    void stop();
    bool isListening() const;
    // The port the server listens on (the one set, or the one taken when 0 was set).
    quint16 serverPort() const;
    // The port start() listens on; 0 takes any free port.
    void setPort(quint16 port) { m_port = port; }

    void setActiveClient(QWebSocket* socket);
    void restartHeartbeat();
    void sendDisconnect(WebSocketDisconnectCode code);

    QWebSocket* controlling() const { return m_controlling; }
    const QList<QWebSocket*>& connections() const { return m_connections; }
    QString deviceId() const { return m_deviceId; }
    VWebSocketClient* client() const { return m_client; }

    // The program edit panel, handed over by the play page when it makes it.
    void setProgramEditPanel(VProgramEditWidget* panel);
    // Null once the panel is gone.
    VProgramEditWidget* programEditPanel() const { return m_panelGuard ? m_programEditPanel : nullptr; }

    // Sends an object as one text frame to the controlling tablet; false when
    // there is none.
    bool sendToControlling(const QJsonObject& object);

    // Pushes (see customEvent).
    void pushProgFileList(VProgramItem* program);
    void pushLotteryState();
    // The media tree of a group, nested at every depth (the library push).
    static void appendMediaTree(QJsonArray& array, const VMediaGroup* group);

protected:
    void customEvent(QEvent* event) override;
    // The bus messages that act on the server and the controlling tablet
    // (1012, 1013, 1102, 1153, 1157, and the stop of 1158); true when the
    // event needs nothing more. customEvent asks it first.
    bool handleLinkMessage(QEvent* event);

private slots:
    void onNewConnection();
    void processTextMessage(const QString& text);
    void processBinaryMessage(const QByteArray& bytes);
    void socketDisconnected();
    void pong(quint64 elapsed, const QByteArray& payload);
    void onHeartBeatCheck();

private:
    VWebSocketManager();
    ~VWebSocketManager() override;
    // Schedules the socket's deletion after taking it out of every list.
    void release(QWebSocket* socket);

    VWebSocketServer* m_server = nullptr;
    VWebSocketClient* m_client = nullptr;
    QWebSocket* m_controlling = nullptr;
    QList<QWebSocket*> m_connections;
    quint16 m_port = kPort;
    int m_unansweredPings = 0;
    QTimer m_pingTimer;
    QString m_deviceId;
    VProgramEditWidget* m_programEditPanel = nullptr;
    QPointer<QObject> m_panelGuard;
};

// The link's own requests: authentication and the heart beat.
#include "tablet/websocketresponehandler.h"

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "tablet/tabletwire.h"
#include "tablet/websocketmanager.h"

QString VWebSocketResponeHandler::onAuthentication(const QJsonObject& request, QWebSocket* sender)
{
    using namespace TabletWire;
    const QString replyName = name("Authentication");
    const QJsonObject p = params(request);
    if (p.isEmpty())
        return reply(replyName, 0);
    const QString password = paramString(p, QStringLiteral("password"));
    const QString configured = VConfiger::instance()->getString(QStringLiteral("OstrevanePassword"));
    if (configured.isEmpty() || password != configured)
        return reply(replyName, 0, errorData(1, QStringLiteral("密码错误")));
    VWebSocketManager* manager = VWebSocketManager::instance();
    manager->setActiveClient(sender);
    const QJsonObject data{{QStringLiteral("serverName"), QStringLiteral("OstrevaneServer")},
                           {QStringLiteral("playUrl"), QString()},
                           {QStringLiteral("protocolVersion"), QStringLiteral("1.0")},
                           {QStringLiteral("productName"), QStringLiteral("Ostrevane M7")},
                           {QStringLiteral("showPreediting"), false}};
    VMsgEngine::instance()->postString(MsgId::TabletConnected, nullptr,
                                       paramString(p, QStringLiteral("deviceid")).toStdString(), true);
    return reply(replyName, 1, data);
}

QString VWebSocketResponeHandler::onHeartBeat(const QJsonObject& request)
{
    using namespace TabletWire;
    const QJsonObject p = params(request);
    if (p.isEmpty())
        return QString();
    return reply(name("HeartBeat"), 1, QJsonObject{{QStringLiteral("deviceid"), paramString(p, QStringLiteral("deviceid"))}});
}

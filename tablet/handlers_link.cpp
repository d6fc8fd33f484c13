// The link's own requests: authentication and the heart beat.
#include "tablet/websocketresponehandler.h"

#include "core/configer.h"
#include "core/outsidetext.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "tablet/tabletwire.h"
#include "tablet/websocketmanager.h"

namespace {

// The reason codes of Authentication.
constexpr int kWrongPassword = 1;    // "密码错误"
constexpr int kControlTaken = 2;     // "已有用户连接"
constexpr int kLockedOut = 3;        // too many wrong passwords from this address

// What every Authentication answer's data carries besides its own members.
QJsonObject withProduct(QJsonObject data)
{
    data.insert(QStringLiteral("protocolVersion"), QStringLiteral("1.0"));
    data.insert(QStringLiteral("productName"), QStringLiteral("Ostrevane M7"));
    data.insert(QStringLiteral("showPreediting"), false);
    return data;
}

}  // namespace

QString VWebSocketResponeHandler::onAuthentication(const QJsonObject& request, QWebSocket* sender)
{
    using namespace TabletWire;
    const QString replyName = name("Authentication");
    const QJsonObject p = params(request);
    if (p.isEmpty() || !sender)
        return reply(replyName, 0);
    const QString password = paramString(p, QStringLiteral("password"));
    // Shown to the operator: what is not text is taken out.
    const QString deviceId = plainOutsideName(paramString(p, QStringLiteral("deviceid")));
    const QString ip = paramString(p, QStringLiteral("ip"));
    const bool seize = paramBool(p, QStringLiteral("seize"));

    VWebSocketManager* manager = VWebSocketManager::instance();
    // A locked-out address is not told whether the password was right, nor
    // is a stranger while strangers' wrong passwords are at their limit.
    if (manager->isLockedOut(sender) || manager->isGloballyLockedOut(sender, deviceId)) {
        manager->noteRefusedLogin(sender);
        return reply(replyName, 0, withProduct(errorData(kLockedOut, tr("密码错误次数过多，请稍后再试"))));
    }
    if (!VWebSocketManager::passwordMatches(password)) {
        manager->noteAuthenticationFailure(sender, deviceId);
        return reply(replyName, 0, withProduct(errorData(kWrongPassword, QStringLiteral("密码错误"))));
    }
    manager->noteAuthenticated(sender, deviceId);

    QWebSocket* controlling = manager->controlling();
    if (controlling && controlling != sender) {
        if (!seize) {
            QJsonObject data = errorData(kControlTaken, QStringLiteral("已有用户连接"));
            data.insert(QStringLiteral("deviceid"), manager->deviceId());
            return reply(replyName, 0, withProduct(data));
        }
        manager->setActiveClient(sender);
    }
    if (manager->controlling() != sender)
        manager->setActiveClient(sender);
    manager->restartHeartbeat();

    const QString playUrl = manager->openPreviewStream(ip, sender);
    const QString serverName = readRegistryValue(QStringLiteral("OstrevaneName"), QStringLiteral("OstrevaneServer")).toString();
    const QJsonObject data{{QStringLiteral("serverName"), serverName}, {QStringLiteral("playUrl"), playUrl}};
    const QString text = reply(replyName, 1, withProduct(data));
    VMsgEngine::instance()->postString(MsgId::TabletConnected, nullptr, deviceId.toStdString(), true);
    return text;
}

QString VWebSocketResponeHandler::onHeartBeat(const QJsonObject& request)
{
    using namespace TabletWire;
    const QJsonObject p = params(request);
    if (p.isEmpty())
        return QString();
    return reply(name("HeartBeat"), 1, QJsonObject{{QStringLiteral("deviceid"), paramString(p, QStringLiteral("deviceid"))}});
}

// The open project, the display ports and screens, the prize draw and the log.
#include "tablet/websocketresponehandler.h"

#include "display/monitorinfo.h"
#include "display/monitormanager.h"
#include "model/projectmanager.h"
#include "tablet/tabletlog.h"
#include "tablet/tabletlottery.h"
#include "tablet/tabletshapes.h"
#include "tablet/tabletwire.h"
#include "tablet/websocketmanager.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// A coordinate rounded to the nearest integer, halves to even.
qint64 roundedCoordinate(double value)
{
    // Must come before the clamp: std::clamp does not remove a NaN, and converting one to an
    // integer is undefined.
    if (!std::isfinite(value))
        return 0;
    // Just below 2 to the power of 53, so whole numbers within the limit are exact in a double and
    // fit a qint64.
    constexpr double kLimit = 9.0e15;
    // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    return qint64(std::nearbyint(std::clamp(value, -kLimit, kLimit)));
}

// "x,y,..." of the eight corners: top-left, top-right, bottom-left, bottom-right.
QString positionText(const PointRect& quad)
{
    // The order is part of the wire format, as the numbers carry no keys. A 1920 x 1080 rectangle
    // at the origin gives "0,0,1920,0,0,1080,1920,1080".
    QStringList parts;
    for (double v : {quad.ltx, quad.lty, quad.rtx, quad.rty, quad.lbx, quad.lby, quad.rbx, quad.rby})
        parts << QString::number(roundedCoordinate(v));
    return parts.join(QLatin1Char(','));
}

// The array as "data", or no "data" when it is empty.
QJsonValue listData(const QJsonArray& array)
{
    // Inserting an Undefined value into a QJsonObject leaves the key out, where a null value would
    // be written as null.
    return array.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(array);
}

}  // namespace

// Sends the file name without its directories. An empty name, as with no project path, gives a
// reply without data.
QString VWebSocketResponeHandler::onProjectInfo(const QJsonObject&)
{
    const QString fileName = QFileInfo(VProjectManager::instance()->projectPath()).fileName();
    if (fileName.isEmpty())
        return reply(TabletWire::name("ProjectInfo"), 1);
    return reply(TabletWire::name("ProjectInfo"), 1, QJsonObject{{QStringLiteral("projectName"), fileName}});
}

QString VWebSocketResponeHandler::onMonitors(const QJsonObject&)
{
    QJsonArray ports;
    // A copy: the list stays valid whatever the loop's reads do.
    const VMonitorItemList list = VMonitorManager::instance()->getMonitors();
    for (const auto& port : list) {
        const st_MonitorInfoStru& info = port->getInfo();
        // "type" carries the isLocal member, and the corners go out as one string, whereas
        // onUpdateScreenList sends them under separate keys.
        ports.append(QJsonObject{{QStringLiteral("name"), info.name},
                                 {QStringLiteral("type"), info.isLocal},
                                 {QStringLiteral("isclose"), info.bClosed},
                                 {QStringLiteral("position"), positionText(info.position)}});
    }
    return reply(TabletWire::name("Monitors"), 1, listData(ports));
}

QString VWebSocketResponeHandler::onUpdateScreenList(const QJsonObject&)
{
    QJsonArray screens;
    // The screens come from a list of their own in the monitor manager, but share the info
    // structure of the ports.
    const VScreenItemList list = VMonitorManager::instance()->screens();
    for (const auto& screen : list) {
        const st_MonitorInfoStru& info = screen->getInfo();
        screens.append(QJsonObject{{QStringLiteral("name"), info.name},
                                   {QStringLiteral("dstRect"), TabletShapes::cornerKeys(info.position)}});
    }
    return reply(TabletWire::name("UpdateScreenList"), 1, listData(screens));
}

QString VWebSocketResponeHandler::onGetLotteryState(const QJsonObject&)
{
    return reply(TabletWire::name("GetLotteryState"), 1, QJsonObject{{QStringLiteral("state"), tabletLotteryState()}});
}

QString VWebSocketResponeHandler::onUpdateLotteryState(const QJsonObject&)
{
    // The toggle's return value is the state reported. Unlike GetLotteryState this request acts
    // each time, so a tablet must not repeat it just to read the state.
    return reply(TabletWire::name("UpdateLotteryState"), 1,
                 QJsonObject{{QStringLiteral("state"), toggleTabletLotteryDraws()}});
}

QString VWebSocketResponeHandler::onWriteLog(const QJsonObject& request)
{
    const QJsonObject p = TabletWire::params(request);
    // The entry is filed under the device id the manager holds, not one from the request. Without
    // parameters nothing is logged, and the answer is still 1.
    if (!p.isEmpty())
        TabletLog::append(VWebSocketManager::instance()->deviceId(), TabletWire::paramString(p, QStringLiteral("msg")));
    return reply(TabletWire::name("WriteLog"), 1);
}

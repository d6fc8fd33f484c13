/*
 * Translates between the tablet's JSON messages and the program's codes and values. An incoming
 * name goes through codeOf to a number, hasHandler tells whether that number is served, and the
 * param functions read the arguments, giving a neutral default instead of failing. Outgoing
 * messages take the opposite path: replyNameOf picks the name, envelope assembles the object and
 * text serialises it. The name table is the shared base, and both codeOf and hasHandler depend on
 * it.
 */
#include "tablet/tabletwire.h"

#include <QJsonDocument>
#include <cmath>

namespace TabletWire {

QString name(const char* rest)
{
    return QStringLiteral("OstrevaneMsg_") + QLatin1String(rest);
}

const QMap<QString, int>& nameTable()
{
    // Built once, on the first call, and constant afterwards. The keys are full names with the
    // prefix, so lookups need the name just as it arrives in a message.
    static const QMap<QString, int> table = [] {
        const std::pair<const char*, int> entries[] = {
            {"Authentication", Authentication},
            {"RefreshAll", RefreshAll},
            {"ProjectInfo", ProjectInfo},
            {"MediaLibs", MediaLibs},
            {"Monitors", Monitors},
            {"Play", Play},
            {"Pause", Pause},
            {"Stop", Stop},
            {"BlackScreen", BlackScreen},
            {"UpdateBlackScreen", UpdateBlackScreen},
            {"Mute", Mute},
            {"Volume", Volume},
            {"PlayPrePlan", PlayPrePlan},
            {"DropFile", DropFile},
            {"DisconnectWebSocket", DisconnectWebSocket},
            {"SwitchProject", SwitchProject},
            {"CloseProject", CloseProject},
            {"UpdateViewCanvasInfo", UpdateViewCanvasInfo},
            {"DeleteProgFile", DeleteProgFile},
            {"UpdateProgFileList", UpdateProgFileList},
            {"PrevPage", PrevPage},
            {"NextPage", NextPage},
            {"UpdateLotteryState", UpdateLotteryState},
            {"filePositionChanged", FilePositionChanged},
            {"UpdateScreenList", UpdateScreenList},
            {"UpdatePreplan", UpdatePreplan},
            {"ClearFileOnCanvas", ClearFileOnCanvas},
            {"AddPreplan", AddPreplan},
            {"SetPretidingMode", SetPretidingMode},
            {"LayerAdjust", LayerAdjust},
            {"OutPutToEchoWindow", OutPutToEchoWindow},
            {"CopyOutPutToEdit", CopyOutPutToEdit},
            {"CanvasScaleChanged", CanvasScaleChanged},
            {"UpdateUserMode", UpdateUserMode},
            {"HeartBeat", HeartBeat},
            {"GetPretidingMode", GetPretidingMode},
            {"GetMediaLibs", GetMediaLibs},
            {"GetThumbnailImage", GetThumbnailImage},
            {"GetLotteryState", GetLotteryState},
            {"GetViewCanvasInfo", GetViewCanvasInfo},
            {"GetUserMode", GetUserMode},
            {"GetPrePlanUsingMark", GetPrePlanUsingMark},
            {"GetMaxTexture", GetMaxTexture},
            {"GetBlackScreen", GetBlackScreen},
            {"WriteLog", WriteLog},
        };
        QMap<QString, int> map;
        for (const auto& [rest, code] : entries)
            map.insert(name(rest), code);
        return map;
    }();
    return table;
}

int codeOf(const QString& messageName)
{
    // An unknown name gives 0, which hasHandler refuses, so the result can be passed on without a
    // separate test. The comparison is case-sensitive.
    return nameTable().value(messageName, 0);
}

bool hasHandler(int code)
{
    // The codes listed here have names in the table but are still refused. Any other code counts
    // as handled once the reverse lookup finds a name, so a new table entry is accepted
    // automatically unless it is added to these cases.
    switch (code) {
    case 0:
    case RefreshAll:
    case DisconnectWebSocket:
    case SwitchProject:
    case CloseProject:
        return false;
    default:
        return !nameTable().key(code).isEmpty();
    }
}

QString replyNameOf(int code, const QString& requestName)
{
    // Three requests are answered under another name: UpdateBlackScreen, for example, comes back
    // as "OstrevaneMsg_BlackScreen". Other replies repeat the request's name.
    switch (code) {
    case UpdateBlackScreen: return name("BlackScreen");
    case GetPretidingMode: return name("LayerAdjust");
    case GetPrePlanUsingMark: return name("UpdatePrePlanUsingMark");
    default: return requestName;
    }
}

QJsonObject envelope(const QString& messageName, const QString* identificationId, int code, const QJsonValue& data)
{
    QJsonObject object;
    object.insert(QStringLiteral("OstrevaneMsg"), messageName);
    // A null pointer leaves the member out, while a pointer to an empty string still writes it.
    if (identificationId)
        object.insert(QStringLiteral("identificationID"), *identificationId);
    object.insert(QStringLiteral("code"), code);
    // Only undefined omits the member; a JSON null is still sent as "data".
    if (!data.isUndefined())
        object.insert(QStringLiteral("data"), data);
    return object;
}

QString text(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QString replyText(const QString& messageName, const QString& identificationId, int code, const QJsonValue& data)
{
    return text(envelope(messageName, &identificationId, code, data));
}

QJsonObject errorData(int error, const QString& msg)
{
    return QJsonObject{{QStringLiteral("error"), error}, {QStringLiteral("msg"), msg}};
}

QJsonObject unknownErrorData()
{
    return errorData(0, QStringLiteral("未知错误"));
}

QJsonObject notAuthenticatedData()
{
    return errorData(kNotAuthenticated, QStringLiteral("not authenticated"));
}

QJsonObject params(const QJsonObject& request)
{
    // A missing "params", or one that is not an object, becomes an empty object, so the readers
    // below then return their defaults.
    return request.value(QStringLiteral("params")).toObject();
}

QString paramString(const QJsonObject& p, const QString& key)
{
    // Nothing is converted: the number 5 gives an empty string, the same as a missing key.
    const QJsonValue v = p.value(key);
    return v.isString() ? v.toString() : QString();
}

bool paramBool(const QJsonObject& p, const QString& key)
{
    const QJsonValue v = p.value(key);
    // Only a JSON true counts; 1 and "true" both read as false.
    return v.isBool() && v.toBool();
}

int paramInt(const QJsonObject& p, const QString& key)
{
    const QJsonValue v = p.value(key);
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    // The range is tested on the double because converting an out-of-range value to int is
    // undefined. 3.0 gives 3, while 3.5 and 3000000000 give 0, which the caller cannot tell from a
    // 0 that was sent.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -2147483648.0 || d > 2147483647.0)
        return 0;
    return int(d);
}

double paramDouble(const QJsonObject& p, const QString& key)
{
    const QJsonValue v = p.value(key);
    // Unlike paramInt this keeps fractions and applies no range, so limits are left to the caller.
    return v.isDouble() ? v.toDouble() : 0.0;
}

}  // namespace TabletWire

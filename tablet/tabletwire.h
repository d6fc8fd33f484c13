#pragma once
// The tablet link's wire. Every message is one WebSocket text frame holding
// one JSON object, written in the indented form. A request carries
// "OstrevaneMsg" (the message name), "identificationID" (the tablet's, given
// back unchanged) and "params"; a reply carries "OstrevaneMsg",
// "identificationID", "code" (1 done, 0 refused or failed) and "data"; a push
// is a reply without "identificationID".

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

namespace TabletWire {

// The message codes of the name table (4005 and 4016 are not used).
enum Code : int {
    Authentication = 4001,
    RefreshAll = 4002,
    ProjectInfo = 4003,
    MediaLibs = 4004,
    Monitors = 4006,
    Play = 4007,
    Pause = 4008,
    Stop = 4009,
    BlackScreen = 4010,
    UpdateBlackScreen = 4011,
    Mute = 4012,
    Volume = 4013,
    PlayPrePlan = 4014,
    DropFile = 4015,
    DisconnectWebSocket = 4017,
    SwitchProject = 4018,
    CloseProject = 4019,
    UpdateViewCanvasInfo = 4020,
    DeleteProgFile = 4021,
    UpdateProgFileList = 4022,
    PrevPage = 4023,
    NextPage = 4024,
    UpdateLotteryState = 4025,
    FilePositionChanged = 4026,
    UpdateScreenList = 4027,
    UpdatePreplan = 4028,
    ClearFileOnCanvas = 4029,
    AddPreplan = 4030,
    SetPretidingMode = 4031,
    LayerAdjust = 4032,
    OutPutToEchoWindow = 4033,
    CopyOutPutToEdit = 4034,
    CanvasScaleChanged = 4035,
    UpdateUserMode = 4036,
    HeartBeat = 4100,
    GetPretidingMode = 4201,
    GetMediaLibs = 4202,
    GetThumbnailImage = 4203,
    GetLotteryState = 4204,
    GetViewCanvasInfo = 4205,
    GetUserMode = 4206,
    GetPrePlanUsingMark = 4207,
    GetMaxTexture = 4208,
    GetBlackScreen = 4209,
    WriteLog = 4400,
};

// "OstrevaneMsg_" followed by the rest of a name.
QString name(const char* rest);
// Name to code for the 45 names of the catalogue (matched exactly).
const QMap<QString, int>& nameTable();
// The code of a name, 0 for a name not in the table.
int codeOf(const QString& name);
// Whether a request of that code is answered by a handler (4002, 4017, 4018,
// 4019 and 0 are not).
bool hasHandler(int code);
// The name a request of that code is answered under: its own, but
// "OstrevaneMsg_BlackScreen" for 4011, "OstrevaneMsg_LayerAdjust" for 4201
// and "OstrevaneMsg_UpdatePrePlanUsingMark" for 4207.
QString replyNameOf(int code, const QString& requestName);

// The envelope of a reply ("identificationID" given) or of a push (id null):
// "OstrevaneMsg", "identificationID", "code", and "data" unless it is undefined.
QJsonObject envelope(const QString& name, const QString* identificationId, int code,
                     const QJsonValue& data = QJsonValue(QJsonValue::Undefined));
// A reply's text in the indented form.
QString replyText(const QString& name, const QString& identificationId, int code,
                  const QJsonValue& data = QJsonValue(QJsonValue::Undefined));
// Any object's text in the indented form.
QString text(const QJsonObject& object);

// {"error": error, "msg": msg}: the reason of a refusal.
QJsonObject errorData(int error, const QString& msg);
// {"error": 0, "msg": "未知错误"}: the refusal shared by several messages.
QJsonObject unknownErrorData();
// Every request but Authentication and HeartBeat from a socket that has not
// given the password is answered with code 0 and this reason, msg "not
// authenticated" (and nothing else runs).
inline constexpr int kNotAuthenticated = 401;
QJsonObject notAuthenticatedData();

// "params" of a request: the object, or an empty one when missing or not an object.
QJsonObject params(const QJsonObject& request);
// Plain conversions: a missing key or one of another JSON type reads as the
// empty text, false, 0 or 0.0; an integer key that is not a whole number reads as 0.
QString paramString(const QJsonObject& params, const QString& key);
bool paramBool(const QJsonObject& params, const QString& key);
int paramInt(const QJsonObject& params, const QString& key);
double paramDouble(const QJsonObject& params, const QString& key);

}  // namespace TabletWire

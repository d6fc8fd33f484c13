// The open project, the display ports and screens, the prize draw and the log.
#include "tablet/websocketresponehandler.h"

QString VWebSocketResponeHandler::onProjectInfo(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onMonitors(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onUpdateScreenList(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onGetLotteryState(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onUpdateLotteryState(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onWriteLog(const QJsonObject&) { return {}; }

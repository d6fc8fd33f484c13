// Preplans: recall, overwrite, save as new, and which are on output and in the editor.
#include "tablet/websocketresponehandler.h"

QString VWebSocketResponeHandler::onPlayPrePlan(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onUpdatePreplan(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onAddPreplan(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onGetPrePlanUsingMark(const QJsonObject&) { return {}; }

// The shapes the media library and the file items reach the tablet in.
#include "tablet/websocketmanager.h"
#include "tablet/websocketresponehandler.h"

void VWebSocketResponeHandler::appendFlatMediaList(QJsonArray&, const VMediaGroup*) {}
void VWebSocketResponeHandler::appendMediaTree(QJsonArray&, const VMediaGroup*) {}
QJsonValue VWebSocketResponeHandler::fileItemEntry(const VProgramFileItemBase*) { return QJsonValue(QJsonValue::Undefined); }
void VWebSocketManager::appendMediaTree(QJsonArray&, const VMediaGroup*) {}

// The media library listings, thumbnails and drops onto the canvas.
#include "tablet/websocketresponehandler.h"

QString VWebSocketResponeHandler::onMediaLibs(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onGetMediaLibs(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onGetThumbnailImage(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onDropFile(const QJsonObject&) { return {}; }

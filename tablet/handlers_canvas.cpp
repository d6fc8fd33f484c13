// The canvas view of the editor panel and the file items of the current program.
#include "tablet/websocketresponehandler.h"

QString VWebSocketResponeHandler::onUpdateViewCanvasInfo(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onGetViewCanvasInfo(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onCanvasScaleChanged(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onUpdateProgFileList(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onFilePositionChanged(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onLayerAdjust(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onDeleteProgFile(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onClearFileOnCanvas(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onCopyOutPutToEdit(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onOutPutToEchoWindow(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onPrevPage(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onNextPage(const QJsonObject&) { return {}; }

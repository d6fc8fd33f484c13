// Playback and global control: play, pause and stop of the working canvas,
// black screen, mute, volume, work mode, user mode, largest texture.
#include "tablet/websocketresponehandler.h"

QString VWebSocketResponeHandler::onPlay(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onPause(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onStop(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onBlackScreen(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onGetBlackScreen(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onMute(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onVolume(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onSetPretidingMode(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onGetPretidingMode(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onUpdateUserMode(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onGetUserMode(const QJsonObject&) { return {}; }
QString VWebSocketResponeHandler::onGetMaxTexture(const QJsonObject&) { return {}; }

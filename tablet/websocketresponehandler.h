#pragma once
// VWebSocketResponeHandler: the request handlers of the tablet link. One is
// made for each dispatched request and holds its identificationID; each
// handler takes the request object and returns the reply's text, or the
// empty text when nothing is to be sent. Every handler runs on the main
// thread and changes the show only through the services the operator's own
// clicks use (commands, the program manager, the editor panel, the bus).

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

class QWebSocket;
class VMediaGroup;
class VProgramFileItemBase;

class VWebSocketResponeHandler : public QObject
{
    Q_OBJECT

public:
    explicit VWebSocketResponeHandler(const QString& identificationId) : m_id(identificationId) {}

    const QString& identificationId() const { return m_id; }

    // The link: authentication and heart beat.
    QString onAuthentication(const QJsonObject& request, QWebSocket* sender);
    QString onHeartBeat(const QJsonObject& request);

    // Playback and global control.
    QString onPlay(const QJsonObject& request);
    QString onPause(const QJsonObject& request);
    QString onStop(const QJsonObject& request);
    QString onBlackScreen(const QJsonObject& request);  // 4010 and 4011
    QString onGetBlackScreen(const QJsonObject& request);
    QString onMute(const QJsonObject& request);
    QString onVolume(const QJsonObject& request);
    QString onSetPretidingMode(const QJsonObject& request);
    QString onGetPretidingMode(const QJsonObject& request);
    QString onUpdateUserMode(const QJsonObject& request);
    QString onGetUserMode(const QJsonObject& request);
    QString onGetMaxTexture(const QJsonObject& request);

    // Media library, thumbnails and drops.
    QString onMediaLibs(const QJsonObject& request);
    QString onGetMediaLibs(const QJsonObject& request);
    QString onGetThumbnailImage(const QJsonObject& request);
    QString onDropFile(const QJsonObject& request);

    // Canvas view and program files.
    QString onUpdateViewCanvasInfo(const QJsonObject& request);
    QString onGetViewCanvasInfo(const QJsonObject& request);
    QString onCanvasScaleChanged(const QJsonObject& request);
    QString onUpdateProgFileList(const QJsonObject& request);
    QString onFilePositionChanged(const QJsonObject& request);
    QString onLayerAdjust(const QJsonObject& request);
    QString onDeleteProgFile(const QJsonObject& request);
    QString onClearFileOnCanvas(const QJsonObject& request);
    QString onCopyOutPutToEdit(const QJsonObject& request);
    QString onOutPutToEchoWindow(const QJsonObject& request);
    QString onPrevPage(const QJsonObject& request);
    QString onNextPage(const QJsonObject& request);

    // Preplans.
    QString onPlayPrePlan(const QJsonObject& request);
    QString onUpdatePreplan(const QJsonObject& request);
    QString onAddPreplan(const QJsonObject& request);
    QString onGetPrePlanUsingMark(const QJsonObject& request);

    // Project, displays, prize draw and log.
    QString onProjectInfo(const QJsonObject& request);
    QString onMonitors(const QJsonObject& request);
    QString onUpdateScreenList(const QJsonObject& request);
    QString onGetLotteryState(const QJsonObject& request);
    QString onUpdateLotteryState(const QJsonObject& request);
    QString onWriteLog(const QJsonObject& request);

    // The shapes the library reaches the tablet in: the flat media list of a
    // group, and its media tree with flat lists below the first level.
    static void appendFlatMediaList(QJsonArray& array, const VMediaGroup* group);
    static void appendMediaTree(QJsonArray& array, const VMediaGroup* group);
    // A file item's entry ({"name", "id", "dstRect", "media"}); an undefined
    // value for an item without a render rect.
    static QJsonValue fileItemEntry(const VProgramFileItemBase* item);

private:
    // The reply to this request under a name, with data unless undefined.
    QString reply(const QString& name, int code, const QJsonValue& data = QJsonValue(QJsonValue::Undefined)) const;

    QString m_id;
};

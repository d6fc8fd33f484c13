/*
 * Takes tablet frames off a queue one by one and turns each into a handler call and at most one
 * reply. enqueue() stores a message and arms a zero timer, the timer runs runPass(), and that
 * hands each message to processMessage(), which checks socket, JSON and authentication before
 * dispatch() picks the handler. The reply travels through m_reply, which holds only the latest
 * dispatch. m_draining says that a pass is due or running, m_inPass that one is on the stack;
 * together they keep requests in order when a handler runs its own event loop.
 */
#include "tablet/websocketmessagehandler.h"

#include "core/jsontext.h"
#include "tablet/tabletwire.h"
#include "tablet/websocketmanager.h"
#include "tablet/websocketresponehandler.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QWebSocket>

VWebSocketMessageHandler::VWebSocketMessageHandler(QObject* parent) : QObject(parent)
{
    TabletWire::nameTable();
    // Each pass has to be asked for with start(); a repeating zero timer would keep firing with
    // nothing queued.
    m_nextPass.setSingleShot(true);
    m_nextPass.setInterval(0);
    connect(&m_nextPass, &QTimer::timeout, this, &VWebSocketMessageHandler::runPass);
}

VWebSocketMessageHandler::~VWebSocketMessageHandler() = default;

namespace {

// Counts text at two bytes per QChar, so 1000 characters count as 2000. enqueue() adds this figure
// and runPass() subtracts it, so a message must not change while queued or m_queuedBytes would
// drift.
qint64 sizeOf(const WebSocketMessage& message)
{
    return qint64(message.text.size()) * qint64(sizeof(QChar)) + message.bytes.size();
}

}  // namespace

void VWebSocketMessageHandler::enqueue(std::unique_ptr<WebSocketMessage> message)
{
    if (!message)
        return;
    // A message that lands exactly on kMaxQueuedBytes is still taken; one byte more and it is
    // dropped without a reply.
    const qint64 size = sizeOf(*message);
    // A peer that sends faster than the show can answer loses what does not
    // fit, instead of the program's memory.
    if (m_queuedBytes + size > kMaxQueuedBytes)
        return;
    m_queuedBytes += size;
    m_queue.push_back(std::move(message));
    // A pass already due or running will reach this message, also when it arrives in a handler's
    // nested event loop.
    if (m_draining)
        return;
    // The drain starts from the event loop, right after the slot that got the
    // frame: the frames that arrived together are all queued first, and no
    // burst of them holds the main thread longer than one pass.
    m_draining = true;
    m_nextPass.start();
}

void VWebSocketMessageHandler::stopDraining()
{
    m_draining = false;
    m_nextPass.stop();
}

void VWebSocketMessageHandler::runPass()
{
    // Inside a handler's nested event loop: the pass that runs that handler
    // goes on with the queue once the handler returns.
    if (m_inPass)
        return;
    m_inPass = true;
    QElapsedTimer spent;
    spent.start();
    while (m_draining && !m_queue.empty()) {
        // Taken out of the queue before it runs, because a handler's nested event loop may append
        // to the queue meanwhile.
        std::unique_ptr<WebSocketMessage> message = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= sizeOf(*message);
        processMessage(*message);
        // Checked after the message, so a pass handles at least one however slow it is. With
        // requests of 2 ms each, the third brings the time to 6 ms and ends the pass.
        if (spent.elapsed() >= kPassBudgetMs)
            break;
    }
    m_inPass = false;
    // stopDraining() was called during the pass: the rest stays queued and no timer is armed.
    if (!m_draining)
        return;
    // The flag must drop here, otherwise enqueue() would take a pass for due and never start the
    // timer again.
    if (m_queue.empty()) {
        m_draining = false;
        return;
    }
    m_nextPass.start();
}

void VWebSocketMessageHandler::processMessage(const WebSocketMessage& message)
{
    // The socket may have been sent away, dropped or closed since the frame
    // came: nothing it asked for runs any more.
    VWebSocketManager* manager = VWebSocketManager::existingInstance();
    QWebSocket* socket = message.socket;
    if (!socket || !manager || !manager->connections().contains(socket))
        return;
    QByteArray bytes = message.binary ? message.bytes : message.text.toUtf8();
    // Text ends at the first NUL byte; whatever follows it is ignored, not reported as bad JSON.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const OstJson::Read read = OstJson::readDocument(bytes);
    if (!read.error.isEmpty() || !read.document.isObject())
        return;
    const QJsonObject request = read.document.object();
    if (!request.contains(QStringLiteral("OstrevaneMsg")))
        return;
    const QJsonValue nameValue = request.value(QStringLiteral("OstrevaneMsg"));
    const QString messageName = nameValue.isString() ? nameValue.toString() : QString();
    const int code = TabletWire::codeOf(messageName);
    // dispatch() does not check authentication itself, so this test has to come before it.
    if (code != TabletWire::Authentication && code != TabletWire::HeartBeat && !manager->isAuthenticated(socket)) {
        // A name without a handler gets no answer, just as it gets none after authentication.
        if (!TabletWire::hasHandler(code))
            return;
        const QJsonValue idValue = request.value(QStringLiteral("identificationID"));
        manager->sendReply(socket, TabletWire::replyText(TabletWire::replyNameOf(code, messageName),
                                                         idValue.isString() ? idValue.toString() : QString(), 0,
                                                         TabletWire::notAuthenticatedData()));
        return;
    }
    // The handler may have let the event loop run and the socket be deleted, so the guarded
    // pointer is read again instead of the raw copy.
    if (dispatch(request, socket) && message.socket)
        manager->sendReply(message.socket, m_reply);
}

bool VWebSocketMessageHandler::dispatch(const QJsonObject& request, QWebSocket* sender)
{
    using namespace TabletWire;
    // Cleared first so that a name without a handler does not send the previous request's reply.
    m_reply.clear();
    const QJsonValue nameValue = request.value(QStringLiteral("OstrevaneMsg"));
    const QJsonValue idValue = request.value(QStringLiteral("identificationID"));
    const QString messageName = nameValue.isString() ? nameValue.toString() : QString();
    const QString id = idValue.isString() ? idValue.toString() : QString();
    VWebSocketResponeHandler h(id);
    const QJsonObject& r = request;
    switch (codeOf(messageName)) {
    // Only this handler is given the socket, since the password is accepted or refused per socket.
    case Authentication: m_reply = h.onAuthentication(r, sender); break;
    case ProjectInfo: m_reply = h.onProjectInfo(r); break;
    case MediaLibs: m_reply = h.onMediaLibs(r); break;
    case Monitors: m_reply = h.onMonitors(r); break;
    case Play: m_reply = h.onPlay(r); break;
    case Pause: m_reply = h.onPause(r); break;
    case Stop: m_reply = h.onStop(r); break;
    case BlackScreen:
    case UpdateBlackScreen: m_reply = h.onBlackScreen(r); break;
    case Mute: m_reply = h.onMute(r); break;
    case Volume: m_reply = h.onVolume(r); break;
    case PlayPrePlan: m_reply = h.onPlayPrePlan(r); break;
    case DropFile: m_reply = h.onDropFile(r); break;
    case UpdateViewCanvasInfo: m_reply = h.onUpdateViewCanvasInfo(r); break;
    case DeleteProgFile: m_reply = h.onDeleteProgFile(r); break;
    case UpdateProgFileList: m_reply = h.onUpdateProgFileList(r); break;
    case PrevPage: m_reply = h.onPrevPage(r); break;
    case NextPage: m_reply = h.onNextPage(r); break;
    case UpdateLotteryState: m_reply = h.onUpdateLotteryState(r); break;
    case FilePositionChanged: m_reply = h.onFilePositionChanged(r); break;
    case UpdateScreenList: m_reply = h.onUpdateScreenList(r); break;
    case UpdatePreplan: m_reply = h.onUpdatePreplan(r); break;
    case ClearFileOnCanvas: m_reply = h.onClearFileOnCanvas(r); break;
    case AddPreplan: m_reply = h.onAddPreplan(r); break;
    case SetPretidingMode: m_reply = h.onSetPretidingMode(r); break;
    case LayerAdjust: m_reply = h.onLayerAdjust(r); break;
    case OutPutToEchoWindow: m_reply = h.onOutPutToEchoWindow(r); break;
    case CopyOutPutToEdit: m_reply = h.onCopyOutPutToEdit(r); break;
    case CanvasScaleChanged: m_reply = h.onCanvasScaleChanged(r); break;
    case UpdateUserMode: m_reply = h.onUpdateUserMode(r); break;
    case HeartBeat: m_reply = h.onHeartBeat(r); break;
    case GetPretidingMode: m_reply = h.onGetPretidingMode(r); break;
    case GetMediaLibs: m_reply = h.onGetMediaLibs(r); break;
    case GetThumbnailImage: m_reply = h.onGetThumbnailImage(r); break;
    case GetLotteryState: m_reply = h.onGetLotteryState(r); break;
    case GetViewCanvasInfo: m_reply = h.onGetViewCanvasInfo(r); break;
    case GetUserMode: m_reply = h.onGetUserMode(r); break;
    case GetPrePlanUsingMark: m_reply = h.onGetPrePlanUsingMark(r); break;
    case GetMaxTexture: m_reply = h.onGetMaxTexture(r); break;
    case GetBlackScreen: m_reply = h.onGetBlackScreen(r); break;
    case WriteLog: m_reply = h.onWriteLog(r); break;
    default: break;  // not in the table, or a name without handler
    }
    return !m_reply.isEmpty();
}

// The pushes: bus messages of the rest of the program turned into messages
// for the controlling tablet. Each push is built from the model as it is when
// its bus message arrives and sent at once; a socket that is connected but not
// controlling receives none.
#include "tablet/websocketmanager.h"

#include "core/any.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/fileswitchdetector.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "panels/programeditwidget.h"
#include "tablet/tabletlottery.h"
#include "tablet/tabletprogramview.h"
#include "tablet/tabletshapes.h"
#include "tablet/tabletthumbnails.h"
#include "tablet/tabletwire.h"
#include "tablet/websocketresponehandler.h"
#include "renderedit/rendereditwidget.h"

#include <QDebug>
#include <QFileInfo>
#include <QImage>

#include <algorithm>

namespace {

constexpr int kPrePlanType = VPrePlanMediaItem::kMediaType;
constexpr int kLotteryType = 0x1000000;

const QString kData = QStringLiteral("data");

bool switchingIdle()
{
    return VFileSwitchDetector::instance()->canSwitch();
}

// {"OstrevaneMsg": name, "code": code, "data": data unless undefined}.
void push(VWebSocketManager& manager, const char* rest, int code = 1,
          const QJsonValue& data = QJsonValue(QJsonValue::Undefined))
{
    manager.sendToControlling(TabletWire::envelope(TabletWire::name(rest), nullptr, code, data));
}

// The media item a queued message pointed at, null when it is gone.
VMediaItemBase* liveMediaItem(VMediaItemBase* item)
{
    return item && VSafeObjectRegistry::instance().isAlive(item) ? item : nullptr;
}

// ---- the pushes of single bus messages ---------------------------------------------

void pushWorkMode(VWebSocketManager& manager)
{
    const bool realMode = VConfiger::instance()->getBool(QStringLiteral("RealMode"));
    if (!manager.controlling())
        return;
    push(manager, "SetPretidingMode", 1, QJsonObject{{QStringLiteral("realMode"), realMode}});
    manager.pushProgFileList(VProgramManager::instance()->currentProgram());
}

void pushFileItemAdded(VWebSocketManager& manager, VProgramFileItemBase* item)
{
    if (!item || !manager.controlling())
        return;
    if (switchingIdle())
        manager.pushProgFileList(item->program());
    if (item->mediaType() & kLotteryType)
        manager.pushLotteryState();
}

// Delivered before the item leaves its layer: the item is whole while this runs.
void pushFileItemLeaving(VWebSocketManager& manager, VProgramFileItemBase* item)
{
    if (!item || !manager.controlling())
        return;
    if (item->renderRect())
        push(manager, "DeleteProgFile", 1, QJsonObject{{QStringLiteral("id"), item->guid()}});
    if (switchingIdle())
        manager.pushLotteryState();
}

void pushPrePlanMarks(VWebSocketManager& manager)
{
    if (!manager.controlling())
        return;
    VMediaManager* library = VMediaManager::instance();
    const VPrePlanMediaItem* output = library->currentPrePlan();
    const VPrePlanMediaItem* editing = library->pendingPrePlan();
    push(manager, "UpdatePrePlanUsingMark", 1,
         QJsonObject{{QStringLiteral("outPutingPrePlanId"), output ? output->guid() : QString()},
                     {QStringLiteral("editingPrePlanId"), editing ? editing->guid() : QString()}});
}

void pushBlackScreen(VWebSocketManager& manager, bool switching)
{
    const bool black = VConfiger::instance()->getBool(QStringLiteral("RT_BlackOutput"));
    push(manager, "UpdateBlackScreen", 1,
         QJsonObject{{QStringLiteral("blackscreenSwitching"), switching}, {QStringLiteral("blackscreen"), black}});
}

void pushCanvasView(VWebSocketManager& manager)
{
    VProgramEditWidget* panel = manager.programEditPanel();
    const VRenderEditWidget* surface = panel ? panel->renderEditWidget() : nullptr;
    if (!surface || !manager.controlling())
        return;
    push(manager, "UpdateViewCanvasInfo", 1, TabletProgramView::canvasView(*surface));
}

void pushVolume(VWebSocketManager& manager)
{
    const int volume = VConfiger::instance()->getInt(QStringLiteral("Volume"));
    push(manager, "Volume", 1, QJsonObject{{QStringLiteral("volume"), volume}});
}

void pushMute(VWebSocketManager& manager)
{
    // Read as an integer: any value other than 0 is muted.
    const bool mute = VConfiger::instance()->getInt(QStringLiteral("Mute")) != 0;
    push(manager, "Mute", 1, QJsonObject{{QStringLiteral("mute"), mute}});
}

// 2605: only a list of file items as a type-erased value is answered. The
// message is queued, so an item may have gone since it was posted: only the
// items still registered are listed.
void pushFilePositions(VWebSocketManager& manager, QEvent* event)
{
    if (!manager.controlling())
        return;
    QList<VProgramFileItemBase*> items = VMsgEngine::anyData(MsgId::FileItemsDragged, event);
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](VProgramFileItemBase* item) {
                                   return !item || !VSafeObjectRegistry::instance().isAlive(item);
                               }),
                items.end());
    push(manager, "filePositionChanged", 1, TabletProgramView::fileItemList(items));
}

void pushMediaLibrary(VWebSocketManager& manager)
{
    if (!manager.controlling())
        return;
    QJsonArray libraries;
    for (const VMediaGroup* group : VMediaManager::instance()->mediaGroups()) {
        QJsonArray data;
        switch (group->type()) {
        case 1:
        case 2:
        case 32:
            VWebSocketManager::appendMediaTree(data, group);
            break;
        case 8:
            // Preplans live in the sub-groups of the preplan group, one per
            // preplan group: they are gathered from anywhere under it.
            data = TabletShapes::prePlansByListedGroup(group);
            break;
        default:
            continue;
        }
        libraries.append(QJsonObject{{QStringLiteral("MediaGroup"), group->name()},
                                     {QStringLiteral("MediaGrouptype"), group->type()},
                                     {kData, data}});
    }
    QJsonObject message = TabletWire::envelope(TabletWire::name("UpdateMediaLibs"), nullptr, 1);
    if (!libraries.isEmpty())
        message.insert(QStringLiteral("MediaLibs"), libraries);
    manager.sendToControlling(message);
}

// 2607: the thumbnail file the media file cache keeps for the item, sent as
// it is; for a preplan without one, the PNG of its picture in the project's
// thumbnail map. Only files inside the cache folder, of a bounded size, are
// sent: anything else the cache names gives "code" 0 like an unreadable file.
void pushThumbnail(VWebSocketManager& manager, VMediaItemBase* item)
{
    if (!item || !manager.controlling())
        return;
    const QString id = item->guid();
    const QString path = TabletThumbnails::cachedPath(item);
    QByteArray image;
    bool found = false;
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        found = TabletThumbnails::readServable(path, image);
    } else if (item->type() == kPrePlanType) {
        const QMap<QString, QImage>& map = VProjectManager::instance()->thumbnailMap();
        const auto it = map.constFind(id);
        if (it != map.constEnd()) {
            image = TabletThumbnails::pngBytes(*it);
            found = !image.isEmpty();
        }
    }
    if (!found) {
        push(manager, "UpdateThumbnailImage", 0);
        return;
    }
    push(manager, "UpdateThumbnailImage", 1,
         QJsonObject{{QStringLiteral("image"), QString::fromLatin1(image.toBase64())}, {QStringLiteral("id"), id}});
}

void pushPrePlanAdded(VWebSocketManager& manager, VMediaItemBase* preplan)
{
    if (!preplan || !manager.controlling())
        return;
    push(manager, "PrePlanAddComplete", 1,
         QJsonObject{{QStringLiteral("type"), preplan->type()},
                     {QStringLiteral("name"), preplan->name()},
                     {QStringLiteral("id"), preplan->guid()},
                     {QStringLiteral("isusing"), false}});
}

void pushUserMode(VWebSocketManager& manager)
{
    const int mode = readRegistryValue(QStringLiteral("usermode"), 0).toInt();
    push(manager, "UpdateUserMode", 1, QJsonObject{{QStringLiteral("userMode"), mode + 1}});
}

// The push of one bus message; false for an id that is none of the pushes'.
bool handlePush(VWebSocketManager& manager, QEvent* event)
{
    switch (int(event->type())) {
    case MsgId::CurrentOutputProgram: {
        VProgramItem* program = VMsgEngine::dataOf(MsgId::CurrentOutputProgram, event);
        if (program && VSafeObjectRegistry::instance().isAlive(program) && manager.controlling() && switchingIdle()) {
            manager.pushProgFileList(program);
            manager.pushLotteryState();
        }
        return true;
    }
    case MsgId::WorkModeChanged:
        pushWorkMode(manager);
        return true;
    case MsgId::ProjectLoadFinished:
        return true;
    case MsgId::FileItemAdded:
        pushFileItemAdded(manager, VMsgEngine::dataOf(MsgId::FileItemAdded, event));
        return true;
    case MsgId::FileItemLeavingLayer:
        pushFileItemLeaving(manager, VMsgEngine::anyData(MsgId::FileItemLeavingLayer, event));
        return true;
    case MsgId::MediaItemChanged:
    case MsgId::MediaLibraryChanged:
        push(manager, "MediaLibsChanged", 1, QJsonObject());
        return true;
    case MsgId::LotteryDrawStateChanged:
    case MsgId::LotteryChanged:
        manager.pushLotteryState();
        return true;
    case MsgId::PreplanMarksChanged:
        pushPrePlanMarks(manager);
        return true;
    case MsgId::BlackSwitchBegin:
        pushBlackScreen(manager, true);
        return true;
    case MsgId::BlackSwitchEnd:
        pushBlackScreen(manager, false);
        return true;
    case MsgId::SurfaceViewChanged:
        pushCanvasView(manager);
        return true;
    case MsgId::TabletVolumeChanged:
        pushVolume(manager);
        return true;
    case MsgId::TabletMuteChanged:
        pushMute(manager);
        return true;
    case MsgId::FileItemsDragged:
        pushFilePositions(manager, event);
        return true;
    case MsgId::TabletMediaLibrary:
        pushMediaLibrary(manager);
        return true;
    case MsgId::PreplanThumbnailChanged:
        pushThumbnail(manager, liveMediaItem(VMsgEngine::dataOf(MsgId::PreplanThumbnailChanged, event)));
        return true;
    case MsgId::PreplanAdded:
        pushPrePlanAdded(manager, liveMediaItem(VMsgEngine::dataOf(MsgId::PreplanAdded, event)));
        return true;
    case MsgId::UserModeChanged:
        pushUserMode(manager);
        return true;
    default:
        return false;
    }
}

}  // namespace

void VWebSocketManager::customEvent(QEvent* event)
{
    // The server and the controlling tablet (websocketmanager.cpp); what it
    // leaves are the pushes.
    if (handleLinkMessage(event))
        return;
    switch (int(event->type())) {
    case MsgId::ProjectCloseStarted:
        if (m_controlling)
            sendToControlling(TabletWire::envelope(TabletWire::name("CloseProject"), nullptr, 1));
        break;
    default:
        try {
            if (!handlePush(*this, event))
                QObject::customEvent(event);
        } catch (const Any::bad_cast_exception&) {
            qWarning() << "Tablet: bus message" << int(event->type()) << "carries a payload of another kind; no push";
        }
        break;
    }
}

void VWebSocketManager::pushProgFileList(VProgramItem* program)
{
    if (!program || !switchingIdle() || !m_controlling)
        return;
    push(*this, "UpdateProgFileList", 1, TabletProgramView::fileItemList(program->fileItems(-1)));
}

void VWebSocketManager::pushLotteryState()
{
    if (!m_controlling)
        return;
    // The first prize-draw file item of the program on the output gives the state.
    int state = -1;
    VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(QStringLiteral("OutputCanvas"));
    VProgramItem* program = canvas ? canvas->currentProgram() : nullptr;
    const QList<VProgramFileItemBase*> draws = program ? program->fileItems(kLotteryType) : QList<VProgramFileItemBase*>();
    if (!draws.isEmpty())
        state = tabletPrizeDrawState(draws.first()->media());
    push(*this, "UpdateLotteryState", 1, QJsonObject{{QStringLiteral("state"), state}});
}

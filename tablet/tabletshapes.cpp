// The shapes the media library and the file items reach the tablet in.
//
// A media item of a group is listed either as a media entry
// {"isGroup": false, "type", "name", "id"} or, in the flat form, as
// {"type": 1, "name", "id"} whatever its kind. A sub-group is listed only
// while its visible flag is set: in the flat form its own items are spliced in
// at its place, in the tree form it becomes a group entry
// {"isGroup": true, "name", "data"}. Nodes that are neither items nor groups
// give nothing.
#include "tablet/tabletshapes.h"

#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/programfileitem.h"
#include "model/renderrect.h"
#include "tablet/websocketmanager.h"
#include "tablet/websocketresponehandler.h"

namespace {

VMediaItemBase* asMediaItem(VMediaListNodeItem* node)
{
    return node && node->nodeKind() == VMediaListNodeItem::ItemNode ? dynamic_cast<VMediaItemBase*>(node) : nullptr;
}

// A sub-group that is listed (its visible flag set), else null.
VMediaGroup* asShownGroup(VMediaListNodeItem* node)
{
    auto* group = node && node->nodeKind() == VMediaListNodeItem::GroupNode ? dynamic_cast<VMediaGroup*>(node)
                                                                               : nullptr;
    return group && group->isVisible() ? group : nullptr;
}

}  // namespace

namespace TabletShapes {

QJsonObject mediaEntry(const VMediaItemBase* item)
{
    return QJsonObject{{QStringLiteral("isGroup"), false},
                       {QStringLiteral("type"), item->type()},
                       {QStringLiteral("name"), item->name()},
                       {QStringLiteral("id"), item->guid()}};
}

QJsonObject flatMediaEntry(const VMediaItemBase* item)
{
    return QJsonObject{{QStringLiteral("type"), 1},
                       {QStringLiteral("name"), item->name()},
                       {QStringLiteral("id"), item->guid()}};
}

QJsonObject groupEntry(const QString& name, const QJsonArray& data)
{
    return QJsonObject{{QStringLiteral("isGroup"), true},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("data"), data}};
}

QJsonObject cornerKeys(const PointRect& quad)
{
    return QJsonObject{{QStringLiteral("leftTop.x"), quad.ltx},     {QStringLiteral("leftTop.y"), quad.lty},
                       {QStringLiteral("rightTop.x"), quad.rtx},    {QStringLiteral("rightTop.y"), quad.rty},
                       {QStringLiteral("leftBottom.x"), quad.lbx},  {QStringLiteral("leftBottom.y"), quad.lby},
                       {QStringLiteral("rightBottom.x"), quad.rbx}, {QStringLiteral("rightBottom.y"), quad.rby}};
}

QJsonArray prePlansByListedGroup(const VMediaGroup* group)
{
    QList<VPrePlanMediaItem*> preplans;
    for (VMediaItemBase* item : group->mediaItems(true))
        if (auto* preplan = qobject_cast<VPrePlanMediaItem*>(item))
            preplans.append(preplan);
    QJsonArray data;
    for (const QString& name : VMediaManager::instance()->prePlanGroupNames()) {
        QJsonArray members;
        for (VPrePlanMediaItem* preplan : preplans)
            if (preplan->planGroup() == name)
                members.append(mediaEntry(preplan));
        data.append(groupEntry(name, members));
    }
    return data;
}

void appendTree(QJsonArray& array, const VMediaGroup* group, SubGroupFill fillSubGroup)
{
    if (!group)
        return;
    for (VMediaListNodeItem* node : group->nodes()) {
        if (VMediaItemBase* item = asMediaItem(node)) {
            array.append(mediaEntry(item));
        } else if (VMediaGroup* sub = asShownGroup(node)) {
            QJsonArray data;
            fillSubGroup(data, sub);
            array.append(groupEntry(sub->name(), data));
        }
    }
}

}  // namespace TabletShapes

void VWebSocketResponeHandler::appendFlatMediaList(QJsonArray& array, const VMediaGroup* group)
{
    if (!group)
        return;
    for (VMediaListNodeItem* node : group->nodes()) {
        if (VMediaItemBase* item = asMediaItem(node))
            array.append(TabletShapes::flatMediaEntry(item));
        else if (VMediaGroup* sub = asShownGroup(node))
            appendFlatMediaList(array, sub);
    }
}

void VWebSocketResponeHandler::appendMediaTree(QJsonArray& array, const VMediaGroup* group)
{
    TabletShapes::appendTree(array, group, &VWebSocketResponeHandler::appendFlatMediaList);
}

void VWebSocketManager::appendMediaTree(QJsonArray& array, const VMediaGroup* group)
{
    TabletShapes::appendTree(array, group, &VWebSocketManager::appendMediaTree);
}

QJsonValue VWebSocketResponeHandler::fileItemEntry(const VProgramFileItemBase* item)
{
    VRenderRectBase* rect = item ? item->renderRect() : nullptr;
    if (!rect)
        return QJsonValue(QJsonValue::Undefined);
    const st_ProgramFileStru& record = item->record();
    const VMediaItemBase* media = item->media();
    // "media"."name" carries the file item's name, as the tablet expects.
    const QJsonObject mediaPart{{QStringLiteral("type"), item->mediaType()},
                                {QStringLiteral("name"), record.name},
                                {QStringLiteral("id"), media ? media->guid() : record.resourceid}};
    return QJsonObject{{QStringLiteral("name"), record.name},
                       {QStringLiteral("id"), item->guid()},
                       {QStringLiteral("dstRect"), TabletShapes::cornerKeys(rect->destRect())},
                       {QStringLiteral("media"), mediaPart}};
}

#pragma once
// The JSON shapes of the tablet link that several messages share: the entries
// of the media library (media, flat media and group entries), the media tree
// of a group, and the eight corner keys of a placement. The list builders
// themselves are functions of VWebSocketResponeHandler and VWebSocketManager.

#include "core/pointrect.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class VMediaGroup;
class VMediaItemBase;

namespace TabletShapes {

// {"isGroup": false, "type": media-type flag, "name", "id": resource id}.
QJsonObject mediaEntry(const VMediaItemBase* item);
// {"type": 1, "name", "id"}: the constant 1 whatever the kind.
QJsonObject flatMediaEntry(const VMediaItemBase* item);
// {"isGroup": true, "name", "data"}.
QJsonObject groupEntry(const QString& name, const QJsonArray& data);
// {"leftTop.x", "leftTop.y", "rightTop.x", ..., "rightBottom.y"} of the quad.
QJsonObject cornerKeys(const PointRect& quad);

// One group entry per name of the preplan-group list, each listing as media
// entries the preplans anywhere under the group (the library's preplan group)
// whose preplan group has that name, in item order.
QJsonArray prePlansByListedGroup(const VMediaGroup* group);

// How the "data" of a listed sub-group's entry is filled.
using SubGroupFill = void (*)(QJsonArray& array, const VMediaGroup* group);
// The media tree of a group: for each child in order, a media item gives its
// media entry and a visible sub-group a group entry whose "data" fillSubGroup
// makes; hidden sub-groups and anything else give nothing.
void appendTree(QJsonArray& array, const VMediaGroup* group, SubGroupFill fillSubGroup);

}  // namespace TabletShapes

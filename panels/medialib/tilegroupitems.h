#pragma once
// How the tile view reads the items of the group it shows.

#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/preplanmediaitem.h"

#include <QList>

namespace MediaLib {

inline VPrePlanMediaItem* asPrePlan(VMediaItemBase* item)
{
    return dynamic_cast<VPrePlanMediaItem*>(item);
}

inline VMediaItemBase* asItem(VMediaListNodeItem* node)
{
    return node && node->nodeKind() == VMediaListNodeItem::ItemNode ? static_cast<VMediaItemBase*>(node) : nullptr;
}

// For a preplan its position among the group's preplans of the same preplan
// group, for any other item its index among the group's children; -1 when
// the item is not in the group.
inline int prePlanPosition(const VMediaGroup* group, VMediaItemBase* item)
{
    if (!group || !item)
        return -1;
    const QList<VMediaListNodeItem*> nodes = group->nodes();
    VPrePlanMediaItem* preplan = asPrePlan(item);
    if (!preplan)
        return nodes.indexOf(item);
    int position = 0;
    for (VMediaListNodeItem* node : nodes) {
        VPrePlanMediaItem* other = asPrePlan(asItem(node));
        if (other == preplan)
            return position;
        if (other && other->planGroup() == preplan->planGroup())
            ++position;
    }
    return -1;
}

inline QList<VMediaItemBase*> itemsOf(const VMediaGroup* group)
{
    QList<VMediaItemBase*> items;
    if (group) {
        for (VMediaListNodeItem* node : group->nodes())
            if (VMediaItemBase* item = asItem(node))
                items.append(item);
    }
    return items;
}

} // namespace MediaLib

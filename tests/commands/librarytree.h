#pragma once
// The media library as one text: every top-level group with its nodes, depth
// first, each line "<indent><kind> <guid> <name>". Both hosts of the two-host
// tests write it the same way, so their libraries compare as texts. The
// built-in effect items each host makes from its own effect catalogue, under
// ids of its own, stand as "effect <effect id> <name>".

#include "media/mediagroup.h"
#include "media/effectmediaitem.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"

#include <QStringList>

namespace LibraryTree {

inline void dumpGroup(const VMediaGroup* group, int depth, QStringList& out)
{
    out << QString(depth * 2, ' ') + "group " + group->guid() + " " + group->name();
    for (VMediaListNodeItem* node : group->nodes()) {
        if (node->nodeKind() == VMediaListNodeItem::GroupNode) {
            dumpGroup(static_cast<VMediaGroup*>(node), depth + 1, out);
        } else {
            auto* item = static_cast<VMediaItemBase*>(node);
            if (auto* effect = dynamic_cast<VEffectMediaItem*>(item))
                out << QString((depth + 1) * 2, ' ') + "effect " + QString::number(effect->effectId) + " "
                           + item->name();
            else
                out << QString((depth + 1) * 2, ' ') + "item " + item->guid() + " " + item->name();
        }
    }
}

inline QString dump()
{
    QStringList out;
    for (const VMediaGroup* group : VMediaManager::instance()->mediaGroups())
        dumpGroup(group, 0, out);
    return out.join('\n');
}

}  // namespace LibraryTree

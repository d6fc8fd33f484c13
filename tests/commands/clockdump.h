#pragma once
// The clock kinds of the media library as one text: per item (in guid order)
// its kind, guid, name and every key of its saved node. Both hosts of the
// two-host tests write it the same way, so their clocks compare as texts.

#include "media/mediaitembase.h"
#include "media/mediamanager.h"

#include <QStringList>

#include <algorithm>

namespace ClockDump {

constexpr int kClockKinds = 2048 | 0x40000 | 0x400000 | 0x200000;

inline QString dump()
{
    QList<VMediaItemBase*> items;
    VMediaManager::instance()->getMediaItemsByType(kClockKinds, items);
    std::sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->guid() < b->guid(); });
    QStringList out;
    for (VMediaItemBase* item : items) {
        VDataPack node;
        item->save(node);
        QStringList keys;
        for (const auto& [key, value] : node.attributes())
            keys << key + "=" + value.toString();
        keys.sort();
        out << QString::number(item->type(), 16) + " " + item->guid() + " " + item->name() + "\n  " +
                   keys.join("\n  ");
    }
    return out.join('\n');
}

}  // namespace ClockDump

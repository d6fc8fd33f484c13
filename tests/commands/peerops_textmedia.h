#pragma once
// The subtitle and weather items of a host's library with their stored
// settings, written the same way on both hosts of the two-host tests.

#include "media/mediamanager.h"
#include "media/subtitlemediaitem.h"
#include "media/weathermediaitem.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>

namespace TextMediaState {
// Item guid -> type, name, size and the settings as a Base64 pack.
inline QVariantMap dump()
{
    QVariantMap items;
    QList<VMediaItemBase*> found;
    VMediaManager::instance()->getMediaItemsByType(VSubtitleMediaItem::kMediaType | VWeatherMediaItem::kMediaType,
                                                   found);
    for (VMediaItemBase* item : found) {
        VDataPack node;
        node.setName(QStringLiteral("settings"));
        if (auto* subtitle = dynamic_cast<VSubtitleMediaItem*>(item)) {
            subtitle->settings().save(node);
        } else if (auto* weather = dynamic_cast<VWeatherMediaItem*>(item)) {
            st_WeatherMediaStru record;
            record.info = weather->settings();
            record.saveInfo(node);
        }
        items.insert(item->guid(), QVariantMap{{"type", item->type()},
                                               {"name", item->name()},
                                               {"width", item->info().width},
                                               {"height", item->info().height},
                                               {"settings", node.toBase64()}});
    }
    return items;
}
}  // namespace TextMediaState

void registerTextMediaPeerOps(std::map<QString, std::function<QVariantMap(const QVariantMap&)>>& ops);

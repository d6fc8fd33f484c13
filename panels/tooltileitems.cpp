/*
 * Turns a dropped tile into a library item: the tile's entrance kind selects an adding command,
 * run through the command manager, or direct creation by the media manager.
 */
#include "panels/tooltileitems.h"

#include "commands/mediaaddcommands.h"
#include "core/commandmanager.h"
#include "core/safeobject.h"
#include "media/entrancemediaitem.h"
#include "media/mediamanager.h"
#include "media/subtitlemediaitem.h"
#include "media/weathermediaitem.h"

VMediaItemBase* createToolTileItem(VMediaItemBase* tile, VMediaGroup* group)
{
    // A null tile casts to null, so one test turns away a missing tile and an item of another
    // class.
    auto* entrance = dynamic_cast<VEntranceMeidaItem*>(tile);
    if (!entrance || !group)
        return nullptr;
    const QString resourceId = VSafeObjectRegistry::createGuid();
    VCMD::CommandPtr command;
    switch (entrance->entranceKind()) {
    case VSubtitleMediaItem::kMediaType:
        // No settings: a new subtitle's, here and on the peers.
        command = std::make_shared<CmdImpl::Media::AddSubtitle>(resourceId, group, VDataPack());
        break;
    case VWeatherMediaItem::kMediaType:
        command = std::make_shared<CmdImpl::Media::AddWeather>(resourceId, group);
        break;
    default:
        return VMediaManager::instance()->createFromEntrance(resourceId, group, tile);
    }
    const Any result = VCMD::runCommand(command);
    // The type is tested before the cast, so a result of another type, or none, becomes null.
    return result.type() == typeid(VMediaItemBase*) ? result.cast<VMediaItemBase*>() : nullptr;
}

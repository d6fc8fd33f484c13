#pragma once
// The play lists of the media library: making one from a record, reading one
// from a project's "playlist" node and finding the lists that play an item.
// They live in the library's play-list group like any item of the manager.

#include "core/datapack.h"

#include <QList>
#include <QString>

class VMediaGroup;
class VMediaItemBase;
class VPlayListMediaItem;
struct st_PlayListParam;

namespace PlayListLibrary {

// A new play list of the record's name, options and entries in the play-list
// group, registered and announced, with its thumbnail in the file cache; null
// without that group or when the resource id is in use.
VPlayListMediaItem* addPlayList(const QString& resourceId, const st_PlayListParam& record);
// The play list of a project's "playlist" node. Entries whose medium the
// library lacks are added as files first; with merge, a registered play list
// of the node's resource id takes the node's settings (and moves under parent).
VMediaItemBase* loadPlayList(VDataPack node, bool merge, VMediaGroup* parent);
// The play lists of the library whose entries include item.
QList<VMediaItemBase*> playlistsHolding(VMediaItemBase* item);
// Fills the library's play-list hooks with the operations above.
void installServices();

}  // namespace PlayListLibrary

#pragma once
// The library item a tool tile stands for, made when the tile is dropped on a
// program.

class QString;
class VMediaGroup;
class VMediaItemBase;

// A new item of the tile's kind in group: subtitles and weather items through
// their adding commands, so that every LAN peer makes the same item under the
// same id; the other kinds by the media manager. Null for anything that is no
// tool tile, or when no item was made.
VMediaItemBase* createToolTileItem(VMediaItemBase* tile, VMediaGroup* group);

#include "media/mediakind.h"

#include <QMutex>

namespace {

struct Tiles
{
    QMutex lock;
    QList<VToolTile> tiles;
};

Tiles& tiles()
{
    static Tiles t;
    return t;
}

}  // namespace

void registerMediaKind(const VMediaKind& kind)
{
    VGlobalInitializer* registry = VGlobalInitializer::instance();
    if (kind.makeInfo)
        registry->registerMediaInfoFactory(kind.type, kind.makeInfo);
    if (kind.createItem)
        registry->registerMediaItemCreator(kind.type, kind.createItem);
    if (!kind.tileName)
        return;
    Tiles& t = tiles();
    QMutexLocker guard(&t.lock);
    const VToolTile tile{kind.type, kind.tileName, kind.tileIcon};
    for (VToolTile& known : t.tiles) {
        if (known.type == kind.type) {
            known = tile;
            return;
        }
    }
    t.tiles.append(tile);
}

QList<VToolTile> registeredToolTiles()
{
    Tiles& t = tiles();
    QMutexLocker guard(&t.lock);
    return t.tiles;
}

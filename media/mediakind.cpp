/*
 * Keeps the tool tiles in a locked list and the picture-generating kinds in an atomic mask, and
 * passes each descriptor's factories on to the global registry.
 */
#include "media/mediakind.h"

#include <QMutex>

#include <atomic>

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

// The kinds generating their pictures, one bit each.
std::atomic<int> g_generatedKinds{0};

}  // namespace

void registerMediaKind(const VMediaKind& kind)
{
    // The bit is also cleared, so registering a kind again can take the property back.
    if (kind.generatesPicture)
        g_generatedKinds.fetch_or(kind.type);
    else
        g_generatedKinds.fetch_and(~kind.type);
    VGlobalInitializer* registry = VGlobalInitializer::instance();
    if (kind.makeInfo)
        registry->registerMediaInfoFactory(kind.type, kind.makeInfo);
    if (kind.createItem)
        registry->registerMediaItemCreator(kind.type, kind.createItem);
    // Without a tile name, a tile from an earlier registration stays.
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

bool isGeneratedKind(int type)
{
    // True as soon as one bit of a combined type matches.
    return (type & g_generatedKinds.load()) != 0;
}

#pragma once
// One media kind as the media floor registers it: the kind's empty
// description record, its item creator and, for the kinds the program draws
// itself, the library's tool tile that adds one and whether the program
// generates the kind's pictures. Each kind's source file
// registers its descriptor from its own register…Kind() function, which the
// media floor's install calls (media/mediainstall.h): adding a kind touches
// its own files and one line there.

#include "core/globalinitializer.h"

#include <QList>

struct VMediaKind
{
    int type = 0;
    // The kind's empty description record; none: the kind reads the common one.
    VGlobalInitializer::MediaInfoFactory makeInfo{};
    // The item made from a saved node.
    VGlobalInitializer::MediaItemCreator createItem{};
    // The tool tile: its name (translated in the context "VEntranceMeidaItem")
    // and icon resource; none for kinds that come from files and devices.
    const char* tileName = nullptr;
    const char* tileIcon = nullptr;
    // The program generates the kind's pictures (texts, clocks, tables, ...);
    // a layer keeps such items after the others.
    bool generatesPicture = false;
};

// Registers the kind's record and creator with the media-kind registry and
// keeps its tool tile; a kind registered again takes the new descriptor in
// its first place.
void registerMediaKind(const VMediaKind& kind);

struct VToolTile
{
    int type = 0;
    const char* name = nullptr;
    const char* icon = nullptr;
};
// The tool tiles of the registered kinds, in the order the kinds registered.
QList<VToolTile> registeredToolTiles();

// Whether the type holds a kind registered as generating its pictures.
bool isGeneratedKind(int type);

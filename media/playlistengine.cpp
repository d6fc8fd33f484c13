/*
 * Finds play-list support by cross-casting the installed media engine; null without it.
 */
#include "media/playlistengine.h"

#include "media/mediaengine.h"

VPlayListEngine* VPlayListEngine::current()
{
    return dynamic_cast<VPlayListEngine*>(VMediaEngine::current());
}

#pragma once
// What play-list items need of the playback engine beyond the media calls of
// VMediaEngine: an engine play list plays file entries one after another as
// one medium. The installed media engine provides it when it has play lists.

#include "engine/playrecords.h"

#include <QString>

struct VEngineObject;

class VPlayListEngine
{
public:
    virtual ~VPlayListEngine() = default;

    // The installed media engine's play lists; null when it has none.
    static VPlayListEngine* current();

    // A new play list with one reference for the caller; null when refused.
    virtual VEngineObject* createPlayList() = 0;
    // True when the object is a play list made by createPlayList.
    virtual bool isPlayList(VEngineObject* object) = 0;
    // Creates a file object for path and appends it to the list as entry id,
    // played by property; the file object (owned by the list), or null.
    virtual VEngineObject* addPlayListFile(VEngineObject* list, const QString& path,
                                           const pellumar::PLAY_PROPERTY& property, int id) = 0;
    // Closes the list and takes it out of the engine; the caller's reference
    // is given back with VMediaEngine::release.
    virtual void removePlayList(VEngineObject* list) = 0;
    // Makes entry id the one playing; negative on failure.
    virtual int switchPlayListEntry(VEngineObject* list, int id) = 0;
    // The id of the entry the list plays now; -1 when none.
    virtual int currentPlayListEntry(VEngineObject* list) = 0;
    // The play position (ms) inside entry id: where it plays while it is the
    // current entry, 0 otherwise. Negative when the engine cannot tell.
    virtual int playListEntryPosition(VEngineObject* list, int id, qint64& position)
    {
        Q_UNUSED(list);
        Q_UNUSED(id);
        Q_UNUSED(position);
        return -1;
    }
};

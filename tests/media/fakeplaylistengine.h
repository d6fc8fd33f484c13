#pragma once
// The media stand-in with play lists: a list is a media object whose entries
// are file objects made for it, logged as "addPlayListFile(list,path,play
// time,mode,id)".

#include "media/playlistengine.h"
#include "tests/media/fakemediaengine.h"

// The stand-in engine with play lists: a list is a media object whose
// entries are file objects made for it.
class PlayListFakeEngine : public FakeMediaEngine, public VPlayListEngine
{
public:
    VEngineObject* createPlayList() override
    {
        VEngineObject* list = createFile();
        if (Media* m = media(list))
            m->playlist = true;
        calls << "createPlayList->" + nameOf(list);
        return list;
    }
    bool isPlayList(VEngineObject* object) override
    {
        Media* m = media(object);
        return m && m->playlist;
    }
    VEngineObject* addPlayListFile(VEngineObject* list, const QString& path, const pellumar::PLAY_PROPERTY& property,
                                   int id) override
    {
        Media* l = media(list);
        if (!l || !l->playlist)
            return nullptr;
        calls << QStringLiteral("addPlayListFile(%1,%2,%3,%4,%5)")
                     .arg(nameOf(list), path)
                     .arg(property.llPlayTime)
                     .arg(property.iPlayMode)
                     .arg(id);
        VEngineObject* file = createFile();
        l->entries.append(file);
        return file;
    }
    void removePlayList(VEngineObject* list) override
    {
        calls << "removePlayList(" + nameOf(list) + ")";
        if (Media* m = media(list))
            m->removed = true;
    }
    int switchPlayListEntry(VEngineObject* list, int id) override
    {
        Media* m = media(list);
        if (!m || !m->playlist || id < 0 || id >= m->entries.size())
            return -1;
        m->current = id;
        return 0;
    }
    int currentPlayListEntry(VEngineObject* list) override
    {
        Media* m = media(list);
        return m && m->playlist ? m->current : -1;
    }
};

/*
 * Makes play lists and changes their settings through commands that carry the resource id, the
 * record and a thumbnail. The issuer's constructor renders the thumbnail once and packs it, and a
 * peer unpacks that image instead of rendering its own. redo() then puts the image into the
 * project's thumbnail map and applies the record to a new or existing list. The file also connects
 * the program file commands to the play-list engine.
 */
#include "commands/playlistcommands.h"

#include "commands/operationnotes.h"
#include "commands/programfileservices.h"
#include "media/mediafilecache.h"
#include "media/mediamanager.h"
#include "media/playlistengine.h"
#include "media/playlistlibrary.h"
#include "model/projectmanager.h"

#include <QDebug>
#include <QPointer>

namespace CmdImpl::Media {

AddPlaylist::AddPlaylist(const QString& resourceId, const st_PlayListParam& record)
    : m_resourceId(resourceId), m_record(record)
{
    m_thumbnail = VPlayListMediaItem::playListThumbnail(record).toImage();
    VDataPack::packArgs(m_arguments, resourceId, record, m_thumbnail);
}

AddPlaylist::AddPlaylist(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_resourceId);
    // The record is read with unpackRecordArg, unlike its neighbours; the indexes follow the
    // packing order of id, record, thumbnail.
    VDataPack::unpackRecordArg<1>(m_arguments, m_record);
    VDataPack::unpackArg<2>(m_arguments, m_thumbnail);
}

void AddPlaylist::redo()
{
    // Cleared first, so that after an early return result() gives null and not the list of an
    // earlier run.
    m_created = nullptr;
    if (!guidIsFree(Type, m_resourceId))
        return;
    VProjectManager::instance()->thumbnailMap().insert(m_resourceId, m_thumbnail);
    VPlayListMediaItem* playlist = PlayListLibrary::addPlayList(m_resourceId, m_record);
    if (!playlist)
        return;
    playlist->setMatchingSystemTime(m_record.matchingSystemTime);
    playlist->setUseSamePlayTime(m_record.useSamePlayTime);
    m_created = playlist;
}

Any AddPlaylist::result() const
{
    // The Any holds exactly a VMediaItemBase*, the type runForRecordText() casts to; changing the
    // type of m_created would break that cast.
    return Any(m_created);
}

VMediaItemBase* AddPlaylist::runForRecordText(const QString& resourceId, const QString& recordText)
{
    st_PlayListParam record;
    record.load(VDataPack::fromBase64(recordText));
    auto command = std::make_shared<AddPlaylist>(resourceId, record);
    return VCMD::runCommand(command).cast<VMediaItemBase*>();
}

PlaylistSetting::PlaylistSetting(const QString& resourceId, const st_PlayListParam& record)
    : m_resourceId(resourceId), m_record(record)
{
    m_thumbnail = VPlayListMediaItem::playListThumbnail(record).toImage();
    VDataPack::packArgs(m_arguments, resourceId, record, m_thumbnail);
}

PlaylistSetting::PlaylistSetting(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_resourceId);
    VDataPack::unpackRecordArg<1>(m_arguments, m_record);
    VDataPack::unpackArg<2>(m_arguments, m_thumbnail);
}

void PlaylistSetting::redo()
{
    // QPointer turns null if the list is deleted while setParam() runs, which the second test
    // below relies on.
    QPointer<VPlayListMediaItem> playlist =
        qobject_cast<VPlayListMediaItem*>(VMediaManager::instance()->getMediaItem(m_resourceId));
    if (!playlist) {
        qWarning() << "PlaylistSetting: no play list has the id" << m_resourceId;
        return;
    }
    VProjectManager::instance()->thumbnailMap().insert(m_resourceId, m_thumbnail);
    // Taken before setParam() replaces it; the comparison afterwards decides whether a rename is
    // announced.
    const QString oldName = playlist->name();
    // Releases the list's engine media and waits for entries still opening.
    playlist->setParam(m_record);
    if (!playlist)
        return;
    // A new name is announced, so that the library's tile and rows show it.
    if (playlist->name() != oldName)
        playlist->rename(playlist->name(), true);
    playlist->updateSourceState();
    // The picture the issuer built, so that every host shows the same one.
    playlist->setThumbnail(QPixmap::fromImage(m_thumbnail), false);
    // A null image is not written to the file cache.
    if (!m_thumbnail.isNull())
        mediaFileCache()->makePath(m_resourceId, m_thumbnail);
    // Emitted last, when the map, the item and the cache have been brought up to date, so
    // listeners can fetch the new picture at once.
    emit playlist->thumbnailChangedSignal();
}

// ---- the operation log's lines -----------------------------------------------------

VCMD::VOperationNote AddPlaylist::operationNote() const
{
    return addedNote(m_created);
}

VCMD::VOperationNote PlaylistSetting::operationNote() const
{
    const VMediaItemBase* playlist = VMediaManager::instance()->getMediaItem(m_resourceId);
    if (!playlist)
        return {};
    return note(NoteMedia, noteText("修改播放列表：%1").arg(mediaText(playlist)));
}

void installPlayListCommandServices()
{
    updateProgramFileCommandServices([](VProgramFileCommandServices& s) {
        s.switchPlayListEntry = [](VEngineObject* playList, int entry) {
            // The engine is looked up at each call, since it may be absent or replaced after the
            // hook was installed.
            VPlayListEngine* engine = VPlayListEngine::current();
            if (!engine || !engine->isPlayList(playList))
                return false;
            // Entry 0 is a valid result, so only a negative one counts as failure.
            return engine->switchPlayListEntry(playList, entry) >= 0;
        };
    });
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerPlayListCommands()
{
    registerCommand<AddPlaylist>();
    registerCommand<PlaylistSetting>();
}

}  // namespace CmdImpl::Media

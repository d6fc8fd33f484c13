/*
 * Builds play lists in the library from records and project nodes, and finds the lists that play a
 * given item. New lists are all made by addPlayList: loadPlayList first resolves or adds the media
 * of the entries and then hands its record over. addPlayList has the manager create an empty item,
 * then fills in entries, options, source state and thumbnail. The item creator has to be
 * registered before a list is added, and installServices makes loading and searching reachable
 * through the service hooks.
 */
#include "media/playlistlibrary.h"

#include "core/globalinitializer.h"
#include "core/registrations/mediatables.h"
#include "core/safeobject.h"
#include "media/mediafilecache.h"
#include "media/mediagroup.h"
#include "media/mediainstall.h"
#include "media/mediamanager.h"
#include "media/playlistmediaitem.h"

#include <QDebug>
#include <QPointer>

namespace PlayListLibrary {

namespace {

constexpr int kPlayListGroupType = 2;

// The library's maker of play-list items: an empty list from the manager's
// own "playlist" node; a saved "file" node of a play list makes none (play
// lists are rebuilt from their "playlist" nodes).
VMediaItemBase* createPlayListItem(VDataPack node)
{
    if (node.name() != QLatin1String("playlist"))
        return nullptr;
    return new VPlayListMediaItem(node.attribute(QStringLiteral("resourceid")).toString(),
                                  node.attribute(QStringLiteral("name")).toString());
}

}  // namespace

void registerPlayListKind()
{
    VGlobalInitializer::instance()->registerMediaItemCreator(MediaType::PlayList, createPlayListItem);
}

VPlayListMediaItem* addPlayList(const QString& resourceId, const st_PlayListParam& record)
{
    VMediaManager* library = VMediaManager::instance();
    VMediaGroup* group = library->getMediaGroup(kPlayListGroupType);
    if (!group) {
        qWarning() << "PlayListLibrary::addPlayList: the library has no play-list group; play list" << record.name
                   << "not added";
        return nullptr;
    }
    // Refused before anything is created. loadPlayList ends here with null when its node's id is
    // registered already and merge is off, or when the id belongs to an item of another kind.
    if (resourceId.isEmpty() || VSafeObjectRegistry::instance().find(resourceId)) {
        qWarning() << "PlayListLibrary::addPlayList: the resource id" << resourceId << "is in use";
        return nullptr;
    }
    VDataPack node;
    node.setName(QStringLiteral("playlist"));
    node.setAttribute(QStringLiteral("type"), int(MediaType::PlayList));
    node.setAttribute(QStringLiteral("resourceid"), resourceId);
    node.setAttribute(QStringLiteral("name"), record.name);
    // Registered, initialised and announced by the library; the entries follow.
    QPointer<VPlayListMediaItem> playlist = dynamic_cast<VPlayListMediaItem*>(library->loadMediaItem(group, node));
    if (!playlist)
        return nullptr;
    for (const st_PlayListParam::_PlayItemInfo& entry : record.entries) {
        // addEntry may wait for an opening medium, and the list can be deleted during that wait,
        // so the QPointer is tested after each entry.
        playlist->addEntry(entry.media, entry.playTime);
        if (!playlist)
            return nullptr;
    }
    playlist->setMatchingSystemTime(record.matchingSystemTime);
    playlist->setUseSamePlayTime(record.useSamePlayTime);
    // addEntry does not work out the source state itself, so it is derived once here from the
    // complete list.
    playlist->updateSourceState();
    playlist->refreshThumbnail();
    if (!playlist)
        return nullptr;
    const QPixmap thumbnail = playlist->thumbnail();
    if (!thumbnail.isNull())
        mediaFileCache()->makePath(resourceId, thumbnail.toImage());
    // The tile was made before the entries were in.
    emit playlist->thumbnailChangedSignal();
    return playlist;
}

VMediaItemBase* loadPlayList(VDataPack node, bool merge, VMediaGroup* parent)
{
    st_PlayListParam record;
    record.load(node);
    VMediaManager* library = VMediaManager::instance();
    if (merge) {
        if (auto* existing = dynamic_cast<VPlayListMediaItem*>(library->getMediaItem(record.resourceid))) {
            // setParam adds the entries anew and may wait for their media, during which the list
            // can go away.
            QPointer<VPlayListMediaItem> guard(existing);
            existing->setParam(record);
            if (!guard)
                return nullptr;
            // A null parent leaves the list where it is. Otherwise it leaves its old group before
            // it enters the new one, so it is not held by two groups.
            if (parent && existing->group() != parent) {
                if (existing->group())
                    existing->group()->removeNode(existing);
                parent->addNode(existing);
            }
            return existing;
        }
    }
    // Entries whose medium the library does not hold are added as files first.
    const VMediaLibraryServices services = VMediaManager::libraryServices();
    for (st_PlayListParam::_PlayItemInfo& entry : record.entries) {
        // An entry without medium and path cannot be added from a file; it stays in the record
        // with a null medium, and addEntry skips it later.
        if (entry.media || entry.path.isEmpty())
            continue;
        if (!services.addFileCommand) {
            qWarning() << "PlayListLibrary::loadPlayList: nothing adds the missing entry" << entry.path;
            continue;
        }
        // The file is added under the id saved with the entry, so the lookup that follows can use
        // the same id; this relies on the command having run when it returns.
        services.addFileCommand(kMaterialGroupGuid, entry.path, entry.resourceid);
        entry.media = library->getMediaItem(entry.resourceid);
    }
    // A new list goes into the play-list group whatever parent is; parent counts only for a merged
    // list.
    return addPlayList(record.resourceid, record);
}

QList<VMediaItemBase*> playlistsHolding(VMediaItemBase* item)
{
    QList<VMediaItemBase*> holding;
    if (!item)
        return holding;
    QList<VMediaItemBase*> playlists;
    VMediaManager::instance()->getMediaItemsByType(MediaType::PlayList, playlists);
    for (VMediaItemBase* candidate : playlists) {
        auto* playlist = dynamic_cast<VPlayListMediaItem*>(candidate);
        if (!playlist)
            continue;
        for (const VPlayListMediaItem::EntryPtr& entry : playlist->entries()) {
            if (entry->media == item) {
                holding.append(playlist);
                // One hit is enough: a list with the entries A, B, A appears once in the result
                // for A.
                break;
            }
        }
    }
    return holding;
}

void installServices()
{
    // Read, changed in one member and written back, so that hooks installed by others stay in
    // place.
    VMediaLibraryServices library = VMediaManager::libraryServices();
    library.loadPlayList = &loadPlayList;
    VMediaManager::setLibraryServices(library);
    VMediaItemServices items = mediaItemServices();
    items.playlistsHolding = &playlistsHolding;
    setMediaItemServices(items);
}

}  // namespace PlayListLibrary

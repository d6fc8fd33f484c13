/*
 * Plays a list of library media as one source: each core it hands out is an engine play list
 * filled with the entries as timed files. Entries come in through addEntry, singly or from
 * setParam, and the list observes each medium so that a missing or failed one makes the whole list
 * missing. A core is filled only when it is made, which is why setParam releases all cores before
 * it replaces the entries. The entries and the map of cores have a lock each, and longer work runs
 * on a copy of the entries. The record type carries the same data to and from project nodes.
 */
#include "media/playlistmediaitem.h"

#include "core/commandmanager.h"
#include "core/safeobject.h"
#include "media/mediaengine.h"
#include "media/playlistengine.h"
#include "media/thumbnails.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace {

// Atomic because the static accessors take no lock; the one value serves every list.
std::atomic<int> g_entryOpenWaitMs{10000};

// Thumbnails not yet in the cache are asked for again this often, this far apart.
constexpr int kThumbnailAttempts = 30;
// 30 attempts of 100 ms bound the wait at about three seconds, plus whatever time the processed
// events take beyond their pause.
constexpr int kThumbnailPauseMs = 100;

bool isPlayableEntry(const VPlayListMediaItem::Entry& entry)
{
    // A deleted medium nulls the QPointer, and type 0 counts as no known kind. Such an entry keeps
    // its place in the list but adds nothing to playTimeBefore.
    return entry.media && entry.media->type() != 0;
}

// The cached thumbnails of the entries' media, in entry order; complete is
// false when one of them is not there yet.
QList<QImage> entryThumbnails(const QList<QPointer<VMediaItemBase>>& media, bool& complete)
{
    QList<QImage> images;
    complete = true;
    VThumbnailManager* manager = VThumbnailGetter::instance()->manager();
    for (const QPointer<VMediaItemBase>& item : media) {
        QImage image;
        if (item) {
            // The cache is looked up by absolute path. When it gives no usable image, the item's
            // own thumbnail stands in, so a live medium counts as incomplete only when both are
            // null.
            const QString path = QFileInfo(item->path()).absoluteFilePath();
            if (!cachedThumbnail(manager, path, image) || image.isNull())
                image = item->thumbnail().toImage();
        }
        // An entry without an image is left out rather than kept as a gap: three media with the
        // second not ready give two images and complete false. A deleted medium has this effect on
        // every attempt.
        if (image.isNull())
            complete = false;
        else
            images.append(image);
    }
    return images;
}

}  // namespace

// ---- the record --------------------------------------------------------------------

bool st_PlayListParam::_PlayItemInfo::save(VDataPack node) const
{
    // The values below are read from the live medium. False tells the caller to drop the child
    // node, so an entry whose medium is gone is not written.
    if (!media)
        return false;
    node.setName(QStringLiteral("file"));
    node.setAttribute(QStringLiteral("type"), media->type());
    node.setAttribute(QStringLiteral("name"), media->name());
    node.setAttribute(QStringLiteral("resourceid"), media->guid());
    node.setAttribute(QStringLiteral("path"), media->path());
    node.setAttribute(QStringLiteral("width"), media->info().width);
    node.setAttribute(QStringLiteral("height"), media->info().height);
    // The time the entry plays in this list, not the medium's own length.
    node.setAttribute(QStringLiteral("duration"), qint64(playTime));
    node.setAttribute(QStringLiteral("size"), qint64(media->info().size));
    return true;
}

void st_PlayListParam::_PlayItemInfo::load(const VDataPack& node)
{
    resourceid = node.attribute(QStringLiteral("resourceid")).toString();
    // Null while the item is not registered; the id and path are kept so that loadPlayList can add
    // the file and look it up again.
    media = VSafeObjectRegistry::instance().findAs<VMediaItemBase>(resourceid);
    path = node.attribute(QStringLiteral("path")).toString();
    bool ok = false;
    const qint64 ms = node.attribute(QStringLiteral("duration")).toLongLong(&ok);
    // A missing or unreadable duration becomes 0, so the entry adds no time to the list.
    playTime = ok ? ms : 0;
}

void st_PlayListParam::save(VDataPack node) const
{
    st_MediaInfoStru::save(node);
    node.setAttribute(QStringLiteral("matchingSystemTime"), matchingSystemTime);
    node.setAttribute(QStringLiteral("useSamePlayTime"), useSamePlayTime);
    for (const _PlayItemInfo& entry : entries) {
        VDataPack child;
        if (entry.save(child))
            node.appendChild(child);
    }
}

void st_PlayListParam::load(const VDataPack& node)
{
    st_MediaInfoStru::load(node);
    // Without this, loading into a record already in use would append to its old entries.
    entries.clear();
    for (const VDataPack& child : node.children()) {
        _PlayItemInfo entry;
        entry.load(child);
        entries.append(entry);
    }
    matchingSystemTime = node.attribute(QStringLiteral("matchingSystemTime"), false).toBool();
    useSamePlayTime = node.attribute(QStringLiteral("useSamePlayTime"), false).toBool();
}

// ---- the item ----------------------------------------------------------------------

int VPlayListMediaItem::entryOpenWaitMs()
{
    return g_entryOpenWaitMs.load();
}

void VPlayListMediaItem::setEntryOpenWaitMs(int ms)
{
    g_entryOpenWaitMs.store(ms);
}

VPlayListMediaItem::VPlayListMediaItem(const QString& resourceId, const QString& name)
    : VMediaItemBase(kMediaType, resourceId, name)
{
    m_mimeType = QStringLiteral("vmedia/playlist");
    m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_bofangliebiao.png");
    m_kindColor = QColor(233, 11, 242, 255);
    m_info->width = 0;
    m_info->height = 0;
    m_info->duration = 0;
}

VPlayListMediaItem::~VPlayListMediaItem()
{
    // Done here and not left to the base destructor, because a virtual call made from there no
    // longer reaches this class's closeCore.
    VCoreMediaUser::releaseAllCores();
    {
        QWriteLocker locker(&m_coreFilesLock);
        m_coreFiles.clear();
    }
    clearEntries();
}

void VPlayListMediaItem::clearEntries()
{
    QList<EntryPtr> old;
    {
        QMutexLocker locker(&m_entriesMutex);
        // Swapped out under the lock and disconnected after it is released: the mutex is not
        // recursive, so a callback that reads entries() during disconnectCreator would otherwise
        // deadlock.
        old.swap(m_entries);
    }
    for (const EntryPtr& entry : old)
        if (entry->media)
            disconnectCreator(entry->media);
}

void VPlayListMediaItem::addEntry(VMediaItemBase* media, qint64 playTime)
{
    if (!media)
        return;
    // Either object can be deleted during the wait below, so both are watched; after the wait only
    // guarded is used, not media.
    QPointer<VMediaItemBase> guarded(media);
    QPointer<VPlayListMediaItem> self(this);
    // The medium opens on the manager's pool; a medium that never settles, or
    // goes away meanwhile, does not hold the main thread for good.
    if (media->initState() == InitOpening && media->sourceState() != SourceMissing) {
        const QPointer<VCoreMediaCreator> creator(media);
        const bool settled = waitForCreator(
            creator,
            [&guarded] {
                return !guarded || guarded->initState() != InitOpening || guarded->sourceState() == SourceMissing;
            },
            entryOpenWaitMs());
        // Tested before the medium, since the warnings below call name() on this list.
        if (!self)
            return;
        if (!guarded) {
            qWarning() << "VPlayListMediaItem::addEntry: an entry's medium went away while it opened; left out of"
                       << name();
            return;
        }
        if (!settled)
            qWarning() << "VPlayListMediaItem::addEntry: the medium" << guarded->name() << "still opens after"
                       << entryOpenWaitMs() << "ms; added as it stands";
    }
    // Whole seconds; a negative time (a damaged record) plays nothing.
    const qint64 whole = std::max<qint64>(0, playTime) / 1000 * 1000;
    // By integer division 12750 ms becomes 12 * 1000 = 12000, and -500 becomes 0. The total and
    // the entry both take the cut value, so they agree.
    m_info->duration += whole;
    // 0 stands for not set: the width comes from the first entry that has one, and the height
    // likewise on its own. Media of 0x0, 1920x1080 and 1280x720 give 1920x1080.
    if (m_info->width == 0)
        m_info->width = guarded->info().width;
    if (m_info->height == 0)
        m_info->height = guarded->info().height;
    connectCreator(guarded);
    auto entry = std::make_shared<Entry>();
    entry->media = guarded;
    entry->playTime = whole;
    // Locked for the append alone; a state callback during connectCreator above may call
    // entries(), which takes the same mutex.
    QMutexLocker locker(&m_entriesMutex);
    m_entries.append(entry);
}

void VPlayListMediaItem::setParam(const st_PlayListParam& param)
{
    // addEntry adds to the duration and fills a size only while it is 0, so these start again from
    // 0; otherwise a second record's time would be added to the first one's.
    m_info->duration = 0;
    VCoreMediaUser::releaseAllCores();
    clearEntries();
    m_info->name = param.name;
    m_matchingSystemTime = param.matchingSystemTime;
    m_useSamePlayTime = param.useSamePlayTime;
    m_info->width = 0;
    m_info->height = 0;
    QPointer<VPlayListMediaItem> self(this);
    // addEntry drops entries without a live medium, so the list can end up shorter than the
    // record.
    for (const Entry& entry : param.entries) {
        addEntry(entry.media, entry.playTime);
        if (!self)
            return;
    }
    setSourceState(sourceState());
    emit entriesChanged();
}

st_PlayListParam VPlayListMediaItem::param() const
{
    st_PlayListParam p;
    p.resourceid = m_info->resourceid;
    p.name = m_info->name;
    p.type = kMediaType;
    p.width = m_info->width;
    p.height = m_info->height;
    p.duration = m_info->duration;
    p.matchingSystemTime = m_matchingSystemTime;
    p.useSamePlayTime = m_useSamePlayTime;
    // Copies the entry itself, not the shared pointer, so changes to the returned record do not
    // reach the list.
    for (const EntryPtr& entry : entries())
        p.entries.append(*entry);
    return p;
}

void VPlayListMediaItem::updateSourceState()
{
    bool missing = false;
    for (const EntryPtr& entry : entries()) {
        VMediaItemBase* media = entry->media;
        // One bad entry marks the whole list. An entry whose medium has been deleted does not
        // count as missing here.
        if (media && (media->sourceState() == SourceMissing || media->initState() == InitFailed))
            missing = true;
    }
    setSourceState(missing ? SourceMissing : SourcePresent);
}

void VPlayListMediaItem::onInitStateChanged(VCoreMediaCreator* creator, int state)
{
    // The new state of one medium does not decide the list's: with two entries missing and one of
    // them back, the list is still missing, so all entries are looked at again.
    Q_UNUSED(creator);
    Q_UNUSED(state);
    updateSourceState();
}

void VPlayListMediaItem::onSourceStateChanged(VCoreMediaCreator* creator, int state)
{
    Q_UNUSED(creator);
    Q_UNUSED(state);
    updateSourceState();
}

void VPlayListMediaItem::onCoreEvent(VEngineObject* core, int code)
{
    // The list's own cores report through play-list events; a failed entry
    // shows in the source state, not as a failed list.
    Q_UNUSED(core);
    Q_UNUSED(code);
}

QList<VPlayListMediaItem::EntryPtr> VPlayListMediaItem::entries() const
{
    QMutexLocker locker(&m_entriesMutex);
    return m_entries;
}

int VPlayListMediaItem::entryCount() const
{
    QMutexLocker locker(&m_entriesMutex);
    return m_entries.size();
}

bool VPlayListMediaItem::hasValidEntry() const
{
    QMutexLocker locker(&m_entriesMutex);
    for (const EntryPtr& entry : m_entries)
        if (isPlayableEntry(*entry))
            return true;
    return false;
}

int VPlayListMediaItem::entryIndexAt(qint64 timeMs) const
{
    QMutexLocker locker(&m_entriesMutex);
    // 64 bits: a long list of long entries passes 2^31 ms (about 25 days).
    qint64 total = 0;
    for (int i = 0; i < m_entries.size(); ++i) {
        total += m_entries.at(i)->playTime;
        // Entries of 10000, 5000 and 8000 ms end at 10000, 15000 and 23000. Time 12000 gives index
        // 1; 10000 still gives 0, because an entry's end belongs to that entry; 30000 leaves the
        // loop and gives the last index, 2.
        if (total >= timeMs)
            return i;
    }
    return m_entries.size() - 1;
}

qint64 VPlayListMediaItem::playTimeBefore(int count, qint64 base) const
{
    QMutexLocker locker(&m_entriesMutex);
    qint64 total = base;
    // An entry that is not playable uses up one of count but adds no time: 10000, 5000 (medium
    // gone) and 8000 ms with count 3 and base 0 give 18000. A count past the end stops at the last
    // entry.
    for (int i = 0; i < count && i < m_entries.size(); ++i)
        if (isPlayableEntry(*m_entries.at(i)))
            total += m_entries.at(i)->playTime;
    return total;
}

bool VPlayListMediaItem::isCoreEmpty(VEngineObject* core) const
{
    QReadLocker locker(&m_coreFilesLock);
    auto it = m_coreFiles.constFind(core);
    // A core that createCore did not enter, or that closeCore has removed, counts as empty, as
    // does one whose files were all refused.
    return it == m_coreFiles.cend() || it->isEmpty();
}

int VPlayListMediaItem::currentEntry(VEngineObject* core) const
{
    VPlayListEngine* lists = VPlayListEngine::current();
    return lists && core ? lists->currentPlayListEntry(core) : -1;
}

// ---- engine play lists --------------------------------------------------------------

VEngineObject* VPlayListMediaItem::createCore()
{
    VPlayListEngine* engine = VPlayListEngine::current();
    VEngineObject* list = engine ? engine->createPlayList() : nullptr;
    if (!list) {
        qWarning() << "VPlayListMediaItem::createCore: the engine made no play list for" << name();
        return nullptr;
    }
    QList<VEngineObject*> files;
    const QList<EntryPtr> all = entries();
    // The id is the entry's index, so what currentEntry returns can be used as an index into the
    // entries. An entry the engine refuses leaves a gap and does not shift the ids behind it.
    for (int id = 0; id < all.size(); ++id) {
        const EntryPtr& entry = all.at(id);
        const QString path = entry->media ? entry->media->path() : entry->path;
        pellumar::PLAY_PROPERTY property;
        property.llPlayTime = entry->playTime;
        property.iPlayMode = 1;
        if (VEngineObject* file = engine->addPlayListFile(list, path, property, id))
            files.append(file);
        else
            qWarning() << "VPlayListMediaItem::createCore: entry" << id << "of" << name() << "not added";
    }
    // Locked only now, so the engine calls above run without the lock. A list with no files is
    // entered too, with an empty value.
    QWriteLocker locker(&m_coreFilesLock);
    m_coreFiles.insert(list, files);
    return list;
}

int VPlayListMediaItem::openCore(VEngineObject* core)
{
    // The engine opens each entry's file itself when it comes due.
    Q_UNUSED(core);
    return 0;
}

bool VPlayListMediaItem::closeCore(VEngineObject* core)
{
    if (!core)
        return false;
    {
        QWriteLocker locker(&m_coreFilesLock);
        // Removed from the map first, so isCoreEmpty answers true for this core before the engine
        // list is taken down.
        m_coreFiles.remove(core);
    }
    VPlayListEngine* lists = VPlayListEngine::current();
    VMediaEngine* engine = VMediaEngine::current();
    if (lists && engine && lists->isPlayList(core)) {
        // The list leaves the engine before the reference from createPlayList is given back. A
        // core the engine does not know as a play list is neither removed nor released, yet the
        // method returns true.
        lists->removePlayList(core);
        engine->release(core);
    }
    return true;
}

// ---- thumbnails and saving ----------------------------------------------------------

QPixmap VPlayListMediaItem::playListThumbnail(const st_PlayListParam& param)
{
    if (param.entries.isEmpty())
        return QPixmap();
    // Weak pointers, because a medium can be deleted while the loop below processes events.
    QList<QPointer<VMediaItemBase>> media;
    for (const Entry& entry : param.entries)
        media.append(entry.media);
    QList<QImage> images;
    // Commands arriving while a running command waits here run after it.
    VCMD::VCommandWait commandWait;
    // The first attempt comes before any pause, so a list whose thumbnails are all at hand does
    // not wait.
    for (int attempt = 0; attempt < kThumbnailAttempts; ++attempt) {
        bool complete = false;
        images = entryThumbnails(media, complete);
        if (complete)
            return QPixmap::fromImage(composeThumbnails(images, 0));
        // The thumbnails arrive on the main thread: let them in, for a bounded time.
        QDeadlineTimer pause(kThumbnailPauseMs);
        // processEvents returns at once when nothing is pending; the short sleep keeps the loop
        // from taking a whole processor core.
        while (!pause.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
    }
    // Time is up: the collage is made from the images that did arrive, and is null when none did.
    return images.isEmpty() ? QPixmap() : QPixmap::fromImage(composeThumbnails(images, 0));
}

void VPlayListMediaItem::refreshThumbnail()
{
    setThumbnail(playListThumbnail(param()), false);
}

void VPlayListMediaItem::save(VDataPack node)
{
    // The keys are written here directly and not through the record's save, so an option added to
    // st_PlayListParam has to be added here as well to reach the project.
    node.setName(QStringLiteral("playlist"));
    node.setAttribute(QStringLiteral("name"), m_info->name);
    node.setAttribute(QStringLiteral("resourceid"), guid());
    node.setAttribute(QStringLiteral("width"), m_info->width);
    node.setAttribute(QStringLiteral("height"), m_info->height);
    node.setAttribute(QStringLiteral("playtime"), qint64(m_info->duration));
    node.setAttribute(QStringLiteral("matchingSystemTime"), m_matchingSystemTime);
    node.setAttribute(QStringLiteral("useSamePlayTime"), m_useSamePlayTime);
    for (const EntryPtr& entry : entries()) {
        VDataPack child;
        if (entry->save(child))
            node.appendChild(child);
    }
}

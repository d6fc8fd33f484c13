/*
 * Holds the media library: makes items from files, streams, tiles and built-in effects, hangs them
 * in a tree of groups and takes them out again. Each registered item is owned through m_items,
 * while a core registered for it shares that ownership, so an item can outlive its removal until
 * its cores are gone. Items still in use when the library is cleared move to m_lingering and wait
 * there for a DeleteWhenUnused message. Changes go out as bus messages; requests and file changes
 * come in through customEvent and onMediaSystemFileChanged. m_itemsMutex guards the two item maps,
 * m_coreMutex the core maps, m_groupsLock the list of top-level groups and g_groupSetMutex the set
 * of remembered groups.
 */
#include "media/mediamanager.h"

#include "core/appfolders.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/registrations/mediatables.h"
#include "core/registrations/startuptables.h"
#include "media/effectmediaitem.h"
#include "media/filemediaitem.h"
#include "media/filewatcher.h"
#include "media/httpmediaitem.h"
#include "media/imagemediaitem.h"
#include "media/mediainstall.h"
#include "media/mediakind.h"
#include "media/office/officemedia.h"
#include "media/pictureoptimize.h"
#include "media/splitinputs.h"
#include "media/subtitlemediaitem.h"
#include "media/weathermediaitem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace {

// Set once the manager is fully built, so exists() can ask for it without creating it.
std::atomic<VMediaManager*> g_manager{nullptr};

// Separate from m_groupsLock because addGroup and deleteGroup use the set while they hold that
// lock. The order is m_groupsLock first, then this one.
QMutex g_groupSetMutex;
// Built on first use. It hands out a reference, so a caller must hold g_groupSetMutex for as long
// as it uses the set.
QSet<VMediaGroup*>& groupSet()
{
    static QSet<VMediaGroup*> set;
    return set;
}

// Items are destroyed on their own thread, whoever lets go last.
std::shared_ptr<VMediaItemBase> owning(VMediaItemBase* item)
{
    // The deleter runs on the thread that drops the last reference. If that is a pool thread and
    // the item belongs to the main thread, deleteLater posts the deletion there, which needs a
    // running event loop on the item's thread.
    return std::shared_ptr<VMediaItemBase>(item, [](VMediaItemBase* p) {
        if (QThread::currentThread() == p->thread())
            delete p;
        else
            p->deleteLater();
    });
}

// A saved "file" node of a preplan yields no item; preplans are rebuilt from
// their own nodes (play lists have a creator of their own, which likewise
// makes none from a "file" node).
VMediaItemBase* createNoMediaItem(VDataPack node)
{
    Q_UNUSED(node);
    return nullptr;
}

}  // namespace

void registerNoMediaKind()
{
    registerMediaKind({.type = 0x20000, .createItem = createNoMediaItem});
}

// The first call builds the manager, and the calling thread becomes the one it lives on. That
// choice decides where its bus events and the queued releases of unregisterCore are handled.
VMediaManager* VMediaManager::instance()
{
    static VMediaManager* manager = [] {
        auto* m = new VMediaManager;
        g_manager.store(m);
        return m;
    }();
    return manager;
}

bool VMediaManager::exists()
{
    return g_manager.load() != nullptr;
}

VMediaManager::VMediaManager()
{
    for (int id : {int(MsgId::WatchMediaFile), int(MsgId::DeleteWhenUnused), 1205, 1161, 1208, 1157, 1203})
        VMsgEngine::instance()->subscribe(this, id);
    // Four items at most initialise at the same time; further ones wait in the pool's queue, which
    // clear() can empty.
    m_initPool.setMaxThreadCount(4);
    m_fileWatcher = new VFileWatcher(this);
    connect(m_fileWatcher, &VFileWatcher::fileChanged, this, &VMediaManager::onMediaSystemFileChanged);
    fillTables();
}

VMediaManager::~VMediaManager()
{
    // The bus is left first, so that no further message is aimed at an object that is being torn
    // down.
    VMsgEngine::instance()->unsubscribeAll(this);
    g_manager.store(nullptr);
}

// The texts are translated when this runs, so a translator has to be installed before the manager
// is built. The keys of the group types and media kinds are single bits, which lets masks combine
// them.
void VMediaManager::fillTables()
{
    m_endActionTexts = {{0, tr(" 停止播放")}, {1, tr(" 定格在最后一帧")}, {2, tr(" 切换到下一个预案")}, {3, tr(" 切换到指定预案")}};
    m_playModeTexts = {{0, tr("循环播放")}, {1, tr("播放指定时长")}, {2, tr("播放指定次数")}};
    m_groupTypeTexts = {{1, tr("素材")},     {2, tr("播放列表")}, {4, tr("子节目")}, {8, tr("播放预案")},
                        {16, tr("小工具")}, {64, tr("特效")},     {128, tr("R6")}};
    m_mediaKindTexts = {
        {1, tr("视频")},         {2, tr("音频")},       {4, tr("图片")},           {8, tr("截屏")},
        {16, tr("字幕")},        {32, tr("采集卡")},    {64, "PPT"},               {128, tr("网络文件")},
        {256, tr("子节目")},     {512, tr("显示器")},   {1024, tr("播放列表")},    {2048, tr("时钟")},
        {4096, tr("网页")},      {8192, "WORD"},        {0x8000, "EXCEL"},         {0x20000, tr("预案")},
        {0x40000, tr("倒计时")}, {0x80000, tr("表格")}, {0x100000, tr("天气")},    {0x200000, tr("模拟时钟")},
        {0x400000, tr("正计时")}, {0x800000, "NDI"},    {0x1000000, tr("抽奖")},
    };
}

QString VMediaManager::endActionIcon(int id)
{
    return endActionIcons().value(id);
}

// Expects one kind flag, not a mask: 1 gives 235, but 3 (video and audio together) matches no case
// and gives 0.
int VMediaManager::mediaTypeTraits(int flag)
{
    switch (flag) {
    case 1: case 1024: case 0x800000: return 235;
    case 2: return 40;
    case 4: return 75;
    case 8: case 32: case 4096: return 195;
    case 16: case 2048: case 0x40000: case 0x100000: case 0x200000: case 0x400000: case 0x1000000: return 260;
    case 64: case 8192: case 0x8000: return 83;
    case 128: return 227;
    case 0x80000: return 263;
    case 0x4000000: return 67;
    default: return 0;
    }
}

// The bits of the mask are media kinds. For group type 1, 0xFCFAFF leaves out 0x100, 0x400 and
// 0x20000, which are the kinds that group types 4, 2 and 8 take. An unlisted type gives -1, which
// has every bit set and so lets all kinds through when read as a mask.
int VMediaManager::acceptedMaskOfGroupType(int type)
{
    switch (type) {
    case 1: return 0xFCFAFF;
    case 2: return 0x400;
    case 4: return 0x100;
    case 8: return 0x20000;
    case 16: return 0x10000;
    case 64: return 0x2000000;
    case 128: return 0x4000080;
    default: return -1;
    }
}

// Judges by the name alone, so the file need not exist. The text after the last dot counts, in
// lower case: "clip.final.MP4" is looked up as "mp4". A name without a dot or with an unlisted
// extension gives 0, which addFile turns down.
int VMediaManager::mediaTypeOfFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    const QString suffix = name.mid(dot + 1).toLower();
    const auto& table = mediaTypeExtensions();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        // Compares whole list entries, so "jp" does not match a row "jpg,jpeg". Trimming affects
        // just the ends of the row: entries must be in lower case with no spaces around the
        // commas, or they are not found.
        if (it.value().trimmed().split(QLatin1Char(',')).contains(suffix))
            return it.key();
    }
    return 0;
}

// Gives one pattern such as "*.mp4" for each entry of each row; an extension listed under two
// kinds appears twice.
QStringList VMediaManager::fileFilters()
{
    QStringList filters;
    for (const QString& row : mediaTypeExtensions())
        for (const QString& ext : row.trimmed().split(QLatin1Char(',')))
            filters.append(QStringLiteral("*.") + ext);
    return filters;
}

// The type must be a key of the table. A mask of several kinds is not split up and gives an empty
// list unless it is a key itself.
QStringList VMediaManager::extensionsOfType(int type)
{
    const auto& table = mediaTypeExtensions();
    return table.contains(type) ? table.value(type).trimmed().split(QLatin1Char(',')) : QStringList();
}

// ---- items ---------------------------------------------------------------------

void VMediaManager::registerItem(VMediaItemBase* item)
{
    // Ownership passes to the library here, so this must run once per item: a second shared
    // pointer made from the same raw pointer would delete the item twice.
    std::shared_ptr<VMediaItemBase> owner = owning(item);
    {
        QMutexLocker coreLocker(&m_coreMutex);
        // The weak entry is what registerCore turns into a shared reference. It goes in first, so
        // an item that can be found in m_items can already have cores tied to it. The two mutexes
        // are taken one after the other, not nested.
        m_weakItems.insert(item, owner);
    }
    QMutexLocker locker(&m_itemsMutex);
    // Stored by guid: an item already held under the same guid is let go of by this assignment.
    m_items[item->guid()] = std::move(owner);
}

void VMediaManager::announce(VMediaItemBase* item)
{
    // The add methods register an item before they announce it, so whoever handles the message can
    // look it up in the library.
    VMsgEngine::instance()->postData(MsgId::MediaItemAdded, item, false);
}

// Returns null for a missing group, a path the group already has, a kind that is not made from a
// file, or an office document that could not be created. The returned pointer stays owned by the
// library, and the caller must not delete it.
VMediaItemBase* VMediaManager::addFile(const QString& resourceId, VMediaGroup* group, const QString& path,
                                       qint64 size, bool announceIt)
{
    if (!group) {
        qWarning() << "VMediaManager::addFile: no group for" << path;
        return nullptr;
    }
    const int kind = mediaTypeOfFile(path);
    const QString openPath = path;
    // The check covers this one group, so the same file may be an item in several groups. That is
    // why a file change is matched against all items later.
    if (group->containsPath(openPath))
        return nullptr;
    VMediaItemBase* item = nullptr;
    switch (kind) {
    case MediaType::Video:
    case MediaType::Audio:
        item = new VFileMediaItem(kind, resourceId, openPath);
        break;
    case MediaType::Picture: {
        auto* picture = new VImageMediaItem(resourceId, openPath);
        item = picture;
        // With the setting on, a picture that needs it is marked and given its target size before
        // the job is requested. The stored size is used again in onMediaSystemFileChanged, when a
        // changed source needs a new copy.
        if (VConfiger::instance()->getBool(QStringLiteral("ImageOptimize"))) {
            VPictureOptimize* optimizer = VPictureOptimize::instance();
            if (optimizer->needsOptimize(picture, 0, 0)) {
                const QSize target = optimizer->targetSize();
                picture->setPictureOptFlag(true);
                picture->setOptimizeSize(target.width(), target.height());
                if (const auto optimize = imageItemServices().optimizeOneImage)
                    optimize(picture->guid(), target.width(), target.height());
            }
        }
        break;
    }
    case MediaType::PowerPoint:
    case MediaType::Word:
    case MediaType::Excel:
        // Office documents start converting (or take their cached pages) at once.
        item = createOfficeMediaItem(resourceId, kind, openPath, false, 10000, QByteArray());
        // Nothing has entered the group or the maps yet, so leaving here needs no undoing.
        if (!item)
            return nullptr;
        break;
    default:
        return nullptr;
    }
    item->setPath(openPath);
    if (kind & MediaType::FileKinds) {
        item->info().referPath = path;
        item->info().size = size;
        item->rename(QFileInfo(path).fileName(), false);
    }
    item->loadThumbnail();
    group->addNode(item);
    registerItem(item);
    if (!openPath.isEmpty())
        m_fileWatcher->addFile(openPath);
    if (announceIt && group->isVisible()) {
        // Pending events are handled in the middle of this call, with user input held back. Other
        // code may therefore run here, and the item must already be in its group and registered.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        announce(item);
    }
    // Started last, so the work on the pool finds the path, the file details and the registration
    // in place.
    item->startInitialize(&m_initPool);
    return item;
}

VMediaItemBase* VMediaManager::addHttpStream(const QString& resourceId, VMediaGroup* group, const QString& address)
{
    if (!group)
        return nullptr;
    // An empty text means the address is acceptable; otherwise it holds the reason, which is
    // logged, and no item is made.
    const QString problem = streamUrlProblem(address);
    if (!problem.isEmpty()) {
        qWarning() << "VMediaManager::addHttpStream: no stream made:" << problem;
        return nullptr;
    }
    // The id is looked up among all registered objects, not just in m_items, and is refused before
    // an item is built with it.
    if (VSafeObjectRegistry::instance().find(resourceId)) {
        qWarning() << "VMediaManager::addHttpStream: the id" << resourceId << "is in use";
        return nullptr;
    }
    auto* item = new VHttpMediaItem(resourceId, address);
    item->loadThumbnail();
    // The address is tried on the pool: it may take seconds to answer.
    item->setInitState(InitOpening);
    item->startInitialize(&m_initPool);
    group->addNode(item);
    registerItem(item);
    announce(item);
    return item;
}

// Adds a tile, which createFromEntrance later reads to make a real item. The guid is new on each
// call, so it cannot be used to recognise a tile from an earlier run.
VEntranceMeidaItem* VMediaManager::addEntrance(const VEntranceDescription& description, VMediaGroup* group)
{
    if (!group)
        return nullptr;
    auto* item = new VEntranceMeidaItem(VSafeObjectRegistry::createGuid(), description);
    item->loadThumbnail();
    group->addNode(item);
    item->initialize();
    registerItem(item);
    announce(item);
    return item;
}

void VMediaManager::addEffectItems(VMediaGroup* group)
{
    if (!group)
        return;
    const QList<int> offered = offeredEffectIds();
    for (const EffectDefinition& entry : effectCatalogue) {
        // Id 29 in the offered list stands for the whole catalogue. With 3 and 7 offered, just
        // those two entries are made; with 29 offered, none is skipped.
        if (!offered.contains(entry.id) && !offered.contains(29))
            continue;
        auto* item = new VEffectMediaItem(entry.id, entry.params);
        group->addNode(item);
        item->initialize();
        registerItem(item);
        announce(item);
        item->setThumbnail(QPixmap(entry.icon), false);
    }
}

VMediaItemBase* VMediaManager::addSubtitle(const QString& resourceId, VMediaGroup* group,
                                           const st_SubtitleMediaStru::_SubtitleProp& settings)
{
    if (!group)
        return nullptr;
    // The settings are handed over complete, and unlike addFile this starts no work on the pool.
    auto* item = new VSubtitleMediaItem(resourceId, settings);
    item->loadThumbnail();
    group->addNode(item);
    registerItem(item);
    announce(item);
    return item;
}

VMediaItemBase* VMediaManager::addWeather(const QString& resourceId, VMediaGroup* group)
{
    if (!group)
        return nullptr;
    // The group may go while the first fetch waits for the service.
    const QPointer<VMediaGroup> target(group);
    auto* item = new VWeatherMediaItem(resourceId);
    // The constructor may have let other events run, so from here on the group is reached through
    // target, which turns null if the group was deleted. The item is not registered yet and has no
    // other owner, so it is deleted directly.
    if (!target) {
        delete item;
        return nullptr;
    }
    item->loadThumbnail();
    target->addNode(item);
    registerItem(item);
    announce(item);
    item->startInitialize(&m_initPool);
    return item;
}

VMediaItemBase* VMediaManager::createFromEntrance(const QString& resourceId, VMediaGroup* group,
                                                  VMediaItemBase* tile)
{
    // The tile just supplies the kind and stays where it is. The cast gives null for a null
    // pointer as well as for an item that is not a tile, so one test covers both.
    auto* entrance = dynamic_cast<VEntranceMeidaItem*>(tile);
    if (!entrance || !group)
        return nullptr;
    if (const EntranceCommand command = entranceCommand(entrance->entranceKind()))
        return command(resourceId, group);
    qWarning() << "VMediaManager::createFromEntrance: items of kind" << entrance->entranceKind()
               << "are not made by this program; nothing created for" << resourceId;
    return nullptr;
}

// Deletes a file if it lies below the picture cache folder and keeps it otherwise, so a user's own
// media stay on disk whatever path an item carries.
void VMediaManager::deleteOwnedFile(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return;
    // Canonical paths have links and ".." resolved, so the comparison is about real places. The
    // added slash matters: with the cache at "/data/cache", the file "/data/cache2/a.png" would
    // otherwise pass as being inside it.
    const QString canonical = file.canonicalFilePath();
    const QString owned = QDir(pictureCacheDir()).canonicalPath();
    if (canonical.isEmpty() || owned.isEmpty() || !canonical.startsWith(owned + QLatin1Char('/'))) {
        qWarning() << "VMediaManager: keeps" << path << "which lies outside the picture cache";
        return;
    }
    if (!QFile::remove(canonical))
        qWarning() << "VMediaManager: could not delete" << canonical;
}

// Takes an item out of its group and the library and drops the library's reference. After a true
// result the item may be destroyed, so the caller must not use the pointer again.
bool VMediaManager::removeMediaItem(VMediaItemBase* item, bool keepFile)
{
    if (!item)
        return false;
    // Refused before anything is changed: an item in use stays in its group and in the library
    // exactly as it was.
    if (item->hasUsers() || item->hasObservers())
        return false;
    VMsgEngine::instance()->postData(MsgId::MediaItemRemoving, item, false);
    forgetPrePlan(item);
    if (item->type() & MediaType::FileKinds)
        m_fileWatcher->forgetFile(item->path());
    if (VMediaGroup* group = item->group())
        group->eraseNode(item);
    item->invalidate();
    // Holds a reference across the rest of the method. Without it, erasing the map entry could
    // destroy the item while its members are still being called below.
    std::shared_ptr<VMediaItemBase> owner;
    {
        QMutexLocker locker(&m_itemsMutex);
        // Searches by pointer through the whole map, so the result does not depend on the guid the
        // item was stored under.
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (it->second.get() == item) {
                owner = it->second;
                it = m_items.erase(it);
            } else {
                ++it;
            }
        }
        // An item set aside by clear() is no longer in m_items, so its reference is taken from
        // here instead.
        auto lingering = m_lingering.find(item);
        if (lingering != m_lingering.end()) {
            if (!owner)
                owner = lingering->second;
            m_lingering.erase(lingering);
        }
        if (!owner)
            return false;
        // The item has a releaseAllCores from each of two bases, so the base is named: the
        // creator's cores go first, the user's follow further down.
        item->VCoreMediaCreator::releaseAllCores();
    }
    {
        QMutexLocker locker(&m_coreMutex);
        m_weakItems.remove(item);
    }
    item->VCoreMediaUser::releaseAllCores();
    // Three conditions protect the file: the caller did not ask to keep it, the item is marked for
    // deletion when unused, and deleteOwnedFile accepts the place.
    if (!keepFile && item->deleteWhenUnused())
        deleteOwnedFile(item->path());
    item->setGroup(nullptr);
    // Drops the library's reference. The item goes now unless someone else, such as a registered
    // core, still shares it.
    owner.reset();
    return true;
}

void VMediaManager::addToGroupNamed(VMediaItemBase* item, const QString& name)
{
    // Searches depth first and stops at the first match. At each level a subgroup's own name is
    // tested before its children are entered, and item nodes are skipped.
    std::function<VMediaGroup*(VMediaGroup*)> search = [&](VMediaGroup* group) -> VMediaGroup* {
        if (group->name() == name)
            return group;
        for (VMediaListNodeItem* node : group->nodes()) {
            if (node->nodeKind() != VMediaListNodeItem::GroupNode)
                continue;
            auto* sub = static_cast<VMediaGroup*>(node);
            if (sub->name() == name)
                return sub;
            if (VMediaGroup* found = search(sub))
                return found;
        }
        return nullptr;
    };
    VMediaGroup* match = nullptr;
    {
        QReadLocker locker(&m_groupsLock);
        for (VMediaGroup* group : m_topGroups)
            if ((match = search(group)))
                break;
    }
    // The item is appended after m_groupsLock has been released, so the group's code does not run
    // under it. If no group has the name, nothing happens.
    if (match)
        match->appendMediaItem(item);
}

// ---- lookups -------------------------------------------------------------------

VMediaItemBase* VMediaManager::getMediaItem(const QString& resourceId) const
{
    // The id compared is the one in the item's info, not the map key, hence the walk through all
    // entries. The mutex covers just the search: the returned pointer does not keep the item
    // alive.
    QMutexLocker locker(&m_itemsMutex);
    for (const auto& entry : m_items)
        if (entry.second->info().resourceid == resourceId)
            return entry.second.get();
    return nullptr;
}

// An item matches if it shares any bit with the mask, so 3 collects both video and audio. Results
// are appended, and what the list already holds stays.
void VMediaManager::getMediaItemsByType(int typeMask, QList<VMediaItemBase*>& out) const
{
    QMutexLocker locker(&m_itemsMutex);
    for (const auto& entry : m_items)
        if (entry.second->type() & typeMask)
            out.append(entry.second.get());
}

void VMediaManager::allMediaItems(QList<VMediaItemBase*>& out) const
{
    QMutexLocker locker(&m_itemsMutex);
    for (const auto& entry : m_items)
        out.append(entry.second.get());
}

// Compares addresses without touching the item, so a pointer to an item that has since been
// destroyed may be passed.
bool VMediaManager::contains(VMediaItemBase* item) const
{
    QMutexLocker locker(&m_itemsMutex);
    return std::any_of(m_items.begin(), m_items.end(), [item](const auto& e) { return e.second.get() == item; });
}

bool VMediaManager::isAlive(VMediaItemBase* item)
{
    return VSafeObjectRegistry::instance().isAlive(item);
}

// ---- cores ---------------------------------------------------------------------

void VMediaManager::registerCore(VEngineObject* core, VCoreMediaCreator* creator)
{
    // Ties a core to the item that created it. The shared reference keeps the item alive for as
    // long as the core is registered, even after removeMediaItem.
    if (!core || !creator)
        return;
    QMutexLocker locker(&m_coreMutex);
    // The first registration stands; registering the same core again does not change its owner.
    if (m_coreOwners.count(core))
        return;
    // A creator with no live weak entry, because it is not registered or was already removed,
    // leaves a null owner. The core is still recorded.
    m_coreOwners[core] = m_weakItems.value(creator).lock();
}

void VMediaManager::unregisterCore(VEngineObject* core)
{
    // The reference is moved out under the mutex and released outside it, so the item's destructor
    // does not run while m_coreMutex is held.
    std::shared_ptr<VMediaItemBase> dropped;
    {
        QMutexLocker locker(&m_coreMutex);
        auto it = m_coreOwners.find(core);
        if (it == m_coreOwners.end())
            return;
        dropped = std::move(it->second);
        m_coreOwners.erase(it);
    }
    // The item may be releasing this core itself: the last reference, if this
    // is it, is let go later on the manager's thread.
    if (dropped)
        QMetaObject::invokeMethod(this, [dropped]() mutable { dropped.reset(); }, Qt::QueuedConnection);
}

// Returns a shared reference, so the item stays alive while the caller holds it. Null means that
// the core is unknown or has no owner.
std::shared_ptr<VMediaItemBase> VMediaManager::creatorOfCore(VEngineObject* core) const
{
    QMutexLocker locker(&m_coreMutex);
    auto it = m_coreOwners.find(core);
    return it == m_coreOwners.end() ? nullptr : it->second;
}

// ---- bus -----------------------------------------------------------------------

void VMediaManager::customEvent(QEvent* event)
{
    // The bus delivers its messages as Qt events, with the message id as the event type.
    const int id = int(event->type());
    if (id == MsgId::ProcessorCardsChanged) {
        // The processor's input ports were read again: the split group's
        // children follow their names and signal states.
        SplitInputs::refreshSplitGroup();
        return;
    }
    if (id == MsgId::WatchMediaFile) {
        VMediaItemBase* item = VMsgEngine::dataOf(MsgId::WatchMediaFile, event);
        // The message may arrive after its item has gone, so both checks come before the first use
        // of the pointer.
        if (!item || !isAlive(item) || !contains(item))
            return;
        if (auto* picture = dynamic_cast<VImageMediaItem*>(item)) {
            const QString copy = picture->optimizedPath();
            // An optimised picture depends on two files, the source and the reduced copy, and both
            // are watched. Without a copy that path is dropped, and the source is checked at once,
            // since the item now depends on it alone.
            if (picture->isPictureOptimized()) {
                m_fileWatcher->addFile(copy);
            } else {
                m_fileWatcher->forgetFile(copy);
                if (!QFileInfo::exists(picture->filePath()))
                    picture->setSourceState(SourceMissing);
            }
            m_fileWatcher->addFile(picture->filePath());
        } else if ((item->type() & MediaType::FileKinds) && !item->path().isEmpty()) {
            m_fileWatcher->addFile(item->path());
        }
        return;
    }
    if (id == MsgId::DeleteWhenUnused) {
        // The request is queued and may arrive after its item has gone, so the
        // pointer is only compared until the item is known to be alive. Library
        // items are the only creators (each asks as itself).
        auto* item = static_cast<VMediaItemBase*>(VMsgEngine::anyData(MsgId::DeleteWhenUnused, event));
        if (!item)
            return;
        // Looked up first because clear() has already taken such items out of m_items and their
        // groups; all that is left is to release them.
        bool lingering = false;
        {
            QMutexLocker locker(&m_itemsMutex);
            lingering = m_lingering.count(item) > 0;
        }
        if (lingering) {
            // Let go of by the library earlier; its last user has now gone.
            if (!item->hasUsers() && !item->hasObservers()) {
                QMutexLocker locker(&m_itemsMutex);
                // The owner is moved out so that erasing the entry does not destroy the item under
                // the lock. At the end of the block coreLocker is released before owner, since
                // locals go in reverse order, so the item is destroyed with neither mutex held.
                auto owner = std::move(m_lingering[item]);
                m_lingering.erase(item);
                locker.unlock();
                QMutexLocker coreLocker(&m_coreMutex);
                m_weakItems.remove(item);
            }
            return;
        }
        // removeMediaItem checks for users again, so an item that was taken into use after the
        // request was posted is kept.
        if (isAlive(item))
            removeMediaItem(item, false);
    }
}

// ---- groups --------------------------------------------------------------------

void VMediaManager::rememberGroup(VMediaGroup* group)
{
    QMutexLocker locker(&g_groupSetMutex);
    groupSet().insert(group);
}

void VMediaManager::forgetGroup(VMediaGroup* group)
{
    QMutexLocker locker(&g_groupSetMutex);
    groupSet().remove(group);
}

// Returns a copy taken under the mutex; a group in it may be deleted afterwards, which hasGroup
// can tell.
QList<VMediaGroup*> VMediaManager::liveGroups()
{
    QMutexLocker locker(&g_groupSetMutex);
    return groupSet().values();
}

VMediaGroup* VMediaManager::addGroup(const QString& guid, const QString& name, int type, VMediaGroup* parent,
                                     int index, bool unfold, bool visible)
{
    // An id that is already registered gives back the existing object, and the other arguments are
    // ignored.
    if (VSafeObjectRegistry::instance().contains(guid))
        return VSafeObjectRegistry::instance().findAs<VMediaGroup>(guid);
    VMediaGroup* group = nullptr;
    if (parent) {
        group = VMediaGroup::createMediaGroup(parent, name, type, index, guid);
        if (!group)
            return nullptr;
        group->setVisible(visible);
    } else {
        // The write lock spans both the search and the append, so two callers cannot add the same
        // name twice. Among top-level groups the name identifies the group: a match is returned
        // even if the guid differs.
        QWriteLocker locker(&m_groupsLock);
        for (VMediaGroup* top : m_topGroups)
            if (top->name() == name)
                return top;
        group = new VMediaGroup(guid, name, type, this);
        rememberGroup(group);
        m_topGroups.append(group);
    }
    group->setAcceptedMediaTypes(acceptedMaskOfGroupType(type));
    group->setUnfold(unfold);
    VMsgEngine::instance()->postData(MsgId::MediaGroupAdded, group, false);
    if (type == 16) {
        // One tile for each kind the program draws itself, the prize draw
        // included: a tile is the operator's way to add one.
        const auto makers = entranceMakers().entries();
        for (const auto& entry : makers)
            if ((entry.first & generatedMediaTypeMask) && entry.second)
                entry.second(group);
    }
    // Effects are filled in for a top-level group alone, so a subgroup of this type does not get a
    // second set.
    if (type == 64 && !parent)
        addEffectItems(group);
    return group;
}

void VMediaManager::createDefaultGroups()
{
    // The guids are fixed, so running this again makes addGroup return the existing groups instead
    // of adding more. The order here is the order in which new groups are appended.
    const QList<QPair<int, QString>> groups{
        {1, kMaterialGroupGuid}, {16, kToolGroupGuid}, {2, kPlayListGroupGuid},
        {8, kPrePlanGroupGuid},  {64, kEffectGroupGuid},
    };
    for (const auto& g : groups)
        addGroup(g.second, groupTypeText(g.first), g.first, nullptr, -1, false, true);
}

// Works from the leaves up: subgroups and items go first, then the group itself, so no child is
// left pointing at a deleted group.
bool VMediaManager::deleteGroup(VMediaGroup* group)
{
    if (!group)
        return false;
    // Nodes are erased while the loop runs, so it relies on nodes() giving a list that those
    // changes do not touch.
    for (VMediaListNodeItem* node : group->nodes()) {
        if (node->nodeKind() == VMediaListNodeItem::GroupNode) {
            deleteGroup(static_cast<VMediaGroup*>(node));
            continue;
        }
        auto* item = static_cast<VMediaItemBase*>(node);
        const bool removed = removeMediaItem(item, false);
        group->eraseNode(item);
        // An item still in use stays in m_items, but must lose its pointer to the group that is
        // about to go. After a successful removal the item may be destroyed, so it is touched just
        // in this case.
        if (!removed)
            item->setGroup(nullptr);
    }
    VMsgEngine::instance()->postData(MsgId::MediaGroupRemoving, group, false);
    {
        QWriteLocker locker(&m_groupsLock);
        if (hasGroup(group))
            m_topGroups.removeOne(group);
    }
    // Asked again before the group is used, since hasGroup compares the address without reading
    // the group.
    if (!hasGroup(group))
        return true;
    // A nested group is left to its parent's eraseNode, and a top-level one, which has no parent,
    // is deleted here.
    if (VMediaGroup* parent = group->parentGroup())
        parent->eraseNode(group);
    else
        delete group;
    return true;
}

void VMediaManager::renameGroup(VMediaGroup* group, const QString& name)
{
    if (!group)
        return;
    group->setName(name);
    VMsgEngine::instance()->postData(MsgId::MediaGroupRenamed, group, true);
}

void VMediaManager::sortGroups()
{
    QWriteLocker locker(&m_groupsLock);
    // Groups with the same display order keep their present sequence, so sorting twice does not
    // shuffle them.
    std::stable_sort(m_topGroups.begin(), m_topGroups.end(),
                     [](VMediaGroup* a, VMediaGroup* b) { return a->displayOrder() < b->displayOrder(); });
}

// The copy lets clear() walk the list while deleteGroup takes groups out of the original.
QList<VMediaGroup*> VMediaManager::mediaGroups() const
{
    QReadLocker locker(&m_groupsLock);
    return m_topGroups;
}

// Looks through top-level groups for an exact type and returns the first in list order, so
// sortGroups can change which one is found.
VMediaGroup* VMediaManager::getMediaGroup(int type) const
{
    QReadLocker locker(&m_groupsLock);
    for (VMediaGroup* group : m_topGroups)
        if (group->type() == type)
            return group;
    return nullptr;
}

// Subgroups are not searched, unlike in addToGroupNamed.
VMediaGroup* VMediaManager::findGroupByName(const QString& name) const
{
    QReadLocker locker(&m_groupsLock);
    for (VMediaGroup* group : m_topGroups)
        if (group->name() == name)
            return group;
    return nullptr;
}

bool VMediaManager::hasGroupNamed(const QString& name) const
{
    return findGroupByName(name) != nullptr;
}

// Walks the set of remembered groups instead of the top-level list, so a remembered subgroup is
// found as well.
VMediaGroup* VMediaManager::findGroup(const QString& guid) const
{
    QMutexLocker locker(&g_groupSetMutex);
    for (VMediaGroup* group : groupSet())
        if (group->guid() == guid)
            return group;
    return nullptr;
}

bool VMediaManager::hasGroup(VMediaGroup* group) const
{
    QMutexLocker locker(&g_groupSetMutex);
    return groupSet().contains(group);
}

void VMediaManager::clear()
{
    // Queued work is dropped and running work is waited for, so no pool thread is still
    // initialising an item while the items are being removed.
    m_initPool.clear();
    m_initPool.waitForDone();
    m_fileWatcher->clear();
    VMsgEngine::instance()->postMessage(MsgId::PreplanShortcutsChanged, true);
    clearMainKvShortcuts();
    // The pointers are collected first because removeMediaItem takes the same mutex and erases
    // from the map being walked.
    QList<VMediaItemBase*> prePlans, playLists, others;
    {
        QMutexLocker locker(&m_itemsMutex);
        for (const auto& entry : m_items) {
            VMediaItemBase* item = entry.second.get();
            (item->type() == 0x20000 ? prePlans : item->type() == 0x400 ? playLists : others).append(item);
        }
    }
    // The order matters because an item with users is refused. Preplans go first and play lists
    // next, so whatever they used has been released by the time the rest is tried.
    for (VMediaItemBase* item : prePlans)
        removeMediaItem(item, false);
    for (VMediaItemBase* item : playLists)
        removeMediaItem(item, false);
    // The last argument keeps the files of these items on disk, whereas preplans and play lists
    // may have theirs deleted.
    for (VMediaItemBase* item : others)
        removeMediaItem(item, true);
    for (VMediaGroup* group : mediaGroups())
        deleteGroup(group);
    {
        QWriteLocker locker(&m_groupsLock);
        m_topGroups.clear();
    }
    VMsgEngine::instance()->postMessage(MsgId::MediaLibraryCleared, false);
    // What is left now are the items that removeMediaItem refused because they had users or
    // observers.
    QMutexLocker locker(&m_itemsMutex);
    if (m_items.empty())
        return;
    qCritical() << "Medias is not empty:" << "VMediaManager Clear";
    // Still in use: out of the library, alive until the last user lets go.
    for (auto& entry : m_items) {
        VMediaItemBase* item = entry.second.get();
        item->setGroup(nullptr);
        item->invalidate();
        // Marks the item so that it can go once its last user has left; the DeleteWhenUnused
        // branch of customEvent then releases it.
        item->setDeleteWhenUnused(true);
        // Moving the reference keeps the item alive when m_items is emptied below.
        m_lingering[item] = std::move(entry.second);
    }
    m_items.clear();
}

// ---- file watching -------------------------------------------------------------

void VMediaManager::watchPath(const QString& folder)
{
    m_fileWatcher->watchFolder(folder);
}

void VMediaManager::recheckFile(const QString& path)
{
    m_fileWatcher->recheck(path);
}

void VMediaManager::recheckFolder(const QString& folder)
{
    m_fileWatcher->slotDirectoryChanged(folder);
}

void VMediaManager::onMediaSystemFileChanged(const QString& path, bool exists)
{
    const int state = exists ? SourcePresent : SourceMissing;
    // Brings an item's path into one form: "/media/a/../b.png" becomes "/media/b.png". The
    // reported path is compared as it comes, so it must already be absolute and clean. An empty
    // path stays empty.
    auto absolute = [](const QString& p) { return p.isEmpty() ? p : QDir::cleanPath(QFileInfo(p).absoluteFilePath()); };
    QList<VMediaItemBase*> items;
    // Works on a copy of the list, so m_itemsMutex is not held while thumbnails are loaded and
    // users are called. The loop does not stop at a match, as several items may use the same file.
    allMediaItems(items);
    for (VMediaItemBase* item : items) {
        if (auto* picture = dynamic_cast<VImageMediaItem*>(item)) {
            if (picture->isPictureOptimized()) {
                if (absolute(picture->filePath()) == path) {
                    // With the source gone, just the state changes, and the reduced copy stays in
                    // use. A source that is there again or has changed gets a new copy at the size
                    // stored earlier.
                    if (!exists) {
                        picture->setSourceState(SourceMissing);
                        continue;
                    }
                    picture->setSourceState(SourcePresent);
                    picture->setInitState(InitReady);
                    if (const auto optimize = imageItemServices().optimizeOneImage)
                        optimize(picture->guid(), picture->optimizeWidth(), picture->optimizeHeight());
                    picture->loadThumbnail();
                } else if (absolute(picture->optimizedPath()) == path && !exists) {
                    // The copy went: back to the source file.
                    picture->setPictureOptFlag(false);
                    picture->loadThumbnail();
                    if (QFileInfo::exists(picture->filePath()))
                        picture->setInitState(InitReady);
                    // The users are told to load the picture again, because what they loaded came
                    // from the copy that has gone.
                    for (VCoreMediaUser* user : picture->allUsers())
                        user->reloadCreatorMedia(picture);
                }
            } else if (absolute(picture->path()) == path) {
                picture->setPictureOptFlag(false);
                if (exists) {
                    picture->setSourceState(SourcePresent);
                    picture->setInitState(InitReady);
                } else {
                    picture->setSourceState(SourceMissing);
                }
                picture->loadThumbnail();
            }
            continue;
        }
        if (!(item->type() & MediaType::FileKinds) || absolute(item->path()) != path)
            continue;
        if (item->type() & (MediaType::Video | MediaType::Audio)) {
            item->setSourceState(state);
            // Initialisation is started again whether the file came or went.
            item->startInitialize(&m_initPool);
            item->loadThumbnail();
        } else if (auto* office = dynamic_cast<VOfficeMedia*>(item)) {
            office->setSourceState(state);
            // The document handles the change itself, after its source state has been updated.
            office->onFileChanged();
        } else if (exists) {
            item->setSourceState(SourcePresent);
        }
        // Observers are given the state as it stands now; work just started on the pool may still
        // be running and change it later.
        for (VCoreMediaUser* observer : item->observers())
            observer->onInitStateChanged(item, item->initState());
    }
}

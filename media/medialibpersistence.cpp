// The media library in the project pack: the "Medialibs" node (groups, files,
// play lists) and the "PrePlanGroups" node, written and read back; and the
// effect list text of file items.

#include "media/mediamanager.h"

#include "core/globalinitializer.h"
#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/pointrect.h"
#include "core/registrations/fixedids.h"
#include "core/registrations/mediatables.h"
#include "core/safeobject.h"
#include "effects/effectlist.h"
#include "media/mediafilecache.h"
#include "media/preplanmediaitem.h"
#include "media/splitlist.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <functional>

#include <limits>

namespace {

// Guards g_libraryServices. Readers take a copy and run the hooks with the mutex free.
QMutex g_libraryServicesMutex;
VMediaLibraryServices g_libraryServices;

// The name that gives a sub-group the fixed guid of the main key visuals.
const QString kMainKeyVisualGroupName = QStringLiteral("主KV2019214");

// Groups nest far less deeply than this in any real library.
constexpr int kMaxGroupDepth = 64;
// 1048576 characters; checkLibraryNode refuses a longer split list before parsing it.
constexpr int kMaxSplitValueLength = 1 << 20;

// A bit test against 0xa047: a picture (4) passes, a capture card (0x20) does not. Only file kinds
// have a size to check, a cached path to look up and a file to watch.
bool isFileKind(int type)
{
    return (type & MediaType::FileKinds) != 0;
}

// Climbs from the second group through its parents. A null second group gives false. The loader
// uses it so that a group is not emptied or moved while its own contents are being loaded into it.
bool isAncestorOrSelf(const VMediaGroup* group, const VMediaGroup* of)
{
    for (const VMediaGroup* g = of; g; g = g->parentGroup())
        if (g == group)
            return true;
    return false;
}

// A QString can hold a null character in its middle, while code that reads the text as a C string
// would stop there.
bool hasNul(const QString& text)
{
    return text.contains(QChar(0));
}

// Whether value, when present, is a number of the wanted range.
bool readsAsInteger(const VDataPack& node, const QString& key, qint64 min, qint64 max)
{
    // A missing or null attribute passes, and the loader then reads it as 0. Only a value that is
    // present and wrong is refused.
    if (!node.hasAttribute(key))
        return true;
    const QVariant value = node.attribute(key);
    if (value.isNull())
        return true;
    // ok tells a real 0 from text that is no number, such as "12x". Reading 64 bits first lets a
    // value like 70000000000 fail the range of an int instead of being cut to fit it.
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok && number >= min && number <= max;
}

// Resource ids of the library's items (files, play lists, split children),
// each counted once: a second item under one id would take the first one's
// place in the item register and destroy it while its group still lists it.
QString noteItemId(const QString& id, const char* what, QSet<QString>& ids)
{
    // An empty result means that the id is new and now noted. Items without an id share the empty
    // one, so the second of them is reported as a duplicate.
    if (ids.contains(id))
        return QStringLiteral("two items with the resource id \"%1\" (the second one a %2)").arg(id, QLatin1String(what));
    ids.insert(id);
    return QString();
}

// Returns the first problem found, or an empty text. The whole tree shares one id set, so
// duplicates are found across groups as well. Nodes of other names are passed over, as the loader
// does.
QString checkLibraryNode(const VDataPack& node, int depth, QSet<QString>& ids)
{
    // The library node itself has depth 0 and each group is checked one deeper, so 64 nested
    // groups pass and a 65th is refused even when it is empty. The loader keeps the same limit.
    if (depth > kMaxGroupDepth)
        return QStringLiteral("groups nested deeper than %1 levels").arg(kMaxGroupDepth);
    for (const VDataPack& child : node.children()) {
        const QString name = child.name();
        if (name == QLatin1String("MediaGroup") || name == QLatin1String("group")) {
            if (name == QLatin1String("MediaGroup") && depth > 0)
                return QStringLiteral("a top-level group inside a group");
            // Only top-level groups have their type read from the node; a "group" takes the type
            // of its parent when loaded.
            if (name == QLatin1String("MediaGroup") && !readsAsInteger(child, QStringLiteral("type"), 0, INT_MAX))
                return QStringLiteral("a group of an unreadable type");
            if (hasNul(child.attribute(QStringLiteral("name")).toString()) ||
                hasNul(child.attribute(QStringLiteral("guid")).toString()))
                return QStringLiteral("a group name or guid holding a null character");
            const QString inner = checkLibraryNode(child, depth + 1, ids);
            if (!inner.isEmpty())
                return inner;
        } else if (name == QLatin1String("file")) {
            // Depth 0 means directly under the library node, where a file has no group of its own
            // to go into.
            if (depth == 0)
                return QStringLiteral("a file outside any group");
            if (!readsAsInteger(child, QStringLiteral("type"), INT_MIN, INT_MAX))
                return QStringLiteral("a file of an unreadable type");
            if (isFileKind(child.attribute(QStringLiteral("type")).toInt()) &&
                !readsAsInteger(child, QStringLiteral("size"), 0, std::numeric_limits<qint64>::max()))
                return QStringLiteral("a file of an impossible size");
            for (const char* key : {"path", "referPath", "resourceid", "name"})
                if (hasNul(child.attribute(QLatin1String(key)).toString()))
                    return QStringLiteral("a file attribute \"%1\" holding a null character").arg(key);
            const QString duplicate =
                noteItemId(child.attribute(QStringLiteral("resourceid")).toString(), "file", ids);
            if (!duplicate.isEmpty())
                return duplicate;
            // Split children become library items of their own, so their ids must be unique among
            // files and play lists too.
            for (const VDataPack& sub : child.children()) {
                if (sub.name() != QLatin1String("split"))
                    continue;
                const QString value = sub.attribute(QStringLiteral("value")).toString();
                if (value.size() > kMaxSplitValueLength)
                    return QStringLiteral("a split list of %1 characters").arg(value.size());
                for (const VSplitEntry& entry : parseSplitList(value)) {
                    const QString again = noteItemId(entry.resourceId, "split child", ids);
                    if (!again.isEmpty())
                        return again;
                }
            }
        } else if (name == QLatin1String("playlist")) {
            if (depth == 0)
                return QStringLiteral("a play list outside any group");
            const QString duplicate =
                noteItemId(child.attribute(QStringLiteral("resourceid")).toString(), "play list", ids);
            if (!duplicate.isEmpty())
                return duplicate;
        }
    }
    return QString();
}

}  // namespace

// Replaces the whole set: a hook left empty in the new struct is unset, and loading then logs and
// leaves out what needed it.
void VMediaManager::setLibraryServices(VMediaLibraryServices services)
{
    QMutexLocker locker(&g_libraryServicesMutex);
    g_libraryServices = std::move(services);
}

VMediaLibraryServices VMediaManager::libraryServices()
{
    QMutexLocker locker(&g_libraryServicesMutex);
    return g_libraryServices;
}

// ---- saving --------------------------------------------------------------------

void VMediaManager::saveMedialibs(VDataPack& out)
{
    out.setName(QStringLiteral("Medialibs"));
    for (VMediaGroup* group : mediaGroups()) {
        // Skips groups whose type has no bit beyond 8, 16 and 64 (together 88): 8 & ~88 is 0 and
        // is skipped, 1 & ~88 is 1 and is saved. A merge keeps top-level groups of those types, as
        // the saved node does not list them.
        if (!(group->type() & ~(8 | 16 | 64)))
            continue;
        VDataPack node;
        group->save(node);
        out.appendChild(node);
    }
}

void VMediaManager::savePrePlanGroups(VDataPack& out)
{
    out.setName(QStringLiteral("PrePlanGroups"));
    // Without this group the node keeps its name but gets no children, which loads as an empty
    // list.
    VMediaGroup* prePlans = getMediaGroup(8);
    if (!prePlans)
        return;
    for (VMediaListNodeItem* node : prePlans->nodes()) {
        // Only sub-groups are written; a preplan lying directly in the top group is not.
        if (node->nodeKind() != VMediaListNodeItem::GroupNode)
            continue;
        auto* sub = static_cast<VMediaGroup*>(node);
        VDataPack groupNode;
        groupNode.setName(QStringLiteral("prePlanGroup"));
        groupNode.setAttribute(QStringLiteral("name"), sub->name());
        for (VMediaListNodeItem* child : sub->nodes()) {
            // The node kind must be tested first, since only an item node may be cast to
            // VMediaItemBase; the dynamic cast then picks out the preplans.
            auto* prePlan = child->nodeKind() == VMediaListNodeItem::ItemNode
                                ? dynamic_cast<VPrePlanMediaItem*>(static_cast<VMediaItemBase*>(child))
                                : nullptr;
            // A preplan is written only when the group name it holds equals the name of the
            // sub-group it lies in. Whoever renames such a group must update its preplans too, or
            // they drop out of the saved project.
            if (!prePlan || prePlan->planGroup() != sub->name())
                continue;
            VDataPack prePlanNode;
            prePlan->save(prePlanNode);
            groupNode.appendChild(prePlanNode);
        }
        out.appendChild(groupNode);
    }
}

// ---- loading -------------------------------------------------------------------

QString VMediaManager::checkMedialibs(const VDataPack& node)
{
    // Looks at the node alone, not at the library in memory, and returns an empty text when the
    // node can be loaded.
    if (!node.isValid())
        return QStringLiteral("no media library node");
    if (node.name() != QLatin1String("Medialibs"))
        return QStringLiteral("a node named \"%1\" where the media library belongs").arg(node.name());
    QSet<QString> ids;
    return checkLibraryNode(node, 0, ids);
}

// Adds the comparison with the present library to the check of the node. It changes nothing, so a
// refused load leaves the library as it was.
QString VMediaManager::checkLoad(const VDataPack& node, bool merge) const
{
    const QString problem = checkMedialibs(node);
    if (!problem.isEmpty())
        return problem;
    // An id the library already holds: a merge reuses a library file under it
    // (the node then describes that file); anything else would register a
    // second item under the id.
    QString clash;
    // A std::function, because the lambda calls itself by name. Once a clash is found, the loops
    // at each level stop at their next child, so the first clash is the one reported.
    std::function<void(const VDataPack&)> visit = [&](const VDataPack& parent) {
        for (const VDataPack& child : parent.children()) {
            if (!clash.isEmpty())
                return;
            const QString name = child.name();
            if (name == QLatin1String("MediaGroup") || name == QLatin1String("group")) {
                visit(child);
                continue;
            }
            if (name != QLatin1String("file") && name != QLatin1String("playlist"))
                continue;
            const QString id = child.attribute(QStringLiteral("resourceid")).toString();
            VMediaItemBase* existing = getMediaItem(id);
            if (!existing)
                continue;
            // A merge moves a library item that a file node names into that node's group.
            const bool reused = merge && name == QLatin1String("file") && existing->type() != MediaType::PlayList &&
                                existing->group();
            if (!reused)
                clash = QStringLiteral("the resource id \"%1\" of a %2 already names an item of the library")
                            .arg(id, name == QLatin1String("file") ? QStringLiteral("file") : QStringLiteral("play list"));
        }
    };
    visit(node);
    return clash;
}

// Works in a fixed order: check, note the old items, load the groups, load the play lists, then on
// a merge remove what the node did not name. A merge keeps items whose ids the node repeats
// instead of making them anew.
bool VMediaManager::loadMedialibs(VDataPack node, bool merge, VMediaGroup* parent)
{
    // Comes before the start message, so a refused node returns false with no message posted and
    // nothing removed.
    const QString problem = checkLoad(node, merge);
    if (!problem.isEmpty()) {
        qWarning() << "VMediaManager::loadMedialibs: media library refused:" << problem;
        return false;
    }
    VMsgEngine::instance()->postMessage(MsgId::MediaLibraryLoadStarted, true);

    QList<VMediaItemBase*> oldItems;
    if (merge) {
        QList<VMediaItemBase*> prePlans;
        // A merge removes the present preplans at once; savePrePlanGroups and loadPrePlans carry
        // them in a node of their own.
        getMediaItemsByType(0x20000, prePlans);
        for (VMediaItemBase* prePlan : prePlans)
            removeMediaItem(prePlan, false);
        // Noted before loading, so new items are not in the list. Only items of these two groups
        // can be removed as leftovers below.
        for (int type : {1, 2})
            if (VMediaGroup* group = getMediaGroup(type))
                oldItems += group->mediaItems(true);
    }

    QList<VMediaGroup*> seenGroups;
    QList<VMediaItemBase*> seenItems;
    QList<VDataPack> playlistNodes;
    loadMediaGroup(node, merge, seenGroups, seenItems, parent, playlistNodes, 0);

    // Play lists wait until the groups are loaded, so the files they refer to exist even when they
    // stand later in the node.
    const VMediaLibraryServices services = libraryServices();
    for (const VDataPack& playlistNode : playlistNodes) {
        if (!services.loadPlayList) {
            qWarning() << "VMediaManager::loadMedialibs: no play list loader; play list"
                       << playlistNode.attribute(QStringLiteral("name")).toString() << "not loaded";
            continue;
        }
        if (VMediaItemBase* playlist = services.loadPlayList(playlistNode, merge, parent))
            seenItems.append(playlist);
    }

    if (merge) {
        const QSet<VMediaItemBase*> seenItemSet(seenItems.cbegin(), seenItems.cend());
        const QSet<VMediaGroup*> seenGroupSet(seenGroups.cbegin(), seenGroups.cend());
        // Taken before anything is removed, so the test for top-level groups below works on a
        // steady list.
        const QList<VMediaGroup*> topGroups = mediaGroups();
        // Play lists are removed before the other items, so none is left holding an item that has
        // just gone. Each is tested again right before its removal, because removing one item may
        // take others with it.
        QList<VMediaItemBase*> playlists, others;
        for (VMediaItemBase* item : oldItems) {
            // Loading processes events: an item may have gone meanwhile.
            if (seenItemSet.contains(item) || !isAlive(item))
                continue;
            (item->type() == MediaType::PlayList ? playlists : others).append(item);
        }
        for (auto it = playlists.crbegin(); it != playlists.crend(); ++it)
            if (isAlive(*it))
                removeMediaItem(*it, false);
        for (VMediaItemBase* item : others)
            if (isAlive(item))
                removeMediaItem(item, false);
        // Runs after the items are gone. hasGroup is asked again because a group deleted earlier
        // in this loop may have taken its sub-groups along.
        for (VMediaGroup* group : liveGroups()) {
            if (seenGroupSet.contains(group))
                continue;
            if (topGroups.contains(group) && (group->type() == 64 || group->type() == 16 || group->type() == 8))
                continue;
            if (hasGroup(group))
                deleteGroup(group);
        }
    }

    VMsgEngine::instance()->postMessage(MsgId::MediaLibraryLoaded, true);
    return true;
}

// The entry without a depth starts counting at 0.
void VMediaManager::loadMediaGroup(VDataPack node, bool merge, QList<VMediaGroup*>& seenGroups,
                                   QList<VMediaItemBase*>& seenItems, VMediaGroup* parent,
                                   QList<VDataPack>& playlistNodes)
{
    loadMediaGroup(node, merge, seenGroups, seenItems, parent, playlistNodes, 0);
}

// Walks the node's children in order and fills the three lists for the caller. seenItems gets only
// items that a merge reused; newly made ones need no entry, as the removal step looks only at
// items that existed before the load.
void VMediaManager::loadMediaGroup(VDataPack node, bool merge, QList<VMediaGroup*>& seenGroups,
                                   QList<VMediaItemBase*>& seenItems, VMediaGroup* parent,
                                   QList<VDataPack>& playlistNodes, int depth)
{
    if (depth > kMaxGroupDepth) {
        qWarning() << "VMediaManager::loadMediaGroup: groups nested deeper than" << kMaxGroupDepth
                   << "levels are not loaded";
        return;
    }
    for (VDataPack child : node.children()) {
        const QString kind = child.name();
        if (kind == QLatin1String("MediaGroup")) {
            QString guid = child.attribute(QStringLiteral("guid")).toString();
            // A fresh guid matches no group, so a node without one makes a new group on a merge
            // too.
            if (guid.isEmpty())
                guid = VSafeObjectRegistry::createGuid();
            const QString name = child.attribute(QStringLiteral("name")).toString();
            VMediaGroup* group = merge ? findGroup(guid) : nullptr;
            // A group already there is emptied and filled again from the node. The ancestor test
            // keeps a load into a group inside this one from clearing the place it is loading
            // into.
            if (group && !isAncestorOrSelf(group, parent)) {
                group->clear();
                seenGroups.append(group);
                group->setName(name);
                VMsgEngine::instance()->postData(MsgId::MediaGroupRenamed, group, true);
            } else {
                group = addGroup(guid, name, child.attribute(QStringLiteral("type")).toInt(), parent, -1, false,
                                 true);
                if (!group) {
                    qWarning() << "VMediaManager::loadMediaGroup: group" << name << "could not be made";
                    // Skips the whole branch: the files, sub-groups and play lists below a group
                    // that could not be made are not loaded.
                    continue;
                }
                seenGroups.append(group);
            }
            loadMediaGroup(child, merge, seenGroups, seenItems, group, playlistNodes, depth + 1);
        } else if (kind == QLatin1String("group")) {
            QString guid = child.attribute(QStringLiteral("guid")).toString();
            if (guid.isEmpty())
                guid = VSafeObjectRegistry::createGuid();
            const QString name = child.attribute(QStringLiteral("name")).toString();
            // The type comes from the parent, or is 1 without one; a type written in the node is
            // not read.
            const int type = parent ? parent->type() : 1;
            const bool unfold = child.attribute(QStringLiteral("unfold")).toBool();
            const bool visible = child.attribute(QStringLiteral("visible")).toBool();
            // The name decides here, whatever guid was saved. Items in the group with this guid
            // are marked below to be deleted when unused.
            if (name == kMainKeyVisualGroupName)
                guid = kImageGroupGuid;
            VMediaGroup* group = merge ? findGroup(guid) : nullptr;
            // A group never moves under itself, and a top-level group never
            // becomes a sub-group.
            if (group && parent && !isAncestorOrSelf(group, parent) && !mediaGroups().contains(group)) {
                // Taken out of its former parent first, so the group is not listed under two
                // parents.
                if (VMediaGroup* former = group->parentGroup(); former && former != parent)
                    former->removeNode(group);
                parent->addNode(group);
                seenGroups.append(group);
                group->setName(name);
                VMsgEngine::instance()->postData(MsgId::MediaGroupRenamed, group, true);
            } else {
                // The guid belongs to a group that may not be moved here, so the new group gets
                // another one; two groups must not share a guid.
                if (group)
                    guid = VSafeObjectRegistry::createGuid();
                // The node count as index puts the group after its siblings, which keeps the saved
                // order.
                group = addGroup(guid, name, type, parent, parent ? parent->nodeCount() : -1, unfold, visible);
                if (!group) {
                    qWarning() << "VMediaManager::loadMediaGroup: group" << name << "could not be made";
                    continue;
                }
                seenGroups.append(group);
            }
            loadMediaGroup(child, merge, seenGroups, seenItems, group, playlistNodes, depth + 1);
        } else if (kind == QLatin1String("file")) {
            VMediaItemBase* item = nullptr;
            // On a merge the item found is only moved to this group; its name, size and paths stay
            // as they are, and the rest of the node is not read.
            if (merge)
                item = getMediaItem(child.attribute(QStringLiteral("resourceid")).toString());
            if (item && parent) {
                if (item->group() && item->group() != parent)
                    item->group()->removeNode(item);
                parent->addNode(item);
                seenItems.append(item);
            } else if (!item) {
                // An existing item with no group to go to is left where it is; only an id that was
                // not found makes a new item.
                item = loadMediaItem(parent, child);
            }
            if (item && item->group() && item->group()->guid() == kImageGroupGuid)
                item->setDeleteWhenUnused(true);
        } else if (kind == QLatin1String("playlist")) {
            // Only collected here; loadMedialibs loads them once the walk is over.
            playlistNodes.append(child);
        }
    }
}

// Makes one item from a "file" node and puts it into the group. It returns null without a group,
// for a type nobody registered or when the creator makes nothing; the load goes on with the next
// node.
VMediaItemBase* VMediaManager::loadMediaItem(VMediaGroup* group, VDataPack node)
{
    if (!group) {
        qWarning() << "VMediaManager::loadMediaItem: a file outside any group is not loaded";
        return nullptr;
    }
    // Must run before the creator, which builds the item from the node and its path.
    findCachedFile(node);
    const int type = node.attribute(QStringLiteral("type")).toInt();
    const auto creators = VGlobalInitializer::instance()->mediaItemCreators;
    // Looked up by the exact type. An unknown type gives an empty function rather than an error.
    const auto creator = creators.value(type);
    if (!creator)
        return nullptr;
    VMediaItemBase* item = creator(node);
    if (!item)
        return nullptr;

    group->addNode(item);
    item->loadThumbnail();
    item->startInitialize(&m_initPool);
    if (isFileKind(type)) {
        if (!item->path().isEmpty())
            VMsgEngine::instance()->postData(MsgId::WatchMediaFile, item, true);
        // Read from the node after findCachedFile, which fills this attribute from the path when
        // it was empty.
        item->info().referPath = node.attribute(QStringLiteral("referPath")).toString();
        item->info().size = node.attribute(QStringLiteral("size")).toLongLong();
        // Saved paths may separate folders with backslashes (a project packed
        // for another machine, files beside the project): the name is the
        // file's own, never the path.
        QString referred = item->info().referPath;
        // Outside Windows, QFileInfo takes a backslash for part of the name. "D:\show\a.mp4" would
        // stay whole there; with slashes it gives "a.mp4", which replaces the name set by the
        // creator.
        referred.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString own = QFileInfo(referred).fileName();
        if (!own.isEmpty())
            item->rename(own, false);
    }
    // Registered once name, paths and size are set, so a lookup by id finds a finished item.
    registerItem(item);
    if (group->isVisible()) {
        announce(item);
        // Keeps the windows painting during a long load. User input is held back, but timers and
        // posted calls do run, so items may disappear between two nodes and loadMedialibs tests
        // the old ones with isAlive.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    for (const VDataPack& child : node.children()) {
        if (child.name() == QLatin1String("split"))
            loadSplitChildren(item, child.attribute(QStringLiteral("value")).toString());
        item->setVisible(false);
    }
    return item;
}

void VMediaManager::loadSplitChildren(VMediaItemBase* item, const QString& value)
{
    // Opening comes first because setLivePreview does nothing while the item holds no core. The
    // preview is then refreshed every 1000 ms.
    if (item->isSingleCore()) {
        runSetAlwaysOpen(item->guid(), true);
        // The kept-open source shows the engine's moving picture in the library.
        item->setLivePreviewSize(240, 112);
        item->setLivePreview(true, 1000);
    }
    const VMediaLibraryServices services = libraryServices();
    const QList<VSplitEntry> entries = parseSplitList(value);
    for (const VSplitEntry& entry : entries) {
        // The way back from save(): the origin and size of the list become the four corners of a
        // region.
        const PointRect region = PointRect::fromOrigin(QPointF(entry.x, entry.y), 0.0f, float(entry.width),
                                                       float(entry.height));
        if (!services.cloneMediaItem) {
            qWarning() << "VMediaManager::loadMediaItem: nothing makes split children; child" << entry.name << "of"
                       << item->name() << "not loaded";
            // Goes on instead of leaving the loop, so each child that is lost has its own line in
            // the log.
            continue;
        }
        services.cloneMediaItem(entry.resourceId, entry.name, item, region);
    }
    // Called once after all children rather than for each. Without the hook, the warning is given
    // only when the list had entries.
    if (services.refreshSplitGroup)
        services.refreshSplitGroup();
    else if (!entries.isEmpty())
        qWarning() << "VMediaManager::loadMediaItem: no split group to refresh";
}

// Decides which path a file item is opened from. referPath keeps the location the project refers
// to, and path is overwritten with what the cache's probe returns for that location and size.
void VMediaManager::findCachedFile(VDataPack node)
{
    const int type = node.attribute(QStringLiteral("type")).toInt();
    if (!isFileKind(type))
        return;
    const QString path = node.attribute(QStringLiteral("path")).toString();
    QString referPath = node.attribute(QStringLiteral("referPath")).toString();
    // A node with only a path uses it as the reference as well, so that the probe has something to
    // look for.
    if (referPath.isEmpty()) {
        referPath = path;
        node.setAttribute(QStringLiteral("referPath"), referPath);
    }
    // With both paths empty there is nothing to look for, and the node stays as it is.
    if (referPath.isEmpty())
        return;
    const qint64 size = node.attribute(QStringLiteral("size")).toLongLong();
    node.setAttribute(QStringLiteral("path"), mediaInfoCache()->probe(referPath, size, QString()));
}

// The counterpart of savePrePlanGroups. An invalid node counts as one without groups: the names
// hook still gets the empty list, and no group is made.
void VMediaManager::loadPrePlans(VDataPack node)
{
    const VMediaLibraryServices services = libraryServices();
    const QVector<VDataPack> groupNodes = node.isValid() ? node.children() : QVector<VDataPack>();
    QStringList names;
    for (const VDataPack& child : groupNodes)
        names.append(child.attribute(QStringLiteral("name")).toString());
    // The name travels as local 8-bit text, so a receiver must decode it the same way; characters
    // outside the local code page do not survive.
    if (!names.isEmpty())
        VMsgEngine::instance()->postString(MsgId::FirstPreplanGroupName, nullptr,
                                           names.first().toLocal8Bit().toStdString(), false);
    if (services.setPrePlanGroupNames)
        services.setPrePlanGroupNames(names);
    else
        qWarning() << "VMediaManager::loadPrePlans: no preplan group list to show" << names;

    VMediaGroup* prePlans = getMediaGroup(8);
    if (!prePlans) {
        if (!groupNodes.isEmpty())
            qWarning() << "VMediaManager::loadPrePlans: no preplan group; preplans not loaded";
        return;
    }
    for (const VDataPack& groupNode : groupNodes) {
        const QString name = groupNode.attribute(QStringLiteral("name")).toString();
        // The saved node holds only the group's name, so each load gives the group a new guid.
        const QString guid = VSafeObjectRegistry::createGuid();
        if (!services.addGroupCommand) {
            qWarning() << "VMediaManager::loadPrePlans: no add-group command; group" << name << "is not loaded";
            continue;
        }
        VMediaGroup* sub = services.addGroupCommand(name, guid, 8, prePlans, prePlans->nodeCount());
        // Without its group the preplans of this node are left out, and the next group is tried.
        if (!sub)
            continue;
        // The new sub-group takes over what its parent accepts, before its preplans are put in.
        sub->setAcceptedMediaTypes(prePlans->acceptedMediaTypes());
        for (const VDataPack& prePlanNode : groupNode.children()) {
            st_PreplanMediaStru record;
            record.load(prePlanNode);
            loadPrePlan(sub, record);
        }
    }
}

// ---- effect list text ----------------------------------------------------------

void VMediaManager::writeEffectList(QString& out, const VDataPack& node, CoverShapeInfo& cover)
{
    // Replaces what the text held before instead of adding to it.
    out = ::writeEffectList(node, cover);
}

// The leading :: in the body picks the free function; without it this method would call itself
// without end.
void VMediaManager::readEffectList(const QString& text, VDataPack& out)
{
    ::readEffectList(text, out);
}


// The hooks above, in the hook ledger.
namespace {

// Lists the hooks by member name and reads the present set through the getter. A hook added to
// VMediaLibraryServices needs an entry here to appear in the ledger.
const VHookGroup kMediaLibraryHooks(
    "media.library",
    [] { return VMediaManager::libraryServices(); },
    OST_HOOK(VMediaLibraryServices, addFileCommand),
    OST_HOOK(VMediaLibraryServices, addGroupCommand),
    OST_HOOK(VMediaLibraryServices, cloneMediaItem),
    OST_HOOK(VMediaLibraryServices, refreshSplitGroup),
    OST_HOOK(VMediaLibraryServices, loadPlayList),
    OST_HOOK(VMediaLibraryServices, setPrePlanGroupNames));

}  // namespace

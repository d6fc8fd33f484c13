/*
 * Adds groups and files to the media library and switches the always-open state of single-core
 * items. A command is built either from typed values, which it packs into m_arguments for the
 * peers, or from a received pack, out of which it reads the same members; both ways lead to
 * redo(). redo() also leaves behind what operationNote() reads, so a run that adds or switches
 * nothing gives no log line. The install function puts lambdas that run these commands into the
 * service tables of the library and the items, which is how the media code starts them.
 */
#include "commands/mediacommands.h"

#include "commands/operationnotes.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/corebases.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"

#include <QFileInfo>

#include <algorithm>

namespace CmdImpl::Media {

// Counts the group itself and its ancestors along parentGroup(): a top group gives 1, its
// sub-group 2, null 0. The 0 lets AddGroup::redo() test an add without a parent like any other.
int groupLevel(const VMediaGroup* group)
{
    int level = 0;
    for (const VMediaGroup* g = group; g; g = g->parentGroup())
        ++level;
    return level;
}

// Takes the tallest sub-group and adds one for the group itself, so a group holding a group that
// holds a third gives 3. Items add no height. MoveTo::redo() adds this to the level of the target
// group.
int groupHeight(const VMediaGroup* group)
{
    if (!group)
        return 0;
    int below = 0;
    for (VMediaListNodeItem* node : group->nodes())
        if (node && node->nodeKind() == VMediaListNodeItem::GroupNode)
            below = std::max(below, groupHeight(static_cast<const VMediaGroup*>(node)));
    return below + 1;
}

// ---- AddGroup --------------------------------------------------------------------

AddGroup::AddGroup(const QString& name, const QString& guid, int type, VMediaGroup* parent, int index, bool unfold,
                   bool visible)
    : m_name(name), m_guid(guid), m_type(type), m_parent(parent), m_index(index), m_unfold(unfold),
      m_visible(visible)
{
    // The order here fixes the argument numbers, and layout() and the unpacking constructor rely
    // on the same ones: the parent is 3, the index 4, unfold 5 and visible 6.
    VDataPack::packArgs(m_arguments, name, guid, type, parent, index, unfold, visible);
    addTarget(m_parent, 3);
}

AddGroup::AddGroup(VDataPack pack) : VCommand(std::move(pack))
{
    // The parent is a pointer, so argument 3 is tied to m_parent as a target and is left out of
    // the unpacking below.
    addTarget(m_parent, 3);
    VDataPack::unpackArg<0>(m_arguments, m_name);
    VDataPack::unpackArg<1>(m_arguments, m_guid);
    VDataPack::unpackArg<2>(m_arguments, m_type);
    VDataPack::unpackArg<4>(m_arguments, m_index);
    // Arguments 5 and 6 are optional in layout(). When a pack lacks them the member defaults stay:
    // not unfolded, but visible.
    if (m_arguments.hasAttribute(QStringLiteral("_key5")))
        VDataPack::unpackArg<5>(m_arguments, m_unfold);
    if (m_arguments.hasAttribute(QStringLiteral("_key6")))
        VDataPack::unpackArg<6>(m_arguments, m_visible);
}

void AddGroup::redo()
{
    qCDebug(lcCmdImpl) << "AddGroup" << m_guid << m_name;
    // Reset first, so that a refused run gives a null result() and no log line even if an earlier
    // run had made a group.
    m_created = nullptr;
    if (m_guid.isEmpty()) {
        qCWarning(lcCmdImpl) << "AddGroup: a group without a guid is not added";
        return;
    }
    // The new group lands one level below its parent. A parent at level 63 is accepted and gives a
    // group at 64; a parent at level 64 is refused.
    if (groupLevel(m_parent) >= kMaxGroupLevels) {
        qCWarning(lcCmdImpl) << "AddGroup refused:" << m_guid << "would nest groups deeper than" << kMaxGroupLevels
                             << "levels";
        return;
    }
    m_created = VMediaManager::instance()->addGroup(m_guid, m_name, m_type, m_parent, m_index, m_unfold, m_visible);
}

Any AddGroup::result() const
{
    return Any(m_created);
}

VMediaGroup* AddGroup::run(const QString& name, const QString& guid, int type, VMediaGroup* parent, int index,
                           bool unfold, bool visible)
{
    const Any result =
        VCMD::runCommand(std::make_shared<AddGroup>(name, guid, type, parent, index, unfold, visible));
    // The type is tested before the cast, so a result that holds something other than a group
    // pointer becomes null here.
    return result.type() == typeid(VMediaGroup*) ? result.cast<VMediaGroup*>() : nullptr;
}

// ---- AddFile ---------------------------------------------------------------------

AddFile::AddFile(const QString& groupGuid, const QString& path, const QString& resourceId)
    : AddFile(groupGuid, QStringList{path}, QStringList{resourceId})
{
}

AddFile::AddFile(const QString& groupGuid, const QStringList& paths, const QStringList& resourceIds)
    : m_groupGuid(groupGuid), m_paths(paths), m_resourceIds(resourceIds)
{
    // Sizes are read on the machine that builds the command and travel with it, because a peer may
    // not have the file under that path. QFileInfo gives 0 for a file that does not exist, which
    // checkValues() accepts.
    for (const QString& path : paths)
        m_sizes << QFileInfo(path).size();
    VDataPack::packArgs(m_arguments, groupGuid, m_paths, m_resourceIds, m_sizes);
}

AddFile::AddFile(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_groupGuid, m_paths, m_resourceIds, m_sizes);
}

// Looks at the pack alone and returns the first problem found, or an empty text. Ids must match
// the paths one to one, while sizes may be fewer, since argument 3 is optional: 3 paths with 3 ids
// and 1 size pass, 3 paths with 2 ids do not.
QString AddFile::checkValues(const VDataPack& pack)
{
    QStringList paths;
    QList<QString> ids;
    QList<qint64> sizes;
    VDataPack::unpackArg<1>(pack, paths);
    VDataPack::unpackArg<2>(pack, ids);
    VDataPack::unpackArg<3>(pack, sizes);
    if (ids.size() != paths.size())
        return QStringLiteral("%1 paths but %2 resource ids").arg(paths.size()).arg(ids.size());
    if (sizes.size() > paths.size())
        return QStringLiteral("more sizes than paths");
    for (qint64 size : sizes)
        if (size < 0)
            return QStringLiteral("a negative file size");
    return {};
}

void AddFile::redo()
{
    m_created = nullptr;
    m_addedNames.clear();
    // The library panel frames the batches it issues itself (a drop may run
    // many of these commands); a replayed command frames its own.
    const bool framed = !isLocal();
    if (framed)
        VMsgEngine::instance()->postMessage(MsgId::MediaBatchAddStarted, false);
    // The constructor does not compare the two lists, so the loop ends with the shorter one: of 3
    // paths with 2 ids the first two are handled.
    for (int i = 0; i < m_paths.size() && i < m_resourceIds.size(); ++i) {
        const QString& path = m_paths.at(i);
        if (VMediaManager::mediaTypeOfFile(path) == 0)
            continue;
        // Looked up again for each file, so no group pointer is kept across an addFile() call.
        VMediaGroup* group = VMediaManager::instance()->findGroup(m_groupGuid);
        if (!group) {
            qCWarning(lcCmdImpl) << "AddFile: no group" << m_groupGuid << "for" << path;
            continue;
        }
        if (!guidIsFree(Type, m_resourceIds.at(i)))
            continue;
        // value() gives 0 for a file whose size was not sent, where at() would run past the end of
        // the list.
        VMediaItemBase* item = VMediaManager::instance()->addFile(m_resourceIds.at(i), group, path,
                                                                  m_sizes.value(i, 0), true);
        if (!item)
            continue;
        // Each success overwrites m_created, so result() gives the last item added, while
        // m_addedNames gathers the names of all of them for the log.
        m_created = item;
        m_addedNames << item->name();
        // The file dialogs start in the folder of the last file the library took
        // here; a peer's folders mean nothing on this machine.
        if (isLocal())
            VConfiger::instance()->setValue(QStringLiteral("LastOpenDir"), QFileInfo(path).absolutePath());
    }
    // Skipped files leave the loop body by continue, so the closing message follows the opening
    // one even when nothing was added.
    if (framed)
        VMsgEngine::instance()->postMessage(MsgId::MediaBatchAddFinished, false);
}

Any AddFile::result() const
{
    return Any(m_created);
}

// ---- SetAlwaysOpen ---------------------------------------------------------------

SetAlwaysOpen::SetAlwaysOpen(const QString& mediaGuid, bool on) : m_mediaGuid(mediaGuid), m_on(on)
{
    VDataPack::packArgs(m_arguments, mediaGuid, on);
}

SetAlwaysOpen::SetAlwaysOpen(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_mediaGuid, m_on);
}

void SetAlwaysOpen::redo()
{
    qCDebug(lcCmdImpl) << "SetAlwaysOpen" << m_mediaGuid << m_on;
    auto* item = VSafeObjectRegistry::instance().findAs<VCoreSingleCoreMediaItemBase>(m_mediaGuid);
    m_itemText.clear();
    if (!item)
        return;
    // Compared before the setter runs, while the old state can still be read. Setting the state
    // the item already has leaves the text empty and so gives no log line, though the setter and
    // the signal still run.
    if (item->isAlwaysOpen() != m_on)
        m_itemText = mediaText(item);
    item->setAlwaysOpen(m_on);
    emit item->thumbnailChangedSignal();
}

// ---- the operation log's lines -----------------------------------------------------

VCMD::VOperationNote AddGroup::operationNote() const
{
    if (!m_created)
        return {};
    return note(NoteMedia, noteText("添加分组：%1").arg(m_name));
}

VCMD::VOperationNote AddFile::operationNote() const
{
    if (m_addedNames.isEmpty())
        return {};
    if (m_addedNames.size() == 1)
        return note(NoteMedia, noteText("添加素材：%1").arg(m_addedNames.first()));
    // The count covers the files really added: of five paths with two skipped, the line says 3.
    return note(NoteMedia, noteText("添加素材（%1个）：%2").arg(m_addedNames.size()).arg(namesText(m_addedNames)));
}

VCMD::VOperationNote SetAlwaysOpen::operationNote() const
{
    if (m_itemText.isEmpty())
        return {};
    return note(NoteMedia, m_on ? noteText("始终打开：%1").arg(m_itemText)
                                : noteText("取消始终打开：%1").arg(m_itemText));
}

// ---- installation ----------------------------------------------------------------

void installMediaCommandServices()
{
    // The present table is fetched, two entries are replaced and the whole is written back, so
    // services set by others stay in place. The items' table below is handled the same way.
    VMediaLibraryServices library = VMediaManager::libraryServices();
    library.addFileCommand = [](const QString& groupGuid, const QString& path, const QString& resourceId) {
        VCMD::runCommand(std::make_shared<AddFile>(groupGuid, path, resourceId));
    };
    library.addGroupCommand = [](const QString& name, const QString& guid, int type, VMediaGroup* parent,
                                 int index) -> VMediaGroup* {
        // The hook carries no unfold or visible flag, so the defaults of run() apply: folded and
        // visible.
        return AddGroup::run(name, guid, type, parent, index);
    };
    VMediaManager::setLibraryServices(library);

    VMediaItemServices items = mediaItemServices();
    items.setAlwaysOpen = [](const QString& guid, bool on) {
        VCMD::runCommand(std::make_shared<SetAlwaysOpen>(guid, on));
    };
    setMediaItemServices(items);
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerMediaCommands()
{
    registerCommand<AddGroup>();
    registerCommand<AddFile>();
    registerCommand<SetAlwaysOpen>();
}

}  // namespace CmdImpl::Media

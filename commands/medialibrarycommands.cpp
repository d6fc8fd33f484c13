/*
 * Deletes, renames and moves groups of the media library and removes, renames and moves its items.
 * The commands carry guids and look the objects up in the registry when redo() runs, so one whose
 * object is gone changes nothing. Names and texts for the log are copied during redo(), since
 * operationNote() works from these strings and not from the object. MoveTo differs by host: the
 * issuing one just prepares its log text, and a peer does the move. Undo restores nothing for any
 * of these commands.
 */
#include "commands/medialibrarycommands.h"

#include "commands/mediacommands.h"
#include "commands/operationnotes.h"
#include "core/any.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"

#include <tuple>

namespace CmdImpl::Media {

// ---- DeleteGroup -----------------------------------------------------------------

DeleteGroup::DeleteGroup(const QString& groupGuid) : m_groupGuid(groupGuid)
{
    VDataPack::packArgs(m_arguments, groupGuid);
}

DeleteGroup::DeleteGroup(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_groupGuid);
}

void DeleteGroup::redo()
{
    qCDebug(lcCmdImpl) << "DeleteGroup" << m_groupGuid;
    auto* group = VSafeObjectRegistry::instance().findAs<VMediaGroup>(m_groupGuid);
    // Cleared before the lookup, so a run that finds no group leaves no name and therefore no log
    // line.
    m_deletedName.clear();
    if (!group)
        return;
    // Copied while the group still exists; operationNote() needs the name after the deletion.
    m_deletedName = group->name();
    // No later lookup may find the group, and no reader may still hold it.
    group->invalidate();
    VMediaManager::instance()->deleteGroup(group);
}

void DeleteGroup::undo()
{
    qCDebug(lcCmdImpl) << "DeleteGroup undo" << m_groupGuid;
}

// ---- RenameGroup -----------------------------------------------------------------

RenameGroup::RenameGroup(const QString& groupGuid, const QString& name) : m_groupGuid(groupGuid), m_name(name)
{
    VDataPack::packArgs(m_arguments, groupGuid, name);
}

RenameGroup::RenameGroup(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_groupGuid, m_name);
}

void RenameGroup::redo()
{
    qCDebug(lcCmdImpl) << "RenameGroup" << m_groupGuid << m_name;
    m_oldName.clear();
    if (auto* group = VSafeObjectRegistry::instance().findAs<VMediaGroup>(m_groupGuid)) {
        // Must be read before renameGroup() replaces it. A non-empty old name is also how
        // operationNote() knows that a group was found.
        m_oldName = group->name();
        VMediaManager::instance()->renameGroup(group, m_name);
    }
}

void RenameGroup::undo()
{
    qCDebug(lcCmdImpl) << "RenameGroup undo" << m_groupGuid;
}

// ---- MoveTo ----------------------------------------------------------------------

MoveTo::MoveTo(const QString& nodeGuid, const QString& fromGroupGuid, const QString& toGroupGuid, int index)
    : m_nodeGuid(nodeGuid), m_fromGuid(fromGroupGuid), m_toGuid(toGroupGuid), m_index(index)
{
    // The order node, source, target, index is shared by this call, the unpackArgs() below and
    // layout(). Swapping two of the guids in one place would still unpack, but would move the
    // wrong way.
    VDataPack::packArgs(m_arguments, nodeGuid, fromGroupGuid, toGroupGuid, index);
}

MoveTo::MoveTo(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_nodeGuid, m_fromGuid, m_toGuid, m_index);
}

// The local branch and the peer branch share nothing but the registry. m_movedText is set in the
// local one alone, so a replayed move writes no log line.
void MoveTo::redo()
{
    VSafeObjectRegistry& registry = VSafeObjectRegistry::instance();
    if (isLocal()) {
        // The issuing host moved the node already: the log names where to.
        const auto* item = registry.findAs<VMediaItemBase>(m_nodeGuid);
        const auto* group = registry.findAs<VMediaGroup>(m_nodeGuid);
        const auto* to = registry.findAs<VMediaGroup>(m_toGuid);
        // The guid may name an item or a group, and the item is tried first. If it names neither,
        // the text stays empty and nothing is logged.
        m_movedText = item ? mediaText(item) : group ? group->name() : QString();
        if (to && !m_movedText.isEmpty())
            m_movedText = noteText("%1 移到分组 %2").arg(m_movedText, to->name());
        return;
    }
    // Items and groups share this base, so the removal and insertion below need no separate code
    // for them.
    VMediaListNodeItem* node = nullptr;
    if (auto* item = registry.findAs<VMediaItemBase>(m_nodeGuid))
        node = item;
    else if (auto* group = registry.findAs<VMediaGroup>(m_nodeGuid))
        node = group;
    if (!node)
        return;
    auto* from = registry.findAs<VMediaGroup>(m_fromGuid);
    auto* to = registry.findAs<VMediaGroup>(m_toGuid);
    // Both groups must be known before the first change; otherwise the node could be taken out of
    // one group with no other to receive it.
    if (!from || !to)
        return;
    // A group moved into itself or below itself would leave the library tree.
    if (node->nodeKind() == VMediaListNodeItem::GroupNode) {
        // Climbs from the target to its top group, looking for the moved one. With A holding B and
        // B holding C, moving A into C meets C, B and then A, and is refused; moving C into A
        // meets A alone and passes.
        for (VMediaGroup* g = to; g; g = g->parentGroup()) {
            if (g == static_cast<VMediaGroup*>(node)) {
                qCWarning(lcCmdImpl) << "MoveTo: a group cannot move into itself" << m_nodeGuid;
                return;
            }
        }
        // The target's level plus the height of the moved group is the deepest level after the
        // move. A target at level 62 takes a group of height 2 (62 + 2 = 64) but not one of height
        // 3. Items skip this test, as they open no level.
        if (groupLevel(to) + groupHeight(static_cast<VMediaGroup*>(node)) > kMaxGroupLevels) {
            qCWarning(lcCmdImpl) << "MoveTo refused:" << m_nodeGuid << "would nest groups deeper than"
                                 << kMaxGroupLevels << "levels";
            return;
        }
    }
    qCDebug(lcCmdImpl) << "MoveTo" << m_index;
    // This is the first change, and the refusals above come before it. When the node is not in the
    // source group nothing is inserted, so it cannot end up listed in two groups.
    if (!from->removeNode(node)) {
        qCWarning(lcCmdImpl) << "MoveTo: the node" << m_nodeGuid << "is not in the group" << m_fromGuid;
        return;
    }
    using Move = std::tuple<VMediaListNodeItem*, VMediaGroup*, st_GroupMove::e_GroupMoveType, int>;
    // Posted between the removal and the insertion, with -1 because the node has no place at that
    // moment. The second message carries m_index as it was sent, so -1 there means that the node
    // was appended.
    VMsgEngine::instance()->postAny(MsgId::MediaNodeMoved, Move(node, from, st_GroupMove::Removed, -1), false);
    if (m_index == -1)
        to->addNode(node);
    else
        to->insertNode(node, m_index);
    VMsgEngine::instance()->postAny(MsgId::MediaNodeMoved, Move(node, to, st_GroupMove::Added, m_index), false);
}

// ---- Remove ----------------------------------------------------------------------

Remove::Remove(const QString& mediaGuid) : m_mediaGuid(mediaGuid)
{
    VDataPack::packArgs(m_arguments, mediaGuid);
}

Remove::Remove(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_mediaGuid);
}

void Remove::redo()
{
    qCDebug(lcCmdImpl) << "Remove" << m_mediaGuid;
    m_removed = false;
    if (auto* item = VSafeObjectRegistry::instance().findAs<VMediaItemBase>(m_mediaGuid)) {
        // Taken before the removal, after which the item may no longer exist.
        m_removedText = mediaText(item);
        m_removed = VMediaManager::instance()->removeMediaItem(item, false);
    }
}

void Remove::undo()
{
    qCDebug(lcCmdImpl) << "Remove undo" << m_mediaGuid;
}

// ---- Rename ----------------------------------------------------------------------

Rename::Rename(const QString& mediaGuid, const QString& name) : m_mediaGuid(mediaGuid), m_name(name)
{
    VDataPack::packArgs(m_arguments, mediaGuid, name);
}

Rename::Rename(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_mediaGuid, m_name);
}

void Rename::redo()
{
    qCDebug(lcCmdImpl) << "Rename" << m_mediaGuid;
    m_oldName.clear();
    if (auto* item = VSafeObjectRegistry::instance().findAs<VMediaItemBase>(m_mediaGuid)) {
        m_oldName = item->name();
        // Kept as text, so operationNote() can name the kind without finding the item again.
        m_kindText = VMediaManager::instance()->mediaKindText(item->type());
        item->rename(m_name, true);
    }
}

void Rename::undo()
{
    qCDebug(lcCmdImpl) << "Rename undo" << m_mediaGuid;
}

// ---- the operation log's lines -----------------------------------------------------

VCMD::VOperationNote DeleteGroup::operationNote() const
{
    if (m_deletedName.isEmpty())
        return {};
    return note(NoteMedia, noteText("删除分组：%1").arg(m_deletedName));
}

VCMD::VOperationNote RenameGroup::operationNote() const
{
    if (m_oldName.isEmpty())
        return {};
    return note(NoteMedia, noteText("分组重命名：%1 → %2").arg(m_oldName, m_name));
}

VCMD::VOperationNote MoveTo::operationNote() const
{
    if (m_movedText.isEmpty())
        return {};
    return note(NoteMedia, noteText("移动：%1").arg(m_movedText));
}

VCMD::VOperationNote Remove::operationNote() const
{
    if (m_removedText.isEmpty())
        return {};
    // A refused removal is logged as well: m_removedText says that the item was found, and
    // m_removed picks the wording.
    return note(NoteMedia, m_removed ? noteText("删除素材：%1").arg(m_removedText)
                                     : noteText("素材正在使用，未删除：%1").arg(m_removedText));
}

VCMD::VOperationNote Rename::operationNote() const
{
    // Giving an item the name it already has still calls rename(), but is not worth a log line.
    if (m_oldName.isEmpty() || m_oldName == m_name)
        return {};
    return note(NoteMedia, noteText("%1重命名：%2 → %3").arg(m_kindText, m_oldName, m_name));
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerMediaLibraryCommands()
{
    registerCommand<DeleteGroup>();
    registerCommand<RenameGroup>();
    registerCommand<MoveTo>();
    registerCommand<Remove>();
    registerCommand<Rename>();
}

}  // namespace CmdImpl::Media

/*
 * Keeps a library group's ordered node list and the back links of its nodes in step, and writes
 * the tree out for saving. Adding, inserting and removing take the group's write lock, change the
 * list, then set or clear the link through linkNode. Items and sub-groups share one list and are
 * told apart by node kind. Saving and collecting items walk down through sub-groups, while finding
 * the root climbs the parent links.
 */
#include "media/mediagroup.h"

#include "core/configer.h"
#include "core/registrations/mediatables.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"

namespace {

QString slashed(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The cast is unchecked and rests on nodeKind telling the real class; null or another kind gives
// null.
VMediaGroup* asGroup(VMediaListNodeItem* node)
{
    return node && node->nodeKind() == VMediaListNodeItem::GroupNode ? static_cast<VMediaGroup*>(node) : nullptr;
}

VMediaItemBase* asItem(VMediaListNodeItem* node)
{
    return node && node->nodeKind() == VMediaListNodeItem::ItemNode ? static_cast<VMediaItemBase*>(node) : nullptr;
}

}  // namespace

VMediaGroup::VMediaGroup(const QString& guid, const QString& name, int type, QObject* parent)
    : QObject(parent), VMediaListNodeItem(GroupNode), m_name(name), m_type(type)
{
    setGuid(guid);
}

VMediaGroup::~VMediaGroup()
{
    VMediaManager::forgetGroup(this);
    invalidate();
}

VMediaGroup* VMediaGroup::rootGroup() const
{
    const VMediaGroup* group = this;
    while (group->m_parentGroup)
        group = group->m_parentGroup;
    return const_cast<VMediaGroup*>(group);
}

// Sets only the back link; callers change m_nodes themselves, under the lock they already hold.
void VMediaGroup::linkNode(VMediaListNodeItem* node, VMediaGroup* group)
{
    if (auto* item = asItem(node))
        item->setGroup(group);
    else if (auto* sub = asGroup(node))
        sub->m_parentGroup = group;
}

void VMediaGroup::addNode(VMediaListNodeItem* node)
{
    if (!node)
        return;
    QWriteLocker locker(&m_nodesLock);
    // Taking the node out first keeps it listed once, so adding a node already here moves it to
    // the end. Another group's list is not touched.
    m_nodes.removeOne(node);
    m_nodes.append(node);
    linkNode(node, this);
}

void VMediaGroup::insertNode(VMediaListNodeItem* node, int index)
{
    if (!node)
        return;
    QWriteLocker locker(&m_nodesLock);
    m_nodes.removeOne(node);
    // The index counts positions after the removal. With nodes A, B, C, inserting A at 3 leaves B,
    // C, clamps 3 to 2 and gives B, C, A; a negative index goes to the front.
    m_nodes.insert(qBound(0, index, m_nodes.size()), node);
    linkNode(node, this);
}

void VMediaGroup::appendMediaItem(VMediaItemBase* item)
{
    // Preplan numbering follows the position once preplan items exist; the
    // node list itself is the same for every kind.
    addNode(item);
}

VMediaListNodeItem* VMediaGroup::removeNode(VMediaListNodeItem* node)
{
    if (!node)
        return nullptr;
    QWriteLocker locker(&m_nodesLock);
    if (!m_nodes.removeOne(node))
        return nullptr;
    linkNode(node, nullptr);
    return node;
}

void VMediaGroup::eraseNode(VMediaListNodeItem* node)
{
    if (!node)
        return;
    VMediaGroup* sub = nullptr;
    {
        // The lock covers only the list change, so the sub-group's destructor runs without it
        // held.
        QWriteLocker locker(&m_nodesLock);
        if (!m_nodes.removeOne(node))
            return;
        sub = asGroup(node);
    }
    if (sub) {
        sub->invalidate();
        delete sub;
    }
}

void VMediaGroup::clear()
{
    // Walks a copy because removeNode shortens m_nodes during the loop.
    const QList<VMediaListNodeItem*> copy = m_nodes;
    for (VMediaListNodeItem* node : copy) {
        if (auto* sub = asGroup(node))
            sub->clear();
        removeNode(node);
    }
}

QList<VMediaItemBase*> VMediaGroup::mediaItems(bool recursive) const
{
    QList<VMediaItemBase*> result;
    for (VMediaListNodeItem* node : m_nodes) {
        if (auto* item = asItem(node))
            result.append(item);
        else if (recursive)
            result.append(asGroup(node)->mediaItems(true));
    }
    return result;
}

int VMediaGroup::subGroupCount() const
{
    int count = 0;
    for (VMediaListNodeItem* node : m_nodes)
        count += node->nodeKind() == GroupNode ? 1 : 0;
    return count;
}

bool VMediaGroup::containsPath(const QString& path) const
{
    const QString wanted = slashed(path);
    for (VMediaListNodeItem* node : m_nodes) {
        auto* item = asItem(node);
        if (item && slashed(item->path()) == wanted)
            return true;
    }
    return false;
}

void VMediaGroup::save(VDataPack node) const
{
    node.setName(m_parentGroup ? QStringLiteral("group") : QStringLiteral("MediaGroup"));
    node.setAttribute(QStringLiteral("name"), m_name);
    node.setAttribute(QStringLiteral("guid"), guid());
    node.setAttribute(QStringLiteral("visible"), m_visible);
    if (m_parentGroup) {
        node.setAttribute(QStringLiteral("unfold"), m_unfold);
        node.setAttribute(QStringLiteral("id"), QString());
    } else {
        node.setAttribute(QStringLiteral("type"), m_type);
    }
    const bool onlyUsed = VConfiger::instance()->getBool(QStringLiteral("RT_OnlySaveUsedMedia"));
    for (VMediaListNodeItem* child : m_nodes) {
        if (auto* sub = asGroup(child)) {
            VDataPack subNode;
            sub->save(subNode);
            node.appendChild(subNode);
            continue;
        }
        auto* item = asItem(child);
        if (!item)
            continue;
        // Judged by the item's own group link, not by the group being saved.
        if (item->group() && item->group()->guid() == kVirtualMediaGroupGuid)
            continue;
        if (item->isSplitChild())
            continue;
        // With the setting on, one user or one observer is enough to keep an item.
        if (onlyUsed && !item->hasUsers() && !item->hasObservers())
            continue;
        VDataPack itemNode;
        item->save(itemNode);
        node.appendChild(itemNode);
    }
}

VMediaGroup* VMediaGroup::createMediaGroup(VMediaGroup* parent, const QString& name, int type, int index,
                                           const QString& guid)
{
    if (!parent)
        return nullptr;
    // Edits the parent's list directly, since addNode and insertNode take this same non-recursive
    // lock and would block here. In a list of three, 0 to 2 inserts; -1 or 3 appends.
    QWriteLocker locker(&parent->m_nodesLock);
    auto* group = new VMediaGroup(guid, name, type, parent);
    VMediaManager::rememberGroup(group);
    group->m_parentGroup = parent;
    if (index >= 0 && index < parent->m_nodes.size())
        parent->m_nodes.insert(index, group);
    else
        parent->m_nodes.append(group);
    return group;
}

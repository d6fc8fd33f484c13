#pragma once
// A group of the media library: an ordered list of nodes (media items and
// sub-groups). The group owns none of its items (the media manager does);
// sub-groups are destroyed through eraseNode on their parent.

#include "core/datapack.h"
#include "core/msgkinds.h"
#include "core/safeobject.h"
#include "media/medialistnode.h"

#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <tuple>

class VMediaItemBase;
class VMediaGroup;

// A node entering or leaving a group (announced as 1616 with the tuple
// (node, group, type, index)).
struct st_GroupMove
{
    enum e_GroupMoveType : int { Added = 0, Removed = 1 };
    VMediaGroup* group = nullptr;
    VMediaListNodeItem* node = nullptr;
    e_GroupMoveType type = Added;
    int index = -1;  // -1: at the end
};

namespace MsgId {
// A library node left or joined a group: the node, the group, which of the
// two, and the index it joined at (-1 on leaving); sync.
inline constexpr AnyMsg<std::tuple<VMediaListNodeItem*, VMediaGroup*, st_GroupMove::e_GroupMoveType, int>>
    MediaNodeMoved{1616};
}  // namespace MsgId

class VMediaGroup : public QObject, public VMediaListNodeItem, public VSafeObject
{
    Q_OBJECT
public:
    VMediaGroup(const QString& guid, const QString& name, int type, QObject* parent);
    ~VMediaGroup() override;

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    int type() const { return m_type; }
    int displayOrder() const { return m_displayOrder; }
    void setDisplayOrder(int order) { m_displayOrder = order; }
    int acceptedMediaTypes() const { return m_acceptedMediaTypes; }
    void setAcceptedMediaTypes(int mask) { m_acceptedMediaTypes = mask; }
    // Whether a dragged item of the kind may land here.
    bool accepts(int mediaType) const { return (m_acceptedMediaTypes & mediaType) != 0; }
    VMediaGroup* parentGroup() const { return m_parentGroup; }
    void setParentGroup(VMediaGroup* group) { m_parentGroup = group; }
    VMediaGroup* rootGroup() const override;
    bool isUnfold() const { return m_unfold; }
    void setUnfold(bool on) { m_unfold = on; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool on) { m_visible = on; }

    // Node list; a null node changes nothing.
    void addNode(VMediaListNodeItem* node);
    void insertNode(VMediaListNodeItem* node, int index);
    void appendMediaItem(VMediaItemBase* item);
    // Unlinks and returns the node; null when it is not here.
    VMediaListNodeItem* removeNode(VMediaListNodeItem* node);
    // Takes the node out; a sub-group is destroyed, an item keeps its group link.
    void eraseNode(VMediaListNodeItem* node);
    // Unlinks every node, sub-groups emptied first; deletes nothing.
    void clear();

    QList<VMediaListNodeItem*> nodes() const { return m_nodes; }
    QList<VMediaItemBase*> mediaItems(bool recursive) const;
    int nodeCount() const { return m_nodes.size(); }
    int subGroupCount() const;
    // Whether an item of this group (not of its sub-groups) has the path; "\"
    // and "/" are the same, letters are compared case-sensitively.
    bool containsPath(const QString& path) const;

    // Writes the group as a "MediaGroup" (top level) or "group" node with its
    // sub-groups and items.
    void save(VDataPack node) const;

    // A new sub-group of parent, inserted at index (appended at or past the end).
    static VMediaGroup* createMediaGroup(VMediaGroup* parent, const QString& name, int type, int index,
                                         const QString& guid);

private:
    void linkNode(VMediaListNodeItem* node, VMediaGroup* group);

    QString m_name;
    QList<VMediaListNodeItem*> m_nodes;
    int m_type = 0;
    int m_displayOrder = 0;
    int m_acceptedMediaTypes = -1;
    VMediaGroup* m_parentGroup = nullptr;
    QReadWriteLock m_nodesLock;
    bool m_unfold = false;
    bool m_visible = true;
};

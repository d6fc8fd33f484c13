#pragma once
// A node of the media library tree: a media item (kind 0) or a group (kind 1).

class VMediaGroup;

class VMediaListNodeItem
{
public:
    enum Kind : int { ItemNode = 0, GroupNode = 1 };
    explicit VMediaListNodeItem(int kind) : m_nodeKind(kind) {}
    virtual ~VMediaListNodeItem() = default;
    int nodeKind() const { return m_nodeKind; }
    // The top-level group above the node (a top-level group is its own root);
    // null for an item outside every group.
    virtual VMediaGroup* rootGroup() const = 0;

private:
    int m_nodeKind;
};

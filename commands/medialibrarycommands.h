#pragma once
// Commands that change the shape of the media library: deleting and renaming
// groups, removing and renaming items, and moving a node between groups. A
// LAN peer replays them so that its library keeps the same groups and items
// under the same guids. Adding groups and the always-open switch live with the
// other media commands (commands/mediacommands.h).

#include "commands/commandpattern.h"

namespace CmdImpl::Media {

// Deletes the group with its items and sub-groups; an unknown guid changes nothing.
class DeleteGroup : public VCommand
{
public:
    enum { Type = 202 };
    explicit DeleteGroup(const QString& groupGuid);
    explicit DeleteGroup(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override;
    int typeId() const override { return Type; }

private:
    QString m_deletedName;  // what the log says of it
    QString m_groupGuid;
};

// Gives the group a new name (announced as 1611).
class RenameGroup : public VCommand
{
public:
    enum { Type = 204 };
    RenameGroup(const QString& groupGuid, const QString& name);
    explicit RenameGroup(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override;
    int typeId() const override { return Type; }

private:
    QString m_oldName;
    QString m_groupGuid;
    QString m_name;
};

// Moves an item or a sub-group from one group into another at an index (-1:
// at the end). The issuing host has moved the node already, so only peers
// apply it.
class MoveTo : public VCommand
{
public:
    enum { Type = 206 };
    MoveTo(const QString& nodeGuid, const QString& fromGroupGuid, const QString& toGroupGuid, int index);
    explicit MoveTo(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Text}, {ArgKind::Int}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_movedText;
    QString m_nodeGuid;
    QString m_fromGuid;
    QString m_toGuid;
    int m_index = -1;
};

// Removes an item from the library; an item in use stays where it is.
class Remove : public VCommand
{
public:
    enum { Type = 243 };
    explicit Remove(const QString& mediaGuid);
    explicit Remove(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override;
    int typeId() const override { return Type; }

private:
    QString m_removedText;
    bool m_removed = false;
    QString m_mediaGuid;
};

// Renames an item (cut to 128 characters; users told, 1604 posted).
class Rename : public VCommand
{
public:
    enum { Type = 244 };
    Rename(const QString& mediaGuid, const QString& name);
    explicit Rename(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override;
    int typeId() const override { return Type; }

private:
    QString m_oldName;
    QString m_kindText;
    QString m_mediaGuid;
    QString m_name;
};

}  // namespace CmdImpl::Media

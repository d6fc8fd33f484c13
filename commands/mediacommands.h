#pragma once
// Commands on the media library: adding a file or a group, and keeping a
// single-core item's engine media open. Installed at start-up as the
// library's and the items' ways of running them.

#include "commands/commandpattern.h"

class VMediaGroup;
class VMediaItemBase;

namespace CmdImpl::Media {

// Groups of the library nest at most this many levels deep (a top group is
// level 1); a command that would nest them deeper is refused (logged). As deep
// as a saved library may nest, so a folder import (32 levels) and any library
// that loads can be made again by commands.
constexpr int kMaxGroupLevels = 64;
// The level of group (0 for none).
int groupLevel(const VMediaGroup* group);
// The levels group and the sub-groups below it span (1 without sub-groups).
int groupHeight(const VMediaGroup* group);

// Adds a group under a guid chosen by the caller. Result: the group (null when
// none could be made).
class AddGroup : public VCommand
{
public:
    enum { Type = 201 };
    AddGroup(const QString& name, const QString& guid, int type, VMediaGroup* parent, int index, bool unfold = false,
             bool visible = true);
    explicit AddGroup(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Int},         {ArgKind::Text},
                {ArgKind::Int},  {ArgKind::Bool, false}, {ArgKind::Bool, false}};
    }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }
    Any result() const override;

    // Runs the command and gives the group it made, or null.
    static VMediaGroup* run(const QString& name, const QString& guid, int type, VMediaGroup* parent, int index,
                            bool unfold = false, bool visible = true);

private:
    QString m_name;
    QString m_guid;
    int m_type = 1;
    VMediaGroup* m_parent = nullptr;
    int m_index = -1;
    bool m_unfold = false;
    bool m_visible = true;
    VMediaGroup* m_created = nullptr;
};

// Adds files to the group of that guid, each under its resource id; the
// files' sizes are taken when the command is built. Paths whose suffix names
// no media kind, or whose id is in use, are skipped; replayed from a peer,
// 1617 and 1618 frame the batch (the issuing panel frames its own). Result:
// the item of the last file added (null when none was).
class AddFile : public VCommand
{
public:
    enum { Type = 212 };
    AddFile(const QString& groupGuid, const QString& path, const QString& resourceId);
    // One resource id per path, in the same order.
    AddFile(const QString& groupGuid, const QStringList& paths, const QStringList& resourceIds);
    explicit AddFile(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Text}, {ArgKind::TextList}, {ArgKind::Child}, {ArgKind::Child, false}};
    }
    static QString checkValues(const VDataPack& pack);
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }
    Any result() const override;

private:
    QStringList m_addedNames;  // what the log says was added
    QString m_groupGuid;
    QStringList m_paths;
    QList<QString> m_resourceIds;
    QList<qint64> m_sizes;
    VMediaItemBase* m_created = nullptr;
};

// Keeps (or stops keeping) the engine media of a single-core item open.
class SetAlwaysOpen : public VCommand
{
public:
    enum { Type = 249 };
    SetAlwaysOpen(const QString& mediaGuid, bool on);
    explicit SetAlwaysOpen(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Bool}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_itemText;
    QString m_mediaGuid;
    bool m_on = false;
};

// Makes the media library and the media items run the commands above.
void installMediaCommandServices();

}  // namespace CmdImpl::Media

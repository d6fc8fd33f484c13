#pragma once
// Commands that exchange what a file item shows or the engine media behind
// it: the file replacement pair (make the new item, then bring it in and take
// the old one away), new engine media for one item or a batch, and the
// re-creation of a capture device's source.

#include "commands/commandpattern.h"
#include "core/pointrect.h"

#include <QList>
#include <QString>

class VMediaItemBase;
class VProgramFileItemBase;
class VProgramLayerItem;

namespace CmdImpl::ProgramFile {

// Makes the file item that replaces an old one: right after it in its layer,
// with its render rect switched off, or, without an old item, a plain new
// item at the placement. Brackets the replacement with bus 1287 (and 1288
// when nothing was made). Result: the new item (null when none was made).
class ReplaceBegin : public VCommand
{
public:
    enum { Type = 505 };
    ReplaceBegin(const QString& newGuid, const QString& oldGuid, VProgramLayerItem* layer, VMediaItemBase* media,
                 const QString& programGuid, const PointRect& placement, bool flag);
    explicit ReplaceBegin(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Text}, {ArgKind::Text},
                {ArgKind::Text}, {ArgKind::Bool}, {ArgKind::Text}};
    }
    static QString checkValues(const VDataPack& pack) { return placementArgOutOfRange(pack, 6); }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }
    Any result() const override;

private:
    QString m_oldText;
    QString m_newGuid;
    QString m_oldGuid;
    VMediaItemBase* m_media = nullptr;
    VProgramLayerItem* m_layer = nullptr;
    QString m_programGuid;
    bool m_flag = false;
    PointRect m_placement;
    VProgramFileItemBase* m_created = nullptr;
};

// Brings the new item in and takes the old one away: at once in pre-edit mode
// or while a batch replaces, else through the configured switch effect.
class ReplaceEnd : public VCommand
{
public:
    enum { Type = 506 };
    ReplaceEnd(const QString& oldGuid, VProgramFileItemBase* created);
    explicit ReplaceEnd(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}}; }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_oldGuid;
    VProgramFileItemBase* m_created = nullptr;
};

// Gives a file item (and its clones) a new engine media of its own.
class ReplaceNewCore : public VCommand
{
public:
    enum { Type = 527 };
    explicit ReplaceNewCore(const QString& guid);
    explicit ReplaceNewCore(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}}; }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_guid;
};

// Gives several file items new engine media; replayed on a role-2 peer it
// renews that peer's current edit program instead.
class BatchReplaceNewCore : public VCommand
{
public:
    enum { Type = 528 };
    explicit BatchReplaceNewCore(const QList<QString>& guids);
    explicit BatchReplaceNewCore(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Child}}; }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QList<QString> m_guids;
};

// Fills the program manager's copying of play settings into a replacement.
void installFileReplaceServices();

// Closes and reopens the capture source of a capture-device file item.
class DeviceRefreshCore : public VCommand
{
public:
    enum { Type = 526 };
    explicit DeviceRefreshCore(const QString& guid);
    explicit DeviceRefreshCore(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}}; }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_guid;
};

}  // namespace CmdImpl::ProgramFile

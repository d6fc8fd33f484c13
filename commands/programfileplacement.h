#pragma once
// Commands that put media on the layers of a program and change where, in
// which order and how firmly file items sit there: add, clone, remove, move
// to another layer, move and turn render rects, reorder, lock.

#include "commands/commandpattern.h"
#include "core/pointrect.h"

#include <QList>
#include <QString>

class VMediaItemBase;
class VProgramFileItemBase;
class VProgramLayerItem;

namespace CmdImpl::ProgramFile {

// A media item dropped on a layer becomes a new file item under a guid chosen
// when the command is built, with the Hsla, Clip and Border effects present
// and switched off. Result: the new item (null when none was made).
class Add : public VCommand
{
public:
    enum { Type = 501 };
    Add(VMediaItemBase* media, VProgramLayerItem* layer, const PointRect& placement, int baseTime);
    explicit Add(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Text}, {ArgKind::Text}, {ArgKind::Int}};
    }
    static QString checkValues(const VDataPack& pack) { return placementArgOutOfRange(pack, 3); }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }
    Any result() const override;

    QString fileGuid() const { return m_guid; }

private:
    QString m_guid;
    VMediaItemBase* m_media = nullptr;
    VProgramLayerItem* m_layer = nullptr;
    PointRect m_placement;
    int m_baseTime = 0;
    VProgramFileItemBase* m_created = nullptr;
};

// A clone of a file item on the same engine media, 100 to the right of and
// 100 below its source, with the source's effects. Result: the clone.
class Clone : public VCommand
{
public:
    enum { Type = 522 };
    Clone(const QString& guid, VProgramFileItemBase* source, VProgramLayerItem* layer, int enabled);
    explicit Clone(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Text}, {ArgKind::Bool}, {ArgKind::Text}};
    }
    static QString checkValues(const VDataPack& pack) { return placementArgOutOfRange(pack, 2); }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }
    Any result() const override;

private:
    QString m_guid;
    VProgramFileItemBase* m_source = nullptr;
    QString m_placement;
    bool m_enabled = true;
    QString m_layerGuid = QStringLiteral("invalid");
    VProgramFileItemBase* m_created = nullptr;
};

class Remove : public VCommand
{
public:
    enum { Type = 503 };
    explicit Remove(const QString& guid);
    explicit Remove(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_removedText;
    QString m_guid;
};

// Moves a file item into another layer; announces it (1259, synchronously).
class MoveLayer : public VCommand
{
public:
    enum { Type = 504 };
    MoveLayer(VProgramFileItemBase* item, VProgramLayerItem* layer);
    explicit MoveLayer(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VProgramFileItemBase* m_item = nullptr;
    VProgramLayerItem* m_layer = nullptr;
};

// Places and turns the first render rects of several file items; the tablet
// server hears of the moved items.
class ChangeRenderRect : public VCommand
{
public:
    enum { Type = 508 };
    struct Entry
    {
        QString guid;
        PointRect placement;
        float angle = 0;
    };
    explicit ChangeRenderRect(const QList<Entry>& entries);
    explicit ChangeRenderRect(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Child}, {ArgKind::Child}, {ArgKind::Child}}; }
    // Every placement within the canvas limits, every angle a finite number.
    static QString checkValues(const VDataPack& pack);
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QStringList m_movedTexts;
    QList<QString> m_guids;
    QList<QString> m_placements;
    QList<float> m_angles;
};

// Moves a file item to a place in its layer's order and in the engine;
// announces the program-wide old and new indexes (1281, synchronously).
class SetRenderLevel : public VCommand
{
public:
    enum { Type = 507 };
    SetRenderLevel(const QString& guid, int position);
    explicit SetRenderLevel(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Int}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_itemText;  // set when the item moved
    QString m_guid;
    int m_position = 0;
};

class Lock : public VCommand
{
public:
    enum { Type = 523 };
    Lock(const QString& guid, bool locked);
    explicit Lock(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Bool}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_itemText;
    QString m_guid;
    bool m_locked = false;
};

}  // namespace CmdImpl::ProgramFile

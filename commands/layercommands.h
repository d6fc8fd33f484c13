#pragma once
// Commands on the layers of a program: add, remove, change attributes, move.

#include "commands/commandpattern.h"
#include "core/programrecords.h"

class VProgramItem;
class VProgramLayerItem;

namespace CmdImpl::Layer {

// Adds a layer under a guid chosen when the command is built, so that a peer
// creates its layer under the same guid. Result: the new layer.
class Add : public VCommand
{
public:
    enum { Type = 451 };
    Add(VProgramItem* program, const QString& layerName, int position);
    explicit Add(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Text}, {ArgKind::Int}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }
    Any result() const override;

    QString layerGuid() const { return m_layerGuid; }

private:
    VProgramItem* m_program = nullptr;
    QString m_layerGuid;
    QString m_layerName;
    int m_position = -1;
    VProgramLayerItem* m_created = nullptr;
};

class Remove : public VCommand
{
public:
    enum { Type = 452 };
    explicit Remove(VProgramLayerItem* layer);
    explicit Remove(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_removedName;
    VProgramLayerItem* m_layer = nullptr;
};

// Applies a layer attribute record; received without one, the preset record.
class Change : public VCommand
{
public:
    enum { Type = 453 };
    Change(VProgramLayerItem* layer, const st_LayerInfoStru& attributes);
    explicit Change(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Child, false}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VProgramLayerItem* m_layer = nullptr;
    st_LayerInfoStru m_attributes;
};

// Moves a layer within its program and announces it (1283, synchronously).
class Move : public VCommand
{
public:
    enum { Type = 455 };
    Move(VProgramLayerItem* layer, int position);
    explicit Move(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Int}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VProgramLayerItem* m_layer = nullptr;
    int m_position = 0;
};

}  // namespace CmdImpl::Layer

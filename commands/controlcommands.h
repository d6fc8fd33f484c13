#pragma once
// Commands on the cues of a layer (control items): add, remove, move to
// another layer, change.

#include "commands/commandpattern.h"

class VControlItem;
class VProgramLayerItem;

namespace CmdImpl::Control {

// Creates a cue on a layer under a guid chosen when the command is built, so
// that a peer creates its cue under the same guid. A label takes its
// program's next free label name; other cues are unnamed. Announces 1264.
class Add : public VCommand
{
public:
    enum { Type = 318 };
    Add(VProgramLayerItem* layer, int controlType, int offsetTime);
    explicit Add(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Int, false}, {ArgKind::Int, false}, {ArgKind::Text, false}};
    }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

    QString controlGuid() const { return m_controlGuid; }
    QString controlName() const { return m_controlName; }

private:
    VProgramLayerItem* m_layer = nullptr;
    QString m_controlGuid;
    int m_controlType = 0;
    int m_offsetTime = 0;
    QString m_controlName;
};

// Announces 1265 while the cue still exists, then destroys it.
class Remove : public VCommand
{
public:
    enum { Type = 319 };
    explicit Remove(VControlItem* control);
    explicit Remove(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}}; }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VControlItem* m_control = nullptr;
};

// Moves a cue to another layer; announces 1267 with the cue and its former layer.
class ChangeLayer : public VCommand
{
public:
    enum { Type = 320 };
    ChangeLayer(VControlItem* control, VProgramLayerItem* newLayer);
    explicit ChangeLayer(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}}; }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VControlItem* m_control = nullptr;
    VProgramLayerItem* m_newLayer = nullptr;
};

// Carries a cue as it is now (its "ctrl" node). The host that changed the cue
// only announces it (1266); a peer first loads the node into its own cue.
class ChangeControl : public VCommand
{
public:
    enum { Type = 321 };
    explicit ChangeControl(VControlItem* control);
    explicit ChangeControl(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Child}}; }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

    VDataPack snapshot() const { return m_controlSnapshot; }

private:
    VControlItem* m_control = nullptr;
    VDataPack m_controlSnapshot;
};

}  // namespace CmdImpl::Control

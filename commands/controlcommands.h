#pragma once
// Commands on the cues of a layer (control items): add, remove, move to
// another layer, change. Each needs live targets: one naming the null guid,
// or an object that is not here, is refused before it runs.

#include "commands/commandpattern.h"

class VControlItem;
class VProgramLayerItem;

namespace CmdImpl::Control {

// The base of the cue commands: targets that must be there.
class CueCommand : public VCommand
{
protected:
    CueCommand() = default;
    explicit CueCommand(VDataPack pack) : VCommand(std::move(pack)) {}

    // After addTarget on the same field: a null target is refused too.
    template <class T>
    void requireTarget(T*& field, int index)
    {
        T** slot = &field;
        appendPrecondition([this, slot, index] {
            if (!*slot)
                logTargetGone(index, kNullObjectGuid);
            return *slot != nullptr;
        });
    }
};

// Creates a cue on a layer under a guid chosen when the command is built, so
// that a peer creates its cue under the same guid. A label takes its
// program's next free label name; other cues are unnamed. Announces 1264.
// Refused before it runs without a live layer or with a guid in use.
class Add : public CueCommand
{
public:
    enum { Type = 318 };
    Add(VProgramLayerItem* layer, int controlType, int offsetTime);
    explicit Add(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Int}, {ArgKind::Int}, {ArgKind::Text, false}};
    }
    static QString checkValues(const VDataPack& pack);
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

    QString controlGuid() const { return m_controlGuid; }
    QString controlName() const { return m_controlName; }

private:
    void addPreconditions();
    VProgramLayerItem* m_layer = nullptr;
    QString m_controlGuid;
    int m_controlType = 0;
    int m_offsetTime = 0;
    QString m_controlName;
};

// Announces 1265 while the cue still exists, then destroys it.
class Remove : public CueCommand
{
public:
    enum { Type = 319 };
    explicit Remove(VControlItem* control);
    explicit Remove(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}}; }
    static QString checkValues(const VDataPack& pack);
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_layerName;
    VControlItem* m_control = nullptr;
};

// Moves a cue to another layer; announces 1267 with the cue and its former layer.
class ChangeLayer : public CueCommand
{
public:
    enum { Type = 320 };
    ChangeLayer(VControlItem* control, VProgramLayerItem* newLayer);
    explicit ChangeLayer(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}}; }
    static QString checkValues(const VDataPack& pack);
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VControlItem* m_control = nullptr;
    VProgramLayerItem* m_newLayer = nullptr;
};

// Carries a cue as it is now (its "ctrl" node). The host that changed the cue
// only announces it (1266); a peer first loads the node into its own cue. A
// peer's node must be a "ctrl" node of that same cue.
class ChangeControl : public CueCommand
{
public:
    enum { Type = 321 };
    explicit ChangeControl(VControlItem* control);
    explicit ChangeControl(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Child}}; }
    static QString checkValues(const VDataPack& pack);
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

    VDataPack snapshot() const { return m_controlSnapshot; }

private:
    VControlItem* m_control = nullptr;
    VDataPack m_controlSnapshot;
};

}  // namespace CmdImpl::Control

#pragma once
// The engine's master clock (clock source and, on a backup, the base-time
// phase it aligns its rendering to) and the key-framed time-line effects of
// file items (switch one on or off, carry its key points to the peers).

#include "commands/commandpattern.h"

class VProgramFileItemBase;

namespace CmdImpl::Core {

// 0 the hardware time device, 1 the network clock.
class SetClockType : public VCommand
{
public:
    enum { Type = 52 };
    explicit SetClockType(int clockType);
    explicit SetClockType(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Int, false}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    int m_clockType = 1;
};

// Only ever received from a LAN peer: the base time within the second (ms)
// that this backup aligns its render ticks to. Run locally it does nothing.
class SetRenderBaseTime : public VCommand
{
public:
    enum { Type = 51 };
    explicit SetRenderBaseTime(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Int, false}}; }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    int m_baseTime = 0;
};

}  // namespace CmdImpl::Core

namespace CmdImpl::Effect {

constexpr int kVolumeEffect = 8;

// Adds or removes the file item's time-line effect of a type bit.
class EffectOnOff : public VCommand
{
public:
    enum { Type = 551 };
    EffectOnOff(VProgramFileItemBase* item, int effectType, bool on);
    explicit EffectOnOff(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Int, false}, {ArgKind::Bool, false}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VProgramFileItemBase* m_item = nullptr;
    int m_effectType = 0;
    bool m_on = false;
};

// Carries the key points of an item's effect, taken when it is built (the
// effect is created then when the item has none). The issuing side's effect
// already holds them; a peer loads them. The volume effect also has the item
// publish its change on both sides.
class EffectUpdate : public VCommand
{
public:
    enum { Type = 552 };
    EffectUpdate(VProgramFileItemBase* item, int effectType);
    explicit EffectUpdate(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Int, false}, {ArgKind::Child, false}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

    VDataPack values() const { return m_values; }

private:
    VProgramFileItemBase* m_item = nullptr;
    int m_effectType = 0;
    VDataPack m_values;
};

}  // namespace CmdImpl::Effect

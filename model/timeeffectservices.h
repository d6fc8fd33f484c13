#pragma once
// The key-framed time-line effects of file items (one effect per type bit on
// an item; type bit 8 is the volume effect), as the effect commands reach
// them. The effects subsystem installs the entries; unset ones are said once
// in the log when needed and do nothing.

#include "core/datapack.h"

#include <functional>

class VProgramFileItemBase;

struct VTimeEffectServices
{
    // Adds the item's effect of that type: an existing one is kept as it is, a
    // new one starts from the item's current values. notify: the item is told
    // (volume effect).
    std::function<void(VProgramFileItemBase* item, int typeBit, bool notify)> addEffect;
    // Deletes the item's effect of that type (nothing when it has none).
    std::function<void(VProgramFileItemBase* item, int typeBit, bool notify)> removeEffect;
    // Writes the key points of the item's effect of that type into out; false
    // when the item has no such effect.
    std::function<bool(VProgramFileItemBase* item, int typeBit, VDataPack out)> saveEffect;
    // Replaces the key points of the item's effect of that type; false when
    // the item has no such effect.
    std::function<bool(VProgramFileItemBase* item, int typeBit, const VDataPack& keyPoints)> loadEffect;
    // Copies the source's key-framed effects onto the clone (saved, then loaded).
    std::function<void(VProgramFileItemBase* source, VProgramFileItemBase* clone)> copyTimeEffects;
};

void setTimeEffectServices(VTimeEffectServices services);
VTimeEffectServices timeEffectServices();

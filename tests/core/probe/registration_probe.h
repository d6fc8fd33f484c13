#pragma once
// What the registration probe object registers.

// A media-type flag used by no real media kind.
constexpr int kProbeMediaType = 0x40000000;

extern int probeFactoryCalls;  // calls of the probe's media-info factory

#include <functional>
#include <memory>

// Hooks the hook probe registers with the ledger.
struct VProbeHooks
{
    std::function<int()> answer;
    std::function<void(int)> report;
};
VProbeHooks& probeHooks();
std::unique_ptr<VProbeHooks>& probeHookOwner();  // empty until a test makes it
std::function<void()>& probeSingleHook();

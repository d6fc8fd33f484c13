// Hook registrations in an object file the tests never refer to: the ledger
// test finds them, which shows that registrations beside a struct's storage
// reach every program that links the struct's library.
#include "core/hookledger.h"
#include "probe/registration_probe.h"

#include <memory>

VProbeHooks& probeHooks()
{
    static VProbeHooks hooks;
    return hooks;
}

std::unique_ptr<VProbeHooks>& probeHookOwner()
{
    static std::unique_ptr<VProbeHooks> owner;
    return owner;
}

std::function<void()>& probeSingleHook()
{
    static std::function<void()> hook;
    return hook;
}

namespace {

const VHookGroup kProbeHooks("probe.hooks", []() -> decltype(auto) { return probeHooks(); },
                             OST_HOOK(VProbeHooks, answer), OST_HOOK(VProbeHooks, report));
// Read through its owner, which the ledger never creates.
const VHookGroup kOwnedHooks("probe.owned", [] { return probeHookOwner().get(); }, OST_HOOK(VProbeHooks, answer));
const VHookGroup kSingleHook("probe.single", []() -> decltype(auto) { return probeSingleHook(); });

}  // namespace

#include "core/shortcutservice.h"

#include "core/hookledger.h"

// Callers must test a member before calling it, since an empty std::function throws.
VShortcutServices& shortcutServices()
{
    static VShortcutServices services;
    return services;
}


// The hooks above, in the hook ledger.
namespace {

// The decltype(auto) return passes on the reference; plain auto would copy the services.
const VHookGroup kCoreShortcutHooks(
    "core.shortcuts",
    []() -> decltype(auto) { return shortcutServices(); },
    OST_HOOK(VShortcutServices, add),
    OST_HOOK(VShortcutServices, remove),
    OST_HOOK(VShortcutServices, containsKey));

}  // namespace

/*
 * Holds the one set of browser hooks, built on the first call, and lists both fields in a named
 * hook group.
 */
#include "core/hookledger.h"
#include "media/web/browserview.h"

VWebPageServices& webPageServices()
{
    static VWebPageServices services;
    return services;
}

namespace {

const VHookGroup kWebPageHooks("media.webPage", []() -> decltype(auto) { return webPageServices(); },
                               OST_HOOK(VWebPageServices, fromState),
                               OST_HOOK(VWebPageServices, hideOffscreen));

}  // namespace

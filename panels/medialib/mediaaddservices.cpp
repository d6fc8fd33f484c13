/*
 * Holds the single set of add-operation hooks and enters its members by name in a hook group under
 * "panels.mediaAdd".
 */
#include "panels/medialib/mediaaddservices.h"

#include "core/hookledger.h"

VMediaAddServices& mediaAddServices()
{
    // Built on the first call, so code that runs during static initialization in another source
    // file can already use it.
    static VMediaAddServices services;
    return services;
}


// The hooks above, in the hook ledger.
namespace {

// The decltype(auto) keeps the reference that mediaAddServices() returns; plain auto would make
// the lambda return a copy of the set.
const VHookGroup kPanelsMediaAddHooks(
    "panels.mediaAdd",
    []() -> decltype(auto) { return mediaAddServices(); },
    OST_HOOK(VMediaAddServices, subtitleEditor),
    OST_HOOK(VMediaAddServices, captureDeviceCount),
    OST_HOOK(VMediaAddServices, captureDialog),
    OST_HOOK(VMediaAddServices, streamAddressDialog),
    OST_HOOK(VMediaAddServices, checkStreamAddress),
    OST_HOOK(VMediaAddServices, ndiChooser),
    OST_HOOK(VMediaAddServices, playlistDialog),
    OST_HOOK(VMediaAddServices, browserDialog),
    OST_HOOK(VMediaAddServices, addSubtitle),
    OST_HOOK(VMediaAddServices, addScreenShots),
    OST_HOOK(VMediaAddServices, addCapDev),
    OST_HOOK(VMediaAddServices, addNetLiveStream),
    OST_HOOK(VMediaAddServices, addNdi),
    OST_HOOK(VMediaAddServices, addPlaylist),
    OST_HOOK(VMediaAddServices, setPlaylistTimes),
    OST_HOOK(VMediaAddServices, addWebBrowser),
    OST_HOOK(VMediaAddServices, setImageAutoOptimize),
    OST_HOOK(VMediaAddServices, optimizeAllImage),
    OST_HOOK(VMediaAddServices, cancelImageOptimize));

}  // namespace

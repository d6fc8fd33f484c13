/*
 * Holds the one set of page hooks that the media library calls, runs a page through its hook, and
 * logs a missing hook once per name.
 */
#include "panels/medialib/mediapageservices.h"

#include "core/hookledger.h"

#include <QDebug>
#include <QSet>

VMediaPageServices& mediaPageServices()
{
    static VMediaPageServices services;
    return services;
}

namespace MediaPages {

void logUnset(const char* name)
{
    static QSet<QByteArray> logged;
    // Names are compared by their text, not by pointer, so equal literals from different places
    // count as one.
    if (logged.contains(name))
        return;
    logged.insert(name);
    qWarning() << "media library:" << name << "is not connected";
}

bool run(const VMediaPageHook& hook, const char* name, QWidget* parent, VMediaItemBase* item,
         const VPageFrame& frame)
{
    if (!hook) {
        logUnset(name);
        return false;
    }
    return hook(parent, item, frame);
}

}  // namespace MediaPages


// The hooks above, in the hook ledger.
namespace {

// The accessor returns a reference, so the ledger is given the live hooks and not a copy.
const VHookGroup kPanelsMediaPagesHooks(
    "panels.mediaPages",
    []() -> decltype(auto) { return mediaPageServices(); },
    OST_HOOK(VMediaPageServices, subtitlePage),
    OST_HOOK(VMediaPageServices, subtitleSetting),
    OST_HOOK(VMediaPageServices, isPictureOptimized),
    OST_HOOK(VMediaPageServices, pictureOptPage),
    OST_HOOK(VMediaPageServices, needsOptimize),
    OST_HOOK(VMediaPageServices, optimizeOneImage),
    OST_HOOK(VMediaPageServices, autoHideTip),
    OST_HOOK(VMediaPageServices, errorPage));

}  // namespace

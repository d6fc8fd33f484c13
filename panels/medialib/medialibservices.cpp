/*
 * Keeps one table of hooks to the preplan group list and wraps each in a function that copes with
 * an unset hook by logging and returning a neutral value. A ledger entry lists the same hooks.
 */
#include "panels/medialib/medialibservices.h"

#include "core/hookledger.h"

#include <QDebug>

// Built on first use, so static initialisers elsewhere can reach it too.
VMediaLibServices& mediaLibServices()
{
    static VMediaLibServices services;
    return services;
}

namespace MediaLib {

bool isMainKvGroupCurrent()
{
    const auto& hook = mediaLibServices().isMainKvGroupCurrent;
    if (!hook) {
        qDebug() << "media library: the preplan group list is not connected (main key-visual group)";
        return false;
    }
    return hook();
}

QString currentPrePlanGroupName()
{
    const auto& hook = mediaLibServices().currentPrePlanGroupName;
    if (!hook) {
        qDebug() << "media library: the preplan group list is not connected (current group name)";
        return {};
    }
    return hook();
}

void setPictureMainKv(bool on)
{
    const auto& hook = mediaLibServices().setPictureMainKv;
    if (!hook) {
        qDebug() << "media library: the preplan group list is not connected (picture main key visual)";
        return;
    }
    hook(on);
}

} // namespace MediaLib


// The hooks above, in the hook ledger.
namespace {

// decltype(auto) keeps the reference, where plain auto would copy the table. A new hook needs its
// own OST_HOOK line to be listed.
const VHookGroup kPanelsMediaLibHooks(
    "panels.mediaLib",
    []() -> decltype(auto) { return mediaLibServices(); },
    OST_HOOK(VMediaLibServices, isMainKvGroupCurrent),
    OST_HOOK(VMediaLibServices, currentPrePlanGroupName),
    OST_HOOK(VMediaLibServices, setPictureMainKv));

}  // namespace

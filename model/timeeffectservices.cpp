/*
 * Holds the process-wide set of effect services behind a mutex, replaced as a whole by the setter
 * and handed out as a copy.
 */
#include "model/timeeffectservices.h"

#include "core/hookledger.h"

#include <QMutex>

namespace {
QMutex g_mutex;
VTimeEffectServices g_services;
}  // namespace

void setTimeEffectServices(VTimeEffectServices services)
{
    QMutexLocker locker(&g_mutex);
    g_services = std::move(services);
}

VTimeEffectServices timeEffectServices()
{
    QMutexLocker locker(&g_mutex);
    // Callers run the copied functions after the mutex is released, so a service may itself ask
    // for the services.
    return g_services;
}


// The hooks above, in the hook ledger.
namespace {

const VHookGroup kModelTimeEffectsHooks(
    "model.timeEffects",
    [] { return timeEffectServices(); },
    OST_HOOK(VTimeEffectServices, addEffect),
    OST_HOOK(VTimeEffectServices, removeEffect),
    OST_HOOK(VTimeEffectServices, saveEffect),
    OST_HOOK(VTimeEffectServices, loadEffect),
    OST_HOOK(VTimeEffectServices, copyTimeEffects));

}  // namespace

#include "model/timeeffectservices.h"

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
    return g_services;
}

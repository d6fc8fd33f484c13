// A prize draw's engine cores, one per display mode, shared by every lottery
// file item that shows that mode; the layer images served to the engine; and
// the step that sizes a layer to the rect it is shown in on the canvas.

#include "core/invoker.h"
#include "core/safeobject.h"
#include "media/lottery/lotterydisplayuser.h"
#include "media/lottery/lotteryevents.h"
#include "media/lottery/lotterymediaitem.h"

#include <QDebug>
#include <QLineF>
#include <QMutexLocker>

#include <cmath>

namespace {

constexpr int kModes = 3;

bool isMode(int mode)
{
    return mode >= 0 && mode < kModes;
}

}  // namespace

int VLotteryMediaItem::openCore(VEngineObject* core)
{
    return openMemoryImageCore(core, *m_info);
}

VEngineObject* VLotteryMediaItem::acquireCore(VCoreMediaUser* user)
{
    auto* display = dynamic_cast<VLotteryDisplayUser*>(user);
    if (!display)
        return nullptr;
    const int mode = display->lotteryDisplayMode();
    if (!isMode(mode)) {
        qWarning() << "VLotteryMediaItem: no layer for display mode" << mode;
        return nullptr;
    }
    {
        QWriteLocker locker(&m_lock);
        const auto it = m_data->coreByMode.find(mode);
        if (it != m_data->coreByMode.end() && it->second) {
            m_cores[it->second].append(user);
            return it->second;
        }
    }
    // Made outside the lock: creating and opening a core may report back to this item.
    VEngineObject* core = createCore();
    {
        QWriteLocker locker(&m_lock);
        // A failed creation leaves the entry empty; the next acquire tries again.
        m_data->coreByMode[mode] = core;
        if (!core)
            return nullptr;
        m_cores[core].append(user);
    }
    VCoreRegistry::instance().registerCore(core, this);
    return core;
}

void VLotteryMediaItem::releaseCore(VCoreMediaUser* user, VEngineObject* core)
{
    if (!user || !core)
        return;
    {
        QWriteLocker locker(&m_lock);
        const auto it = m_cores.find(core);
        if (it == m_cores.end())
            return;
        it->second.removeOne(user);
        if (!it->second.isEmpty())
            return;
        m_cores.erase(it);
        for (auto mode = m_data->coreByMode.begin(); mode != m_data->coreByMode.end(); ++mode)
            if (mode->second == core) {
                m_data->coreByMode.erase(mode);
                break;
            }
        VCoreRegistry::instance().unregisterCore(core);
    }
    // Closing stops the core's request thread; only then is its picture let go.
    closeCore(core);
    std::lock_guard<std::mutex> locker(m_handedMutex);
    m_handed.erase(core);
}

void VLotteryMediaItem::produceMemoryImage(VEngineObject* core, VMemoryImageRequest& request, bool)
{
    getMemoryImage(core, request);
}

void VLotteryMediaItem::getMemoryImage(VEngineObject* core, VMemoryImageRequest& request)
{
    int mode = 0;
    {
        QReadLocker locker(&m_lock);
        for (const auto& [m, c] : m_data->coreByMode)
            if (c == core) {
                mode = m;
                break;
            }
    }
    // The layer follows the size of its rect on the canvas; however many
    // requests come, one step per core waits on the main thread.
    const VSafeObject* self = this;
    InvokerHelper::instance()->invokeUnique(core, [this, self, core, mode] {
        if (VSafeObjectRegistry::instance().isAlive(self))
            updateLayerGeometry(core, mode);
    });

    QImage picture;
    {
        QMutexLocker locker(&m_data->mutex);
        if (mode >= m_data->layers.size())
            return;
        VLotteryLayer& layer = m_data->layers[mode];
        if (layer.image.size() != layer.size && !layer.size.isEmpty()) {
            layer.image = QImage(layer.size, mode == 0 ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied);
            // A new image starts transparent: the rolling view with nobody left keeps it as it is.
            layer.image.fill(Qt::transparent);
        }
        if (layer.image.isNull())
            return;
        // Every request repaints its layer, still or moving.
        if (layer.painter)
            layer.painter(layer.image);
        layer.painted = true;
        // A shared copy: the next painting of the layer (on either thread)
        // detaches the layer from it, so these pixels never change under the engine.
        picture = layer.image;
    }

    std::lock_guard<std::mutex> locker(m_handedMutex);
    QImage& handed = m_handed[core];
    handed = picture;
    fillStillImageRequest(request, handed);
}

void VLotteryMediaItem::updateLayerGeometry(VEngineObject* core, int mode)
{
    if (!VSafeObjectRegistry::instance().isAlive(this) || !isMode(mode))
        return;
    // Users come and go on this thread only, so the copy stays valid while
    // they are asked; the core lock is not held over a user's operation.
    const QList<VCoreMediaUser*> users = usersOfCore(core);
    if (users.isEmpty())
        return;
    auto* first = dynamic_cast<VLotteryDisplayUser*>(users.first());
    PointRect quad;
    if (!first || !first->lotteryDestination(quad))
        return;
    // The lengths of the bottom and left edges: a turned rect keeps its own size.
    const int w = int(std::trunc(QLineF(quad.bottomLeft(), quad.bottomRight()).length()));
    const int h = int(std::trunc(QLineF(quad.topLeft(), quad.bottomLeft()).length()));
    if (w <= 0 || h <= 0)
        return;  // a collapsed rect shows nothing; the layer keeps its size
    for (VCoreMediaUser* user : users)
        if (auto* display = dynamic_cast<VLotteryDisplayUser*>(user))
            display->showLotterySource(w, h);
    {
        QMutexLocker drawLocker(&m_data->mutex);
        if (mode < m_data->layers.size())
            m_data->layers[mode].size = QSize(w, h);
    }
    // The list states check the fit for the new size, without repainting.
    EventPtr check;
    if (mode == 1)
        check = EventPtr(new LotteryFinishOnceEvent);
    else if (mode == 2)
        check = EventPtr(new LotteryFinishOnceEvent2);
    if (check) {
        check->data = Any(1);
        m_machine.postEvent(check);
    }
}

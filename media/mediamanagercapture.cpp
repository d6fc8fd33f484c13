// The media manager's live capture kinds: capture devices, network video
// sources and the screen.
#include "media/devicemediaitem.h"
#include "media/mediamanager.h"
#include "media/ndimediaitem.h"
#include "media/screenshotmediaitem.h"

#include <QDebug>

// Shared last step of addCaptureDevice() and addNdiSource(). The item is initialized and marked as
// opening before it joins the group, and registered before runSetAlwaysOpen(), which is handed
// only the guid. announce() comes last, so listeners hear of an item that is already grouped and
// registered.
VMediaItemBase* VMediaManager::addHeldOpen(VCoreSingleCoreMediaItemBase* item, VMediaGroup* group)
{
    item->loadThumbnail();
    item->initialize();
    item->setInitState(InitOpening);
    group->addNode(item);
    registerItem(item);
    runSetAlwaysOpen(item->guid(), true);
    announce(item);
    return item;
}

VMediaItemBase* VMediaManager::addCaptureDevice(const QString& resourceId, VMediaGroup* group, int deviceIndex,
                                                const QString& option, const QString& settings)
{
    // Checked before the item is created, so a refusal has nothing to release.
    if (!group) {
        qWarning() << "VMediaManager::addCaptureDevice: no group";
        return nullptr;
    }
    return addHeldOpen(new VDeviceMediaItem(resourceId, deviceIndex, option, settings), group);
}

VMediaItemBase* VMediaManager::addNdiSource(const QString& resourceId, VMediaGroup* group, const QString& sourceText)
{
    if (!group) {
        qWarning() << "VMediaManager::addNdiSource: no group";
        return nullptr;
    }
    return addHeldOpen(new VNdiMediaItem(resourceId, sourceText), group);
}

VMediaItemBase* VMediaManager::addScreenShot(const QString& resourceId, VMediaGroup* group, const QString& source)
{
    Q_UNUSED(source);
    if (!group) {
        qWarning() << "VMediaManager::addScreenShot: no group";
        return nullptr;
    }
    // The screen item gets its area at construction and, unlike devices and network sources, is
    // neither marked InitOpening nor held open.
    auto* item = new VScreenShotMediaItem(resourceId, primaryScreenArea());
    item->loadThumbnail();
    item->initialize();
    group->addNode(item);
    registerItem(item);
    announce(item);
    return item;
}

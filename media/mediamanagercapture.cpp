// The media manager's live capture kinds: capture devices and the screen.
#include "media/devicemediaitem.h"
#include "media/mediamanager.h"
#include "media/screenshotmediaitem.h"

#include <QDebug>

VMediaItemBase* VMediaManager::addCaptureDevice(const QString& resourceId, VMediaGroup* group, int deviceIndex,
                                                const QString& option, const QString& settings)
{
    if (!group) {
        qWarning() << "VMediaManager::addCaptureDevice: no group";
        return nullptr;
    }
    auto* item = new VDeviceMediaItem(resourceId, deviceIndex, option, settings);
    item->loadThumbnail();
    item->initialize();
    item->setInitState(InitOpening);
    group->addNode(item);
    registerItem(item);
    if (const auto setAlwaysOpen = mediaItemServices().setAlwaysOpen)
        setAlwaysOpen(item->guid(), true);
    else
        item->setAlwaysOpen(true);
    announce(item);
    return item;
}

VMediaItemBase* VMediaManager::addScreenShot(const QString& resourceId, VMediaGroup* group, const QString& source)
{
    Q_UNUSED(source);
    if (!group) {
        qWarning() << "VMediaManager::addScreenShot: no group";
        return nullptr;
    }
    const QSize size = primaryScreenSize();
    auto* item = new VScreenShotMediaItem(resourceId, size.width(), size.height());
    item->loadThumbnail();
    item->initialize();
    group->addNode(item);
    registerItem(item);
    announce(item);
    return item;
}

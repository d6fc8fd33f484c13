// The media manager's creation of the clock kinds, the table, the prize draw
// and the web page, and the commands that tool tiles of generated kinds run.
#include "media/mediamanager.h"

#include "media/clockmediaitem.h"
#include "media/countdownmediaitem.h"
#include "media/lottery/lotterymediaitem.h"
#include "media/simulateclockmediaitem.h"
#include "media/table/tablemediaitem.h"
#include "media/web/browsermediaitem.h"
#include "media/web/browserview.h"

#include <QDebug>
#include <QMutex>

namespace {

// Guards the map behind entranceCommands(); both accessors below lock it before touching the map.
QMutex g_entranceMutex;
QMap<int, VMediaManager::EntranceCommand>& entranceCommands()
{
    static QMap<int, VMediaManager::EntranceCommand> commands;
    return commands;
}

// True means the caller must stop: the group is null, the id is empty, or an item already has the
// id. Callers ask before they construct the item, so a refusal creates none.
bool refuseTakenId(const VMediaManager* manager, const QString& resourceId, VMediaGroup* group)
{
    if (!group) {
        qWarning() << "VMediaManager: no group for the new item" << resourceId;
        return true;
    }
    if (resourceId.isEmpty() || manager->getMediaItem(resourceId)) {
        qWarning() << "VMediaManager: resource id" << resourceId << "is empty or in use; nothing added";
        return true;
    }
    return false;
}

}  // namespace

// A second registration for the same kind replaces the first.
void VMediaManager::registerEntranceCommand(int kind, EntranceCommand command)
{
    QMutexLocker locker(&g_entranceMutex);
    entranceCommands().insert(kind, std::move(command));
}

// The command is returned by value from under the lock, so the caller runs it without holding the
// mutex. A kind nobody registered gives a default-constructed command.
VMediaManager::EntranceCommand VMediaManager::entranceCommand(int kind)
{
    QMutexLocker locker(&g_entranceMutex);
    return entranceCommands().value(kind);
}

// Callers must have passed refuseTakenId() first, since neither group nor id is checked here. With
// initialize set, the work is handed to m_initPool only once the item is grouped and registered;
// otherwise no initialization is started here.
VMediaItemBase* VMediaManager::placeGenerated(VMediaItemBase* item, VMediaGroup* group, bool initialize)
{
    item->loadThumbnail();
    group->addNode(item);
    registerItem(item);
    if (initialize)
        item->startInitialize(&m_initPool);
    announce(item);
    return item;
}

VMediaItemBase* VMediaManager::addNumClock(const QString& resourceId, VMediaGroup* group)
{
    if (refuseTakenId(this, resourceId, group))
        return nullptr;
    return placeGenerated(new VNumClockMediaItem(resourceId), group, true);
}

VMediaItemBase* VMediaManager::addCountDown(const QString& resourceId, VMediaGroup* group, bool countDown)
{
    if (refuseTakenId(this, resourceId, group))
        return nullptr;
    return placeGenerated(new VCountDownMediaItem(resourceId, countDown ? 1 : 0), group, true);
}

VMediaItemBase* VMediaManager::addSimClock(const QString& resourceId, VMediaGroup* group)
{
    if (refuseTakenId(this, resourceId, group))
        return nullptr;
    return placeGenerated(new VSimulateClockMediaItem(resourceId), group, false);
}

VMediaItemBase* VMediaManager::addLottery(const QString& resourceId, VMediaGroup* group)
{
    if (refuseTakenId(this, resourceId, group))
        return nullptr;
    return placeGenerated(new VLotteryMediaItem(resourceId), group, false);
}

VMediaItemBase* VMediaManager::addTable(const QString& resourceId, VMediaGroup* group)
{
    if (refuseTakenId(this, resourceId, group))
        return nullptr;
    return placeGenerated(new VTableMediaItem(resourceId), group, false);
}

// Takes over the browser: on success the new item receives it, on a refused id or group it is
// scheduled for deletion. The caller must not use it after a null return. The browser is tested
// first because the refusal path dereferences it.
VMediaItemBase* VMediaManager::addWebPage(const QString& resourceId, VMediaGroup* group, VBrowserView* browser)
{
    if (!browser) {
        qWarning() << "VMediaManager::addWebPage: no browser for" << resourceId;
        return nullptr;
    }
    if (refuseTakenId(this, resourceId, group)) {
        browser->browserObject()->deleteLater();
        return nullptr;
    }
    auto* item = new VBrowserMediaItem(resourceId, browser);
    // Initialized directly rather than through m_initPool, and before the item becomes visible in
    // the group.
    item->initialize();
    group->addNode(item);
    registerItem(item);
    announce(item);
    return item;
}

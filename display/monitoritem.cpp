#include "display/monitoritem.h"

#include "model/videoplayerloader.h"

#include "engine/include/pellumar.h"

VMonitorItem::VMonitorItem(const QString& guid) : m_info(std::make_shared<st_MonitorInfoStru>())
{
    setGuid(guid);
    m_info->guid = guid;
}

VMonitorItem::~VMonitorItem()
{
    // A running engine looks at the displays again; one not started yet reads
    // them when it starts, so a screen going away never starts it.
    if (VVideoPlayerLoader::exists())
        if (pellumar::IVideoPlayerCOM* player = VVideoPlayerLoader::player())
            player->NotifyDisplayChange();
    m_info.reset();
    // The guid part unregisters and waits for readers in its own destructor.
}

void VMonitorItem::setInfo(const st_MonitorInfoStru& info)
{
    // Slicing assignment: only the screen fields, whatever record the item holds.
    m_info->st_MonitorInfoStru::operator=(info);
}

void VMonitorItem::setLocked(bool locked)
{
    if (locked == m_info->locked)
        return;
    m_info->locked = locked;
    if (VRenderRectBase* rect = rectAt(0))
        rect->setLocked(locked, true);
}

void VMonitorItem::save(VDataPack node) { m_info->save(node); }

VScreenItem::VScreenItem(const QString& guid) : VMonitorItem(guid) {}

R6MonitorItem::R6MonitorItem(const QString& guid) : VScreenItem(guid)
{
    m_r6Info = std::make_shared<st_R6MonitorInfoStru>(*m_info);
    m_info = m_r6Info;
}

void R6MonitorItem::setCardPort(int cardID, int portID)
{
    m_r6Info->cardID = cardID;
    m_r6Info->portID = portID;
}

bool isScreenItem(const VMonitorItem* item) { return dynamic_cast<const VScreenItem*>(item) != nullptr; }

bool isR6MonitorItem(const VMonitorItem* item) { return dynamic_cast<const R6MonitorItem*>(item) != nullptr; }

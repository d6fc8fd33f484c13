#pragma once
// The items of the display model: a display port (VMonitorItem, one output of
// the graphics card, shown by one output window), a screen laid over ports
// (VScreenItem) and a screen of the video processor (R6MonitorItem). Each holds
// its attribute record, the render rects other parts lay for it, and whether a
// pooled output window is bound to it. The display managers create, own and
// list them; everything else reaches them through a manager or by guid.

#include "core/safeobject.h"
#include "display/monitorinfo.h"
#include "model/renderrect.h"

#include <QObject>

#include <memory>

class VMonitorItem : public QObject, public VRenderRectOwner, public VSafeObject
{
    Q_OBJECT
public:
    // Registers the item under guid; the record starts with its defaults and
    // that guid.
    explicit VMonitorItem(const QString& guid);
    // Tells the engine the display set changed, then unregisters the guid
    // (waiting for readers).
    ~VMonitorItem() override;

    // The record itself; writers change the item.
    st_MonitorInfoStru& getInfo() { return *m_info; }
    const st_MonitorInfoStru& getInfo() const { return *m_info; }
    // Copies every screen field of info into the record (its guid field too);
    // the registered guid stays, processor fields are not touched.
    void setInfo(const st_MonitorInfoStru& info);
    // Stores the lock flag and hands a change to the item's first render rect.
    void setLocked(bool locked);

    // Writes the record into node (a processor screen writes its processor record).
    virtual void save(VDataPack node);

    bool hasOutputWindow() const { return m_hasOutputWindow; }
    void setHasOutputWindow(bool has) { m_hasOutputWindow = has; }

protected:
    std::shared_ptr<st_MonitorInfoStru> m_info;

private:
    bool m_hasOutputWindow = false;
};

class VScreenItem : public VMonitorItem
{
    Q_OBJECT
public:
    explicit VScreenItem(const QString& guid);
};

class R6MonitorItem : public VScreenItem
{
    Q_OBJECT
public:
    // As a screen; the record is then replaced by a processor record holding
    // the same screen fields, shared by both views.
    explicit R6MonitorItem(const QString& guid);

    const st_R6MonitorInfoStru& processorInfo() const { return *m_r6Info; }
    // Stores card and port; the card type stays.
    void setCardPort(int cardID, int portID);

private:
    std::shared_ptr<st_R6MonitorInfoStru> m_r6Info;
};

// A screen or a processor screen (false for a port and for null).
bool isScreenItem(const VMonitorItem* item);
bool isR6MonitorItem(const VMonitorItem* item);

#pragma once
// Commands on the output layout: adding a display port or a screen, removing
// or changing one, and changing one input or output port of a processor card.
// Ports and screens are named by guid texts; a new one takes the guid the
// caller gives, so a peer's copy bears the same guid.

#include "commands/commandpattern.h"
#include "display/monitorinfo.h"

#include <functional>
#include <memory>

class VMonitorItem;
class VScreenItem;

namespace CmdImpl::Monitor {

// What the processor card model provides. Unset, the port change is logged
// and nothing is sent.
struct VMonitorCommandServices
{
    // Sends the port record to the processor (kind 0 input, 1 output), stores
    // it in the card model and, with refresh, has the processor refresh.
    std::function<bool(const std::shared_ptr<st_R6Port>& port, int kind, bool refresh)> applyR6PortSettings;
};
void setMonitorCommandServices(VMonitorCommandServices services);
VMonitorCommandServices monitorCommandServices();

// What a port or screen record from a peer may hold: sizes of 0 to
// kMaxMonitorSide pixels, finite angles, placements within +-kMaxMonitorCoordinate,
// a shown-on display of -1 to 255. At most kMaxDisplayPorts display ports and
// kMaxScreens screens are made; a further add is refused (logged).
constexpr int kMaxMonitorSide = 32768;
constexpr double kMaxMonitorCoordinate = 1e6;
constexpr int kMaxDisplayPorts = 256;
constexpr int kMaxScreens = 256;
// What is wrong with the record child a monitor command's pack names at
// argument 1; empty when nothing is.
QString monitorRecordMismatch(const VDataPack& pack);

// Adds a display port and, when asked and fewer than three screens exist, a
// screen over it. A new port takes the guid at argument 0 (a live guid is
// refused). Result: the new port.
class AddMonitor : public VCommand
{
public:
    enum { Type = 701 };
    AddMonitor(const QString& guid, const st_MonitorInfoStru& record, bool withScreen);
    explicit AddMonitor(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Child}, {ArgKind::Bool, false}}; }
    static QString checkValues(const VDataPack& pack) { return monitorRecordMismatch(pack); }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }
    Any result() const override;

    const st_MonitorInfoStru& record() const { return m_record; }
    bool withScreen() const { return m_withScreen; }
    VMonitorItem* created() const { return m_created; }

private:
    QString m_guid;
    st_MonitorInfoStru m_record;
    bool m_withScreen = false;
    VMonitorItem* m_created = nullptr;
};

// Adds a screen. Result: the new screen.
class AddScreen : public VCommand
{
public:
    enum { Type = 702 };
    AddScreen(const QString& guid, const st_MonitorInfoStru& record);
    explicit AddScreen(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Child}}; }
    static QString checkValues(const VDataPack& pack) { return monitorRecordMismatch(pack); }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }
    Any result() const override;

    const st_MonitorInfoStru& record() const { return m_record; }
    VScreenItem* created() const { return m_created; }

private:
    QString m_guid;
    st_MonitorInfoStru m_record;
    VScreenItem* m_created = nullptr;
};

// Removes the port or screen the guid names; nothing when it names neither.
class Remove : public VCommand
{
public:
    enum { Type = 703 };
    explicit Remove(const QString& guid);
    explicit Remove(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_removedName;
    bool m_removedScreen = false;
    QString m_guid;
};

// Gives the port or screen the guid names a new record and announces the
// change (queued, filtered by the item); nothing when it names neither.
class Modify : public VCommand
{
public:
    enum { Type = 704 };
    Modify(const QString& guid, const st_MonitorInfoStru& record);
    explicit Modify(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Child}}; }
    static QString checkValues(const VDataPack& pack) { return monitorRecordMismatch(pack); }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }
    const st_MonitorInfoStru& record() const { return m_record; }

private:
    QString m_guid;
    st_MonitorInfoStru m_record;
};

// Applies one input (kind 0) or output (kind 1) port record of a processor
// card to the processor and the card model; refresh: the processor then
// reports that side again.
class R6CardPortModify : public VCommand
{
public:
    enum { Type = 705 };
    R6CardPortModify(std::shared_ptr<st_R6Port> portRecord, int portKind, bool refresh);
    // A pack without a port kind or a port record rebuilds no record, and the
    // command then does nothing.
    explicit R6CardPortModify(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Int, false, 0, 1}, {ArgKind::Child, false}, {ArgKind::Bool, false}}; }
    // Card and port numbers of 0 to 1023, sizes of 0 to kMaxMonitorSide.
    static QString checkValues(const VDataPack& pack);
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

    std::shared_ptr<st_R6Port> portRecord() const { return m_portRecord; }
    int portKind() const { return m_portKind; }
    bool refresh() const { return m_refresh; }

private:
    std::shared_ptr<st_R6Port> m_portRecord;
    int m_portKind = -1;
    bool m_refresh = false;
};

// Makes the display manager build its port additions as AddMonitor commands.
void installMonitorCommands();

}  // namespace CmdImpl::Monitor

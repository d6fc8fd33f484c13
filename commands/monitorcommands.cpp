/*
 * Adds, changes and removes display ports and screens, and applies port settings of the R6
 * processor cards. A port or screen record travels as a child of the argument pack, with argument
 * 1 holding the child's index; small helpers write and read it, and the check functions test its
 * values while it is still packed. AddMonitor can start an AddScreen command of its own. R6
 * settings reach the card model through a service table under a mutex, which
 * installMonitorCommands() fills together with the hooks that let the display code build these
 * commands.
 */
#include "commands/monitorcommands.h"

#include "commands/operationnotes.h"
#include "core/configer.h"
#include "core/hookledger.h"
#include "core/lanrole.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "display/monitoritem.h"
#include "display/monitormanager.h"
#include "display/processor/r6cardsmanager.h"
#include "display/r6portpack.h"

#include <QMutex>
#include <QMutexLocker>

#include <cmath>

namespace CmdImpl::Monitor {

namespace {

QMutex g_servicesMutex;

// Hands out the one table by reference, so callers must hold g_servicesMutex while they touch it.
VMonitorCommandServices& servicesRef()
{
    static VMonitorCommandServices services;
    return services;
}

// Appends a child for the record and names it at argument 1.
template <class Save>
void packRecordChild(VDataPack& arguments, Save save)
{
    VDataPack child;
    save(child);
    // The count is read before the child is appended, which makes it the index the child is about
    // to get: with no children yet, argument 1 becomes 0 and the record is child 0.
    VDataPack::packArg<1>(arguments, arguments.childCount());
    arguments.appendChild(child);
}

// The child argument 1 names; a null pack when there is none.
VDataPack recordChild(const VDataPack& arguments)
{
    if (!arguments.hasAttribute(QStringLiteral("_key1")))
        return VDataPack(std::shared_ptr<_Package>());
    bool ok = false;
    const int index = arguments.arg(1).toInt(&ok);
    // toInt() gives 0 for text that is not a number, so without the ok flag a bad argument would
    // pick child 0. A null pack comes back instead, and callers need just one isValid() test.
    return ok ? arguments.childAt(index) : VDataPack(std::shared_ptr<_Package>());
}

// Without a child the record keeps the values it had, which in the constructors below are its
// defaults.
void loadRecord(st_MonitorInfoStru& record, const VDataPack& arguments)
{
    const VDataPack child = recordChild(arguments);
    if (child.isValid())
        record.load(child);
}

VMonitorItem* findItem(const QString& guid)
{
    return VSafeObjectRegistry::instance().findAs<VMonitorItem>(guid);
}

// What is wrong with the number at key of node: not a finite number within
// [low, high]. Empty when nothing is or when the node has no such key.
QString numberOutOfRange(const VDataPack& node, const QString& key, double low, double high)
{
    if (!node.hasAttribute(key))
        return {};
    bool ok = false;
    const double value = node.attribute(key).toDouble(&ok);
    // The isfinite() test is needed because comparisons with NaN are false, so NaN would pass both
    // bounds. The bounds themselves are allowed values: an iBindPort of 255 passes and 256 does
    // not.
    if (!ok || !std::isfinite(value) || value < low || value > high)
        return QStringLiteral("record value %1 (%2) is outside %3 .. %4")
            .arg(key, node.attribute(key).toString().left(40))
            .arg(low)
            .arg(high);
    return {};
}

}  // namespace

// Returns the first problem found, or an empty text. The record itself must be there, but a number
// missing from it is accepted, since numberOutOfRange() passes over absent keys.
QString monitorRecordMismatch(const VDataPack& pack)
{
    const VDataPack record = recordChild(pack);
    if (!record.isValid())
        return QStringLiteral("no port or screen record");
    struct Range
    {
        const char* key;
        double low;
        double high;
    };
    for (const Range& r : {Range{"width", 0, kMaxMonitorSide}, Range{"height", 0, kMaxMonitorSide},
                           Range{"angle", -3600, 3600}, Range{"iBindPort", -1, 255}}) {
        if (QString wrong = numberOutOfRange(record, QString::fromLatin1(r.key), r.low, r.high); !wrong.isEmpty())
            return wrong;
    }
    // These two fields are texts rather than single numbers, so they are checked against the
    // coordinate limit by quadOutOfRange(), and the field's name is put before its message.
    for (const char* key : {"position", "posInSrceenMangeDlg"}) {
        const QString text = record.attribute(QString::fromLatin1(key)).toString();
        if (QString wrong = quadOutOfRange(text, kMaxMonitorCoordinate); !wrong.isEmpty())
            return QStringLiteral("record %1: %2").arg(QLatin1String(key), wrong);
    }
    const QRect original = rectFromText(record.attribute(QStringLiteral("originalrect")).toString());
    // The coordinates are widened to 64 bits before abs(), because the smallest int, -2147483648,
    // has no positive counterpart in an int.
    if (original.width() < 0 || original.width() > kMaxMonitorSide || original.height() < 0
        || original.height() > kMaxMonitorSide || std::abs(qint64(original.x())) > qint64(kMaxMonitorCoordinate)
        || std::abs(qint64(original.y())) > qint64(kMaxMonitorCoordinate))
        return QStringLiteral("record originalrect is outside the sizes and places a display may have");
    return {};
}

void setMonitorCommandServices(VMonitorCommandServices services)
{
    QMutexLocker lock(&g_servicesMutex);
    servicesRef() = std::move(services);
}

// Returns a copy made under the lock, so a caller can run a service without holding the mutex.
VMonitorCommandServices monitorCommandServices()
{
    QMutexLocker lock(&g_servicesMutex);
    return servicesRef();
}

// ---- AddMonitor ------------------------------------------------------------------------

AddMonitor::AddMonitor(const QString& guid, const st_MonitorInfoStru& record, bool withScreen)
    : m_guid(guid), m_record(record), m_withScreen(withScreen)
{
    // The record travels with the guid its port gets.
    m_record.guid = guid;
    VDataPack::packArg<0>(m_arguments, guid);
    // Saves the record as it is at this moment, so the guid has to be set in it beforehand. The
    // helper fills argument 1, between the guid at 0 and the screen flag at 2.
    packRecordChild(m_arguments, [this](VDataPack node) { m_record.save(node); });
    VDataPack::packArg<2>(m_arguments, withScreen);
}

AddMonitor::AddMonitor(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_guid);
    loadRecord(m_record, m_arguments);
    // The port takes the command's guid on every host, whatever the record says.
    m_record.guid = m_guid;
    VDataPack::unpackArg<2>(m_arguments, m_withScreen);
}

Any AddMonitor::result() const
{
    return Any(m_created);
}

// Makes the port and, if asked, a screen to go with it. The early returns before addMonitor()
// leave m_created null, which callers see in result() and the log as no port made.
void AddMonitor::redo()
{
    m_created = nullptr;
    VMonitorManager* manager = VMonitorManager::instance();
    if (!guidIsFree(Type, m_record.guid))
        return;
    // Counted before the add, so the port that reaches kMaxDisplayPorts is still accepted and the
    // next one is refused.
    if (manager->countDisplayPorts() >= kMaxDisplayPorts) {
        qCWarning(lcCmdImpl) << "command" << int(Type) << "refused: there are" << kMaxDisplayPorts
                             << "display ports already";
        return;
    }
    m_created = manager->addMonitor(m_record);
    // The matching screen is made while there are fewer than three: with 2 screens a third is
    // added, with 3 the port comes alone. This limit is separate from kMaxScreens, which
    // AddScreen::redo() checks for itself.
    if (!m_withScreen || manager->screenCount() >= 3)
        return;
    st_MonitorInfoStru screen;
    screen.name = manager->getUniqueScreenName();
    // The port's size, angle and place, its name shown.
    VMonitorManager::screenInfoFromMonitor(m_record, screen);
    const int role = VConfiger::instance()->getInt(QStringLiteral("OstrevaneDeviceRole"));
    // The screen gets a guid made on the spot, as this command's pack carries the port's guid
    // alone. The device role then decides which of the two ways runs the same AddScreen command.
    auto add = std::make_shared<AddScreen>(VSafeObjectRegistry::createGuid(), screen);
    if (role == OstrevaneRole_Slave)
        VCMD::runCommand(add);
    else
        VCMD::runHostOnlyCommand(add);
}

// ---- AddScreen -------------------------------------------------------------------------

AddScreen::AddScreen(const QString& guid, const st_MonitorInfoStru& record) : m_guid(guid), m_record(record)
{
    m_record.guid = guid;
    VDataPack::packArg<0>(m_arguments, guid);
    packRecordChild(m_arguments, [this](VDataPack node) { m_record.save(node); });
}

AddScreen::AddScreen(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_guid);
    loadRecord(m_record, m_arguments);
    // As with ports, the command's guid wins over the one inside the record, so a later Remove or
    // Modify with that guid finds this screen.
    m_record.guid = m_guid;
}

Any AddScreen::result() const
{
    return Any(m_created);
}

void AddScreen::redo()
{
    m_created = nullptr;
    VMonitorManager* manager = VMonitorManager::instance();
    if (!guidIsFree(Type, m_record.guid))
        return;
    // Tested here as well as in AddMonitor, because an AddScreen can also arrive by itself from a
    // peer.
    if (manager->screenCount() >= kMaxScreens) {
        qCWarning(lcCmdImpl) << "command" << int(Type) << "refused: there are" << kMaxScreens << "screens already";
        return;
    }
    m_created = manager->addScreen(m_record);
}

// ---- Remove ----------------------------------------------------------------------------

Remove::Remove(const QString& guid) : m_guid(guid)
{
    VDataPack::packArg<0>(m_arguments, guid);
}

Remove::Remove(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_guid);
}

void Remove::redo()
{
    VMonitorItem* item = findItem(m_guid);
    m_removedName.clear();
    if (!item)
        return;
    // Name and kind are copied before the removal, since the item may be gone when operationNote()
    // asks for them.
    m_removedName = item->getInfo().name;
    m_removedScreen = isScreenItem(item);
    VMonitorManager* manager = VMonitorManager::instance();
    // Screens and ports leave through different manager calls. The cast rests on the
    // isScreenItem() test just made.
    if (isScreenItem(item))
        manager->removeScreen(static_cast<VScreenItem*>(item));
    else
        manager->removeMonitor(item);
}

// ---- Modify ----------------------------------------------------------------------------

Modify::Modify(const QString& guid, const st_MonitorInfoStru& record) : m_guid(guid), m_record(record)
{
    VDataPack::packArg<0>(m_arguments, guid);
    packRecordChild(m_arguments, [this](VDataPack node) { m_record.save(node); });
}

Modify::Modify(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_guid);
    loadRecord(m_record, m_arguments);
}

void Modify::redo()
{
    VMonitorItem* item = findItem(m_guid);
    if (!item)
        return;
    // The whole record replaces the item's old one, so whoever builds the command must fill in the
    // unchanged fields too. The message follows, so listeners read the new values.
    item->setInfo(m_record);
    VMsgEngine::instance()->postDataFiltered(item, MsgId::MonitorChanged, item, true);
}

// ---- R6CardPortModify ------------------------------------------------------------------

R6CardPortModify::R6CardPortModify(std::shared_ptr<st_R6Port> portRecord, int portKind, bool refresh)
    : m_portRecord(std::move(portRecord)), m_portKind(portKind), m_refresh(refresh)
{
    // The port kind takes argument 0, where the other commands here keep a guid. A null record
    // leaves argument 1 out, and redo() then does nothing.
    VDataPack::packArg<0>(m_arguments, portKind);
    if (m_portRecord)
        packRecordChild(m_arguments, [this](VDataPack node) { saveR6Port(*m_portRecord, node); });
    VDataPack::packArg<2>(m_arguments, refresh);
}

R6CardPortModify::R6CardPortModify(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<2>(m_arguments, m_refresh);
    const VDataPack child = recordChild(m_arguments);
    // Returning here leaves m_portRecord null, which redo() and operationNote() take as nothing to
    // do.
    if (!m_arguments.hasAttribute(QStringLiteral("_key0")) || !child.isValid())
        return;
    // The kind must be unpacked first, because makeR6Port() builds the record from it before
    // loadR6Port() fills it.
    VDataPack::unpackArg<0>(m_arguments, m_portKind);
    m_portRecord = makeR6Port(m_portKind);
    loadR6Port(*m_portRecord, child);
}

void R6CardPortModify::redo()
{
    // Kind 0 is an input port and 1 an output port, as the log lines name them; other kinds are
    // ignored without a warning.
    if (!m_portRecord || (m_portKind != 0 && m_portKind != 1))
        return;
    // Works on a copy of the table, so the card model is called with the mutex released.
    const VMonitorCommandServices services = monitorCommandServices();
    if (!services.applyR6PortSettings) {
        qCWarning(lcCmdImpl) << "R6CardPortModify: nothing applies processor port settings yet; card"
                             << m_portRecord->iCard << "port" << m_portRecord->iPort << "left as it was";
        return;
    }
    services.applyR6PortSettings(m_portRecord, m_portKind, m_refresh);
}

// A pack without a record passes, unlike in monitorRecordMismatch(), since redo() does nothing
// without one. When there is a record, the first number out of range is reported: an iCard of 1023
// passes, 1024 does not.
QString R6CardPortModify::checkValues(const VDataPack& pack)
{
    const VDataPack record = recordChild(pack);
    if (!record.isValid())
        return {};
    struct Range
    {
        const char* key;
        double low;
        double high;
    };
    for (const Range& r : {Range{"iCard", 0, 1023}, Range{"iPort", 0, 1023}, Range{"iWidth", 0, kMaxMonitorSide},
                           Range{"iHeight", 0, kMaxMonitorSide}, Range{"m_width", 0, kMaxMonitorSide},
                           Range{"m_height", 0, kMaxMonitorSide}, Range{"m_customizeWidth", 0, kMaxMonitorSide},
                           Range{"m_customizeHeight", 0, kMaxMonitorSide}, Range{"m_iValidWidth", 0, kMaxMonitorSide},
                           Range{"m_iValidHeight", 0, kMaxMonitorSide}}) {
        if (QString wrong = numberOutOfRange(record, QString::fromLatin1(r.key), r.low, r.high); !wrong.isEmpty())
            return wrong;
    }
    return {};
}

// ---- installation ----------------------------------------------------------------------

void installMonitorCommands()
{
    // These hooks build a command and hand it back without running it; that is left to the caller.
    // The int flag becomes a bool here, so a value other than 0 asks for a screen.
    VMonitorManager::commandHooks().makeAddMonitor = [](const QString& guid, const st_MonitorInfoStru& info,
                                                        int addScreen) -> VCMD::CommandPtr {
        return std::make_shared<AddMonitor>(guid, info, addScreen != 0);
    };
    // The processor's card model applies port records and builds the command
    // that carries them to the LAN peers.
    R6CardsManager::commandHooks().makePortModify = [](const std::shared_ptr<st_R6Port>& record, int kind,
                                                       bool commit) -> VCMD::CommandPtr {
        return std::make_shared<R6CardPortModify>(record, kind, commit);
    };
    // Starts from the present table and replaces one entry, so that other services already set are
    // kept.
    VMonitorCommandServices services = monitorCommandServices();
    services.applyR6PortSettings = [](const std::shared_ptr<st_R6Port>& record, int kind, bool commit) {
        return applyR6PortSettings(R6CardsManager::instance(), record, kind, commit);
    };
    setMonitorCommandServices(services);
}

// ---- the operation log's lines -----------------------------------------------------

VCMD::VOperationNote AddMonitor::operationNote() const
{
    if (!m_created)
        return {};
    return note(NoteScreens, noteText("添加显示口：%1（%2×%3）")
                                 .arg(m_record.name)
                                 .arg(m_record.width)
                                 .arg(m_record.height));
}

VCMD::VOperationNote AddScreen::operationNote() const
{
    if (!m_created)
        return {};
    return note(NoteScreens, noteText("添加屏幕：%1（%2×%3）").arg(m_record.name).arg(m_record.width).arg(m_record.height));
}

VCMD::VOperationNote Remove::operationNote() const
{
    // clear() in redo() leaves a null string, while a name that is empty but not null still counts
    // as a removal. Testing isEmpty() here would lose the log line for such an item.
    if (m_removedName.isNull())
        return {};
    return note(NoteScreens, m_removedScreen ? noteText("删除屏幕：%1").arg(m_removedName)
                                             : noteText("删除显示口：%1").arg(m_removedName));
}

VCMD::VOperationNote Modify::operationNote() const
{
    // redo() keeps no outcome, so the item is looked up again, and the line is dropped if it
    // cannot be found. The guid goes along with the note as a third argument.
    if (!findItem(m_guid))
        return {};
    return note(NoteScreens, noteText("修改显示口或屏幕：%1").arg(m_record.name), m_guid);
}

VCMD::VOperationNote R6CardPortModify::operationNote() const
{
    // The same test as in redo(), so a command that was ignored for its record or kind is not
    // logged as a change.
    if (!m_portRecord || (m_portKind != 0 && m_portKind != 1))
        return {};
    return note(NoteScreens, m_portKind == 0 ? noteText("修改R6输入口：卡%1 口%2").arg(m_portRecord->iCard).arg(m_portRecord->iPort)
                                             : noteText("修改R6输出口：卡%1 口%2").arg(m_portRecord->iCard).arg(m_portRecord->iPort));
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerMonitorCommands()
{
    registerCommand<AddMonitor>();
    registerCommand<AddScreen>();
    registerCommand<Remove>();
    registerCommand<Modify>();
    registerCommand<R6CardPortModify>();
}

}  // namespace CmdImpl::Monitor

// The hooks above, in the hook ledger.
namespace CmdImpl::Monitor {
namespace {

// The table is given as a function and not as a value, because this object is constructed at
// program start, when installMonitorCommands() has not yet filled in applyR6PortSettings.
const VHookGroup kCommandsMonitorsHooks(
    "commands.monitors",
    [] { return monitorCommandServices(); },
    OST_HOOK(VMonitorCommandServices, applyR6PortSettings));

}  // namespace
}  // namespace CmdImpl::Monitor

/*
 * Reads three port names from the settings and makes one controller for each, all owned by the
 * manager as QObject children. The constructor's append order is what controllerAt's index refers
 * to, so it must match kPortSettings and the Index enum. After closeAll the list is empty: lookups
 * give null and a new load source reaches no controller.
 */
#include "serialcontrol/serialcontrolmanager.h"

#include "core/configer.h"
#include "serialcontrol/disppanelcontrol.h"
#include "serialcontrol/serialportcontrol.h"

#include <mutex>

const char* const VSerialPortControlManger::kPortSettings[3] = {"comportCenterCtrl", "comportLinkage",
                                                                 "comportDispPanel"};

VSerialPortControlManger* VSerialPortControlManger::instance()
{
    static std::once_flag once;
    static VSerialPortControlManger* manager = nullptr;
    std::call_once(once, [] { manager = new VSerialPortControlManger; });
    return manager;
}

VSerialPortControlManger::VSerialPortControlManger(QObject* parent) : QObject(parent)
{
    QString ports[3];
    for (int i = 0; i < 3; ++i)
        ports[i] = readRegistryValue(QLatin1String(kPortSettings[i]), QStringLiteral("none")).toString();
    m_controllers.append(new CSerialPortControl(ports[0], CSerialPortControl::CentralControl, this));
    m_controllers.append(new CSerialPortControl(ports[1], CSerialPortControl::Linkage, this));
    m_controllers.append(new CSerialPortDispPanelControl(ports[2], this));
}

VSerialPortControlManger::~VSerialPortControlManger() = default;

CSerialPortControl* VSerialPortControlManger::controllerAt(int index) const
{
    return index >= 0 && index < m_controllers.size() ? m_controllers.at(index) : nullptr;
}

void VSerialPortControlManger::setLoadSource(const VMachineLoadSource& source)
{
    for (CSerialPortControl* controller : m_controllers)
        controller->setLoadSource(source);
}

void VSerialPortControlManger::closeAll()
{
    // An empty name makes reopenPort run onClosing before the port is dropped, so an open display
    // panel still gets its power-off frame; it also cancels a delayed open.
    for (CSerialPortControl* controller : m_controllers)
        controller->reopenPort(QString());
    m_controllers.clear();
}

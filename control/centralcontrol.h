#pragma once
// Central control in the running program: the settings that switch it on and
// the UDP controller the program keeps for its run.
//
// Settings (values directly under the settings registry key; a LAN peer
// cannot change them):
//   "CentralControlUdpEnable"      1: take central-control frames over UDP (default 0, off)
//   "CentralControlUdpPeers"       the addresses frames are taken from, separated by
//                                  commas or blanks (default none: nothing is taken)
//   "CentralControlShutdownEnable" 1: a shutdown frame powers the machine off (default 0)

#include "control/basecontrol.h"

#include <QStringList>

#include <functional>

class CNetworkControl;
class QWidget;

struct VCentralControlSettings
{
    bool udpEnabled = false;
    QStringList udpPeers;
    bool shutdownEnabled = false;
    static VCentralControlSettings read();
};

// Fills the controllers' services: the window key presses go to, and the
// power-off request through logind on the system bus.
void installCentralControlServices(std::function<QWidget*()> keyWindow);
// Makes and starts the UDP controller on port 5000 when the settings enable
// it, with its allowed peers and the load source; null when off or already made.
CNetworkControl* startCentralControl(VMachineLoadSource loads);
// The running UDP controller, or null.
CNetworkControl* networkControl();
// Ends the UDP controller (the main window's close).
void releaseCentralControl();

// Asks logind (org.freedesktop.login1 on the system bus) to power the
// machine off; false when the bus or logind refused.
bool powerOffThroughLogind();

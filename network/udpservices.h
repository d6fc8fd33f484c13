#pragma once
// What the LAN's UDP side needs from elsewhere in the program, filled at
// start-up by installUdpServices() (main thread only). This machine's own
// address is the process-wide host address text (getHostIpAddress). Tests that need other
// answers replace an entry for their duration and restore it.

#include "network/landevice.h"

#include <QList>
#include <QString>

#include <functional>

struct VUdpServices
{
    // The MAC text of the adapter carrying the host address.
    std::function<QString()> localMacAddress;
    // The slaves this master drives, in list order, and emptying that list.
    std::function<QList<st_LanDeviceStru>()> chosenDevices;
    std::function<void()> clearChosenDevices;
    // Tells the operator that a listening port could not be bound; returns
    // once the message has been seen.
    std::function<void(const QString& title, const QString& text)> bindFailedWarning;
};
VUdpServices& udpServices();

// Fills the entries above that the program provides, hands the UDP manager's
// host operations to the commands and the program output, and starts the UDP
// manager: it announces this machine, collects the others and applies the
// role of the settings.
void installUdpServices();

#pragma once
// The UDP play synchronisation that program play commands hand their play,
// pause and stop to on a host (LAN device role 0 or 1). The UDP manager
// installs it; the results are not used.

#include <QtGlobal>

#include <functional>

namespace CmdImpl {

struct VPlaySync
{
    std::function<int(qint64 time)> sendPlayCommand;
    std::function<int(qint64 time)> sendPauseCommand;
    std::function<int(qint64 time)> sendStopCommand;
};

void setPlaySync(VPlaySync sync);
VPlaySync playSync();

// The LAN device role of this host (0 or 1: a host, 2: a slave).
int hostDeviceRole();
// Hands the play (op 0), pause (1) or stop (2) to the UDP synchronisation
// when this host's role is 0 or 1.
void syncPlayOperation(int op, qint64 time);

}  // namespace CmdImpl

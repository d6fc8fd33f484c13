#pragma once
// The UDP play synchronisation that program play commands hand their play,
// pause and stop to on a host (a master or backup). The UDP manager installs
// it; the results are not used.

#include "core/playcommand.h"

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

// The LAN device role of this machine (an E_OstrevaneRole value).
int hostDeviceRole();
// Hands the play, pause or stop to the UDP synchronisation when this machine
// is a host.
void syncPlayOperation(E_PlayCommand command, qint64 time);

}  // namespace CmdImpl

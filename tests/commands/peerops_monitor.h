#pragma once
// Host B's calls for the monitor commands.

#include "peerops_global.h"

void registerMonitorPeerOps(PeerOps& ops);

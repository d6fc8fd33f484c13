#pragma once
// Host B's calls about its command manager itself: the peer groups it holds open.

#include "peerops_global.h"

void registerCommandManagerPeerOps(PeerOps& ops);

#pragma once

#include <QStringList>

// Start-up wiring of the LAN link: installs the network manager as the
// command manager's link, fills the hooks of the layers below that ask the
// link (peer waits, link state, the master record) and applies the role the
// settings hold.
void installNetworkServices();

// The part every machine of a link needs: the network manager as the command
// manager's link, and the master record of a replayed host-information command.
void installLanCommandLink();

// The wait for the LAN peers the layers below are given: until this machine
// (checkLocal) and every linked peer answer the request true; true when the
// time ran out first.
bool lanPeerWait(int kind, const QStringList& guids, int timeoutMs, bool checkLocal);

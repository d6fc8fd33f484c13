#pragma once
// Start-up wiring of the LAN link: installs the network manager as the
// command manager's link, fills the hooks of the layers below that ask the
// link (peer waits, link state, the master record) and applies the role the
// settings hold.
void installNetworkServices();

// The part every machine of a link needs: the network manager as the command
// manager's link, and the master record of a replayed host-information command.
void installLanCommandLink();

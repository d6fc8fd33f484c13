/*
 * Forwards the program's start-up call to the UDP layer's own installer.
 */
#include "network/networkinstall.h"

#include "network/udpservices.h"

void installNetwork()
{
    installUdpServices();
}

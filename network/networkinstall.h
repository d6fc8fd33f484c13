#pragma once
// The LAN link's start-up: the UDP services. Called once by the program's
// start-up, in floor order.
void installNetwork();

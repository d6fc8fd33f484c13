#pragma once
// The real runtime's own view of its handles and settings, for this folder
// and its tests.

#include "netvideo/netvideo.h"

namespace netvideo {

class SourceSender;

// The sender behind a handle of the real runtime; null for any other handle.
SourceSender* realSender(Sender* handle);

// The ports new senders try: kFirstPort and the kPortTries - 1 above it
// unless a test has moved them.
struct PortRange
{
    int first = kFirstPort;
    int tries = kPortTries;
};
PortRange portRange();
void setPortRange(PortRange range);

}  // namespace netvideo

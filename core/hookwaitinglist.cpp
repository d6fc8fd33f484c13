// The hooks the running program leaves unset today, each with the work that
// will fill it. The start-up test fails on an unset hook missing here and on
// an entry that is set or unknown, so entries only ever leave this list.
#include "core/hookledger.h"

const std::vector<VHookWaiting>& hookWaitingList()
{
    static const std::vector<VHookWaiting> list = {};
    return list;
}

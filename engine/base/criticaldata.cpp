#include "engine/base/criticaldata.h"

#include <chrono>
#include <thread>

namespace pellumar {

bool CCriticalData::TryLockRead()
{
    if (changed_.load() == 0 || writerPending_.load() != 0)
        return false;
    reading_.store(1);
    if (writerPending_.load() != 0) {
        reading_.store(0);
        return false;
    }
    return true;
}

void CCriticalData::UnlockRead()
{
    // changed first: a writer that slips in once reading is 0 must keep its change.
    changed_.store(0);
    reading_.store(0);
}

void CCriticalData::BeginWrite()
{
    writers_.lock();
    writerPending_.store(1);
    while (reading_.load() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CCriticalData::EndWrite()
{
    writerPending_.store(0);
    changed_.store(1);
    writers_.unlock();
}

} // namespace pellumar

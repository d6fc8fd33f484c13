#include "engine/base/criticaldata.h"
#include "engine/base/renderwake.h"

namespace pellumar {

bool CCriticalData::TryLockRead()
{
    if (changed_.load() == 0 || writerPending_.load() != 0)
        return false;
    reading_.store(1);
    if (writerPending_.load() != 0) {
        reading_.store(0);
        reading_.notify_all();
        return false;
    }
    return true;
}

void CCriticalData::UnlockRead()
{
    // changed first: a writer that slips in once reading is 0 must keep its change.
    changed_.store(0);
    reading_.store(0);
    reading_.notify_all();
}

void CCriticalData::BeginWrite()
{
    writers_.lock();
    writerPending_.store(1);
    // The reader wakes the writer when it lets go.
    for (std::int32_t r = reading_.load(); r != 0; r = reading_.load())
        reading_.wait(r);
}

void CCriticalData::EndWrite()
{
    writerPending_.store(0);
    changed_.store(1);
    writers_.unlock();
    wakeRenderLoops();
}

} // namespace pellumar

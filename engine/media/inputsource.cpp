#include "engine/media/inputsource.h"

#include "engine/base/threadname.h"

namespace pellumar {

CBaseInputSource::CBaseInputSource()
    : CBaseObject(u"CBaseInputSource")
{
}

void CBaseInputSource::Seek(std::int64_t position)
{
    traceFormat(this, "CBaseInputSource::Seek", "%lld", static_cast<long long>(position));
    seekTarget_.store(position);
    seekPending_.store(true);
}

void CBaseInputSource::checkOwnerThread(unsigned expected) const
{
    // The engine has no message box: the wrong-thread warning goes to the log.
    if (expected != 0 && expected != currentThreadId())
        writeLog("调用线程ID不对! (thread %u, expected %u)", currentThreadId(), expected);
}

} // namespace pellumar

// Engine object base and the pending/active settings handover between host
// threads (writers) and the render thread (the only reader), which never waits.
#pragma once

#include "engine/base/com.h"
#include "engine/base/thread.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace pellumar {

class CCriticalData {
public:
    CCriticalData() = default;
    virtual ~CCriticalData() = default;
    CCriticalData(const CCriticalData&) = delete;
    CCriticalData& operator=(const CCriticalData&) = delete;

    // Render thread: false at once when nothing changed or a writer is busy.
    virtual bool TryLockRead();
    virtual void UnlockRead();
    // Host side: waits (1 ms steps) for a copy in progress; writers are serialised.
    virtual void BeginWrite();
    virtual void EndWrite();
    // Render thread: takes the pending copy over; true when something was taken over.
    virtual bool ApplyChanges() = 0;

    bool hasChanges() const { return changed_.load() != 0; }

private:
    std::atomic<std::int32_t> reading_{0};
    std::atomic<std::int32_t> writerPending_{0};
    std::atomic<std::int32_t> changed_{0};
    std::mutex writers_;
};

// Writes the pending copy for the lifetime of the scope.
class PendingWrite {
public:
    explicit PendingWrite(CCriticalData& data)
        : data_(data)
    {
        data_.BeginWrite();
    }
    ~PendingWrite() { data_.EndWrite(); }
    PendingWrite(const PendingWrite&) = delete;
    PendingWrite& operator=(const PendingWrite&) = delete;

private:
    CCriticalData& data_;
};

// The three IUnknown slots of the engine's scene objects, forwarded to the
// CBaseObject count. Use inside a class deriving an interface and CBaseObject.
#define PELLUMAR_IUNKNOWN_IMPL                                                                                         \
    ::pellumar::HRESULT QueryInterface(const ::pellumar::IID& iid, void** object) override                             \
    {                                                                                                                  \
        if (!object)                                                                                                   \
            return ::pellumar::E_POINTER;                                                                              \
        if (iid == ::pellumar::IID_IUnknown) {                                                                         \
            *object = static_cast<::pellumar::IUnknown*>(this);                                                        \
            AddRef();                                                                                                  \
            return ::pellumar::S_OK;                                                                                   \
        }                                                                                                              \
        *object = nullptr;                                                                                             \
        return ::pellumar::E_NOINTERFACE;                                                                              \
    }                                                                                                                  \
    std::uint32_t AddRef() override { return ::pellumar::CBaseObject::AddRef(); }                                      \
    std::uint32_t Release() override { return ::pellumar::CBaseObject::Release(); }

} // namespace pellumar

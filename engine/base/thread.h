// Engine primitives: named worker threads, locks, atomic words and the common
// base of engine objects with its reference count and the live-object registry.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace pellumar {

// Base of every engine worker that runs in a thread of its own. The owner
// starts it, sets the subclass's own stop flag, wakes it and calls Wait.
class CThread {
public:
    virtual ~CThread();
    // Starts ThreadProc on a new thread named name; false when one runs already.
    bool Start(const std::string& name);
    // Joins the thread when one was started; always true.
    bool Wait();
    bool IsRunning() const { return thread_.joinable(); }
    const std::string& name() const { return name_; }
    // Operating-system id of the running thread, 0 while none runs.
    unsigned threadId() const { return threadId_.load(); }

protected:
    virtual int ThreadProc() = 0;

private:
    std::string name_;
    std::thread thread_;
    std::atomic<unsigned> threadId_{0};
};

// Lock interface; CLocker is recursive for its owning thread.
class ILocker {
public:
    virtual ~ILocker() = default;
    virtual bool IsLocked() = 0;
    virtual void Enter() = 0;
    virtual bool TryEnter() = 0;
    virtual void Leave() = 0;
};

class CLocker final : public ILocker {
public:
    bool IsLocked() override { return depth_.load() > 0; }
    void Enter() override;
    bool TryEnter() override;
    void Leave() override;

private:
    std::recursive_mutex mutex_;
    std::atomic<int> depth_{0};
};

// The engine's critical section: a recursive mutex.
using CriticalSection = std::recursive_mutex;

// Enters the section (when given) for the guard's lifetime.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection* section)
        : section_(section)
    {
        if (section_)
            section_->lock();
    }
    ~CriticalSectionGuard()
    {
        if (section_)
            section_->unlock();
    }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection* section_;
};

// A signed 32-bit word whose every operation is a full barrier.
class AtomicInt {
public:
    AtomicInt() = default;
    explicit AtomicInt(std::int32_t v)
        : value_(v)
    {
    }
    void init() { value_.store(0); }
    void set(std::int32_t v) { value_.store(v); }
    std::int32_t get() const { return value_.load(); }
    std::int32_t exchange(std::int32_t v) { return value_.exchange(v); }
    std::int32_t increment() { return value_.fetch_add(1) + 1; }
    std::int32_t decrement() { return value_.fetch_sub(1) - 1; }
    std::int32_t add(std::int32_t n) { return value_.fetch_add(n) + n; }
    bool isZero() const { return value_.load() == 0; }
    bool isNonZero() const { return value_.load() != 0; }

private:
    std::atomic<std::int32_t> value_{0};
};

// Common base of the engine's scene and media objects: a reference count that
// starts at 1 and a record in the process-wide registry of live objects.
class CBaseObject {
public:
    explicit CBaseObject(const char16_t* description = nullptr);
    virtual ~CBaseObject();
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    // Drops one reference; at 0 the object is destroyed and 0 returned.
    virtual std::uint32_t Release();
    std::uint32_t AddRef();

    std::uint32_t objectId() const { return id_; }
    std::uint32_t refCount() const { return refs_.load(); }

    // Number of live objects and of registry records.
    static std::int32_t liveObjects();
    static std::uint32_t registryRecords();

private:
    std::uint32_t id_ = 0;
    std::atomic<std::uint32_t> refs_{1};
};

// Writes the registry to the engine log, newest object first.
void DumpObjectRegistry();

} // namespace pellumar

/*
 * Runs worker threads, provides a recursive lock with a visible depth, and tracks engine objects.
 * A CThread that was started needs Wait before it can start again. Each CBaseObject adds a record
 * to one process-wide list when constructed and removes it when destroyed, while its own atomic
 * count decides when Release deletes it. The registry's mutex guards the list; the live count is
 * atomic and read without it.
 */
#include "engine/base/thread.h"

#include "engine/base/strings.h"
#include "engine/base/threadname.h"
#include "engine/base/log.h"

namespace pellumar {

// ---- CThread ----

CThread::~CThread()
{
    // The subclass must have stopped and waited for its thread; never leave it running detached.
    if (thread_.joinable())
        thread_.join();
}

// A thread whose ThreadProc has returned stays joinable, so this returns false until Wait has been
// called.
bool CThread::Start(const std::string& name)
{
    if (thread_.joinable())
        return false;
    name_ = name;
    try {
        // The name is captured by copy because the caller's string may be gone when the thread
        // runs.
        thread_ = std::thread([this, osName = name] {
            threadId_.store(currentThreadId());
            setCurrentThreadName(osName);
            return ThreadProc();
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool CThread::Wait()
{
    if (thread_.joinable()) {
        thread_.join();
        // Cleared after the join, when the thread can no longer store its id.
        threadId_.store(0);
    }
    return true;
}

// ---- CLocker ----

void CLocker::Enter()
{
    mutex_.lock();
    depth_.fetch_add(1);
}

bool CLocker::TryEnter()
{
    if (!mutex_.try_lock())
        return false;
    depth_.fetch_add(1);
    return true;
}

void CLocker::Leave()
{
    // Lowered while the mutex is still held, so the next owner does not add to a stale depth.
    depth_.fetch_sub(1);
    mutex_.unlock();
}

// ---- object registry ----

namespace {

struct Record {
    // Not copied: the text must stay valid as long as the record exists.
    const char16_t* description;
    std::uint32_t id;
    const void* object;
    Record* next;
};

struct Registry {
    std::mutex lock;
    std::uint32_t nextId = 0;
    std::uint32_t records = 0;
    Record* head = nullptr;
    std::atomic<std::int32_t> live{0};
};

// Lives for the whole process so that objects destroyed late still find it.
Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

} // namespace

CBaseObject::CBaseObject(const char16_t* description)
{
    Registry& r = registry();
    r.live.fetch_add(1);
    std::lock_guard lock(r.lock);
    auto* record = new Record{description ? description : u"UNKNOWN", ++r.nextId, this, r.head};
    r.head = record;
    ++r.records;
    id_ = record->id;
}

CBaseObject::~CBaseObject()
{
    Registry& r = registry();
    r.live.fetch_sub(1);
    bool found = false;
    {
        std::lock_guard lock(r.lock);
        // link points at the pointer to the current record, so removing the head needs no special
        // case.
        for (Record** link = &r.head; *link; link = &(*link)->next) {
            if ((*link)->id == id_) {
                Record* gone = *link;
                *link = gone->next;
                delete gone;
                --r.records;
                found = true;
                break;
            }
        }
    }
    if (!found)
        writeLog("Apparently destroying a bogus object\n");
}

std::uint32_t CBaseObject::AddRef()
{
    const std::uint32_t n = refs_.fetch_add(1) + 1;
    return n < 1 ? 1 : n;
}

// fetch_sub returns the old count, so of several threads releasing at once just one sees 0 and
// deletes. The object must come from new.
std::uint32_t CBaseObject::Release()
{
    const std::uint32_t n = refs_.fetch_sub(1) - 1;
    if (n == 0) {
        refs_.store(1); // nothing done during destruction may destroy the object again
        delete this;
        return 0;
    }
    return n;
}

std::int32_t CBaseObject::liveObjects()
{
    return registry().live.load();
}

std::uint32_t CBaseObject::registryRecords()
{
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    return r.records;
}

// Logs with the registry lock held; that mutex is not recursive, so writeLog must not create or
// destroy a CBaseObject.
void DumpObjectRegistry()
{
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    writeLog("   ID             Object Description\n");
    for (const Record* record = r.head; record; record = record->next)
        if (record->description)
            writeLog("%5d (%p) %30s\n", static_cast<int>(record->id), record->object,
                     toUtf8(record->description).c_str());
}

} // namespace pellumar

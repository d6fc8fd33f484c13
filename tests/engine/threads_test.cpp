/*
 * Checks thread start and restart, the recursive lock, the atomic integer and the object registry.
 * A Worker spins until its stop flag is set, so the test decides when a run ends, and a Counted
 * object bumps the test's own counter on destruction, which shows the Release that ended it.
 * Registry dumps go through capture into g_logged, which is cleared before each dump.
 */
#include "engine/base/threadname.h"
#include "engine/base/log.h"
#include "engine/base/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using namespace pellumar;

namespace {

class Worker : public CThread {
public:
    ~Worker() override
    {
        // Stop and join here, while the members ThreadProc uses still exist; they are gone by the
        // time the base destructor runs.
        stop = true;
        Wait();
    }
    std::atomic<bool> stop{false};
    std::atomic<int> runs{0};
    // Plain string written by the worker thread, so read it only after Wait has returned.
    std::string seenName;

protected:
    int ThreadProc() override
    {
        seenName = currentThreadName();
        runs.fetch_add(1);
        while (!stop.load())
            std::this_thread::yield();
        return 0;
    }
};

class Counted : public CBaseObject {
public:
    explicit Counted(const char16_t* description, int* destroyed)
        : CBaseObject(description)
        , destroyed_(destroyed)
    {
    }
    ~Counted() override { ++*destroyed_; }

private:
    // Points at a local of the test, so the object must be destroyed before the test returns.
    int* destroyed_;
};

std::string g_logged;
void capture(const char* line) { g_logged += line; }

} // namespace

TEST(EngineThreads, StartWaitAndRestart)
{
    Worker w;
    EXPECT_TRUE(w.Wait()); // never started
    ASSERT_TRUE(w.Start("VideoCaptureDecoder"));
    EXPECT_FALSE(w.Start("Other"));
    EXPECT_EQ(w.name(), "VideoCaptureDecoder");
    EXPECT_TRUE(w.IsRunning());
    w.stop = true;
    EXPECT_TRUE(w.Wait());
    EXPECT_FALSE(w.IsRunning());
    // Linux keeps 15 characters of a thread name, so the 19 of "VideoCaptureDecoder" are cut,
    // while name() above still returns them all.
    EXPECT_EQ(w.seenName, "VideoCaptureDec");
    w.stop = false;
    EXPECT_TRUE(w.Start("FileRender"));
    w.stop = true;
    w.Wait();
    EXPECT_EQ(w.runs.load(), 2);
    EXPECT_EQ(w.seenName, "FileRender");
}

TEST(EngineThreads, LockerIsRecursiveAndReportsItsState)
{
    CLocker lock;
    EXPECT_FALSE(lock.IsLocked());
    lock.Enter();
    EXPECT_TRUE(lock.TryEnter());
    EXPECT_TRUE(lock.IsLocked());
    bool otherGot = true;
    // The try needs a second thread, since the owner would simply enter again; join makes otherGot
    // ready to read.
    std::thread([&] { otherGot = lock.TryEnter(); }).join();
    EXPECT_FALSE(otherGot);
    lock.Leave();
    lock.Leave();
    EXPECT_FALSE(lock.IsLocked());
}

TEST(EngineThreads, AtomicIntOperations)
{
    AtomicInt v;
    EXPECT_TRUE(v.isZero());
    v.set(8);
    EXPECT_EQ(v.exchange(9), 8);
    EXPECT_EQ(v.increment(), 10);
    EXPECT_EQ(v.decrement(), 9);
    // add returns the new value, 9 - 9 = 0, whereas exchange returns the old one.
    EXPECT_EQ(v.add(-9), 0);
    EXPECT_FALSE(v.isNonZero());
}

TEST(ObjectRegistry, IdsCountsAndReleases)
{
    int destroyed = 0;
    // Baselines, so objects already alive elsewhere in the process don't upset the counts.
    const auto live = CBaseObject::liveObjects();
    const auto records = CBaseObject::registryRecords();
    auto* a = new Counted(u"File", &destroyed);
    auto* b = new Counted(nullptr, &destroyed);
    EXPECT_EQ(b->objectId(), a->objectId() + 1);
    EXPECT_EQ(CBaseObject::liveObjects(), live + 2);
    EXPECT_EQ(CBaseObject::registryRecords(), records + 2);

    EXPECT_EQ(a->AddRef(), 2u);
    EXPECT_EQ(a->Release(), 1u);
    EXPECT_EQ(destroyed, 0);
    // Taken first, because the next Release destroys b.
    const auto oldId = b->objectId();
    EXPECT_EQ(b->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
    auto* c = new Counted(u"PlayList", &destroyed);
    EXPECT_GT(c->objectId(), oldId); // ids are never reused

    g_logged.clear();
    setDebugOutput(&capture);
    DumpObjectRegistry();
    setDebugOutput(nullptr);
    EXPECT_NE(g_logged.find("   ID             Object Description\n"), std::string::npos);
    EXPECT_NE(g_logged.find("File"), std::string::npos);
    EXPECT_NE(g_logged.find("PlayList"), std::string::npos);
    // Newest first.
    EXPECT_LT(g_logged.find("PlayList"), g_logged.find("File"));

    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(c->Release(), 0u);
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(CBaseObject::liveObjects(), live);
    EXPECT_EQ(CBaseObject::registryRecords(), records);
}

TEST(ObjectRegistry, UndescribedObjectIsListedAsUnknown)
{
    int destroyed = 0;
    auto* o = new Counted(nullptr, &destroyed);
    g_logged.clear();
    setDebugOutput(&capture);
    DumpObjectRegistry();
    setDebugOutput(nullptr);
    EXPECT_NE(g_logged.find("UNKNOWN"), std::string::npos);
    o->Release();
}

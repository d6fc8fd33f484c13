/*
 * Settings changed by writer threads reach a render thread through two copies. A setter alters
 * pending inside a PendingWrite, and ApplyChanges copies pending to active when TryLockRead
 * reports something new. The render thread can then read active without a lock, because it is the
 * thread that runs ApplyChanges. The last test follows the reference count of such an object from
 * creation to destruction.
 */
#include "engine/base/criticaldata.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace pellumar;

namespace {

struct Settings {
    int x = 0;
    int y = 0;
    int writes = 0;
};

class Item : public IUnknown, public CCriticalData, public CBaseObject {
public:
    explicit Item(bool* destroyed = nullptr)
        : CBaseObject(u"RenderIterm")
        , destroyed_(destroyed)
    {
    }
    ~Item() override
    {
        if (destroyed_)
            *destroyed_ = true;
    }
    PELLUMAR_IUNKNOWN_IMPL

    void setX(int x)
    {
        // Held to the end of the function, so the value and the counter belong to one write.
        PendingWrite w(*this);
        pending.x = x;
        ++pending.writes;
    }
    void setY(int y)
    {
        PendingWrite w(*this);
        pending.y = y;
        ++pending.writes;
    }
    bool ApplyChanges() override
    {
        if (!TryLockRead())
            return false;
        // Copied under the read lock; after the early return above, active still holds the
        // settings applied last.
        active = pending;
        ++applies;
        UnlockRead();
        return true;
    }

    Settings pending;
    Settings active; // render thread only
    int applies = 0;

private:
    bool* destroyed_;
};

} // namespace

TEST(Handover, ChangesAppearOnlyAfterTheNextApply)
{
    auto& item = *new Item;
    EXPECT_FALSE(item.ApplyChanges()); // nothing changed yet
    item.setX(5);
    EXPECT_EQ(item.active.x, 0);
    EXPECT_TRUE(item.ApplyChanges());
    EXPECT_EQ(item.active.x, 5);
    EXPECT_FALSE(item.ApplyChanges());
    item.Release();
}

TEST(Handover, ManySettersOneApplyPerTick)
{
    auto& item = *new Item;
    // Odd numbers go to x and even ones to y, so x ends at 9, y at 10 and writes at 10.
    for (int i = 1; i <= 10; ++i)
        if (i % 2)
            item.setX(i);
        else
            item.setY(i);
    EXPECT_TRUE(item.ApplyChanges());
    EXPECT_FALSE(item.ApplyChanges());
    EXPECT_EQ(item.applies, 1);
    EXPECT_EQ(item.active.x, 9);
    EXPECT_EQ(item.active.y, 10);
    EXPECT_EQ(item.active.writes, 10);
    item.Release();
}

TEST(Handover, ReaderNeverSeesAHalfWrittenCopyAndLosesNoChange)
{
    // Writers always set x and y to the same value; the render thread must never see them differ.
    struct Pair : Item {
        void setBoth(int v)
        {
            PendingWrite w(*this);
            pending.x = v;
            // Gives the render thread a chance to run while x is new and y still old.
            std::this_thread::yield();
            pending.y = v;
        }
    };
    auto* item = new Pair;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread render([&] {
        while (!done.load()) {
            item->ApplyChanges();
            if (item->active.x != item->active.y)
                torn.fetch_add(1);
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < 200; ++i)
                item->setBoth(w * 1000 + i);
        });
    for (auto& t : writers)
        t.join();
    // Written after the writers are joined, so 7 is the last value, whether the render thread or
    // the loop below takes it over.
    item->setBoth(7);
    done = true;
    render.join();
    // The last change is taken over on the next tick, never lost.
    while (item->ApplyChanges()) {
    }
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(item->active.x, 7);
    EXPECT_EQ(item->active.y, 7);
    item->Release();
}

TEST(Handover, ReferenceCountingOfSceneObjects)
{
    bool destroyed = false;
    auto* item = new Item(&destroyed);
    EXPECT_EQ(item->AddRef(), 2u);
    EXPECT_EQ(item->Release(), 1u);
    EXPECT_FALSE(destroyed);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(item->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown, static_cast<IUnknown*>(item));
    EXPECT_EQ(unknown->Release(), 1u);
    // Not null at the start, so the check below proves that a failed query clears the pointer. The
    // final count of 0 shows that it added no reference.
    void* other = &destroyed;
    EXPECT_EQ(item->QueryInterface(GUID{1, 2, 3, {}}, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(item->Release(), 0u);
    EXPECT_TRUE(destroyed);
}

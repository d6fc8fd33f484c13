/*
 * Checks the registry that maps integer flags to callables, and two helpers that create an object
 * on first use. The registry is one object for the whole process, so the test that adds entries
 * takes them out again before it ends. The concurrency tests let eight threads ask for the same
 * object, join them, and only then compare the pointers and the constructor counts.
 */
#include "core/datapack.h"
#include "core/globalinitializer.h"
#include "core/instance.h"
#include "probe/registration_probe.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

class GlobalInitializer : public ::testing::Test
{
protected:
    static VGlobalInitializer* registry() { return VGlobalInitializer::instance(); }
};

TEST_F(GlobalInitializer, RegistrationsOfAnObjectLibraryReachTheProgram)
{
    ASSERT_TRUE(registry()->mediaInfoFactories.contains(kProbeMediaType));
    EXPECT_TRUE(registry()->mediaItemCreators.contains(kProbeMediaType));
    // The counter runs on for the whole process, so the check is against its value before the
    // call, not a fixed number.
    const int calls = probeFactoryCalls;
    registry()->mediaInfoFactories.value(kProbeMediaType)();
    EXPECT_EQ(probeFactoryCalls, calls + 1);
}

TEST_F(GlobalInitializer, TheLaterRegistrationOfAFlagWins)
{
    // Shifted off the probe's flag: the removals below would otherwise delete the registration
    // another test relies on.
    constexpr int flag = kProbeMediaType << 1;
    int which = 0;
    registry()->registerMediaInfoFactory(flag, [&] { which = 1; return std::shared_ptr<st_MediaInfoStru>(); });
    registry()->registerMediaInfoFactory(flag, [&] { which = 2; return std::shared_ptr<st_MediaInfoStru>(); });
    registry()->mediaInfoFactories.value(flag)();
    EXPECT_EQ(which, 2);
    // value() alone would not show a container that keeps both entries; the count would then be 2.
    EXPECT_EQ(registry()->mediaInfoFactories.count(flag), 1);
    // The callables hold references to locals of this test, so they must not outlive it in the
    // registry.
    registry()->mediaInfoFactories.remove(flag);

    // A flag without a registration gives no callable.
    EXPECT_FALSE(registry()->mediaItemCreators.contains(flag));

    // Creators replace each other the same way and get the saved node.
    QString seen;
    registry()->registerMediaItemCreator(flag, [&](VDataPack) { seen = "first"; return nullptr; });
    registry()->registerMediaItemCreator(flag, [&](VDataPack node) {
        seen = node.attribute("resourceid").toString();
        return nullptr;
    });
    VDataPack node;
    node.setAttribute("resourceid", "{saved}");
    EXPECT_EQ(registry()->mediaItemCreators.value(flag)(node), nullptr);
    EXPECT_EQ(seen, "{saved}");
    registry()->mediaItemCreators.remove(flag);
}

// A type for the accessor tests: counts constructions, optionally failing.
struct Counted
{
    static inline std::atomic<int> constructed{0};
    static inline std::atomic<int> failuresLeft{0};
    Counted()
    {
        if (failuresLeft > 0) {
            --failuresLeft;
            // Thrown before the count is raised, so only finished objects are counted.
            throw std::runtime_error("not yet");
        }
        ++constructed;
    }
};

Counted* countedInstance() { return onceOnlyInstance<Counted>([] { return new Counted; }); }

TEST(OnceOnlyInstance, AFailedConstructionIsTriedAgainAndConcurrentCallersGetOneObject)
{
    // The single failure is used up here, before the threads start: an exception leaving a
    // thread's function would end the program.
    Counted::failuresLeft = 1;
    EXPECT_THROW(countedInstance(), std::runtime_error);
    EXPECT_EQ(Counted::constructed, 0);

    // Sized beforehand, so each thread writes an element of its own and the vector never moves.
    std::vector<Counted*> got(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&got, i] { got[i] = countedInstance(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(Counted::constructed, 1);
    for (Counted* p : got)
        EXPECT_EQ(p, got[0]);
}

struct Single : Instance<Single>
{
    Single() { ++made; }
    static inline std::atomic<int> made{0};
};

TEST(Instance, ConcurrentFirstCallsCreateOneObject)
{
    std::vector<Single*> got(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&got, i] { got[i] = Single::instance(); });
    for (auto& t : threads)
        t.join();
    // Catches a second object even if it was discarded and the callers all got the same pointer.
    EXPECT_EQ(Single::made, 1);
    for (Single* p : got)
        EXPECT_EQ(p, got[0]);
}

TEST(Instance, RegistryIsOneObjectAcrossThreads)
{
    VGlobalInitializer* fromThread = nullptr;
    std::thread([&] { fromThread = VGlobalInitializer::instance(); }).join();
    EXPECT_EQ(fromThread, VGlobalInitializer::instance());
}

}  // namespace

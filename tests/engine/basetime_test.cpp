#include "engine/core/basetime.h"
#include "engine/base/notify.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace pellumar;

namespace {

struct Posted {
    std::uint32_t code;
    std::int64_t object, value;
};

struct Aligner {
    BaseTimeAligner aligner;
    std::vector<Posted> posted;
    std::vector<int> logged;

    std::int64_t tick(std::int64_t t, int fps = 30, bool canAnnounce = true)
    {
        aligner.step(&t, t + 7, fps, canAnnounce,
                     [this](std::uint32_t c, std::int64_t o, std::int64_t v) { posted.push_back({c, o, v}); },
                     [this](const char*, int v) { logged.push_back(v); });
        return t;
    }
    int count(std::uint32_t code) const
    {
        int n = 0;
        for (const Posted& p : posted)
            n += p.code == code;
        return n;
    }
};

} // namespace

TEST(BaseTime, TickPeriodAndAlignedTime)
{
    const std::tuple<int, int> periods[] = {{30, 33}, {0, 16}, {60, 16}, {25, 40}, {59, 16}};
    for (auto [fps, period] : periods)
        EXPECT_EQ(tickPeriodMs(fps), period) << fps;
    EXPECT_EQ(alignedTime(10'000, 10'000, 30, 0), 10'016);
    EXPECT_EQ(alignedTime(10'000, 10'000, 60, 2), 10'040);
    // Half a period or more into the tick: the slot after the next one.
    EXPECT_EQ(alignedTime(10'000, 10'016, 30, 0), 10'049);
    EXPECT_EQ(alignedTime(10'000, 10'000, 30, 0x10000 + 1), 10'049); // frames use their low 16 bits
    // A tick read late: the slots it has fallen behind are counted on, and the time lies ahead of now.
    EXPECT_EQ(alignedTime(10'000, 10'032, 30, 0), 10'049);
    EXPECT_EQ(alignedTime(10'000, 10'049, 30, 0), 10'082);
    EXPECT_EQ(alignedTime(10'000, 10'100, 30, 1), 10'148);
}

TEST(BaseTime, TicksSnapToTheBaseGrid)
{
    Aligner a;
    ASSERT_TRUE(a.aligner.setBaseOffset(200, [](const char*, int) {}));
    EXPECT_EQ(a.tick(5'231), 5'233);
    EXPECT_EQ(a.tick(5'250), 5'266); // a miss, moved to the nearer grid point
    EXPECT_EQ(a.aligner.baseOffset(), 200);
    a.tick(5'250);
    a.tick(5'250);
    // A master drops its base after three misses in a row and keeps following the old grid.
    EXPECT_EQ(a.aligner.baseOffset(), -1);
    EXPECT_EQ(a.aligner.previous(), 200);
    EXPECT_EQ(a.tick(6'231), 6'233);
}

TEST(BaseTime, BackupKeepsItsBaseAndReportsLostAlignment)
{
    Aligner a;
    a.aligner.setBackupMode(1);
    ASSERT_TRUE(a.aligner.setBaseOffset(200, [](const char*, int) {}));
    for (int i = 0; i < 21; ++i)
        a.tick(5'250);
    EXPECT_EQ(a.count(kNotifyBaseAlignFailed), 1);
    EXPECT_EQ(a.posted.back().object, 200);
    EXPECT_EQ(a.aligner.baseOffset(), 200);
    // On the grid: once a second the tick that starts the grid is announced with the raw master time.
    a.tick(6'200);
    ASSERT_EQ(a.count(kNotifyBaseTimeTick), 1);
    EXPECT_EQ(a.posted.back().object, 6'200);
    EXPECT_EQ(a.posted.back().value, 6'207);
}

TEST(BaseTime, MasterAdoptsAStablePhaseAndAnnouncesItOnlyWhenExplicit)
{
    for (int mode : {0, -1}) {
        Aligner a;
        a.aligner.setBackupMode(mode);
        std::int64_t t = 40'111;
        for (int i = 0; i < 21; ++i, t += 33)
            a.tick(t);
        EXPECT_EQ(a.aligner.baseOffset(), 111) << mode;
        EXPECT_EQ(a.count(kNotifyBaseOffsetAdopted), mode == 0 ? 1 : 0) << mode;
    }
    Aligner a;
    a.aligner.setBackupMode(0);
    EXPECT_FALSE(a.aligner.setBaseOffset(300, [](const char*, int) {}));
    EXPECT_EQ(a.aligner.baseOffset(), -1);
}

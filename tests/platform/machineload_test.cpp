// The machine's load factor, read from the kernel's load line: what runs now
// or the last minute's average per processor, never below 1 nor above the
// most, and 1 for a line that cannot be read.
#include "platform/machineload.h"

#include <gtest/gtest.h>

namespace Load = OstPlatform::MachineLoad;

namespace {

TEST(MachineLoad, TheFactorReadsTheKernelsLoadLine)
{
    struct Case {
        const char* line;
        int processors;
        double factor;
    } cases[] = {
        {"0.50 0.40 0.30 1/300 123", 8, 1},           // idle
        {"32.00 30.00 20.00 9/300 123", 8, 4},        // the last minute's average
        {"2.00 1.00 1.00 49/300 123", 8, 6},          // what runs now (itself not counted)
        {"900.0 900.0 900.0 900/999 1", 8, Load::kMostFactor},
        {"garbage", 8, 1},
        {"", 8, 1},
        {"nan nan nan 1/1 1", 8, 1},
        {"4.0 4.0 4.0 5/9 1", 0, 1},
        {"4.0 4.0 4.0 x/9 1", 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Load::factorOf(c.line, c.processors), c.factor) << c.line;
    const double now = Load::factor();
    EXPECT_GE(now, 1);
    EXPECT_LE(now, Load::kMostFactor);
    EXPECT_GE(Load::processors(), 1);
}

TEST(MachineLoad, AWaitStretchesWithTheLoadButNeverShrinks)
{
    EXPECT_EQ(Load::scaledMs(3000, 0.2), 3000) << "never below the quiet machine's";
    EXPECT_EQ(Load::scaledMs(3000, 2.5), 7500);
    EXPECT_EQ(Load::scaledMs(3000, 20, 10000), 10000);
    EXPECT_GE(Load::stretchedMs(1000), 1000);
}

}  // namespace

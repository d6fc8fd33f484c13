// The adapters the engine describes: one for each screen of the X display,
// each with the size and refresh rate of the screen's current mode, as the
// X server's RandR extension tells them (runs on an X server of its own).
#include "engine/base/adapter.h"
#include "engine/base/strings.h"
#include "engine/render/displaymodes.h"
#include "engine/render/videorender.h"
#include "randrscreens.h"

#include <gtest/gtest.h>

// After the test headers: the X headers define short macro names.
#include <X11/extensions/randr.h>

#include <cstdlib>

namespace pellumar::test {
namespace {

TEST(DisplayModes, RefreshRateOfAModeTiming)
{
    const struct {
        const char* what;
        unsigned long clock;
        unsigned hTotal, vTotal;
        unsigned long flags;
        int rate;
    } cases[] = {
        {"1080p60", 148500000, 2200, 1125, 0, 60},
        {"1080p50", 148500000, 2640, 1125, 0, 50},
        {"1080p59.94 rounds to 60", 148351648, 2200, 1125, 0, 60},
        {"2880x1080 at 75", 297000000, 3080, 1286, 0, 75},
        {"1080i: a field per refresh", 74250000, 2200, 1125, RR_Interlace, 60},
        {"double scan: each line twice", 25175000, 800, 262, RR_DoubleScan, 60},
        {"no clock (a virtual server)", 0, 0, 0, 0, 0},
        {"clock without totals", 148500000, 0, 1125, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modeRefreshRate(c.clock, c.hTotal, c.vTotal, c.flags), c.rate) << c.what;
}

struct ExpectedAdapter {
    int width, height, rate;
};

TEST(DisplayModes, EachScreenIsAnAdapterWithItsOwnMode)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    ASSERT_GE(renderAdapterCount(), 1) << "no device to render with";
    // 1920 x 1080 frames of 2640 x 1125 clocks at 148.5 MHz: 50 per second,
    // so a rate of 60 cannot come from anywhere but a guess.
    const RandrScreens::Timing fifty{148500, 2640, 1125};
    const struct {
        const char* what;
        std::vector<RandrScreens::Screen> screens;
        std::vector<ExpectedAdapter> adapters;
    } cases[] = {
        {"two screens, none primary: the server's order",
         {{"OstWide", 1200, 1080}, {"OstNarrow", 720, 1080}},
         {{1200, 1080, 50}, {720, 1080, 50}}},
        {"the primary screen is the first adapter",
         {{"OstWide", 1200, 1080}, {"OstNarrow", 720, 1080, true}},
         {{720, 1080, 50}, {1200, 1080, 50}}},
        {"three screens",
         {{"OstA", 640, 1080}, {"OstB", 800, 1080}, {"OstC", 480, 1080}},
         {{640, 1080, 50}, {800, 1080, 50}, {480, 1080, 50}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RandrScreens screens(c.screens, 1920, 1080, fifty);
        ASSERT_TRUE(screens.ok()) << "the X server did not take the screens";
        ASSERT_EQ(renderAdapterCount(), static_cast<int>(c.adapters.size()));
        for (std::size_t i = 0; i < c.adapters.size(); ++i) {
            AdapterInfo info{};
            ASSERT_TRUE(renderAdapterInfo(static_cast<int>(i), &info)) << i;
            EXPECT_EQ(info.displayWidth, c.adapters[i].width) << i;
            EXPECT_EQ(info.displayHeight, c.adapters[i].height) << i;
            EXPECT_EQ(info.refreshRate, c.adapters[i].rate) << i;
            // Every adapter renders through the one device.
            EXPECT_FALSE(toUtf8(info.description).empty());
            EXPECT_GE(info.maxTextureWidth, 4096);
            PellumarFreeString(info.description);
            PellumarFreeString(info.deviceId);
        }
        AdapterInfo outside{};
        EXPECT_FALSE(renderAdapterInfo(static_cast<int>(c.adapters.size()), &outside));
    }
    // The server's own screen again: one adapter, at the server's size.
    ASSERT_EQ(renderAdapterCount(), 1);
    AdapterInfo info{};
    ASSERT_TRUE(renderAdapterInfo(0, &info));
    EXPECT_GT(info.displayWidth, 0);
    EXPECT_GT(info.displayHeight, 0);
    PellumarFreeString(info.description);
    PellumarFreeString(info.deviceId);
}

} // namespace
} // namespace pellumar::test

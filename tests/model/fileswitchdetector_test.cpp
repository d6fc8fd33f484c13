// The switch busy detector follows begin/end bus pairs, its watchdog and the
// switch-effect controller.
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/fileswitchdetector.h"
#include "model/rendereffectcontroller.h"

#include <gtest/gtest.h>

namespace {

TEST(FileSwitchDetector, BeginAndEndPairsAndTheWatchdog)
{
    auto* detector = VFileSwitchDetector::instance();
    auto* bus = VMsgEngine::instance();
    struct Case
    {
        int begin;
        int kind;
        bool quiet;
    };
    const Case cases[] = {{MsgId::PreplanPreOpen, 1, false},   {MsgId::ReplaceBegin, 2, false},
                          {MsgId::OutputSwitchBegin, 3, false}, {MsgId::BlackSwitchBegin, 4, false},
                          {MsgId::ProgramLoadStarted, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        bus->postMessage(c.begin, false);
        EXPECT_EQ(detector->switchKind(), c.kind);
        EXPECT_FALSE(detector->canSwitch());
        EXPECT_EQ(detector->busyMessage().isEmpty(), c.quiet);
        // Any end id ends whatever switch is active.
        bus->postMessage(MsgId::OutputSwitchEnd, false);
        EXPECT_EQ(detector->switchKind(), 0);
        EXPECT_TRUE(detector->canSwitch());
    }
    bus->postMessage(MsgId::PreplanPreOpen, false);
    bus->postMessage(MsgId::OutputSwitchBegin, false);
    EXPECT_EQ(detector->switchKind(), 3);
    detector->onTimeOut();  // the watchdog's firing after a lost end
    EXPECT_EQ(detector->switchKind(), 0);
    EXPECT_TRUE(detector->busyMessage().isEmpty());
}

}  // namespace

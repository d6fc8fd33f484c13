// The switch busy detector follows begin/end bus pairs, its watchdog and the
// switch-effect controller.
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/fileswitchdetector.h"
#include "model/rendereffectcontroller.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// The detector is one shared instance, so each step has to bring it back to kind 0 before the next
// begins. The checks follow each post directly and rely on the message having been handled by
// then.
TEST(FileSwitchDetector, BeginAndEndPairsAndTheWatchdog)
{
    auto* detector = VFileSwitchDetector::instance();
    auto* bus = VMsgEngine::instance();
    struct Case
    {
        std::function<void()> begin;
        int kind;
        // True where the switch blocks others but has no text to show for it.
        bool quiet;
    };
    const Case cases[] = {
        {[bus] { bus->postAny(MsgId::PreplanPreOpen, {nullptr, false}, false); }, 1, false},
        {[bus] { bus->postData(MsgId::ReplaceBegin, nullptr, false); }, 2, false},
        {[bus] { bus->postMessage(MsgId::OutputSwitchBegin, false); }, 3, false},
        {[bus] { bus->postData(MsgId::BlackSwitchBegin, true, false); }, 4, false},
        {[bus] { bus->postMessage(MsgId::ProgramLoadStarted, false); }, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        c.begin();
        EXPECT_EQ(detector->switchKind(), c.kind);
        EXPECT_FALSE(detector->canSwitch());
        // Kinds 1 to 4 come with a busy text; kind 5 blocks switching with an empty one.
        EXPECT_EQ(detector->busyMessage().isEmpty(), c.quiet);
        // Any end id ends whatever switch is active.
        bus->postMessage(MsgId::OutputSwitchEnd, false);
        EXPECT_EQ(detector->switchKind(), 0);
        EXPECT_TRUE(detector->canSwitch());
    }
    // Two begins without an end between them: the later kind replaces the earlier, 1 becomes 3,
    // and they do not stack.
    bus->postAny(MsgId::PreplanPreOpen, {nullptr, false}, false);
    bus->postMessage(MsgId::OutputSwitchBegin, false);
    EXPECT_EQ(detector->switchKind(), 3);
    // Called directly, so the test need not wait for the timer; one call clears the state although
    // two begins came before.
    detector->onTimeOut();  // the watchdog's firing after a lost end
    EXPECT_EQ(detector->switchKind(), 0);
    EXPECT_TRUE(detector->busyMessage().isEmpty());
}

}  // namespace

// The black output switch of the display manager: its bus sequence, the
// refused second request, and the output rects blanked and restored.
#include "core/configer.h"
#include "core/msgids.h"
#include "display/monitormanager.h"
#include "displaytesthelpers.h"
#include "model/fileswitchdetector.h"
#include "model/renderrectmanager.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Builds the pointer a bus message carries for a flag: 1 for true and null for false, so recorded
// entries can be compared directly.
void* payload(bool value) { return reinterpret_cast<void*>(quintptr(value ? 1 : 0)); }

// Runs the event loop until done() holds or the time is up. The condition is tested first, so one
// that already holds returns at once, and again at the end, so it must bear repeated calls.
bool waitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Manager and settings are process-wide singletons, so the screen added in SetUp has to be cleared
// again in TearDown.
class BlackOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prepareBlackSwitch(*manager);
        st_MonitorInfoStru info;
        info.guid = VSafeObjectRegistry::createGuid();
        info.name = QStringLiteral("S");
        screen = manager->addScreen(info);
        // The rects take screen as their owner, so the screen must be added first.
        output = makeRect(4);
        echo = makeRect(3);
        // Lets events posted by the setup run now, before a test starts recording.
        drainEvents();
    }
    void TearDown() override
    {
        manager->clear();
        drainEvents();
    }

    // Both rects share name and owner; the kind alone makes one the output (4) and the other the
    // echo (3).
    VRenderRectBase* makeRect(int kind)
    {
        st_RenderRectInfoStru info;
        info.name = QStringLiteral("S[DISPLAY]");
        info.owner = screen;
        info.ownerKind = kind;
        return VRenderRectManager::instance()->createRenderRect(info);
    }

    VConfiger* settings = VConfiger::instance();
    VMonitorManager* manager = VMonitorManager::instance();
    VScreenItem* screen = nullptr;
    VRenderRectBase* output = nullptr;
    VRenderRectBase* echo = nullptr;
};

// The request sets the switch roles at once, but the switch finishes in the event loop. Roles are
// therefore checked right after the call, and the black state after the end message.
TEST_F(BlackOutputTest, BlackOnAndOffBlankAndRestoreTheOutputWithTheirBusSequence)
{
    ASSERT_TRUE(output && echo);
    // Created after SetUp, so setup messages are not among the entries compared at the end.
    BusRecorder bus{MsgId::BlackSwitchBegin, MsgId::BlackSwitchEnd, MsgId::BlackCoverChanged};
    auto endCount = [&bus] { return bus.ids().count(MsgId::BlackSwitchEnd); };

    manager->blackScreenOn();
    EXPECT_EQ(output->switchRole(), SwitchLeaves);
    EXPECT_EQ(echo->switchRole(), 0);  // echo rects take no part without "EnableEchoRender"
    // A second request while the switch runs is refused and sends nothing.
    const int sent = bus.entries.size();
    manager->blackScreenOn();
    manager->blackScreenOff();
    // Neither the repeated on nor the early off may add an entry while the first switch is
    // running.
    EXPECT_EQ(bus.entries.size(), sent);

    ASSERT_TRUE(waitFor([&] { return endCount() == 1; }));
    EXPECT_TRUE(manager->isBlack());
    EXPECT_TRUE(settings->getBool(QStringLiteral("RT_BlackOutput")));
    EXPECT_FALSE(output->isEnabled());
    // The role lasts for the duration of a switch and is back at 0 once it has ended.
    EXPECT_EQ(output->switchRole(), 0);

    // Besides the end message, the detector must report that a switch is possible before the next
    // request goes out.
    ASSERT_TRUE(waitFor([] { return VFileSwitchDetector::instance()->canSwitch(); }));
    manager->blackScreenOff();
    EXPECT_EQ(output->switchRole(), SwitchEnters);
    // The recorder keeps counting, so the end of the second switch shows as 2.
    ASSERT_TRUE(waitFor([&] { return endCount() == 2; }));
    EXPECT_FALSE(manager->isBlack());
    EXPECT_FALSE(settings->getBool(QStringLiteral("RT_BlackOutput")));
    EXPECT_TRUE(output->isEnabled());
    EXPECT_EQ(output->switchRole(), 0);

    // Six entries for two accepted switches: begin, cover and end, each carrying the new state.
    // The two refused requests leave no trace.
    const QList<BusRecorder::Entry> expected{
        {MsgId::BlackSwitchBegin, payload(true)}, {MsgId::BlackCoverChanged, payload(true)},
        {MsgId::BlackSwitchEnd, payload(true)},   {MsgId::BlackSwitchBegin, payload(false)},
        {MsgId::BlackCoverChanged, payload(false)}, {MsgId::BlackSwitchEnd, payload(false)},
    };
    EXPECT_EQ(bus.entries, expected);
}

// Covers the two settings the first test leaves alone; both are set before the first request.
TEST_F(BlackOutputTest, OutsideRealModeNoCoverMessageAndEchoRectsJoinWhenAsked)
{
    settings->setValue(QStringLiteral("RealMode"), false);
    settings->setValue(QStringLiteral("EnableEchoRender"), true);
    BusRecorder bus{MsgId::BlackSwitchBegin, MsgId::BlackSwitchEnd, MsgId::BlackCoverChanged};
    manager->blackScreenOn();
    EXPECT_EQ(echo->switchRole(), SwitchLeaves);
    ASSERT_TRUE(waitFor([&] { return bus.ids().contains(MsgId::BlackSwitchEnd); }));
    ASSERT_TRUE(waitFor([] { return VFileSwitchDetector::instance()->canSwitch(); }));
    manager->blackScreenOff();
    EXPECT_EQ(echo->switchRole(), SwitchEnters);
    ASSERT_TRUE(waitFor([&] { return bus.ids().count(MsgId::BlackSwitchEnd) == 2; }));
    // The recorder listens for the cover message too, so its absence here shows that none was
    // sent.
    EXPECT_EQ(bus.ids(), (QList<int>{MsgId::BlackSwitchBegin, MsgId::BlackSwitchEnd, MsgId::BlackSwitchBegin,
                                     MsgId::BlackSwitchEnd}));
    EXPECT_TRUE(output->isEnabled());
}

}  // namespace

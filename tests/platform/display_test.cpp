/*
 * Checks how display output text is turned into a topology and into switch arguments, first on
 * fixed texts and then against a live X server. The fixed texts go through parseRandrOutputs,
 * whose list feeds both topologyOf and displaySwitchArguments, so those cases need no display. The
 * calls that do reach a display depend on the DISPLAY variable of the process. Two scope objects
 * therefore change it for one test each and put the earlier value back when they end.
 */
#include "platform/display.h"
#include "tests/xserverprocess.h"

#include <QProcess>
#include <QVector>
#include <gtest/gtest.h>

namespace {

const char* kSingle = "Screen 0: minimum 1 x 1, current 1920 x 1080, maximum 1920 x 1080\n"
                      "screen connected 1920x1080+0+0 0mm x 0mm\n"
                      "   1920x1080      0.00*\n";
// Both active outputs sit at +0+0, so they show the same area: that makes this a clone, while the
// disconnected DP-1 does not count.
const char* kClone = "Screen 0: minimum 8 x 8, current 1920 x 1080, maximum 32767 x 32767\n"
                     "eDP-1 connected primary 1920x1080+0+0 (normal left inverted) 344mm x 194mm\n"
                     "   1920x1080     60.00*+\n"
                     "HDMI-1 connected 1920x1080+0+0 (normal left inverted) 527mm x 296mm\n"
                     "DP-1 disconnected (normal left inverted right x axis y axis)\n";
// HDMI-1 starts at x 1920, just where the 1920 wide eDP-1 ends. The primary is listed second and
// DP-1 is connected without a geometry, so the text also covers order and an output that is off.
const char* kExtend = "Screen 0: minimum 8 x 8, current 3840 x 1080, maximum 32767 x 32767\n"
                      "HDMI-1 connected 1920x1080+1920+0 (normal) 527mm x 296mm\n"
                      "eDP-1 connected primary 1920x1080+0+0 (normal) 344mm x 194mm\n"
                      "DP-1 connected (normal left inverted right x axis y axis)\n";

TEST(Display, TopologyFromTheRandrQuery)
{
    struct Case
    {
        const char* text;
        int topology;
    };
    const Case cases[] = {
        {kSingle, OstPlatform::TopologySingle},
        {kClone, OstPlatform::TopologyClone},
        {kExtend, OstPlatform::TopologyExtend},
        {"", OstPlatform::TopologyUnknown},
        {"DP-1 disconnected (normal)\n", OstPlatform::TopologyUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OstPlatform::topologyOf(OstPlatform::parseRandrOutputs(c.text)), c.topology) << c.text;

    // The parsed list keeps the order of the text, so index 0 is HDMI-1 although eDP-1 is the
    // primary.
    const auto outputs = OstPlatform::parseRandrOutputs(kExtend);
    ASSERT_EQ(outputs.size(), 3);
    EXPECT_EQ(outputs[0].name, "HDMI-1");
    EXPECT_EQ(outputs[0].x, 1920);
    EXPECT_TRUE(outputs[1].primary);
    EXPECT_TRUE(outputs[2].connected);
    // Connected and active differ: DP-1 has a cable but no size and position, so it shows nothing
    // yet.
    EXPECT_FALSE(outputs[2].active);
}

TEST(Display, SwitchArgumentsPutThePrimaryFirst)
{
    const auto outputs = OstPlatform::parseRandrOutputs(kExtend);
    // In a clone each further output refers to the primary, and DP-1 is switched on too although
    // it was off.
    EXPECT_EQ(OstPlatform::displaySwitchArguments("/clone", outputs),
              QStringList({"--output", "eDP-1", "--auto", "--output", "HDMI-1", "--auto", "--same-as", "eDP-1",
                           "--output", "DP-1", "--auto", "--same-as", "eDP-1"}));
    // When extending, each output refers to the one before it: HDMI-1 goes right of eDP-1, then
    // DP-1 right of HDMI-1. Placing both right of eDP-1 would make them overlap.
    EXPECT_EQ(OstPlatform::displaySwitchArguments("/extend", outputs),
              QStringList({"--output", "eDP-1", "--auto", "--output", "HDMI-1", "--auto", "--right-of", "eDP-1",
                           "--output", "DP-1", "--auto", "--right-of", "HDMI-1"}));
    // The mode must match as a whole: a known word with more text behind it gives no arguments,
    // just as an empty mode or an empty output list does.
    EXPECT_TRUE(OstPlatform::displaySwitchArguments("/clone; rm -rf ~", outputs).isEmpty());
    EXPECT_TRUE(OstPlatform::displaySwitchArguments("", outputs).isEmpty());
    EXPECT_TRUE(OstPlatform::displaySwitchArguments("/extend", {}).isEmpty());
    // One display: a known mode still succeeds, an unknown one does not.
    const auto single = OstPlatform::parseRandrOutputs(kSingle);
    EXPECT_EQ(OstPlatform::displaySwitchArguments("/extend", single), QStringList({"--output", "screen", "--auto"}));
    EXPECT_TRUE(OstPlatform::displaySwitchArguments("/mirror", single).isEmpty());
}

class ScopedNoDisplay
{
public:
    ScopedNoDisplay() : m_saved(qgetenv("DISPLAY")) { qunsetenv("DISPLAY"); }
    ~ScopedNoDisplay()
    {
        // qgetenv gives an empty array for an unset variable as well, so DISPLAY stays unset if it
        // was unset or empty before.
        if (!m_saved.isEmpty())
            qputenv("DISPLAY", m_saved);
    }

private:
    QByteArray m_saved;
};

TEST(Display, WithoutAnXDisplayEveryCallFails)
{
    ScopedNoDisplay noDisplay;
    EXPECT_EQ(OstPlatform::displayTopology(), OstPlatform::TopologyUnknown);
    EXPECT_FALSE(OstPlatform::switchDisplays("/extend"));
}

// An X server of this test's own (Xvfb on a display number no other X server
// holds, no TCP), so that switching outputs never touches a real desktop.
// DISPLAY points at it while the object lives.
class PrivateXServer
{
public:
    PrivateXServer() : m_saved(qgetenv("DISPLAY"))
    {
        const int number = XServerProcess::start(
            m_server, QStringLiteral("Xvfb"), {"-nolisten", "tcp", "-screen", "0", "1280x720x24"}, 60000);
        // A negative number means that no server came up. DISPLAY then keeps its old value and
        // m_display stays empty, which is what running() reports.
        if (number >= 0) {
            m_display = ":" + QByteArray::number(number);
            qputenv("DISPLAY", m_display);
        }
    }
    ~PrivateXServer()
    {
        if (m_saved.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", m_saved);
        // The server is asked to end first and killed only if it has not done so within ten
        // seconds. The last wait reaps it before the QProcess member is destroyed.
        m_server.terminate();
        if (!m_server.waitForFinished(10000))
            m_server.kill();
        m_server.waitForFinished(10000);
    }
    bool running() const { return !m_display.isEmpty(); }

private:
    QByteArray m_saved;
    QByteArray m_display;
    QProcess m_server;
};

TEST(Display, APrivateXServerAnswers)
{
    PrivateXServer server;
    // This must stop the test: without the private server DISPLAY may still name the user's
    // desktop, and the switches below would act on it.
    ASSERT_TRUE(server.running()) << "Xvfb could not be started";
    EXPECT_EQ(OstPlatform::displayTopology(), OstPlatform::TopologySingle);
    EXPECT_TRUE(OstPlatform::switchDisplays("/extend"));
    EXPECT_TRUE(OstPlatform::switchDisplays("/clone"));
    EXPECT_FALSE(OstPlatform::switchDisplays("/sideways"));
    // With a single output there is nothing to clone or extend, so the accepted switches leave the
    // topology as it was.
    EXPECT_EQ(OstPlatform::displayTopology(), OstPlatform::TopologySingle);
}

}  // namespace

// The command object's cached-state operations and its start-up, mostly
// without a link.
#include "devicelib/r6funcachieve.h"
#include "devicelib/transport.h"

#include "simulator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace corvexa;

namespace {

// The left edge serves as a name tag: layers are renumbered by edits, so the tests follow a window
// by its left value instead.
R6Window windowAt(int layer, int left)
{
    R6Window w;
    w.layer = layer;
    w.left = left;
    return w;
}

std::vector<int> lefts(const std::vector<R6Window>& g)
{
    std::vector<int> out;
    for (const R6Window& w : g) out.push_back(w.left);
    return out;
}

} // namespace

TEST(CommandObject, SwitchPairMovesThePreEditWindows)
{
    R6FuncAchieve f;
    EXPECT_EQ(f.GetState(), 1);
    f.AddWindow(0, windowAt(0, 1));
    f.AddWindow(1, windowAt(0, 2));
    f.AddWindow(1, windowAt(1, 3));

    // The effect is only cached here; the exchange happens in SetPair, which acts by the mode set
    // last.
    f.SetState3(R6SwitchEffect{1, 36});  // mode 1 exchanges the groups
    f.SetPair(0, 2000);
    std::vector<R6Window> g0, g1;
    f.GetWindows(g0, g1);
    EXPECT_EQ(lefts(g0), (std::vector<int>{2, 3}));
    EXPECT_EQ(lefts(g1), (std::vector<int>{1}));
    // A second exchange undoes the first, so both groups are back where they began.
    f.SetPair(0, 2000);
    f.GetWindows(g0, g1);
    EXPECT_EQ(lefts(g0), (std::vector<int>{1}));
    EXPECT_EQ(lefts(g1), (std::vector<int>{2, 3}));

    // Group 1 is the pre-edit side: group 0 held {1} and takes over {2, 3}, while group 1 keeps
    // its own windows.
    f.SetState3(R6SwitchEffect{0, 36});  // mode 0 copies pre-edit to output
    f.SetPair(0, 2000);
    f.GetWindows(g0, g1);
    EXPECT_EQ(lefts(g0), (std::vector<int>{2, 3}));
    EXPECT_EQ(lefts(g1), (std::vector<int>{2, 3}));

    // Emptying group 1 first makes a wrong action visible: a copy would empty group 0, and an
    // exchange would swap the counts 2 and 0.
    f.SetState3(R6SwitchEffect{2, 36});  // other modes leave the windows
    f.ClearWindows(1);
    f.SetPair(0, 2000);
    EXPECT_EQ(f.GetWindowCount(0), 2);
    EXPECT_EQ(f.GetWindowCount(1), 0);
}

TEST(CommandObject, WindowEditsAndOutOfRangeArguments)
{
    R6FuncAchieve f;
    for (int layer = 0; layer < 3; ++layer) EXPECT_TRUE(f.AddWindow(0, windowAt(layer, layer * 10)));
    EXPECT_TRUE(f.ReplaceWindow(0, windowAt(1, 99)));
    EXPECT_TRUE(f.ReplaceWindow(0, windowAt(7, 55)));  // no window of that layer: nothing changes
    // Removing layer 0 closes the gap: the windows tagged 99 and 20 move from layers 1 and 2 to
    // layers 0 and 1.
    f.RemoveWindow(0, 0);
    std::vector<R6Window> g0, g1;
    f.GetWindows(g0, g1);
    EXPECT_EQ(lefts(g0), (std::vector<int>{99, 20}));
    EXPECT_EQ(g0[0].layer, 0);
    EXPECT_EQ(g0[1].layer, 1);
    EXPECT_EQ(f.GetWindowCount(2), 0);

    // The window count is one byte on the wire: a group stops at 255.
    for (int i = 2; i < 255; ++i) ASSERT_TRUE(f.AddWindow(1, windowAt(i, 0))) << i;
    // The loop added 253 windows, layers 2 to 254; these two bring the group to exactly 255, so
    // the next one is refused.
    f.AddWindow(1, windowAt(0, 0));
    f.AddWindow(1, windowAt(1, 0));
    EXPECT_FALSE(f.AddWindow(1, windowAt(255, 0)));
    EXPECT_EQ(f.GetWindowCount(1), 255);

    // Out-of-range cards, ports, groups and indexes change and hand out nothing.
    R6OutputPort out;
    // This value is a marker: a getter that rejects its indexes must leave the caller's struct as
    // it was, so 1234 has to survive. The area's 77 below works the same way.
    out.pixelClock = 1234;
    f.SetOutputPort(5, 0, out);
    f.SetOutputPortRaw(0, 4, out);
    f.GetOutputPort(out, -1, 0);
    EXPECT_EQ(out.pixelClock, 1234);
    R6Area area;
    area.left = 77;
    f.SetArea(0, 30, area);
    f.GetArea(area, 2, 0);
    EXPECT_EQ(area.left, 77);
    EXPECT_FALSE(f.AddWindow(3, windowAt(0, 0)));
    f.MoveWindowLayer(-1, 0, 1);

    f.SetOutputPortRaw(0, 1, out);
    R6OutputPort stored;
    f.GetOutputPort(stored, 0, 1);
    EXPECT_EQ(stored.pixelClock, 1234);  // the raw form keeps the timing it is given
}

TEST(CommandObject, FramesAreBuiltFromTheCache)
{
    R6FuncAchieve f;
    // The first two bytes are the length of the whole frame, 0x000E for 14 bytes. The last two
    // make the byte sum come to zero in 16 bits: the bytes before them add up to 0x0209, and
    // 0x0209 + 0xFDF7 = 0x10000.
    EXPECT_EQ(f.buildFrame(CmdQuery, 1), "000EFF550000000001A50100FDF7");
    f.SetState3(R6SwitchEffect{0, 36});
    // The payload is the mode in one byte and 36 (0x24) in four, high byte first, which lengthens
    // the 14-byte frame to 19 (0x13).
    EXPECT_EQ(hexToBytes(f.buildFrame(CmdSet, 3)),
              (Bytes{0x00, 0x13, 0xFF, 0x55, 0x00, 0x00, 0x00, 0x00, 0x01, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x24, 0xFD, 0xC7}));
    EXPECT_EQ(f.buildFrame(CmdSet, 10).size(), 28u);  // an upload announcement has no payload
}

TEST(CommandObject, NoLinkMeansNothingWaits)
{
    R6FuncAchieve f;
    f.QueryStatus9();
    f.SetValue8(3);
    EXPECT_TRUE(f.queuedFrames().empty());
    EXPECT_FALSE(f.isConnected());
    int value = 0;
    f.GetDeviceByte(value);
    EXPECT_EQ(value, 0);
}

TEST(SerialSettings, LineTextAndPortPath)
{
    EXPECT_EQ(serialControlText(7), "baud=115200 parity=N data=8 stop=1");
    EXPECT_EQ(serialControlText(0), "baud=1200 parity=N data=8 stop=1");
    // Index 7 is the highest with a rate; 0 marks an index without one.
    EXPECT_EQ(serialBaudRate(8), 0);
    setenv("OST_SERIAL_DIR", "/tmp/ports", 1);
    EXPECT_EQ(serialPortPath(3), "/tmp/ports/COM3");
    // The variable belongs to the whole process, so it must go before the default path is checked;
    // there port 1 becomes ttyS0, one lower.
    unsetenv("OST_SERIAL_DIR");
    EXPECT_EQ(serialPortPath(1), "/dev/ttyS0");
}

TEST(SerialSettings, PortThatCannotBeOpenedStaysClosed)
{
    Inbox inbox;
    CSerialPort port(inbox);
    EXPECT_FALSE(port.open("/nonexistent/COM9", 9, 7));
    EXPECT_FALSE(port.isOpen());
    // This path exists, so a missing file is not what makes the call fail.
    EXPECT_FALSE(port.open("/dev/null", 9, 8));  // baud index out of range
}

TEST(CommandObject, OldLogFileBesideTheProgramIsDeleted)
{
    const auto log = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "R6DllLog.txt";
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // constructor below is to delete it.
    std::ofstream(log) << "left over";
    ASSERT_TRUE(std::filesystem::exists(log));
    R6FuncAchieve f;
    EXPECT_FALSE(std::filesystem::exists(log));
}

TEST(CommandObject, OpeningOneLinkClosesTheOther)
{
    devicesim::Simulator sim;
    const int port = sim.startUdp();
    ASSERT_GT(port, 0);
    R6FuncAchieve f;
    const int device[4] = {127, 0, 0, 1};
    const int local[4] = {127, 0, 0, 1};
    f.OpenNetwork(device, local, port);
    EXPECT_GT(f.udpLocalPort(), 0);
    // Seeing the query arrive shows that the network link really was in use before the serial port
    // is tried.
    ASSERT_TRUE(sim.waitFor(CmdQuery, 1, 2000));
    setenv("OST_SERIAL_DIR", "/nonexistent", 1);
    f.OpenSerial(4, 7);  // cannot be opened, and the socket is closed anyway
    unsetenv("OST_SERIAL_DIR");
    EXPECT_EQ(f.udpLocalPort(), 0);
    EXPECT_FALSE(f.isConnected());
}

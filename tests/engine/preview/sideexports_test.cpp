// The library's exported functions beside the player object: the list of
// exports, the display-extension switch and the snapshot.
#include "engine/exports/extendmonitor.h"
#include "engine/exports/snapshot.h"
#include "engine/base/strings.h"
#include "engine/include/pellumar.h"
#include "media_env.h"

#include <gtest/gtest.h>

// After the test headers: the X headers define short macro names.
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <unistd.h>
#include <sstream>

namespace pellumar::test {
namespace {

TEST(SideExports, LibraryExportsTheFiveEntryPointsByName)
{
    const std::string symbols = mediatest::capture(std::string("nm -D --defined-only ") + OST_PELLUMAR_LIBRARY);
    std::set<std::string> names;
    std::istringstream lines(symbols);
    for (std::string line; std::getline(lines, line);)
        names.insert(line.substr(line.rfind(' ') + 1));
    for (const char* name : {"GetVideoPlayerInstance", "GetFileInfo", "SaveVideoSnapshot", "ExtendMonitor",
                             "CreatePlayer"})
        EXPECT_TRUE(names.count(name)) << name << " is not exported";
}

std::vector<DisplayOutput> outputs(std::initializer_list<DisplayOutput> list)
{
    return list;
}

TEST(ExtendMonitor, TopologyOfTheOutputs)
{
    const DisplayOutput a{"A", true, true, true, 0, 0, 1920, 1080};
    const DisplayOutput bRight{"B", true, true, false, 1920, 0, 1920, 1080};
    const DisplayOutput bSame{"B", true, true, false, 0, 0, 1920, 1080};
    const DisplayOutput bOff{"B", true, false, false};
    const DisplayOutput aOff{"A", true, false, true};
    const DisplayOutput cGone{"C", false, false, false};
    const struct {
        std::vector<DisplayOutput> outputs;
        int topology;
    } cases[] = {
        {outputs({a}), kTopologyInternal},
        {outputs({a, bOff, cGone}), kTopologyInternal},
        {outputs({a, bRight}), kTopologyExtend},
        {outputs({a, bSame}), kTopologyClone},
        {outputs({aOff, bRight}), kTopologyExternal},
        {outputs({cGone}), kTopologyUnknown},
        {{}, kTopologyUnknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(topologyOf(c.outputs), c.topology) << c.outputs.size();
}

TEST(ExtendMonitor, ArgumentsForEachLayout)
{
    const DisplayOutput a{"eDP-1", true, true, true, 0, 0, 1920, 1080};
    const DisplayOutput b{"HDMI-1", true, false, false};
    const DisplayOutput bOn{"HDMI-1", true, true, false, 0, 0, 1920, 1080};
    using Args = std::vector<std::string>;
    EXPECT_EQ(topologyArguments({a, b}, kTopologyExtend),
              (Args{"--output", "eDP-1", "--auto", "--pos", "0x0", "--output", "HDMI-1", "--auto", "--right-of",
                    "eDP-1"}));
    EXPECT_EQ(topologyArguments({a, b}, kTopologyClone),
              (Args{"--output", "eDP-1", "--auto", "--pos", "0x0", "--output", "HDMI-1", "--auto", "--same-as",
                    "eDP-1"}));
    EXPECT_EQ(topologyArguments({a, bOn}, kTopologyInternal),
              (Args{"--output", "eDP-1", "--auto", "--output", "HDMI-1", "--off"}));
    EXPECT_EQ(topologyArguments({a, b}, kTopologyExternal),
              (Args{"--output", "HDMI-1", "--auto", "--pos", "0x0", "--output", "eDP-1", "--off"}));
    // One display cannot be extended; unknown layouts are refused.
    EXPECT_TRUE(topologyArguments({a}, kTopologyExtend).empty());
    EXPECT_TRUE(topologyArguments({a, b}, kTopologyUnknown).empty());
    EXPECT_TRUE(topologyArguments({a, b}, 3).empty());
    EXPECT_TRUE(topologyArguments({a, b}, 0x8F).empty());
}

// Only on the private X server of the tests (one output named "screen"):
// never switch the displays of a real desktop.
bool onPrivateServer()
{
    const std::vector<DisplayOutput> found = readDisplayOutputs();
    return found.size() == 1 && found.front().name == "screen";
}

TEST(ExtendMonitor, OneDisplayCannotBeExtendedAndIsRestored)
{
    // Held open like a host's connection: an X server without clients starts
    // over, and its outputs are not there while it does.
    Display* host = XOpenDisplay(nullptr);
    ASSERT_NE(host, nullptr) << "needs an X display";
    if (!onPrivateServer()) {
        XCloseDisplay(host);
        GTEST_SKIP() << "runs only on the tests' private X server";
    }
    EXPECT_EQ(getDisplayTopology(), kTopologyInternal);
    // A restore before any extend asks for the unknown layout: refused.
    EXPECT_EQ(ExtendMonitor(0), 0);
    // One display: extending fails and changes nothing.
    EXPECT_EQ(ExtendMonitor(1), 0);
    EXPECT_EQ(getDisplayTopology(), kTopologyInternal);
    // The layout saved by the extend is the one already set.
    EXPECT_EQ(ExtendMonitor(0), 1);
    EXPECT_EQ(getDisplayTopology(), kTopologyInternal);
    XCloseDisplay(host);
}

// A stand-in xrandr program on the search path for the duration of the case.
class StandInXrandr {
public:
    explicit StandInXrandr(const std::string& body)
    {
        char pattern[] = "/tmp/ost-xrandr-XXXXXX";
        folder_ = mkdtemp(pattern);
        const std::string program = folder_ + "/xrandr";
        std::FILE* f = std::fopen(program.c_str(), "w");
        std::fprintf(f, "#!/bin/sh\necho $$ > '%s/pid'\n%s\n", folder_.c_str(), body.c_str());
        std::fclose(f);
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        setenv("PATH", (folder_ + ":" + savedPath_).c_str(), 1);
    }
    ~StandInXrandr()
    {
        setenv("PATH", savedPath_.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    // The process id the program wrote, or 0.
    pid_t pid() const
    {
        std::FILE* f = std::fopen((folder_ + "/pid").c_str(), "r");
        long id = 0;
        if (f) {
            if (std::fscanf(f, "%ld", &id) != 1)
                id = 0;
            std::fclose(f);
        }
        return static_cast<pid_t>(id);
    }

private:
    std::string folder_;
    std::string savedPath_;
};

TEST(ExtendMonitor, XrandrIsWaitedForAndOneThatHangsIsKilledAndReaped)
{
    using namespace std::chrono;
    struct Case {
        const char* body;
        bool result;
    };
    const Case cases[] = {{"exit 0", true}, {"exit 3", false}, {"exec sleep 600", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        StandInXrandr program(c.body);
        const auto start = steady_clock::now();
        EXPECT_EQ(runXrandr({"--output", "screen", "--auto"}, milliseconds(3000)), c.result);
        // A hanging program costs the limit, not its own ten minutes.
        EXPECT_LT(steady_clock::now() - start, seconds(120));
        const pid_t pid = program.pid();
        ASSERT_GT(pid, 0) << "the program did not run";
        // Reaped: not even a zombie is left with that id.
        errno = 0;
        EXPECT_EQ(kill(pid, 0), -1);
        EXPECT_EQ(errno, ESRCH);
    }
}

TEST(Snapshot, ArgumentsKeepPathsWhole)
{
    using Args = std::vector<std::string>;
    EXPECT_EQ(snapshotArguments("/m/a b\".mp4", 2000, 320, 180, "/o/x.jpg"),
              (Args{"-nostdin", "-loglevel", "error", "-protocol_whitelist", "file", "-y", "-ss", "2.000000", "-i",
                    "file:/m/a b\".mp4", "-frames", "1", "-f", "image2", "-s", "320x180", "-update", "1",
                    "file:/o/x.jpg"}));
    // Without both sizes the picture keeps the source size.
    const Args noSize = snapshotArguments("/m/a.mp4", 0, 320, 0, "/o/x.jpg");
    EXPECT_EQ(std::count(noSize.begin(), noSize.end(), "-s"), 0);
    EXPECT_EQ(noSize[7], "0.000000");
    // A path that looks like an option or a protocol stays a local file name.
    const Args odd = snapshotArguments("-i", 0, 0, 0, "http://x/y.jpg");
    EXPECT_EQ(odd[9], "file:-i");
    EXPECT_EQ(odd.back(), "file:http://x/y.jpg");
}

// Waits (with a hang guard only) until the condition holds.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds guard = std::chrono::seconds(90))
{
    const auto until = std::chrono::steady_clock::now() + guard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A snapshot as the thumbnail maker takes it: 1 from the call, or, when the program outlived the
// export's wait (a loaded machine), the picture arriving later. False when the call said no before
// its wait was over or no picture came.
bool snapshotDelivered(const std::u16string& input, std::int64_t positionMs, int width, int height,
                       const std::string& out)
{
    const auto start = std::chrono::steady_clock::now();
    const int done = SaveVideoSnapshot(input.c_str(), positionMs, width, height, toUtf16(out).c_str());
    if (done == 1)
        return std::filesystem::exists(out);
    if (std::chrono::steady_clock::now() - start < kSnapshotWait)
        return false;
    return eventually([&] { return std::filesystem::exists(out); });
}

// No passing file of this process's snapshots (".snap-….part<pid>-…") is left in the media
// folder once its late programs ended.
bool noPassingFiles()
{
    const std::string mine = ".part" + std::to_string(::getpid()) + "-";
    return eventually([&] {
        for (const auto& entry : std::filesystem::directory_iterator(mediatest::mediaDir())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(".snap-", 0) == 0 && name.find(mine) != std::string::npos)
                return false;
        }
        return true;
    });
}

TEST(Snapshot, WritesOnePictureOfTheVideo)
{
    const std::string out = mediatest::mediaDir() + "/snap-%d-" + std::to_string(::getpid()) + ".jpg";
    const std::u16string input = toUtf16(mediatest::mediaPath("av.mp4"));
    ASSERT_TRUE(snapshotDelivered(input, 2000, 160, 90, out));
    // (The probe reads "%d" in a name as a sequence pattern: it reads a plain copy.)
    const std::string plain = mediatest::mediaDir() + "/snap-plain-" + std::to_string(::getpid()) + ".jpg";
    std::filesystem::rename(out, plain);
    EXPECT_EQ(mediatest::capture("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + plain + "'"),
              "160,90\n");
    std::filesystem::remove(plain);

    EXPECT_EQ(SaveVideoSnapshot(nullptr, 0, 0, 0, toUtf16(out).c_str()), 0);
    EXPECT_EQ(SaveVideoSnapshot(input.c_str(), 0, 0, 0, nullptr), 0);
    const std::u16string missing = toUtf16(mediatest::mediaDir() + "/missing.mp4");
    EXPECT_EQ(SaveVideoSnapshot(missing.c_str(), 0, 0, 0, toUtf16(out).c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
    // A position past the end: the program succeeds without a picture, which is
    // a failure here; no passing file is left beside the output.
    EXPECT_EQ(SaveVideoSnapshot(input.c_str(), 3600000, 0, 0, toUtf16(out).c_str()), 0);
    EXPECT_TRUE(noPassingFiles()) << "a passing file is left beside the output";
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace
} // namespace pellumar::test

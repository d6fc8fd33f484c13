// The library as the host program sees it: loaded through its export, driving
// the stand-in device over a socat pty pair and over loopback UDP.
#include "devicelib/r6func.h"

#include "simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using devicesim::Bytes;
using devicesim::Simulator;

namespace {

R6Func* createThroughExport()
{
    static void* library = dlopen(OST_CORVEXA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    auto create = reinterpret_cast<R6Func* (*)()>(dlsym(library, "CreateR6Func"));
    return create ? create() : nullptr;
}

// The host side: records every callback as a short text.
class Host : public IUpdateAction {
public:
    void UpdateConnectState(bool c) override { note("connect:" + std::to_string(c)); }
    void UpdateDeviceData(bool ok) override { note("data:" + std::to_string(ok)); }
    void UpdateHardwareInfo() override { note("hardware"); }
    void UpdateDeviceConfig() override { note("config"); }
    void UpdateInputInfo() override { note("input"); }
    void UpdateSwitchEffect() override { note("switcheffect"); }
    void UpdateSwitchDone(bool d) override { note("switchdone:" + std::to_string(d)); }
    void UpdateExtendedStatus() override { note("extended"); }
    void UpdatePlayState(int s) override { note("play:" + std::to_string(s)); }
    void UpdateByteSetting(int v) override { note("byte:" + std::to_string(v)); }
    void UpdateUploadState(bool a) override { note("upload:" + std::to_string(a)); }
    void UpdateUploadProgress(int p, int n) override { note("progress:" + std::to_string(p) + "/" + std::to_string(n)); }

    bool waitFor(const std::string& event, std::chrono::milliseconds timeout, int times = 1)
    {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, timeout, [&] { return countLocked(event) >= times; });
    }
    int count(const std::string& event)
    {
        std::lock_guard lock(mutex_);
        return countLocked(event);
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    void note(const std::string& e)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(e);
        wake_.notify_all();
    }
    int countLocked(const std::string& e) const { return int(std::count(events_.begin(), events_.end(), e)); }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::string> events_;
};

enum class Link { Udp, Serial };

class DeviceLink : public ::testing::TestWithParam<Link> {
protected:
    void SetUp() override
    {
        func_.reset(createThroughExport());
        ASSERT_TRUE(func_) << dlerror();
        func_->SetCallback(&host_);
        if (GetParam() == Link::Serial) {
            char pattern[] = "/tmp/corvexa-serial-XXXXXX";
            ASSERT_TRUE(mkdtemp(pattern));
            folder_ = pattern;
            setenv("OST_SERIAL_DIR", folder_.c_str(), 1);
            ASSERT_TRUE(sim_.startSerial(folder_, 7)) << "socat pty pair";
        } else {
            devicePort_ = sim_.startUdp();
            ASSERT_GT(devicePort_, 0);
        }
    }

    void TearDown() override
    {
        func_.reset();  // stops the library's threads and closes the link
        sim_.stop();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

    void open()
    {
        if (GetParam() == Link::Serial) {
            func_->OpenSerial(7, 7);
        } else {
            const int device[4] = {127, 0, 0, 1};
            const int local[4] = {127, 0, 0, 1};
            func_->OpenNetwork(device, local, devicePort_);
        }
    }

    void connect(int times = 1)
    {
        open();
        ASSERT_TRUE(host_.waitFor("connect:1", 3s, times));
    }

    std::unique_ptr<R6Func> func_;
    Host host_;
    Simulator sim_;
    std::string folder_;
    int devicePort_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Transports, DeviceLink, ::testing::Values(Link::Udp, Link::Serial),
                         [](const auto& info) { return info.param == Link::Udp ? "Udp" : "Serial"; });

// Only the UDP link: timing-bound supervision cases.
class DeviceLinkUdp : public DeviceLink {};
INSTANTIATE_TEST_SUITE_P(Transports, DeviceLinkUdp, ::testing::Values(Link::Udp),
                         [](const auto&) { return "Udp"; });

} // namespace

TEST_P(DeviceLink, ConfigurationWrittenIsReadBackEqual)
{
    connect();
    R6OutputPort out;
    out.activeWidth = 1280;
    out.activeHeight = 720;
    out.left = 300;
    out.right = 1580;
    out.brightness[1] = 200;
    func_->SetOutputPort(3, 2, out);
    R6OutputPort timed;
    func_->GetOutputPort(timed, 3, 2);
    EXPECT_EQ(timed.pixelClock, 74250);  // standard timing of 1280 x 720
    R6InputPort in;
    in.mode = 2;
    in.backupEnable = 1;
    in.backupCard = 4;
    func_->SetInputPort(1, 3, in);
    func_->SetDeviceByte(6);
    func_->SetArea(0, 12, R6Area{true, 1, 2, 300, 400, {9, 8, 7, 6, 5}});
    for (int i = 0; i < 3; ++i) {
        R6Window w;
        w.left = 100 * i;
        w.right = w.left + 640;
        w.bottom = 360;
        w.sourceCard = i;
        w.layer = i;
        EXPECT_TRUE(func_->AddWindow(0, w));
    }
    func_->MoveWindowLayer(0, 0, 2);
    func_->SetState2();  // pre-edit group becomes the output group's copy; all blocks go out

    // The whole set is longer than one frame: it goes in acknowledged parts.
    ASSERT_TRUE(sim_.waitFor(0xAA, 2, 3000));
    const auto written = sim_.received();
    ASSERT_EQ(sim_.state().configBlocks.size(), 5u);

    std::vector<R6Window> sent0, sent1;
    func_->GetWindows(sent0, sent1);
    R6OutputPort sentOut;
    func_->GetOutputPort(sentOut, 3, 2);

    // Forget locally, then read everything back from the device.
    func_->ClearWindows(0);
    func_->ClearWindows(1);
    func_->SetOutputPortRaw(3, 2, R6OutputPort{});
    func_->SetDeviceByte(0);
    func_->SetInputPort(1, 3, R6InputPort{});
    func_->SetArea(0, 12, R6Area{});
    host_.clear();
    func_->QueryStatus2();
    ASSERT_TRUE(host_.waitFor("config", 3s));

    R6OutputPort readOut;
    func_->GetOutputPort(readOut, 3, 2);
    EXPECT_EQ(readOut, sentOut);
    R6InputPort readIn;
    func_->GetInputPort(readIn, 1, 3);
    EXPECT_EQ(readIn, in);
    int deviceByte = 0;
    func_->GetDeviceByte(deviceByte);
    EXPECT_EQ(deviceByte, 6);
    R6Area area;
    func_->GetArea(area, 0, 12);
    EXPECT_EQ(area, (R6Area{true, 1, 2, 300, 400, {9, 8, 7, 6, 5}}));
    std::vector<R6Window> read0, read1;
    func_->GetWindows(read0, read1);
    EXPECT_EQ(read0, sent0);
    EXPECT_EQ(read1, sent0);
    ASSERT_EQ(read0.size(), 3u);
    EXPECT_EQ(read0[0].layer, 2);
    EXPECT_EQ(func_->GetWindowCount(1), 3);
    EXPECT_EQ(func_->GetWindowCount(2), 0);

    // Only the window block when only its flag is given.
    sim_.clearReceived();
    func_->SetValue2(8);
    ASSERT_TRUE(sim_.waitFor(0xAA, 2, 3000));
    const auto windowsOnly = sim_.received();
    EXPECT_EQ(windowsOnly.back().blocks, 1);
    EXPECT_EQ(windowsOnly.back().payload[0], 0xF3);
    EXPECT_EQ(func_->GetBadFrameCount(), 0);
}

TEST_P(DeviceLink, FullRefreshDecodesTheStatusReplies)
{
    Simulator::State s = sim_.state();
    s.hardwareBlocks[4 + 2 * 15] = 255;  // input card 2 not fitted
    s.hardwareBlockCount = 1;            // still scanned for all four blocks
    s.switchMode = 1;
    s.switchLength = 90;
    s.byteSetting = 4;
    s.playState = 0;
    sim_.setState(s);
    connect();

    EXPECT_EQ(func_->GetState(), 1);
    func_->RequestAll();
    EXPECT_EQ(func_->GetState(), 2);
    func_->RequestAll();  // ignored while the refresh runs
    func_->SetValue8(1);  // lost while the refresh runs
    ASSERT_TRUE(host_.waitFor("data:1", 5s));
    EXPECT_EQ(func_->GetState(), 1);
    // During the refresh the change callbacks wait.
    EXPECT_EQ(host_.count("hardware") + host_.count("input") + host_.count("play:0"), 0);
    EXPECT_EQ(sim_.countOf(0xA5, 5) + sim_.countOf(0xA5, 2) + sim_.countOf(0xA5, 3) + sim_.countOf(0xA5, 9) +
                  sim_.countOf(0xA5, 8),
              5);
    EXPECT_EQ(sim_.countOf(0xAA, 8), 0);

    R6HardwareInfo hw;
    func_->GetDeviceInfo(hw);
    EXPECT_EQ(hw.records[2][0], 255);
    EXPECT_EQ(hw.records[9][16], 9);
    EXPECT_EQ(hw.records[11][16], 11);
    R6InputInfo info;
    func_->GetInputInfo(info);
    EXPECT_EQ(info.ports[2][1].width, 1280 + 9);
    EXPECT_EQ(info.ports[2][1].status, 1);
    R6SwitchEffect effect;
    func_->GetSwitchEffect(effect);
    EXPECT_EQ(effect, (R6SwitchEffect{1, 90}));

    // Play state: the set writes the cache first; a reply that differs is reported.
    func_->SetState9();
    ASSERT_TRUE(sim_.waitFor(0xAA, 9, 2000));
    s = sim_.state();
    s.playState = 1;
    sim_.setState(s);
    func_->QueryStatus9();
    ASSERT_TRUE(host_.waitFor("play:1", 2s));
    host_.clear();
    func_->QueryStatus9();
    ASSERT_TRUE(sim_.waitFor(0xA5, 9, 2000, 3));
    func_->QueryStatus7();
    ASSERT_TRUE(host_.waitFor("extended", 2s));
    EXPECT_EQ(host_.count("play:1"), 0);
    R6ExtendedStatus ext;
    func_->GetExtendedStatus(ext);
    EXPECT_EQ(ext.c[35], (151 << 24) | (152 << 16) | (153 << 8) | 154);

    func_->SetState3(R6SwitchEffect{0, 36});
    ASSERT_TRUE(sim_.waitFor(0xAA, 3, 2000));
    EXPECT_EQ(sim_.received().back().payload, (Bytes{0, 0, 0, 0, 0x24}));
    func_->SetPair(1, 500);
    func_->SetState4();
    ASSERT_TRUE(host_.waitFor("switchdone:1", 2s));
    EXPECT_EQ(sim_.received().back().payload, (Bytes{1, 0, 0, 0x01, 0xF4}));
}

TEST_P(DeviceLink, UploadIsAnnouncedAndItsProgressReported)
{
    connect();
    const std::string missing = "/nonexistent/corvexa-upload.bin";
    func_->SendFile(int(missing.size()), missing.data());
    EXPECT_EQ(host_.count("upload:0"), 1);

    const std::string path = testing::TempDir() + "corvexa-upload.bin";
    std::ofstream(path) << "firmware";
    func_->SendFile(int(path.size()), path.data());
    EXPECT_EQ(host_.count("upload:1"), 1);
    ASSERT_TRUE(host_.waitFor("progress:0/4", 2s));
    ASSERT_EQ(sim_.countOf(0xAA, 10), 1);
    EXPECT_TRUE(sim_.received().back().payload.empty());
    std::filesystem::remove(path);
}

TEST_P(DeviceLink, BadFramesAreDroppedAndCountedAndTheLinkStays)
{
    connect();
    Bytes badChecksum = devicesim::makeFrame(0xA6, 9, 0, {0});
    badChecksum.back() ^= 0x5A;
    Bytes badLength = devicesim::makeFrame(0xA6, 8, 0, {1});
    badLength[0] = 0;
    badLength[1] = 3;
    // Checksum right, but far fewer input entries than the reply must hold.
    const Bytes shortStatus = devicesim::makeFrame(0xA6, 6, 0, Bytes(20, 0));
    // A window count that runs past its block.
    const Bytes badCount =
        devicesim::makeFrame(0xA6, 2, 1, devicesim::block(0xF3, {200, 0, 0, 0}));
    for (const Bytes& frame : {badChecksum, badLength, shortStatus, badCount}) {
        sim_.sendRaw(frame);
        std::this_thread::sleep_for(60ms);
    }
    for (int i = 0; i < 100 && func_->GetBadFrameCount() < 4; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_GE(func_->GetBadFrameCount(), 4);
    EXPECT_EQ(host_.count("config"), 0);
    EXPECT_EQ(host_.count("input"), 0);

    // The link is still up and answers normally.
    R6InputInfo before;
    func_->GetInputInfo(before);
    EXPECT_EQ(before.ports[0][0].width, 1920);
    func_->QueryHeartbeat();
    ASSERT_TRUE(host_.waitFor("input", 2s));
    EXPECT_EQ(host_.count("connect:0"), 0);
}

TEST_P(DeviceLinkUdp, HeartbeatKeepsAnAnsweringDeviceConnected)
{
    connect();
    // Two heartbeat periods at least, however late a loaded machine runs the
    // timer; the answering device stays connected all the while.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (sim_.countOf(0xA5, 6) < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_GE(sim_.countOf(0xA5, 6), 2);
    EXPECT_EQ(host_.count("connect:0"), 0);
}

TEST_P(DeviceLinkUdp, SilentDeviceIsReportedAndPendingCommandsAreResentOnce)
{
    connect();
    sim_.setSilent(true);
    sim_.clearReceived();
    const auto start = std::chrono::steady_clock::now();
    func_->SetValue8(5);  // sent three times, then given up
    func_->SetValue8(6);
    func_->SetState9b();
    ASSERT_TRUE(host_.waitFor("connect:0", 9s));
    const auto silence = std::chrono::steady_clock::now() - start;
    EXPECT_GE(silence, 3500ms);
    int firstSent = 0;
    for (const auto& f : sim_.received()) firstSent += f.command == 0xAA && f.sub == 8 && f.payload == Bytes{5};
    EXPECT_EQ(firstSent, 3);
    EXPECT_EQ(sim_.countOf(0xAA, 9), 0);

    // Back again: after the new handshake the waiting commands go out once.
    sim_.setSilent(false);
    sim_.clearReceived();
    connect(2);
    ASSERT_TRUE(sim_.waitFor(0xAA, 9, 3000));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(sim_.countOf(0xAA, 9), 1);
    for (const auto& f : sim_.received()) EXPECT_FALSE(f.command == 0xAA && f.sub == 8 && f.payload == Bytes{5});
    EXPECT_EQ(host_.count("connect:0"), 1);
}

TEST_P(DeviceLinkUdp, RefreshGivenUpReadsStateZero)
{
    connect();
    sim_.setSilent(true);
    func_->RequestAll();
    ASSERT_TRUE(host_.waitFor("data:0", 5s));
    EXPECT_EQ(func_->GetState(), 0);
}

TEST_P(DeviceLinkUdp, DisconnectEndsARunningRefresh)
{
    connect();
    sim_.setSilent(true);
    func_->RequestAll();
    func_->Disconnect();
    ASSERT_TRUE(host_.waitFor("data:0", 2s));
    EXPECT_EQ(func_->GetState(), 0);
    EXPECT_EQ(host_.count("connect:0"), 0);  // the host asked for it

    sim_.setSilent(false);
    connect(2);
    func_->RequestAll();
    ASSERT_TRUE(host_.waitFor("data:1", 5s));
    EXPECT_EQ(func_->GetState(), 1);
}

TEST_P(DeviceLinkUdp, UnansweredHandshakeClosesTheLinkQuietly)
{
    sim_.setSilent(true);
    open();
    std::this_thread::sleep_for(3500ms);
    // One at once, then the first of the three repeats; the others wait in
    // the queue behind the unanswered one until the link is closed.
    EXPECT_EQ(sim_.countOf(0xA5, 1), 2);
    EXPECT_EQ(host_.count("connect:1") + host_.count("connect:0"), 0);
    // The link is closed: a query goes nowhere.
    func_->QueryStatus9();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sim_.countOf(0xA5, 9), 0);
}

TEST_P(DeviceLinkUdp, NotDoneKeepsTheCommandInFlight)
{
    Simulator::State s = sim_.state();
    s.notDone[4] = 2;
    s.notDone[9] = 1;
    sim_.setState(s);
    connect();

    // Any other sub-command is sent again at once.
    const auto queried = std::chrono::steady_clock::now();
    func_->QueryStatus9();
    ASSERT_TRUE(sim_.waitFor(0xA5, 9, 1000, 2));
    EXPECT_LT(std::chrono::steady_clock::now() - queried, 400ms);

    // A switch waits for the resend rule: about 600 ms between transmissions.
    const auto switched = std::chrono::steady_clock::now();
    func_->SetState4();
    ASSERT_TRUE(host_.waitFor("switchdone:1", 3s));
    EXPECT_GE(std::chrono::steady_clock::now() - switched, 1100ms);
    EXPECT_EQ(sim_.countOf(0xAA, 4), 3);
}

namespace {

// A host that, inside its connection callback, has another of its threads
// call into the library and waits for that call, as a host does that hands
// its callbacks to its own main thread and waits for the answer.
class CallingBackHost : public Host {
public:
    explicit CallingBackHost(R6Func* func) : func_(func) {}
    ~CallingBackHost() { joinCaller(); }

    void UpdateConnectState(bool connected) override
    {
        if (connected && !caller_.joinable()) {
            auto done = std::make_shared<std::promise<void>>();
            std::future<void> answered = done->get_future();
            caller_ = std::thread([this, done] {
                R6HardwareInfo info;
                func_->GetDeviceInfo(info);
                func_->QueryStatus9();
                done->set_value();
            });
            inTime_ = answered.wait_for(5s) == std::future_status::ready;
        }
        Host::UpdateConnectState(connected);
    }

    void UpdateDeviceData(bool ok) override
    {
        // The library may be called from inside the callback's own thread too.
        R6SwitchEffect effect;
        func_->GetSwitchEffect(effect);
        Host::UpdateDeviceData(ok);
    }

    void joinCaller()
    {
        if (caller_.joinable()) caller_.join();
    }
    bool inTime() const { return inTime_; }

private:
    R6Func* func_;
    std::thread caller_;
    std::atomic<bool> inTime_{false};
};

} // namespace

TEST_P(DeviceLinkUdp, ACallbackWaitingForAnotherThreadsCallIntoTheLibraryDoesNotDeadlock)
{
    CallingBackHost host(func_.get());
    func_->SetCallback(&host);
    // The fixture's host takes the callbacks again before this one goes.
    struct Restore {
        R6Func* func;
        IUpdateAction* host;
        ~Restore() { func->SetCallback(host); }
    } restore{func_.get(), &host_};
    open();
    ASSERT_TRUE(host.waitFor("connect:1", 10s));
    host.joinCaller();
    EXPECT_TRUE(host.inTime()) << "the other thread's call waited for the callback to end";
    ASSERT_TRUE(sim_.waitFor(0xA5, 9, 3000)) << "the query made from the other thread went out";

    // A full refresh reports its end to a host that calls in from the callback.
    func_->RequestAll();
    ASSERT_TRUE(host.waitFor("data:1", 5s));
}

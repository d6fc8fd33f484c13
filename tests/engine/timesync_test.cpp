#include "engine/ptpclock.h"
#include "ptppeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pellumar;
using namespace ptptest;

namespace {

constexpr std::int64_t kMs = 1000000;

std::uint16_t freeUdpPort()
{
    Peer p;
    return p.port;
}

PtpTiming fastTiming()
{
    PtpTiming t;
    t.receiveTimeoutMs = 200;
    t.shortPauseMs = 1;
    t.longPauseMs = 2;
    t.masterErrorSleepMs = 5;
    t.bindAddress = htonl(INADDR_LOOPBACK);
    return t;
}

std::int64_t realLocal()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Waits (with a hang guard only) until the condition holds.
template <typename F>
bool eventually(F condition)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > guard)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}


} // namespace

TEST(TimeSyncFilter, MedianDriftAndPathDelayRule)
{
    OffsetFilter f;
    struct Step {
        std::int64_t offset, delay;
        bool accepted;
        std::int64_t estimate;
    } steps[] = {
        {10, 0, true, 10},          // median 10, drift 0
        {30, 0, true, 30 + 10},     // sorted {10,30}: median 30; medians {10,30}: drift 10
        {20, 0, true, 20 + 5},      // sorted {10,20,30}: median 20; medians {10,30,20}: drift (20-10)/2
        {-40, 5 * kMs, true, 20 + 5}, // not full yet: a long path is still taken; median of {-40,10,20,30} is 20
    };
    for (const auto& s : steps) {
        EXPECT_EQ(f.push(s.offset, s.delay), s.accepted);
        EXPECT_EQ(f.estimate(), s.estimate) << s.offset;
    }
    while (!f.full())
        f.push(100, 0);
    EXPECT_EQ(f.size(), kFilterSlots);
    const std::int64_t kept = f.estimate();
    EXPECT_FALSE(f.push(1000000, 3 * kMs)); // full: a path of 3 ms or more is dropped
    EXPECT_EQ(f.estimate(), kept);
    EXPECT_TRUE(f.push(100, 3 * kMs - 1));
    EXPECT_EQ(f.size(), kFilterSlots);
    const std::int64_t last = f.estimate();
    f.clear();
    EXPECT_TRUE(f.empty());
    EXPECT_EQ(f.estimate(), last); // the estimate is kept across a restart of the filter
}

TEST(TimeSync, OnlyThisMachineMayStopTheMaster)
{
    struct Case {
        const char* address;
        bool local;
    } cases[] = {{"127.0.0.1", true}, {"127.1.2.3", true}, {"10.0.0.1", false}, {"192.168.1.20", false}};
    for (const auto& c : cases) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, c.address, &a.sin_addr);
        EXPECT_EQ(isLocalSender(a), c.local) << c.address;
    }
}

TEST(TimeSync, OverlongServerAddressIsRefused)
{
    PTPClock clock(realLocal, fastTiming());
    EXPECT_FALSE(clock.Configure(1, "1234567890123456", 57000));
    EXPECT_FALSE(clock.SetServer("a-very-long-hostname", 57000));
    EXPECT_EQ(clock.role(), -1);
    EXPECT_TRUE(clock.Configure(1, "123.123.123.123", 0)); // 15 characters fit; port 0 starts nothing
    EXPECT_EQ(clock.role(), 1);
    EXPECT_EQ(clock.GetState(), 0);
}

TEST(TimeSync, SlaveMessagesAndOffsetFromOneExchange)
{
    const std::int64_t local = 1700000000 * 1000000000LL;
    PTPClock slave([&] { return local; }, fastTiming());
    Peer master;
    const std::uint8_t masterId[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(slave.Configure(1, "127.0.0.1", master.port));
    EXPECT_EQ(slave.GetState(), 0);

    Message request, delayReq;
    // The master's clock is 250 ms behind the slave's, 1 ms path each way.
    answerOneExchange(master, local - 250 * kMs - kMs, local - 250 * kMs + kMs, masterId, &request, &delayReq);

    EXPECT_EQ(request.size, 44u);
    EXPECT_EQ(request.transport, 0);
    EXPECT_EQ(request.type, 0);
    EXPECT_EQ(request.version, 2);
    EXPECT_EQ(request.length, 44);
    EXPECT_EQ(request.flags0, 0x02);
    EXPECT_EQ(request.flags1, 0);
    EXPECT_EQ(request.control, 0);
    EXPECT_EQ(request.interval, 0x7F);
    EXPECT_EQ(request.timeNs(), local);

    EXPECT_EQ(delayReq.size, 44u);
    EXPECT_EQ(delayReq.type, 1);
    EXPECT_EQ(delayReq.control, 1);
    EXPECT_EQ(delayReq.flags0, 0);
    EXPECT_EQ(delayReq.sequence, (request.sequence + 1) & 0xFFFF);
    EXPECT_EQ(delayReq.length, 44);

    ASSERT_TRUE(eventually([&] { return slave.GetState() == 1; }));
    EXPECT_EQ(slave.offsetEstimate(), 250 * kMs);
    EXPECT_EQ(slave.GetTime(), (local - 250 * kMs) / kMs);
}

TEST(TimeSync, MasterAnswersInTheMessageLayout)
{
    const std::uint16_t port = freeUdpPort();
    PTPClock master(realLocal, fastTiming());
    ASSERT_TRUE(master.Configure(0, "", port));
    EXPECT_EQ(master.GetState(), 1);
    EXPECT_EQ(master.masterPort(), port);
    Peer slave;
    const sockaddr_in to = loopback(port);

    // Anything of 8 bytes other than the stop word, or of 34 bytes or less, is ignored.
    ::sendto(slave.fd, "HELLO!!!", 8, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    std::vector<std::uint8_t> shortOne(34, 0);
    slave.sendTo(shortOne, to);

    slave.sendTo(encode(0, 0x1234, 0), to);
    const Message sync = slave.receive();
    const Message follow = slave.receive();
    EXPECT_EQ(sync.type, 0);
    EXPECT_EQ(sync.length, 44);
    EXPECT_EQ(sync.version, 2);
    EXPECT_EQ(sync.flags0, 0x02);
    EXPECT_EQ(sync.sequence, 0x1234);
    EXPECT_EQ(sync.control, 0);
    EXPECT_EQ(sync.interval, 0x7F);
    EXPECT_EQ(sync.port, port);
    EXPECT_EQ(follow.type, 8);
    EXPECT_EQ(follow.control, 2);
    EXPECT_EQ(follow.flags0, 0);
    EXPECT_EQ(follow.sequence, 0x1234);
    EXPECT_EQ(std::memcmp(follow.identity, sync.identity, 8), 0);
    EXPECT_GE(follow.timeNs(), sync.timeNs());

    const std::uint8_t mine[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    auto req = encode(1, 0x1235, 0, 5, mine);
    req[28] = 0x12;
    req[29] = 0x34;
    slave.sendTo(req, to);
    const Message resp = slave.receive();
    EXPECT_EQ(resp.size, 54u);
    EXPECT_EQ(resp.type, 9);
    EXPECT_EQ(resp.length, 54);
    EXPECT_EQ(resp.control, 3);
    EXPECT_EQ(resp.domain, 5);
    EXPECT_EQ(resp.sequence, 0x1235);
    EXPECT_EQ(std::memcmp(resp.requester, mine, 8), 0);
    EXPECT_EQ(resp.requesterPort, 0x1234);
    EXPECT_GE(resp.timeNs(), follow.timeNs());

    // Reconfiguring stops the blocked master through the stop word.
    EXPECT_TRUE(master.Configure(-1, "", 0));
    EXPECT_EQ(master.GetState(), 0);
}

TEST(TimeSync, SlaveConvergesToAMasterOnLoopback)
{
    const std::uint16_t port = freeUdpPort();
    PTPClock master(realLocal, fastTiming());
    ASSERT_TRUE(master.Configure(0, "", port));
    // The slave's clock runs 250 ms ahead of the master's.
    PTPClock slave([] { return realLocal() + 250 * kMs; }, fastTiming());
    ASSERT_TRUE(slave.Configure(1, "127.0.0.1", port));
    ASSERT_TRUE(eventually([&] { return slave.sampleCount() >= 7; }));
    EXPECT_EQ(slave.GetState(), 1);
    // Within the path delay of loopback (the filter's path rule is 3 ms).
    EXPECT_NEAR(double(slave.offsetEstimate()), 250.0 * kMs, 3.0 * kMs);

    // Same role, address and port: nothing restarts, the samples stay.
    const auto samples = slave.sampleCount();
    EXPECT_TRUE(slave.Configure(1, "127.0.0.1", port));
    EXPECT_GE(slave.sampleCount(), samples);
    // Same address with another port: SetServer changes nothing either.
    EXPECT_TRUE(slave.SetServer("127.0.0.1", std::uint16_t(port + 1)));
    EXPECT_GE(slave.sampleCount(), samples);
}

TEST(TimeSync, NewMasterRaisesOnePendingJump)
{
    const std::int64_t local = 1700000000 * 1000000000LL;
    PTPClock slave([&] { return local; }, fastTiming());
    Peer first, second;
    const std::uint8_t idA[8] = {1}, idB[8] = {2};
    ASSERT_TRUE(slave.Configure(1, "127.0.0.1", first.port));
    answerOneExchange(first, local - 250 * kMs, local - 250 * kMs, idA);
    ASSERT_TRUE(eventually([&] { return slave.GetState() == 1; }));
    slave.GetTime();
    EXPECT_EQ(slave.TakePendingJump(), 0);

    ASSERT_TRUE(slave.Configure(1, "127.0.0.1", second.port));
    EXPECT_EQ(slave.GetState(), 0);
    slave.GetTime(); // no sample yet: no jump
    EXPECT_EQ(slave.TakePendingJump(), 0);
    answerOneExchange(second, local - 100 * kMs, local - 100 * kMs, idB);
    ASSERT_TRUE(eventually([&] { return slave.GetState() == 1; }));
    slave.GetTime();
    EXPECT_EQ(slave.TakePendingJump(), 150);
    slave.GetTime();
    EXPECT_EQ(slave.TakePendingJump(), 0); // reported once
}

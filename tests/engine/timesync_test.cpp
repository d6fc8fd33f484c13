#include "engine/clock/ptpclock.h"
#include "ptppeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <random>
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

// Time stamps and offsets from hostile messages: short, overflowing or out of
// range fields are refused, never read past the end or wrapped.
TEST(TimeSyncWire, TimestampsAndOffsetsAreChecked)
{
    auto stamp = [](std::int64_t seconds, std::uint32_t ns) {
        auto m = encode(8, 1, 0);
        for (int i = 0; i < 6; ++i)
            m[34 + i] = std::uint8_t(seconds >> (8 * (5 - i)));
        for (int i = 0; i < 4; ++i)
            m[40 + i] = std::uint8_t(ns >> (8 * (3 - i)));
        return m;
    };
    std::int64_t t = -1;
    const auto fine = stamp(1700000000, 5);
    EXPECT_TRUE(readTimestamp(fine.data(), fine.size(), &t));
    EXPECT_EQ(t, 1700000000 * 1000000000LL + 5);
    EXPECT_FALSE(readTimestamp(fine.data(), 43, &t)); // the field ends past the datagram
    EXPECT_FALSE(readTimestamp(fine.data(), 35, &t));
    const auto huge = stamp(0xFFFFFFFFFFFFLL, 0); // 48-bit seconds overflow 64-bit ns
    EXPECT_FALSE(readTimestamp(huge.data(), huge.size(), &t));
    const auto badNs = stamp(1, 1000000000u); // the ns field is out of range
    EXPECT_FALSE(readTimestamp(badNs.data(), badNs.size(), &t));
    const auto justOver = stamp(9223372036LL, 854775808u); // one ns past the largest value
    EXPECT_FALSE(readTimestamp(justOver.data(), justOver.size(), &t));
    const auto top = stamp(9223372036LL, 854775807u);
    EXPECT_TRUE(readTimestamp(top.data(), top.size(), &t));
    EXPECT_EQ(t, INT64_MAX);

    const std::int64_t hour = 3600LL * 1000000000LL;
    std::int64_t offset = 0, delay = 0;
    EXPECT_TRUE(exchangeOffset(100, 400, 500, 600, hour, &offset, &delay));
    EXPECT_EQ(offset, 100);
    EXPECT_EQ(delay, 200);
    EXPECT_FALSE(exchangeOffset(INT64_MAX, 0, 0, INT64_MAX, INT64_MAX, &offset, &delay)); // a - b overflows
    EXPECT_FALSE(exchangeOffset(0, INT64_MAX, INT64_MAX, 0, INT64_MAX, &offset, &delay));
    const std::int64_t years = 3LL * 365 * 24 * hour;
    EXPECT_FALSE(exchangeOffset(0, years, years, 0, hour, &offset, &delay)); // a step of years
    EXPECT_TRUE(exchangeOffset(0, hour, hour, 0, hour, &offset, &delay));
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

    // No datagram stops the master; anything shorter than a message is ignored.
    ::sendto(slave.fd, "SHUTDOWN", 8, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    std::vector<std::uint8_t> shortOne(43, 0);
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

    EXPECT_EQ(master.GetState(), 1);
    // Reconfiguring stops the blocked master through its own channel.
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
    // Within the path delay of loopback (the filter's path rule is 3 ms). On a
    // loaded machine the first exchanges may take longer; once the filter is
    // full it drops those, so the estimate gets there.
    EXPECT_TRUE(eventually([&] { return std::abs(slave.offsetEstimate() - 250 * kMs) <= 3 * kMs; }))
        << "the estimate stayed at " << slave.offsetEstimate() << " ns";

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

// The render loop reads the time on every tick, also while a new master is
// configured: a read between the new configuration and the old master's
// samples being let go must not use up the jump, which the first sample of
// the new master raises. Several switches, each read all along by a thread
// that takes the jumps as the render loop does.
TEST(TimeSync, AJumpSurvivesTimeReadsWhileTheMasterChanges)
{
    const std::int64_t local = 1700000000 * 1000000000LL;
    PTPClock slave([&] { return local; }, fastTiming());
    // A master of its own for each switch: 250 ms and 100 ms behind in turn.
    std::vector<std::unique_ptr<Peer>> masters;
    masters.push_back(std::make_unique<Peer>());
    const std::uint8_t idA[8] = {1};
    ASSERT_TRUE(slave.Configure(1, "127.0.0.1", masters.back()->port));
    answerOneExchange(*masters.back(), local - 250 * kMs, local - 250 * kMs, idA);
    ASSERT_TRUE(eventually([&] { return slave.GetState() == 1; }));

    std::atomic<bool> reading{true};
    std::atomic<int> reads{0};
    std::atomic<std::int64_t> taken{0};
    std::thread reader([&] {
        while (reading.load()) {
            slave.GetTime();
            taken.fetch_add(slave.TakePendingJump());
            reads.fetch_add(1);
        }
    });
    // A jump is measured from the time last read: the first master's, once read.
    EXPECT_TRUE(eventually([&] { return reads.load() > 0; }));
    std::int64_t expected = 0, offsetMs = 250;
    for (int n = 0; n < 6 && !::testing::Test::HasFatalFailure(); ++n) {
        const std::int64_t nextMs = n % 2 == 0 ? 100 : 250;
        const std::uint8_t id[8] = {std::uint8_t(n + 2)};
        masters.push_back(std::make_unique<Peer>());
        EXPECT_TRUE(slave.Configure(1, "127.0.0.1", masters.back()->port));
        answerOneExchange(*masters.back(), local - nextMs * kMs, local - nextMs * kMs, id);
        expected += offsetMs - nextMs;
        offsetMs = nextMs;
        if (!eventually([&] { return slave.GetState() == 1 && taken.load() == expected; })) {
            ADD_FAILURE() << "switch " << n << ": jumps taken " << taken.load() << " ms, the clock moved "
                          << expected << " ms";
            break;
        }
    }
    reading.store(false);
    reader.join();
    EXPECT_EQ(slave.GetTime(), (local - offsetMs * kMs) / kMs);
}

// A master listens on loopback unless told an address; refused or failed
// configurations say so, and the state tells whether the worker lives.
TEST(TimeSync, MasterBindsLoopbackByDefaultAndRefusalsFail)
{
    PtpTiming timing = fastTiming();
    timing.bindAddress = PtpTiming{}.bindAddress;
    const std::uint16_t port = freeUdpPort();
    PTPClock master(realLocal, timing);
    ASSERT_TRUE(master.Configure(0, "", port));
    EXPECT_EQ(master.GetState(), 1);
    // Another loopback address at the same port is free: the master holds 127.0.0.1 only.
    const int other = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(port);
    inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
    EXPECT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(other);

    EXPECT_FALSE(master.Configure(0, "not-an-address", port));
    PTPClock second(realLocal, timing);
    EXPECT_FALSE(second.Configure(0, "127.0.0.1", port)); // the port is taken
    EXPECT_EQ(second.GetState(), 0);
    EXPECT_FALSE(second.Configure(1, "no-such-host.invalid", port));
    EXPECT_EQ(second.GetState(), 0);
}

// A hostile master can neither move the slave by years nor have short replies read.
TEST(TimeSync, SlaveDropsShortRepliesAndHugeSteps)
{
    const std::int64_t local = 1700000000 * 1000000000LL;
    PTPClock slave([&] { return local; }, fastTiming());
    Peer master;
    const std::uint8_t id[8] = {7};
    ASSERT_TRUE(slave.Configure(1, "127.0.0.1", master.port));
    const std::int64_t years = 5LL * 365 * 24 * 3600 * 1000000000LL;
    for (int round = 0; round < 3; ++round)
        answerOneExchange(master, local - years, local - years, id);
    // Short replies: a follow-up without its time stamp, a Delay_Resp without the requester.
    for (int round = 0; round < 3; ++round) {
        sockaddr_in from{};
        Message sync = master.receive(&from);
        while (sync.type != 0)
            sync = master.receive(&from);
        master.sendTo(encode(0, sync.sequence, local, 0, id), from);
        auto follow = encode(8, sync.sequence, local, 0, id);
        follow.resize(round == 0 ? 40 : 44);
        master.sendTo(follow, from);
        if (round == 0)
            continue;
        Message req = master.receive(&from);
        auto resp = encode(9, req.sequence, local, req.domain, id);
        resp.resize(44);
        master.sendTo(resp, from);
    }
    // Then a sound exchange is taken.
    answerOneExchange(master, local - 250 * kMs, local - 250 * kMs, id);
    ASSERT_TRUE(eventually([&] { return slave.GetState() == 1; }));
    EXPECT_EQ(slave.sampleCount(), 1u);
    EXPECT_EQ(slave.offsetEstimate(), 250 * kMs);
}

// Seeded random and truncated datagrams (mutations of real messages) at the
// parsing functions and at a live master on loopback: nothing is read past a
// datagram's end (the sanitizer builds check), and the master still answers.
TEST(TimeSyncFuzz, RandomAndTruncatedDatagrams)
{
    std::minstd_rand random(20261213);
    std::vector<std::vector<std::uint8_t>> seeds = {encode(0, 1, 5), encode(1, 2, 6), encode(8, 3, 7), encode(9, 4, 8)};
    const std::uint16_t port = freeUdpPort();
    PTPClock master(realLocal, fastTiming());
    ASSERT_TRUE(master.Configure(0, "", port));
    Peer sender;
    const sockaddr_in to = loopback(port);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> m = seeds[random() % seeds.size()];
        const int flips = int(random() % 8);
        for (int i = 0; i < flips; ++i)
            m[random() % m.size()] = std::uint8_t(random());
        m.resize(random() % (m.size() + 1));
        std::int64_t t = 0;
        if (readTimestamp(m.data(), m.size(), &t))
            EXPECT_GE(t, 0);
        std::int64_t offset = 0, delay = 0;
        const auto r = [&] { return std::int64_t(random()) << 33 ^ std::int64_t(random()); };
        if (exchangeOffset(r(), r(), r(), r(), 3600LL * 1000000000LL, &offset, &delay))
            EXPECT_LE(std::abs(offset), 3600LL * 1000000000LL);
        if (round % 10 == 0 && !m.empty())
            sender.sendTo(m, to);
    }
    // Drain whatever the master answered to the mutated requests, then ask properly.
    timeval brief{0, 200000};
    ::setsockopt(sender.fd, SOL_SOCKET, SO_RCVTIMEO, &brief, sizeof brief);
    std::uint8_t sink[1024];
    while (::recv(sender.fd, sink, sizeof sink, 0) > 0) {
    }
    timeval guard{20, 0};
    ::setsockopt(sender.fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    sender.sendTo(encode(0, 0x4242, 0), to);
    const Message sync = sender.receive();
    EXPECT_EQ(sync.type, 0);
    EXPECT_EQ(sync.sequence, 0x4242);
    EXPECT_EQ(master.GetState(), 1);
}

/*
 * Keeps a clock in step with a master over UDP, or serves as that master. Configure and SetServer
 * store the settings and call restartWorkers, which stops the running thread and starts the one
 * for the role. The slave thread feeds measured offsets to filter_, and GetTime subtracts the
 * filter's estimate from local time. configLock_ covers a whole reconfiguration, mutex_ the
 * settings and jump state, estimateLock_ the filter; where they nest, they are taken in that
 * order.
 */
#include "engine/clock/ptpclock.h"

#include "engine/base/threadname.h"
#include "engine/base/log.h"

#include <arpa/inet.h>
#include <chrono>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace pellumar {

namespace {

// Local time base: wall clock at the first use, then the monotonic clock.
std::int64_t processLocalNanos()
{
    struct Base {
        std::int64_t wallNs;
        std::chrono::steady_clock::time_point counter;
    };
    // Set once, on the first call; the language makes this thread-safe. Later steps of the wall
    // clock do not reach the result, so the difference between two stamps is elapsed time.
    static const Base base = [] {
        const auto wall = std::chrono::system_clock::now().time_since_epoch();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall).count();
        return Base{ms * 1000000, std::chrono::steady_clock::now()};
    }();
    return base.wallNs +
           std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - base.counter).count();
}

} // namespace

// ---- clock ----

PTPClock::PTPClock(LocalNowFn local, PtpTiming timing)
    : local_(std::move(local))
    , timing_(timing)
    , random_(static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()))
{
}

PTPClock::~PTPClock()
{
    // A std::thread destroyed while still joinable ends the program, so the workers are joined
    // first.
    std::lock_guard config(configLock_);
    stopWorkers();
}

std::int64_t PTPClock::ptpNow(std::int64_t offsetNs) const
{
    return (local_ ? local_() : processLocalNanos()) - offsetNs;
}

std::int64_t PTPClock::offsetEstimate() const
{
    std::lock_guard lock(estimateLock_);
    return filter_.estimate();
}

std::size_t PTPClock::sampleCount() const
{
    std::lock_guard lock(estimateLock_);
    return filter_.size();
}

int PTPClock::role() const
{
    std::lock_guard lock(mutex_);
    return role_;
}

std::int64_t PTPClock::GetTime()
{
    std::lock_guard lock(mutex_);
    std::int64_t estimate = 0;
    bool haveSamples = false;
    {
        std::lock_guard est(estimateLock_);
        estimate = filter_.estimate();
        haveSamples = !filter_.empty();
    }
    const std::int64_t t = ptpNow(estimate);
    // The first read that finds a sample from the new master records how far the clock moved, in
    // ms. With lastEstimate_ at 5000000 and a new estimate of 2000000, less is subtracted than
    // before, so time leaps ahead and the jump is 3.
    if (role_ == 1 && jumpPending_ && haveSamples) {
        jumpPending_ = false;
        pendingJump_ = (lastEstimate_ - estimate) / 1000000;
    }
    // Updated on each read, so a jump is measured from the estimate that callers last saw.
    lastEstimate_ = estimate;
    return t / 1000000;
}

std::int64_t PTPClock::TakePendingJump()
{
    std::lock_guard lock(mutex_);
    const std::int64_t jump = pendingJump_;
    pendingJump_ = 0;
    return jump;
}

std::int32_t PTPClock::GetState()
{
    std::lock_guard lock(mutex_);
    if (role_ == 0)
        return masterAlive_.load() ? 1 : 0;
    if (role_ == 1) {
        if (!slaveAlive_.load())
            return 0;
        std::lock_guard est(estimateLock_);
        return filter_.empty() ? 0 : 1;
    }
    return 0;
}

bool PTPClock::SetServer(const char* address, std::uint16_t port)
{
    const std::string text = address ? address : "";
    if (text.size() > kTimeServerAddressMax) {
        writeLog("Time server address too long: %zu characters\n", text.size());
        return false;
    }
    std::lock_guard config(configLock_);
    {
        std::lock_guard lock(mutex_);
        if (text == address_)
            return true;
        address_ = text;
        port_ = port;
    }
    return restartWorkers();
}

bool PTPClock::Configure(int role, const char* address, std::uint16_t port)
{
    const std::string text = address ? address : "";
    if (text.size() > kTimeServerAddressMax) {
        writeLog("Time server address too long: %zu characters\n", text.size());
        return false;
    }
    in_addr bindTo{};
    if (role == 0 && !text.empty() && ::inet_pton(AF_INET, text.c_str(), &bindTo) != 1) {
        writeLog("Time sync master address is not an IPv4 address: %s\n", text.c_str());
        return false;
    }
    std::lock_guard config(configLock_);
    {
        std::lock_guard lock(mutex_);
        // Repeating the current settings restarts nothing and keeps the samples; the answer is
        // whether the worker they call for is alive. Port 0 or another role needs no worker, so
        // the answer is then true.
        if (role == role_ && text == address_ && port == port_)
            return role == 0 ? port == 0 || masterAlive_.load() : role != 1 || port == 0 || slaveAlive_.load();
        address_ = text;
        port_ = port;
        // A slave given another master: its first sample is a jump. It is armed
        // only once the old master's samples are let go (restartWorkers), so a
        // time read meanwhile cannot take them for the new master's.
        switchingMaster_ = role_ == 1 && role == 1;
        jumpPending_ = false;
        pendingJump_ = 0;
        role_ = role;
    }
    return restartWorkers();
}

void PTPClock::stopWorkers()
{
    if (slave_.joinable()) {
        // The flag falls before the wake-up, because the thread tests it as soon as its receive
        // returns and would otherwise go on with the round.
        slaveRun_.store(false);
        pauseWake_.notify_all();
        ::shutdown(slaveFd_, SHUT_RDWR); // wakes a receive at once
        // Joined before the close: a closed descriptor number can be reused, and the thread could
        // then read from an unrelated socket.
        slave_.join();
        ::close(slaveFd_);
        slaveFd_ = -1;
        std::lock_guard est(estimateLock_);
        // Emptying the samples leaves the estimate in place, so GetTime does not leap back to raw
        // local time.
        filter_.clear();
    }
    if (master_.joinable()) {
        masterRun_.store(false);
        pauseWake_.notify_all();
        // An eventfd write needs an 8-byte integer; it ends the poll in masterThread, which has no
        // timeout.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t w = ::write(masterStopFd_, &one, sizeof one);
        master_.join();
        ::close(masterFd_);
        ::close(masterStopFd_);
        masterFd_ = -1;
        masterStopFd_ = -1;
    }
}

// Runs under configLock_ only: GetTime (object mutex) never waits for a worker to stop.
bool PTPClock::restartWorkers()
{
    stopWorkers();
    int role;
    std::string address;
    std::uint16_t port;
    {
        // Copied so that mutex_ is free during the name lookup and socket calls below; GetTime
        // would otherwise wait for them.
        std::lock_guard lock(mutex_);
        role = role_;
        address = address_;
        port = port_;
    }
    if (port == 0)
        return true;

    if (role == 0) {
        {
            std::lock_guard lock(randomLock_);
            // Each start as master draws a new identity from two numbers below 32768, stored low
            // byte first: 0x1234 becomes 34 12 00 00. A slave that sees the identity change drops
            // its earlier samples.
            const std::uint32_t words[2] = {std::uint32_t(random_() % 32768), std::uint32_t(random_() % 32768)};
            for (int w = 0; w < 2; ++w)
                for (int i = 0; i < 4; ++i)
                    identity_[w * 4 + i] = std::uint8_t(words[w] >> (8 * i));
        }
        in_addr bindTo{};
        bindTo.s_addr = timing_.bindAddress;
        // SetServer does not check the form of the address, so the conversion can still fail here.
        if (!address.empty() && ::inet_pton(AF_INET, address.c_str(), &bindTo) != 1)
            return false;
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr = bindTo;
        local.sin_port = htons(port);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            writeLog("Time sync master cannot bind port %d\n", int(port));
            ::close(fd);
            return false;
        }
        const int stopFd = ::eventfd(0, EFD_CLOEXEC);
        if (stopFd < 0) {
            ::close(fd);
            return false;
        }
        masterPort_.store(port);
        masterFd_ = fd;
        masterStopFd_ = stopFd;
        // Both flags are set before the thread exists. Set later, they could let its loop stop at
        // once, or mark it alive after it had ended.
        masterRun_.store(true);
        masterAlive_.store(true);
        master_ = std::thread([this, fd, identity = identity_, port] {
            setCurrentThreadName("TimeSyncMaster");
            masterThread(fd, identity, port);
            masterAlive_.store(false);
        });
        return true;
    }

    if (role == 1) {
        if (address.empty())
            return false;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(port);
        if (getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
            writeLog("Time sync server %s cannot be resolved\n", address.c_str());
            return false;
        }
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Connecting a UDP socket fixes the peer: send needs no address, and datagrams from other
        // senders are not delivered.
        if (fd < 0 || ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
            freeaddrinfo(found);
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        freeaddrinfo(found);
        // Bounds each receive, so a lost datagram leads to a new request; 1500 ms would split into
        // 1 s and 500000 us.
        timeval timeout{timing_.receiveTimeoutMs / 1000, (timing_.receiveTimeoutMs % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        {
            std::lock_guard lock(mutex_);
            std::lock_guard est(estimateLock_);
            filter_.clear();
            jumpPending_ = switchingMaster_;
            switchingMaster_ = false;
        }
        slaveFd_ = fd;
        slaveRun_.store(true);
        slaveAlive_.store(true);
        slave_ = std::thread([this, fd, identity = identity_, ownPort = masterPort_.load()] {
            setCurrentThreadName("TimeSyncSlave");
            slaveThread(fd, identity, ownPort);
            slaveAlive_.store(false);
        });
        return true;
    }
    return true;
}

// A sleep that ends early when the worker is told to stop. Both workers share pauseWake_, so the
// condition sends a worker woken on the other's behalf back to waiting.
void PTPClock::pauseFor(int ms, const std::atomic<bool>& run)
{
    std::unique_lock lock(pauseLock_);
    pauseWake_.wait_for(lock, std::chrono::milliseconds(ms), [&run] { return !run.load(); });
}

void PTPClock::masterThread(int fd, std::array<std::uint8_t, 8> identity, std::uint16_t ownPort)
{
    std::uint8_t buffer[1024];
    while (masterRun_.load()) {
        pollfd waits[2] = {{fd, POLLIN, 0}, {masterStopFd_, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            pauseFor(timing_.masterErrorSleepMs, masterRun_);
            continue;
        }
        if (waits[1].revents != 0 || !masterRun_.load())
            break;
        if (waits[0].revents == 0)
            continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (!masterRun_.load())
                break;
            pauseFor(timing_.masterErrorSleepMs, masterRun_);
            continue;
        }
        // Taken before the message is parsed, so parsing time stays out of it; for a Delay_Req it
        // goes back as the slave's t4.
        const std::int64_t received = ptpNow(offsetEstimate());
        // Requests are whole messages; anything shorter is ignored.
        PtpRequest request;
        if (!readPtpRequest(buffer, static_cast<std::size_t>(n), &request))
            continue;
        auto sendBack = [&](const std::vector<std::uint8_t>& m) {
            ::sendto(fd, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        };
        // A Sync request gets two replies: the Sync itself, whose arrival the slave times as t2,
        // and a Follow_Up with a time read after the first was sent, which becomes t1.
        if (request.type == kPtpSync) {
            sendBack(buildPtpMessage(kPtpSync, 0, identity, ownPort, request.sequence, ptpNow(offsetEstimate())));
            const std::int64_t t1 = ptpNow(offsetEstimate());
            sendBack(buildPtpMessage(kPtpFollowUp, 0, identity, ownPort, request.sequence, t1));
        } else if (request.type == kPtpDelayReq) {
            // The requester's port identity points into buffer, so the reply must be built before
            // the next receive overwrites it.
            sendBack(buildPtpMessage(kPtpDelayResp, request.domain, identity, ownPort, request.sequence, received,
                                     request.requester));
        }
    }
}

// One round sends Sync, times its reply (t2), reads t1 from Follow_Up, sends Delay_Req (t3) and
// reads t4 from Delay_Resp. The sequence id s ties replies to requests: if Sync and Follow_Up
// carry 100, both delay messages carry 101 and the next Sync 102. Stamps here are raw local time,
// so the result is the full offset and not a correction to the last estimate.
void PTPClock::slaveThread(int fd, std::array<std::uint8_t, 8> identity, std::uint16_t ownPort)
{
    std::minstd_rand random(static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    std::uint16_t s = std::uint16_t(random() % 32768);
    std::array<std::uint8_t, 8> lastMaster{};
    bool send = true;
    std::uint8_t buffer[1024];

    auto filterFull = [this] {
        std::lock_guard est(estimateLock_);
        return filter_.full();
    };
    auto pause = [&] { pauseFor(filterFull() ? timing_.longPauseMs : timing_.shortPauseMs, slaveRun_); };
    auto transmit = [&](std::uint8_t type, std::uint16_t sequence) {
        const auto m = buildPtpMessage(type, 0, identity, ownPort, sequence, ptpNow(0));
        ::send(fd, m.data(), m.size(), 0);
    };
    // A reply of the expected type and sequence id, or why not.
    enum class Reply { Ok, Failed, Mismatch };
    std::size_t received = 0;
    auto receive = [&](std::uint8_t type, std::int64_t* at) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (at)
            *at = ptpNow(0);
        if (n < 0)
            return Reply::Failed;
        received = static_cast<std::size_t>(n);
        return checkPtpReply(buffer, received, type, s) == PtpReply::Ok ? Reply::Ok : Reply::Mismatch;
    };

    while (slaveRun_.load()) {
        if (send)
            transmit(kPtpSync, s);
        std::int64_t t2 = 0;
        Reply r = receive(kPtpSync, &t2);
        if (!slaveRun_.load())
            break;
        if (r != Reply::Ok) {
            // After a timeout or error a new request goes out under a new id. After an unexpected
            // datagram nothing is sent: the slave keeps reading, so late replies drain until one
            // matches or a timeout starts afresh.
            if (r == Reply::Failed) {
                ++s;
                send = true;
            } else {
                send = false;
            }
            pause();
            continue;
        }
        // Another identity means another master or a restarted one, so earlier offsets must not
        // mix with the new ones in the median.
        if (ptpSourceIdentity(buffer) != lastMaster) {
            lastMaster = ptpSourceIdentity(buffer);
            std::lock_guard est(estimateLock_);
            filter_.clear();
        }

        bool next = false;
        std::int64_t t1 = 0, t3 = 0, t4 = 0;
        for (int step = 0; step < 2 && !next; ++step) {
            const std::uint8_t expected = step == 0 ? kPtpFollowUp : kPtpDelayResp;
            r = receive(expected, nullptr);
            if (!slaveRun_.load())
                return;
            if (r != Reply::Ok) {
                if (r == Reply::Failed) {
                    ++s;
                    send = true;
                } else {
                    send = false;
                }
                pause();
                next = true;
                break;
            }
            std::int64_t stamp = 0;
            if (!readTimestamp(buffer, received, &stamp)) {
                writeLog("Time sync: a reply with an impossible time stamp was dropped\n");
                ++s;
                send = true;
                pause();
                next = true;
                break;
            }
            if (step == 0) {
                t1 = stamp;
                // The id advances before sending, and receive sees s by reference, so Delay_Resp
                // is matched against the Delay_Req and not the Sync.
                ++s;
                transmit(kPtpDelayReq, s);
                t3 = ptpNow(0);
            } else {
                t4 = stamp;
            }
        }
        if (next)
            continue;

        std::int64_t offset = 0, delay = 0;
        if (exchangeOffset(t1, t2, t3, t4, timing_.maxOffsetNs, &offset, &delay)) {
            std::lock_guard est(estimateLock_);
            filter_.push(offset, delay);
        } else {
            writeLog("Time sync: an offset beyond the allowed step was dropped\n");
        }
        ++s;
        send = true;
        // Four waits follow each finished round: by default 4 x 50 ms until the filter is full,
        // then 4 x 500 ms, so sampling is densest at the start.
        const bool full = filterFull();
        for (int i = 0; i < 4 && slaveRun_.load(); ++i)
            pauseFor(full ? timing_.longPauseMs : timing_.shortPauseMs, slaveRun_);
    }
}

} // namespace pellumar

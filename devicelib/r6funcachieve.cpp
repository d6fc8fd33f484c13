/*
 * Keeps a link to the device alive, works through a queue of commands one at a time and mirrors
 * the answers in cache_. Public methods read or change the cache and queue frames; the head of
 * queue_ is sent, repeated while unanswered, and removed by an accepted frame, after which the
 * next one goes out. The poll thread parses input, supervises the link and delivers reports to the
 * host. mutex_ guards this shared state and is locked again by nested calls, so it has to be
 * recursive. It is taken before handshakeMutex_ or pollMutex_, never while one of them is held.
 */
#include "devicelib/r6funcachieve.h"

#include <QFile>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace corvexa {

namespace {

constexpr std::uint8_t HandshakeSub = 1;
constexpr std::uint8_t HeartbeatSub = 6;
constexpr std::uint8_t UploadSub = 10;
// The limits work together in superviseLink(): an unanswered command goes out at about 0, 600 and
// 1200 ms and is given up 2000 ms after its last transmission, near 3200 ms.
constexpr std::uint32_t ResendAfterMs = 600;
constexpr int MaxTransmissions = 3;
constexpr std::uint32_t GiveUpAfterMs = 2000;
constexpr int MaxMissedHeartbeats = 2;
constexpr auto HandshakeInterval = std::chrono::milliseconds(900);
constexpr int HandshakeRepeats = 3;

std::string executableFolder()
{
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : exe.parent_path().string();
}

FrameHeader headerOfText(const std::string& text)
{
    // Converts just the 24 characters that hold the 12 header bytes. A shorter text gives a header
    // of zeros.
    const Bytes bytes = hexToBytes(text.substr(0, FramePayloadOffset * 2));
    return bytes.size() >= FramePayloadOffset ? frameHeader(bytes.data()) : FrameHeader{};
}

} // namespace

std::uint32_t tickMs()
{
    using namespace std::chrono;
    // The 32-bit tick wraps after about 49.7 days, so ticks may be compared only by their
    // difference: from 0xFFFFFF00 to 0x00000100 is 512 ms.
    return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

R6FuncAchieve::R6FuncAchieve()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    cache_ = DeviceCache::defaults(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                   local.tm_sec);
    lastHeartbeat_ = std::int64_t(now);
    lastReceive_ = lastSend_ = lastAttempt_ = tickMs();

    // The library keeps no log file; one left by an earlier version goes.
    logPath_ = executableFolder() + "/R6DllLog.txt";
    // With an error_code, a file that cannot be removed does not make the constructor throw.
    std::error_code ignored;
    std::filesystem::remove(logPath_, ignored);

    // Started last, because the thread uses the members set above from its first turn on.
    pollThread_ = std::thread([this] {
        while (!stopping_) {
            parseFrames();
            waitForPoll();
            pollLink();
        }
    });
}

void R6FuncAchieve::waitForPoll()
{
    if (linkOpen_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    // No link: nothing arrives and nothing is supervised, so the thread
    // sleeps until there is work. Everything that gives it work (a link
    // opened, a report queued, a refresh ended, the end) kicks it through
    // wakePoll(), which sets the flag under the same lock.
    std::unique_lock lock(pollMutex_);
    pollWake_.wait(lock, [this] { return pollKicked_ || linkOpen_ || stopping_; });
    pollKicked_ = false;
}

void R6FuncAchieve::wakePoll()
{
    {
        // Setting the flag under the lock closes the gap between the waiter's test of its
        // condition and its going to sleep; a kick in that gap would otherwise be lost.
        std::lock_guard lock(pollMutex_);
        pollKicked_ = true;
    }
    pollWake_.notify_one();
}

R6FuncAchieve::~R6FuncAchieve()
{
    // The order matters: first tell both kinds of thread to stop, then wait for them, then close
    // the link. mutex_ must not be held while waiting, since both kinds take it. The destructor
    // cannot run on the poll thread, and so not inside a callback delivered there, because a
    // thread cannot join itself.
    stopping_ = true;
    wakePoll();
    cancelHandshake();
    {
        std::unique_lock lock(handshakeMutex_);
        handshakeWake_.wait(lock, [this] { return handshakeThreads_ == 0; });
    }
    if (pollThread_.joinable()) pollThread_.join();
    std::lock_guard lock(mutex_);
    closeLink();
}

// ---- queue ----

std::string R6FuncAchieve::buildFrame(std::uint8_t command, std::uint8_t subCommand, int setFlags, int partIndex,
                                      int partCount)
{
    // The payload is taken from cache_ at this moment, so later changes to the cache do not reach
    // a frame already queued. The caller holds mutex_. Commands other than CmdSet carry no payload
    // and a block count of 0.
    int blockCount = 0;
    std::string payload;
    if (command == CmdSet) payload = setPayload(subCommand, setFlags, cache_, blockCount);
    return buildFrameText(command, subCommand, std::uint8_t(blockCount), payload, partIndex, partCount);
}

void R6FuncAchieve::queueCommand(std::uint8_t command, std::uint8_t subCommand, int setFlags, int partIndex,
                                 int partCount)
{
    std::lock_guard lock(mutex_);
    // A full refresh owns the link until it ends.
    if (!idle_ && command != CmdPartAck) return;
    // Read before inserting: a queue that already held something has a command in flight, and the
    // answer to that one triggers the next transmission.
    const bool wasEmpty = queue_.empty();
    const std::vector<std::string> parts =
        cutFrameText(buildFrame(command, subCommand, setFlags, partIndex, partCount), command, subCommand);
    // An acknowledgement goes in front of the waiting commands, since the next part of the reply
    // removes the head in frameAccepted(). At the back, that part would remove a command that was
    // never sent.
    if (command == CmdPartAck && parts.size() == 1)
        queue_.push_front(parts.front());
    else
        queue_.insert(queue_.end(), parts.begin(), parts.end());
    if (!queue_.empty() && ((wasEmpty && !receiver_.cutReplyRunning()) || command == CmdPartAck)) sendHead(true);
}

bool R6FuncAchieve::transmit(const Bytes& bytes)
{
    // True means the bytes were handed to an open link, not that the device received them.
    if (transport_ == Transport::Serial) {
        if (!serial_.isOpen()) return false;
        serial_.write(bytes);
        return true;
    }
    if (!udp_.isOpen()) return false;
    udp_.send(bytes);
    return true;
}

void R6FuncAchieve::sendHead(bool hasHead)
{
    if (!hasHead || queue_.empty()) return;
    // With no link open nothing can go out: the waiting commands are dropped.
    if (!transmit(hexToBytes(queue_.front()))) queue_.clear();
    // The head stays in the queue after sending, which is what makes a repeat possible. The two
    // corrections below keep lastSend_ later than lastReceive_ after each transmission: with a
    // reply and the next command both at tick 5000, lastReceive_ becomes 4999 and superviseLink()
    // sees an unanswered command.
    const std::uint32_t now = tickMs();
    lastSend_ = now;
    if (std::int32_t(now - lastReceive_) < 0) lastReceive_ = now;
    if (now == lastReceive_) lastReceive_ = now - 1;
    ++sendAttempts_;
    lastAttempt_ = now;
}

// ---- receiving ----

bool R6FuncAchieve::parseFrames()
{
    bool parsed = false;
    {
        std::lock_guard lock(mutex_);
        for (Inbox::Chunk& chunk : inbox_.take()) {
            if (chunk.replaces)
                receiver_.replace(chunk.bytes.data(), chunk.bytes.size());
            else
                receiver_.append(chunk.bytes.data(), chunk.bytes.size());
        }
        parsed = receiver_.pass(*this);
    }
    deliverReports();
    return parsed;
}

bool R6FuncAchieve::frameWellFormed(const std::uint8_t* frame, std::size_t length)
{
    return replyWellFormed(frame, length);
}

void R6FuncAchieve::frameAccepted(const FrameHeader& header)
{
    // Any accepted frame proves the device alive, so the counters of missed heartbeats and of
    // transmissions start again. After a "not done" the head remains queued and is due for
    // repetition 600 ms from here.
    const std::uint32_t now = tickMs();
    missedHeartbeats_ = 0;
    lastReceive_ = now;
    sendAttempts_ = 0;
    lastAttempt_ = now;
    // Any frame but a "not done" completes the command in flight.
    if (!queue_.empty() && header.command != CmdNotDone) queue_.pop_front();
}

void R6FuncAchieve::partReceived(const FrameHeader& header)
{
    // Repeats the part's own index and count, which tell the device which part is confirmed. The
    // 255 has no effect, because only CmdSet uses the flags.
    queueCommand(CmdPartAck, header.subCommand, 255, header.partIndex, header.partCount);
}

void R6FuncAchieve::frameComplete(const std::uint8_t* frame, std::size_t length) { dispatch(frame, length); }

void R6FuncAchieve::replyFailed()
{
    // The failed reply's command has already left the queue. If it was the last of a full refresh,
    // the refresh ends here as failed; otherwise the remaining commands continue.
    if (queue_.empty() && !idle_) {
        idle_ = true;
        refreshOk_ = false;
        report([](IUpdateAction& cb) { cb.UpdateDeviceData(false); });
    }
    sendHead(!queue_.empty());
}

void R6FuncAchieve::dispatch(const std::uint8_t* frame, std::size_t length)
{
    const FrameHeader h = frameHeader(frame);
    if (h.command == CmdUploadAck) {
        if (h.subCommand == UploadSub) {
            const int partCount = h.partCount;
            const int progress = partCount ? h.partIndex / partCount : 0;
            report([progress, partCount](IUpdateAction& cb) { cb.UpdateUploadProgress(progress, partCount); });
        }
        sendHead(!queue_.empty());
        return;
    }
    changed_ = false;
    const bool reportChanges = idle_;  // change callbacks wait while a full refresh runs
    switch (h.subCommand) {
    case HandshakeSub:
        // Just the first handshake answer of a link has an effect here; answers to the repeated
        // queries find connected_ already set.
        if (!connected_) {
            changed_ = true;
            connected_ = true;
            missedHeartbeats_ = 0;
            lastHeartbeat_ = std::int64_t(std::time(nullptr));
            // What was waiting when the device fell silent goes out once more.
            queue_.insert(queue_.end(), pendingAfterLoss_.begin(), pendingAfterLoss_.end());
            pendingAfterLoss_.clear();
            report([](IUpdateAction& cb) { cb.UpdateConnectState(true); });
        }
        break;
    case 4:
        if (h.command == CmdSetReply) report([](IUpdateAction& cb) { cb.UpdateSwitchDone(true); });
        // Returns without sending, so the command is not repeated at once but by superviseLink()
        // after the resend interval. This goes on for as long as the device answers "not done".
        if (h.command == CmdNotDone) return;
        break;
    default: {
        const DecodeResult decoded = decodeReply(frame, length, cache_);
        changed_ = decoded.changed;
        // The cache may have changed through another kind of answer too, but only a reply to a
        // query is reported to the host.
        if (h.command != CmdReply || !changed_) break;
        switch (h.subCommand) {
        case 2:
            if (reportChanges) report([](IUpdateAction& cb) { cb.UpdateDeviceConfig(); });
            break;
        case 3:
            if (reportChanges) report([](IUpdateAction& cb) { cb.UpdateSwitchEffect(); });
            break;
        case 5:
            if (reportChanges) report([](IUpdateAction& cb) { cb.UpdateHardwareInfo(); });
            break;
        case 6:
            if (reportChanges) report([](IUpdateAction& cb) { cb.UpdateInputInfo(); });
            break;
        case 7:
            // Reported even during a full refresh, whose queries do not include sub-command 7.
            report([](IUpdateAction& cb) { cb.UpdateExtendedStatus(); });
            break;
        case 8:
            // The value is captured now because the callback runs later, without the lock, when
            // the cache may already hold another one.
            if (reportChanges) report([value = cache_.byteSetting](IUpdateAction& cb) { cb.UpdateByteSetting(value); });
            break;
        case 9:
            if (reportChanges) report([value = cache_.playState](IUpdateAction& cb) { cb.UpdatePlayState(value); });
            break;
        default:
            break;
        }
    }
    }
    // An answer releases the next command. During a full refresh no new commands are let in, so an
    // empty queue means that its last query has been answered.
    if (!queue_.empty()) {
        if (!receiver_.cutReplyRunning()) sendHead(true);
    } else if (!idle_) {
        idle_ = true;
        report([ok = refreshOk_](IUpdateAction& cb) { cb.UpdateDeviceData(ok); });
    }
}

// ---- host callbacks ----

void R6FuncAchieve::report(Report call)
{
    // Skipped while no host is registered, as a direct call would be.
    if (!callback()) return;
    // Callers hold mutex_, which also guards reports_.
    reports_.push_back(std::move(call));
    wakePoll();
}

void R6FuncAchieve::deliverReports()
{
    // One thread delivers at a time, in the order the reports were made; a
    // thread that finds another delivering leaves its reports to that one,
    // which looks again after it has finished.
    for (;;) {
        bool expected = false;
        if (!delivering_.compare_exchange_strong(expected, true)) return;
        for (;;) {
            // The batch is taken out under the lock and called without it, which lets a callback
            // use R6Func, even by waiting for another thread that does. Reports made meanwhile are
            // picked up by the next turn of the inner loop.
            std::vector<Report> batch;
            {
                std::lock_guard lock(mutex_);
                batch.swap(reports_);
            }
            if (batch.empty()) break;
            // The callback is read anew for each report, so a change made by SetCallback() applies
            // from the next call on.
            for (const Report& call : batch)
                if (IUpdateAction* cb = callback()) call(*cb);
        }
        delivering_ = false;
        // Looks once more after giving up the delivery: a report may have been added after the
        // last empty batch, while another thread was turned away because delivering_ was still
        // set.
        std::lock_guard lock(mutex_);
        if (reports_.empty()) return;
    }
}

// ---- supervision ----

void R6FuncAchieve::pollLink()
{
    {
        std::lock_guard lock(mutex_);
        superviseLink();
    }
    deliverReports();
}

void R6FuncAchieve::superviseLink()
{
    // Has to come before the test of connected_, because a refresh is aborted when its link is
    // closed or replaced.
    if (refreshAbortToReport_) {
        refreshAbortToReport_ = false;
        report([](IUpdateAction& cb) { cb.UpdateDeviceData(false); });
    }
    if (!connected_) return;
    // Tick differences are taken signed: a transmission in this pass may
    // carry a tick later than the one read here.
    const std::uint32_t now = tickMs();
    auto since = [now](std::uint32_t then) { return std::int32_t(now - then); };
    if (since(lastAttempt_) > std::int32_t(ResendAfterMs) && sendAttempts_ < MaxTransmissions) {
        // sendHead() does nothing on an empty queue, so the time is also set here to keep the
        // interval.
        lastAttempt_ = now;
        sendHead(!queue_.empty());
    }
    // Gives up when the last transmission is more than 2000 ms old and nothing has been accepted
    // since. Normally this costs only the head of the queue; during a full refresh the whole queue
    // goes and the refresh is reported as failed.
    if (since(lastSend_) > std::int32_t(GiveUpAfterMs) && std::int32_t(lastSend_ - lastReceive_) > 0) {
        // Without this, queueCommand() would hold back new commands for a cut reply that is no
        // longer coming.
        receiver_.clearCutReply();
        if (!queue_.empty()) {
            queue_.pop_front();
            sendAttempts_ = 0;
            if (!idle_) {
                queue_.clear();
                idle_ = true;
                refreshOk_ = false;
                report([](IUpdateAction& cb) { cb.UpdateDeviceData(false); });
            }
        }
        sendHead(!queue_.empty());
    }
    const std::int64_t seconds = std::int64_t(std::time(nullptr));
    // In whole seconds, "more than 1" means every two seconds. With the last frame at second 100,
    // the count reaches 1 at 102, 2 at 104 and 3 at 106, where the link is declared lost.
    if (seconds - lastHeartbeat_ > 1) {
        ++missedHeartbeats_;
        lastHeartbeat_ = seconds;
        // A waiting command tests the link just as well, so a heartbeat is queued only when there
        // is none.
        if (queue_.empty()) queueCommand(CmdQuery, HeartbeatSub);
    }
    if (missedHeartbeats_ > MaxMissedHeartbeats) linkLost();
}

void R6FuncAchieve::linkLost()
{
    // Keep the commands that were still waiting, without the link's own
    // traffic and without the rest of a cut frame whose start already went.
    pendingAfterLoss_.clear();
    // Stays true until the first frame with part index 0. If parts 1 and 2 of a three-part frame
    // are followed by a query, the two parts are dropped and the query is kept. The copy is made
    // before closeLink() empties the queue.
    bool skippingParts = true;
    for (const std::string& text : queue_) {
        const FrameHeader h = headerOfText(text);
        if (skippingParts && h.partIndex != 0) continue;
        skippingParts = false;
        if (h.command == CmdPartAck) continue;
        if (h.command == CmdQuery && (h.subCommand == HandshakeSub || h.subCommand == HeartbeatSub)) continue;
        pendingAfterLoss_.push_back(text);
    }
    if (!pendingAfterLoss_.empty())
        qWarning("corvexa: device stopped answering; %zu command(s) kept for the next connection",
                 pendingAfterLoss_.size());
    else
        qWarning("corvexa: device stopped answering");
    const bool refreshRan = !idle_;
    closeLink();
    if (refreshRan) {
        idle_ = true;
        refreshOk_ = false;
        report([](IUpdateAction& cb) { cb.UpdateDeviceData(false); });
    }
    // closeLink() has cleared connected_, so the host receives false, after the failed refresh if
    // there was one.
    report([connected = connected_](IUpdateAction& cb) { cb.UpdateConnectState(connected); });
}

void R6FuncAchieve::closeLink()
{
    // Called with mutex_ held. Neither idle_ nor pendingAfterLoss_ is touched: callers that may
    // interrupt a refresh settle it themselves, and the kept commands wait for the next handshake
    // answer. The inbox is emptied after the transports are closed, so that bytes which arrived
    // until then are not read as input of the next link.
    cancelHandshake();
    connected_ = false;
    linkOpen_ = false;
    queue_.clear();
    missedHeartbeats_ = 0;
    sendAttempts_ = 0;
    if (serialOpen_) {
        serial_.close();
        serialOpen_ = false;
    }
    udp_.close();
    inbox_.clear();
    receiver_.clear();
}

void R6FuncAchieve::abortRefreshLater()
{
    if (idle_) return;
    // A refresh cannot finish without a link; left running it would block
    // every later command.
    idle_ = true;
    refreshOk_ = false;
    // Only a flag is set; the poll thread turns it into the report in superviseLink().
    refreshAbortToReport_ = true;
    wakePoll();
}

// ---- handshake ----

void R6FuncAchieve::cancelHandshake()
{
    std::lock_guard lock(handshakeMutex_);
    // A running loop compares this number with the one it was started with: a loop of generation 5
    // ends as soon as it sees 6.
    ++handshakeGeneration_;
    handshakeWake_.notify_all();
}

void R6FuncAchieve::startHandshake()
{
    // Sent directly and not queued, so supervision does not repeat it; further queries come from
    // handshakeLoop().
    transmit(hexToBytes(buildFrame(CmdQuery, HandshakeSub)));
    std::uint64_t generation;
    {
        // The thread is counted before it starts. Counted by the thread itself, it could be missed
        // by a destructor that finds zero and goes on.
        std::lock_guard lock(handshakeMutex_);
        generation = ++handshakeGeneration_;
        ++handshakeThreads_;
    }
    // Detached, so that opening a link never waits for an older loop. Such a loop may be waiting
    // for mutex_, which is held here, and a join would then block both.
    std::thread([this, generation] { handshakeLoop(generation); }).detach();
}

void R6FuncAchieve::handshakeLoop(std::uint64_t generation)
{
    auto cancelled = [&] { return stopping_ || handshakeGeneration_ != generation; };
    for (int i = 0; i < HandshakeRepeats; ++i) {
        {
            // The wait ends early when the handshake is cancelled. The inner scope releases
            // handshakeMutex_ before mutex_ is taken, which keeps the lock order.
            std::unique_lock lock(handshakeMutex_);
            if (handshakeWake_.wait_for(lock, HandshakeInterval, cancelled)) break;
        }
        std::lock_guard lock(mutex_);
        // Tested again because the link may have been closed or replaced while this thread waited
        // for mutex_; going on would then act on the wrong link.
        if (cancelled()) break;
        queueCommand(CmdQuery, HandshakeSub);
        // The third turn comes about 3 x 900 = 2700 ms after the first query. A device that has
        // not answered by then loses the link, and a refresh that was started is ended first.
        if (i + 1 == HandshakeRepeats && !connected_) {
            qWarning("corvexa: the device did not answer the handshake; link closed");
            abortRefreshLater();
            closeLink();
        }
    }
    // Notifies while still holding the lock: the destructor waits for the count to reach zero and
    // could otherwise destroy the condition variable while it is in use.
    std::lock_guard lock(handshakeMutex_);
    --handshakeThreads_;
    handshakeWake_.notify_all();
}

// ---- R6Func: link ----

void R6FuncAchieve::OpenSerial(int portNumber, int baudIndex)
{
    // The old link goes before the new one is tried, so a failed open leaves the object with no
    // link. linkOpen_ is set before wakePoll() because the poll thread's wait tests it, and the
    // handshake comes last because it needs the open transport.
    std::lock_guard lock(mutex_);
    abortRefreshLater();
    closeLink();
    transport_ = Transport::Serial;
    const QString path = serialPortPath(portNumber);
    if (!serial_.open(path, portNumber, baudIndex)) return;
    serialOpen_ = true;
    linkOpen_ = true;
    wakePoll();
    startHandshake();
}

void R6FuncAchieve::OpenNetwork(const int deviceAddress[4], const int localAddress[4], int devicePort)
{
    std::lock_guard lock(mutex_);
    abortRefreshLater();
    closeLink();
    transport_ = Transport::Udp;
    auto text = [](const int a[4]) { return QString::asprintf("%d.%d.%d.%d", a[0], a[1], a[2], a[3]); };
    if (!udp_.open(text(deviceAddress), text(localAddress), QString::asprintf("%d", devicePort))) return;
    linkOpen_ = true;
    wakePoll();
    startHandshake();
}

void R6FuncAchieve::Disconnect()
{
    // Makes no connection report; the host hears only of a refresh that was cut short.
    std::lock_guard lock(mutex_);
    abortRefreshLater();
    closeLink();
}

// Reports already queued go to the new callback. A call that is running at this moment still uses
// the old object, which therefore has to outlive it.
void R6FuncAchieve::SetCallback(IUpdateAction* callback) { callback_ = callback; }

void R6FuncAchieve::RequestAll()
{
    std::lock_guard lock(mutex_);
    if (!idle_) return;
    // Assumed good until a failure clears it; GetState() relies on this to tell a running refresh
    // from a failed one.
    refreshOk_ = true;
    QueryStatus5();
    QueryStatus2();
    QueryHeartbeat();
    QueryStatus3();
    QueryStatus9();
    QueryStatus8();
    // Set only after the six queries are queued, since queueCommand() refuses commands while idle_
    // is false. The lock held throughout keeps the poll thread from seeing the state in between.
    idle_ = false;
}

int R6FuncAchieve::GetState()
{
    std::lock_guard lock(mutex_);
    // 0 stands for no good refresh, 1 for one that has finished and 2 for one still running.
    if (!refreshOk_) return 0;
    return idle_ ? 1 : 2;
}

int R6FuncAchieve::GetBadFrameCount()
{
    std::lock_guard lock(mutex_);
    return receiver_.badFrames();
}

std::deque<std::string> R6FuncAchieve::queuedFrames()
{
    std::lock_guard lock(mutex_);
    return queue_;
}

bool R6FuncAchieve::isConnected()
{
    std::lock_guard lock(mutex_);
    return connected_;
}

int R6FuncAchieve::udpLocalPort()
{
    std::lock_guard lock(mutex_);
    return udp_.endpoint().localPort();
}

// ---- R6Func: queries and sets ----

void R6FuncAchieve::QueryStatus5() { queueCommand(CmdQuery, 5); }
void R6FuncAchieve::QueryStatus2() { queueCommand(CmdQuery, 2); }
void R6FuncAchieve::QueryStatus3() { queueCommand(CmdQuery, 3); }
void R6FuncAchieve::QueryStatus7() { queueCommand(CmdQuery, 7); }
void R6FuncAchieve::QueryHeartbeat() { queueCommand(CmdQuery, HeartbeatSub); }
void R6FuncAchieve::QueryStatus9() { queueCommand(CmdQuery, 9); }
void R6FuncAchieve::QueryStatus8() { queueCommand(CmdQuery, 8); }
void R6FuncAchieve::SetValue2(int blockFlags) { queueCommand(CmdSet, 2, blockFlags); }
void R6FuncAchieve::SetState4() { queueCommand(CmdSet, 4); }

void R6FuncAchieve::SetState2()
{
    std::lock_guard lock(mutex_);
    // The cache is changed first because the frame is built from it inside queueCommand(). 255
    // includes the block flags 1 to 16. During a full refresh nothing is queued and only the cache
    // changes.
    cache_.config.windows[1] = cache_.config.windows[0];
    queueCommand(CmdSet, 2, 255);
}

void R6FuncAchieve::SetState3(const R6SwitchEffect& effect)
{
    std::lock_guard lock(mutex_);
    cache_.switchEffect = effect;
    queueCommand(CmdSet, 3);
}

void R6FuncAchieve::SetPair(int value, int duration)
{
    std::lock_guard lock(mutex_);
    cache_.switchValue = value;
    cache_.switchDuration = duration;
    auto& windows = cache_.config.windows;
    // Mode 0 copies group 1 over group 0, mode 1 exchanges the two, and other modes leave them as
    // they are. Nothing is queued here.
    if (cache_.switchEffect.mode == 0)
        windows[0] = windows[1];
    else if (cache_.switchEffect.mode == 1)
        windows[0].swap(windows[1]);
}

void R6FuncAchieve::SetState9()
{
    std::lock_guard lock(mutex_);
    cache_.playState = 0;
    queueCommand(CmdSet, 9);
}

void R6FuncAchieve::SetState9b()
{
    std::lock_guard lock(mutex_);
    cache_.playState = 1;
    queueCommand(CmdSet, 9);
}

void R6FuncAchieve::SetValue8(int value)
{
    std::lock_guard lock(mutex_);
    cache_.byteSetting = value;
    queueCommand(CmdSet, 8);
}

void R6FuncAchieve::SendFile(int pathLength, const char* pathBytes)
{
    bool accepted = false;
    {
        std::lock_guard lock(mutex_);
        uploadPath_.clear();
        // The length decides where the path ends, so no terminating zero is needed. A null pointer
        // or a length below 1 leaves the path empty, and the file is refused.
        if (pathBytes && pathLength > 0) uploadPath_.assign(pathBytes, std::size_t(pathLength));
        // The bytes are the file system's own name of the file.
        QFile file(QFile::decodeName(QByteArray(uploadPath_.data(), int(uploadPath_.size()))));
        accepted = !uploadPath_.empty() && file.open(QIODevice::ReadOnly);
    }
    // Called directly on the caller's thread after the lock is released, and before the upload
    // command is queued.
    if (IUpdateAction* cb = callback()) cb->UpdateUploadState(accepted);
    if (accepted) queueCommand(CmdSet, UploadSub);
}

// ---- R6Func: cached state ----

bool R6FuncAchieve::validCardPort(int card, int port, const char* operation) const
{
    if (card >= 0 && card < R6CardCount && port >= 0 && port < R6PortsPerCard) return true;
    qWarning("corvexa: %s: card %d port %d out of range", operation, card, port);
    return false;
}

bool R6FuncAchieve::validGroup(int group, const char* operation) const
{
    if (group == 0 || group == 1) return true;
    qWarning("corvexa: %s: window group %d out of range", operation, group);
    return false;
}

void R6FuncAchieve::GetDeviceInfo(R6HardwareInfo& info)
{
    std::lock_guard lock(mutex_);
    info = cache_.hardware;
}

void R6FuncAchieve::GetDeviceByte(int& value)
{
    std::lock_guard lock(mutex_);
    value = cache_.config.deviceByte;
}

void R6FuncAchieve::SetDeviceByte(int value)
{
    std::lock_guard lock(mutex_);
    // Changes only the cache, as do the setters for ports, windows and areas below; SetValue2()
    // queues the chosen blocks for the device.
    cache_.config.deviceByte = value;
}

void R6FuncAchieve::GetOutputPort(R6OutputPort& record, int card, int port)
{
    std::lock_guard lock(mutex_);
    // Out of range, the caller's record keeps its contents.
    if (validCardPort(card, port, "GetOutputPort")) record = cache_.config.outputs[card][port];
}

void R6FuncAchieve::SetOutputPort(int card, int port, const R6OutputPort& record)
{
    // Works on a copy, as the timing may be replaced while the caller's record is const.
    R6OutputPort timed = record;
    applyStandardTiming(timed);
    SetOutputPortRaw(card, port, timed);
}

void R6FuncAchieve::SetOutputPortRaw(int card, int port, const R6OutputPort& record)
{
    std::lock_guard lock(mutex_);
    if (validCardPort(card, port, "SetOutputPort")) cache_.config.outputs[card][port] = record;
}

void R6FuncAchieve::GetInputPort(R6InputPort& record, int card, int port)
{
    std::lock_guard lock(mutex_);
    if (validCardPort(card, port, "GetInputPort")) record = cache_.config.inputs[card][port];
}

void R6FuncAchieve::SetInputPort(int card, int port, const R6InputPort& record)
{
    std::lock_guard lock(mutex_);
    if (validCardPort(card, port, "SetInputPort")) cache_.config.inputs[card][port] = record;
}

int R6FuncAchieve::GetWindowCount(int group)
{
    std::lock_guard lock(mutex_);
    return group == 0 || group == 1 ? int(cache_.config.windows[group].size()) : 0;
}

void R6FuncAchieve::GetWindows(std::vector<R6Window>& group0, std::vector<R6Window>& group1)
{
    // Both groups are copied under one lock, so they belong to the same state.
    std::lock_guard lock(mutex_);
    group0 = cache_.config.windows[0];
    group1 = cache_.config.windows[1];
}

bool R6FuncAchieve::AddWindow(int group, const R6Window& window)
{
    std::lock_guard lock(mutex_);
    if (!validGroup(group, "AddWindow")) return false;
    auto& windows = cache_.config.windows[group];
    // The 255th window is still taken, the 256th is refused.
    if (windows.size() >= std::size_t(MaxWindowsPerGroup)) {
        qWarning("corvexa: AddWindow: group %d already holds %d windows", group, MaxWindowsPerGroup);
        return false;
    }
    windows.push_back(window);
    return true;
}

bool R6FuncAchieve::ReplaceWindow(int group, const R6Window& window)
{
    std::lock_guard lock(mutex_);
    if (!validGroup(group, "ReplaceWindow")) return false;
    for (R6Window& w : cache_.config.windows[group]) {
        // Windows are matched by their layer value, not by position, and the first match is
        // replaced. The result true says that the group is valid, not that a window was found.
        if (w.layer == window.layer) {
            w = window;
            break;
        }
    }
    return true;
}

void R6FuncAchieve::MoveWindowLayer(int group, int fromLayer, int toLayer)
{
    std::lock_guard lock(mutex_);
    if (validGroup(group, "MoveWindowLayer")) moveWindowLayer(cache_.config.windows[group], fromLayer, toLayer);
}

void R6FuncAchieve::RemoveWindow(int group, int layer)
{
    std::lock_guard lock(mutex_);
    if (validGroup(group, "RemoveWindow")) removeWindowLayer(cache_.config.windows[group], layer);
}

void R6FuncAchieve::ClearWindows(int group)
{
    std::lock_guard lock(mutex_);
    if (validGroup(group, "ClearWindows")) cache_.config.windows[group].clear();
}

void R6FuncAchieve::GetArea(R6Area& record, int group, int index)
{
    std::lock_guard lock(mutex_);
    // An index out of range leaves the record unchanged without a message, while SetArea() logs
    // one.
    if (validGroup(group, "GetArea") && index >= 0 && index < R6AreaCount) record = cache_.config.areas[group][index];
}

void R6FuncAchieve::SetArea(int group, int index, const R6Area& record)
{
    std::lock_guard lock(mutex_);
    if (!validGroup(group, "SetArea")) return;
    if (index < 0 || index >= R6AreaCount) {
        qWarning("corvexa: SetArea: index %d out of range", index);
        return;
    }
    cache_.config.areas[group][index] = record;
}

void R6FuncAchieve::GetSwitchEffect(R6SwitchEffect& effect)
{
    std::lock_guard lock(mutex_);
    effect = cache_.switchEffect;
}

void R6FuncAchieve::GetExtendedStatus(R6ExtendedStatus& status)
{
    std::lock_guard lock(mutex_);
    status = cache_.extended;
}

void R6FuncAchieve::GetInputInfo(R6InputInfo& info)
{
    std::lock_guard lock(mutex_);
    info = cache_.inputInfo;
}

} // namespace corvexa

/*
 * Plays a device that receives framed commands and answers them, over a loopback UDP socket or one
 * end of a socat pty pair. A start function opens the descriptor and launches run(), which gathers
 * bytes, cuts out frames whose checksum holds and passes them to handle(); that joins cut sets,
 * logs the frame and has answer() read or change the state and reply. mutex_ guards the state, the
 * log, the buffers and the peer address against the test's calls, and the functions from handle()
 * down expect it to be held. stop() joins the thread before closing the descriptor.
 */
#include "simulator.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace devicesim {

// Appends the low width bytes of value, highest first: 1280 in width 4 becomes 00 00 05 00. Bytes
// above the width are dropped without notice.
void putBe(Bytes& out, std::int64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i) out.push_back(std::uint8_t((std::uint64_t(value) >> (8 * i)) & 0xFF));
}

Bytes makeFrame(std::uint8_t command, std::uint8_t sub, std::uint8_t blocks, const Bytes& payload, int partIndex,
                int partCount)
{
    Bytes f;
    // The length counts the whole frame: 12 header bytes, the payload and 2 checksum bytes, so an
    // empty payload gives 14.
    putBe(f, std::int64_t(payload.size() + 14), 2);
    f.push_back(0xFF);
    f.push_back(0x55);
    f.push_back(0x00);
    putBe(f, partIndex, 2);
    putBe(f, partCount, 2);
    f.push_back(command);
    f.push_back(sub);
    f.push_back(blocks);
    f.insert(f.end(), payload.begin(), payload.end());
    unsigned sum = 0;
    for (std::uint8_t b : f) sum += b;
    // The checksum brings the 16-bit total to zero. An empty 0xA6/1 frame sums to 0x020A, so
    // 0xFDF6 is appended; run() tests incoming frames by the same rule.
    putBe(f, (0x10000 - (sum & 0xFFFF)) & 0xFFFF, 2);
    return f;
}

Bytes block(std::uint8_t tag, const Bytes& data)
{
    Bytes b{tag, 0xAA};
    // A block's length includes its own 4-byte header, so 75 data bytes are written as 79. The
    // set/2 walk in answer() relies on this to step from block to block.
    putBe(b, std::int64_t(data.size() + 4), 2);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

namespace {

Simulator::State defaultState()
{
    Simulator::State s;
    // Hardware: four blocks, 15 bytes a record; the last byte of each record
    // holds its number so the tests can tell records apart.
    auto record = [](int n) {
        Bytes r = {1, 2, 3, 4, 24, 5, 6, 7, std::uint8_t(n < 5 ? 17 : 33), 25, 1, 2, 3, 4, std::uint8_t(n)};
        return r;
    };
    Bytes f1, f2, f3, f4;
    // Records 0 to 4 go into the first block and 5 to 9 into the second; the third holds record 10
    // alone, and the fourth is written out with 11 as its last byte.
    for (int n = 0; n < 5; ++n) {
        const Bytes r = record(n);
        f1.insert(f1.end(), r.begin(), r.end());
    }
    for (int n = 5; n < 10; ++n) {
        const Bytes r = record(n);
        f2.insert(f2.end(), r.begin(), r.end());
    }
    f3 = record(10);
    f4 = {7, 8, 9, 26, 12, 31, 23, 40, 41, 26, 1, 1, 0, 0, 11};
    for (const Bytes& b : {block(0xF1, f1), block(0xF2, f2), block(0xF3, f3), block(0xF4, f4)})
        s.hardwareBlocks.insert(s.hardwareBlocks.end(), b.begin(), b.end());
    s.hardwareBlockCount = 4;
    // Each of the 20 inputs takes 1 + 4 + 4 + 4 = 13 bytes, 260 in all. The values vary with the
    // index, so a reader that slips by one entry gets wrong numbers.
    for (int i = 0; i < 20; ++i) {
        s.inputStatus.push_back(std::uint8_t(i % 2));
        putBe(s.inputStatus, 1280 + i, 4);
        putBe(s.inputStatus, 720 + i, 4);
        putBe(s.inputStatus, 50, 4);
    }
    for (int i = 0; i < 155; ++i) s.extendedStatus.push_back(std::uint8_t(i));
    return s;
}

} // namespace

Simulator::Simulator() : state_(defaultState()) {}

Simulator::~Simulator() { stop(); }

int Simulator::startUdp()
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the kernel picks a free one and getsockname() reads it back for the
    // caller.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    udp_ = true;
    // Set before the thread starts, since run() leaves its loop as soon as it reads false.
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return ntohs(a.sin_port);
}

bool Simulator::startSerial(const std::string& folder, int portNumber)
{
    const std::string hostLink = folder + "/COM" + std::to_string(portNumber);
    const std::string deviceLink = folder + "/device";
    const std::string a = "pty,raw,echo=0,link=" + hostLink;
    const std::string b = "pty,raw,echo=0,link=" + deviceLink;
    char* argv[] = {const_cast<char*>("socat"), const_cast<char*>(a.c_str()), const_cast<char*>(b.c_str()),
                    nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "socat", nullptr, nullptr, argv, environ) != 0) return false;
    // Kept at once, so that stop() ends and reaps socat even when opening the device side fails
    // below.
    socatPid_ = pid;
    struct stat st{};
    // socat makes the links some time after it is spawned. Both are looked for every 10 ms, up to
    // 500 times or about 5 seconds; if they never appear, the open below fails and reports it.
    for (int i = 0; i < 500; ++i) {
        if (::stat(hostLink.c_str(), &st) == 0 && ::stat(deviceLink.c_str(), &st) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    fd_ = ::open(deviceLink.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return false;
    termios t{};
    tcgetattr(fd_, &t);
    // Raw mode keeps the terminal layer from echoing, translating or line-buffering bytes of the
    // binary frames.
    cfmakeraw(&t);
    tcsetattr(fd_, TCSANOW, &t);
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void Simulator::stop()
{
    // run() sees the flag after at most one 10 ms poll without data. Joining before the close
    // keeps it from polling a descriptor number that is closed or already reused. A second call
    // finds nothing left to stop.
    running_ = false;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (socatPid_ > 0) {
        ::kill(socatPid_, SIGTERM);
        ::waitpid(socatPid_, nullptr, 0);
        socatPid_ = -1;
    }
}

// Expects mutex_ to be held. Over UDP the bytes go as one datagram to the latest sender and are
// dropped while nobody has sent yet; over serial, partial writes are continued until all is out or
// a write fails.
void Simulator::transmit(const Bytes& bytes)
{
    if (udp_) {
        if (havePeer_) ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(peer_), sizeof(sockaddr_in));
    } else {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
    }
}

void Simulator::sendRaw(const Bytes& bytes)
{
    std::lock_guard lock(mutex_);
    transmit(bytes);
}

Simulator::State Simulator::state()
{
    std::lock_guard lock(mutex_);
    return state_;
}

void Simulator::setState(const State& s)
{
    std::lock_guard lock(mutex_);
    state_ = s;
}

std::vector<ReceivedFrame> Simulator::received()
{
    std::lock_guard lock(mutex_);
    return received_;
}

void Simulator::clearReceived()
{
    std::lock_guard lock(mutex_);
    received_.clear();
}

int Simulator::countOf(std::uint8_t command, std::uint8_t sub)
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const ReceivedFrame& f : received_) n += f.command == command && f.sub == sub;
    return n;
}

// Counts over the whole log, so frames that came before the call count too; call clearReceived()
// first to wait for new ones. Returns false when the time runs out.
bool Simulator::waitFor(std::uint8_t command, std::uint8_t sub, int timeoutMs, int count)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        int n = 0;
        for (const ReceivedFrame& f : received_) n += f.command == command && f.sub == sub;
        return n >= count;
    });
}

void Simulator::run()
{
    // Larger than any UDP datagram, so none is cut short on receipt.
    std::uint8_t buffer[70000];
    while (running_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        ssize_t n;
        if (udp_) {
            sockaddr_in from{};
            socklen_t size = sizeof from;
            n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
            if (n > 0) {
                // This lock ends with its block, because the mutex is taken again below and is not
                // recursive.
                std::lock_guard lock(mutex_);
                std::memcpy(peer_, &from, sizeof from);
                havePeer_ = true;
            }
        } else {
            n = ::read(fd_, buffer, sizeof buffer);
        }
        if (n <= 0) continue;
        std::lock_guard lock(mutex_);
        incoming_.insert(incoming_.end(), buffer, buffer + n);
        // Frames are taken whole; anything that does not check out is skipped
        // a byte at a time.
        while (incoming_.size() >= 14) {
            // The marker sits behind the two length bytes, so a frame start is recognised at
            // offset 2.
            if (incoming_[2] != 0xFF || incoming_[3] != 0x55) {
                incoming_.erase(incoming_.begin());
                continue;
            }
            const std::size_t length = std::size_t((incoming_[0] << 8) | incoming_[1]);
            if (length < 14) {
                incoming_.erase(incoming_.begin());
                continue;
            }
            // The rest of the frame is still on its way; the bytes stay in incoming_ for the next
            // read.
            if (incoming_.size() < length) break;
            unsigned sum = 0;
            for (std::size_t i = 0; i < length - 2; ++i) sum += incoming_[i];
            const unsigned check = unsigned((incoming_[length - 2] << 8) | incoming_[length - 1]);
            if (((sum + check) & 0xFFFF) != 0) {
                incoming_.erase(incoming_.begin());
                continue;
            }
            Bytes frame(incoming_.begin(), incoming_.begin() + std::ptrdiff_t(length));
            incoming_.erase(incoming_.begin(), incoming_.begin() + std::ptrdiff_t(length));
            handle(frame);
        }
    }
}

// Takes a frame of at least 14 bytes. Parts of a cut set are not logged themselves; the joined
// bytes form a complete frame with its own header, which goes through this function again. 0xA7
// frames skip the joining because answer() takes them as the call for the next part of a reply.
void Simulator::handle(const Bytes& frame)
{
    ReceivedFrame f;
    f.partIndex = (frame[5] << 8) | frame[6];
    f.partCount = (frame[7] << 8) | frame[8];
    f.command = frame[9];
    f.sub = frame[10];
    f.blocks = frame[11];
    f.payload.assign(frame.begin() + 12, frame.end() - 2);
    if (f.partCount > 1 && f.command != 0xA7) {
        // A part of a cut set: collect, confirm, and handle the whole at the end.
        if (f.partIndex == 0) assembly_.clear();
        assembly_.insert(assembly_.end(), f.payload.begin(), f.payload.end());
        // The last part gets no 0xAB of its own; what follows it is the answer to the whole.
        if (f.partIndex + 1 < f.partCount) {
            if (!silent_) transmit(makeFrame(0xAB, f.sub, 0, {}));
            return;
        }
        const Bytes whole = assembly_;
        assembly_.clear();
        if (whole.size() < 14) return;
        handle(whole);
        return;
    }
    // Logged before the silence check, so a silent device still shows what it was sent.
    received_.push_back(f);
    changed_.notify_all();
    if (!silent_) answer(f);
}

// Cuts the finished frame, header and checksum included, and wraps each piece in a frame of its
// own. A frame of 2000 bytes gives (2000 + 1407) / 1408 = 2 parts, of 1408 and 592 bytes. Only the
// first is sent here; parts left from an earlier reply are discarded.
void Simulator::reply(std::uint8_t command, std::uint8_t sub, std::uint8_t blocks, const Bytes& payload)
{
    const Bytes whole = makeFrame(command, sub, blocks, payload);
    if (whole.size() <= 1408) {
        transmit(whole);
        return;
    }
    // Long replies go in parts of 1408 bytes, each after the previous one is confirmed.
    outgoingParts_.clear();
    const int count = int((whole.size() + 1407) / 1408);
    for (int i = 0; i < count; ++i) {
        const auto start = whole.begin() + std::ptrdiff_t(i) * 1408;
        const auto end = i + 1 == count ? whole.end() : start + 1408;
        outgoingParts_.push_back(makeFrame(command, sub, 0, Bytes(start, end), i, count));
    }
    sendNextPart();
}

void Simulator::sendNextPart()
{
    // A 0xA7 that arrives after the last part finds the queue empty and gets no answer.
    if (outgoingParts_.empty()) return;
    transmit(outgoingParts_.front());
    outgoingParts_.pop_front();
}

void Simulator::answer(const ReceivedFrame& f)
{
    State& s = state_;
    if (f.command == 0xA7) {
        sendNextPart();
        return;
    }
    // Counts down per sub-command, for queries and sets alike: with notDone[3] at 2, two requests
    // get 0x06 and the third is carried out. A set refused here changes nothing.
    if (auto busy = s.notDone.find(f.sub); busy != s.notDone.end() && busy->second > 0) {
        --busy->second;
        transmit(makeFrame(0x06, f.sub, 0, {}));
        return;
    }
    if (f.command == 0xA5) {
        switch (f.sub) {
        case 1:
            reply(0xA6, 1, 0, {});
            break;
        case 2: {
            Bytes payload;
            for (const auto& [tag, b] : s.configBlocks) payload.insert(payload.end(), b.begin(), b.end());
            reply(0xA6, 2, std::uint8_t(s.configBlocks.size()), payload);
            break;
        }
        case 3: {
            Bytes p{s.switchMode};
            putBe(p, s.switchLength, 4);
            reply(0xA6, 3, 0, p);
            break;
        }
        case 5:
            reply(0xA6, 5, s.hardwareBlockCount, s.hardwareBlocks);
            break;
        case 6:
            reply(0xA6, 6, 0, s.inputStatus);
            break;
        case 7:
            reply(0xA6, 7, 0, s.extendedStatus);
            break;
        case 8:
            reply(0xA6, 8, 0, {s.byteSetting});
            break;
        case 9:
            reply(0xA6, 9, 0, {s.playState});
            break;
        default:
            reply(0x06, f.sub, 0, {});
        }
        return;
    }
    if (f.command == 0xAA) {
        switch (f.sub) {
        case 2: {
            std::size_t pos = 0;
            // Stops at the first block whose length is below its header size or runs past the
            // payload. Blocks stored before it stay, and the set is still confirmed.
            for (int i = 0; i < f.blocks && pos + 4 <= f.payload.size(); ++i) {
                const std::size_t length = std::size_t((f.payload[pos + 2] << 8) | f.payload[pos + 3]);
                if (length < 4 || pos + length > f.payload.size()) break;
                // Stored with its header, so query/2 can send the blocks back by simply joining
                // them, in tag order.
                s.configBlocks[f.payload[pos]] = Bytes(f.payload.begin() + std::ptrdiff_t(pos),
                                                       f.payload.begin() + std::ptrdiff_t(pos + length));
                pos += length;
            }
            break;
        }
        case 3:
            if (f.payload.size() >= 5) {
                s.switchMode = f.payload[0];
                s.switchLength = std::int32_t((f.payload[1] << 24) | (f.payload[2] << 16) | (f.payload[3] << 8) |
                                              f.payload[4]);
            }
            break;
        case 8:
            if (!f.payload.empty()) s.byteSetting = f.payload[0];
            break;
        case 9:
            if (!f.payload.empty()) s.playState = f.payload[0];
            break;
        case 10:
            // Returns directly so that the common 0xAB below does not follow.
            transmit(makeFrame(0xAC, 10, 0, {}, 3, 4));
            return;
        default:
            break;
        }
        reply(0xAB, f.sub, 0, {});
    }
}

} // namespace devicesim

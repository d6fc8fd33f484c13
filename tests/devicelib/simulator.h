// A stand-in video processor for the tests: it speaks the device's frames
// over a pty pair made by socat (serial) or over loopback UDP, keeps its own
// state, answers queries and sets, cuts long replies into acknowledged parts
// and can fall silent or send raw bytes on request.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devicesim {

using Bytes = std::vector<std::uint8_t>;

// Independent frame helpers of the stand-in.
Bytes makeFrame(std::uint8_t command, std::uint8_t sub, std::uint8_t blocks, const Bytes& payload,
                int partIndex = 0, int partCount = 1);
void putBe(Bytes& out, std::int64_t value, int width);
Bytes block(std::uint8_t tag, const Bytes& data);

struct ReceivedFrame {
    std::uint8_t command = 0;
    std::uint8_t sub = 0;
    std::uint8_t blocks = 0;
    int partIndex = 0;
    int partCount = 1;
    Bytes payload;
};

class Simulator {
public:
    // State the device reports.
    struct State {
        std::map<std::uint8_t, Bytes> configBlocks;  // tag -> whole block as last written
        std::uint8_t switchMode = 0;
        std::int32_t switchLength = 36;
        std::uint8_t byteSetting = 0;
        std::uint8_t playState = 1;
        Bytes hardwareBlocks;    // payload of the query/5 reply
        std::uint8_t hardwareBlockCount = 0;
        Bytes inputStatus;       // 260 bytes
        Bytes extendedStatus;    // 155 bytes
        std::map<std::uint8_t, int> notDone;  // sub-command -> "not done" answers before a real one
    };

    Simulator();
    ~Simulator();

    // UDP on 127.0.0.1; returns the port the device listens on.
    int startUdp();
    // Serial: socat links "<folder>/COM<port>" (the library's side) to the
    // device's side. False when socat did not make the pair.
    bool startSerial(const std::string& folder, int portNumber);
    void stop();

    void setSilent(bool silent) { silent_ = silent; }
    void sendRaw(const Bytes& bytes);
    State state();
    void setState(const State& s);

    // Complete frames the device received (cut sets reassembled), in order.
    std::vector<ReceivedFrame> received();
    void clearReceived();
    // Waits until a received frame matches.
    bool waitFor(std::uint8_t command, std::uint8_t sub, int timeoutMs, int count = 1);
    int countOf(std::uint8_t command, std::uint8_t sub);

private:
    void run();
    void handle(const Bytes& frame);
    void answer(const ReceivedFrame& f);
    void reply(std::uint8_t command, std::uint8_t sub, std::uint8_t blocks, const Bytes& payload);
    void transmit(const Bytes& bytes);
    void sendNextPart();

    std::mutex mutex_;
    std::condition_variable changed_;
    State state_;
    std::vector<ReceivedFrame> received_;
    Bytes incoming_;
    Bytes assembly_;          // parts of a cut set
    std::deque<Bytes> outgoingParts_;  // parts of a cut reply waiting for acknowledgements

    std::atomic<bool> silent_{false};
    std::atomic<bool> running_{false};
    std::thread thread_;
    int fd_ = -1;
    bool udp_ = false;
    bool havePeer_ = false;
    std::uint8_t peer_[16] = {};
    int socatPid_ = -1;
};

} // namespace devicesim

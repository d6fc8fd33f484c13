// The library's working object: the command queue with one command in
// flight, link supervision, the device cache and the R6Func operations.
#pragma once

#include "devicelib/devicecache.h"
#include "devicelib/frame.h"
#include "devicelib/r6func.h"
#include "devicelib/transport.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace corvexa {

// Milliseconds of the system's monotonic clock, taken modulo 2^32.
std::uint32_t tickMs();

class R6FuncAchieve final : public R6Func, private FrameReceiver::Handler {
public:
    R6FuncAchieve();
    ~R6FuncAchieve() override;
    R6FuncAchieve(const R6FuncAchieve&) = delete;
    R6FuncAchieve& operator=(const R6FuncAchieve&) = delete;

    // R6Func
    void OpenSerial(int portNumber, int baudIndex) override;
    void OpenNetwork(const int deviceAddress[4], const int localAddress[4], int devicePort) override;
    void Disconnect() override;
    void SetCallback(IUpdateAction* callback) override;
    void RequestAll() override;
    int GetState() override;
    void QueryStatus5() override;
    void GetDeviceInfo(R6HardwareInfo& info) override;
    void QueryStatus2() override;
    void SetValue2(int blockFlags) override;
    void GetDeviceByte(int& value) override;
    void SetDeviceByte(int value) override;
    void GetOutputPort(R6OutputPort& record, int card, int port) override;
    void SetOutputPort(int card, int port, const R6OutputPort& record) override;
    void SetOutputPortRaw(int card, int port, const R6OutputPort& record) override;
    void GetInputPort(R6InputPort& record, int card, int port) override;
    void SetInputPort(int card, int port, const R6InputPort& record) override;
    int GetWindowCount(int group) override;
    void GetWindows(std::vector<R6Window>& group0, std::vector<R6Window>& group1) override;
    bool AddWindow(int group, const R6Window& window) override;
    bool ReplaceWindow(int group, const R6Window& window) override;
    void MoveWindowLayer(int group, int fromLayer, int toLayer) override;
    void RemoveWindow(int group, int layer) override;
    void ClearWindows(int group) override;
    void GetArea(R6Area& record, int group, int index) override;
    void SetArea(int group, int index, const R6Area& record) override;
    void QueryStatus3() override;
    void GetSwitchEffect(R6SwitchEffect& effect) override;
    void SetState3(const R6SwitchEffect& effect) override;
    void SetPair(int value, int duration) override;
    void SetState4() override;
    void SetState2() override;
    void QueryStatus7() override;
    void GetExtendedStatus(R6ExtendedStatus& status) override;
    void QueryHeartbeat() override;
    void GetInputInfo(R6InputInfo& info) override;
    void QueryStatus9() override;
    void SetState9() override;
    void SetState9b() override;
    void QueryStatus8() override;
    void SetValue8(int value) override;
    void SendFile(int pathLength, const char* pathBytes) override;
    int GetBadFrameCount() override;

    // A frame in hexadecimal text form (payload from the cache for sets).
    std::string buildFrame(std::uint8_t command, std::uint8_t subCommand, int setFlags = 255, int partIndex = 0,
                           int partCount = 1);
    void queueCommand(std::uint8_t command, std::uint8_t subCommand, int setFlags = 255, int partIndex = 0,
                      int partCount = 1);
    // One pass of the receive parser (at most one frame) and one of supervision.
    bool parseFrames();
    void pollLink();

    // For diagnostics and tests: the frames waiting, head first.
    std::deque<std::string> queuedFrames();
    bool isConnected();
    int udpLocalPort();

private:
    enum class Transport { Serial, Udp };

    void sendHead(bool hasHead);
    bool transmit(const Bytes& bytes);
    void startHandshake();
    void cancelHandshake();
    void handshakeLoop(std::uint64_t generation);
    // Closes the link and empties queue and buffers; callbacks are left to the caller.
    void closeLink();
    // Ends a running refresh as failed; reported by the poll thread.
    void abortRefreshLater();
    // One supervision pass, under the lock.
    void superviseLink();
    void linkLost();
    void dispatch(const std::uint8_t* frame, std::size_t length);
    IUpdateAction* callback() const { return callback_.load(); }
    // A host callback is noted under the lock and made after the lock is
    // released, so that the host may call in from any of its threads while
    // it handles one.
    using Report = std::function<void(IUpdateAction&)>;
    void report(Report call);
    void deliverReports();
    bool validCardPort(int card, int port, const char* operation) const;
    bool validGroup(int group, const char* operation) const;

    // FrameReceiver::Handler
    void frameAccepted(const FrameHeader& header) override;
    void partReceived(const FrameHeader& header) override;
    void frameComplete(const std::uint8_t* frame, std::size_t length) override;
    void replyFailed() override;
    bool frameWellFormed(const std::uint8_t* frame, std::size_t length) override;

    std::recursive_mutex mutex_;
    Inbox inbox_;
    FrameReceiver receiver_;
    CSerialPort serial_{inbox_};
    CSocClt udp_{inbox_};
    Transport transport_ = Transport::Udp;
    bool serialOpen_ = false;

    std::deque<std::string> queue_;
    // Commands that were waiting when the device fell silent; sent once
    // more when the link is next established.
    std::vector<std::string> pendingAfterLoss_;
    bool connected_ = false;
    std::uint32_t lastReceive_ = 0;
    std::uint32_t lastSend_ = 0;
    std::uint32_t lastAttempt_ = 0;
    int sendAttempts_ = 0;
    std::int64_t lastHeartbeat_ = 0;
    int missedHeartbeats_ = 0;
    bool changed_ = false;
    bool idle_ = true;
    bool refreshOk_ = true;
    bool refreshAbortToReport_ = false;
    std::atomic<IUpdateAction*> callback_{nullptr};
    std::vector<Report> reports_;
    std::atomic<bool> delivering_{false};

    DeviceCache cache_;
    std::string logPath_;
    std::string uploadPath_;

    std::atomic<bool> stopping_{false};
    std::thread pollThread_;
    // The poll thread looks every millisecond while a link is open; without
    // one it sleeps until woken (a link opens, a report waits, the end).
    std::atomic<bool> linkOpen_{false};
    std::mutex pollMutex_;
    std::condition_variable pollWake_;
    bool pollKicked_ = false;
    void waitForPoll();
    void wakePoll();

    std::mutex handshakeMutex_;
    std::condition_variable handshakeWake_;
    std::atomic<std::uint64_t> handshakeGeneration_{0};
    int handshakeThreads_ = 0;
};

} // namespace corvexa

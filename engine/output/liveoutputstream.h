// The live preview stream: small pictures of what the engine shows, encoded
// once with H.264 (640 x 360 at 15 frames per second, 500 kbit/s, zero
// latency) and written as MPEG-TS to every open stream. Each stream listens on
// a TCP port of its own for one receiver; a receiver that goes away makes the
// stream listen again on the same port.
#pragma once

#include "engine/output/ffencoder.h"
#include "engine/render/videorender.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct AVFormatContext;
struct AVStream;
struct SwsContext;

namespace pellumar {

// One listening stream: a connection thread waits for the receiver, packets
// are written while one is connected and dropped otherwise.
class FFOutputTcpStream {
public:
    static constexpr int kReadWriteTimeoutMs = 10000;

    FFOutputTcpStream(std::string url, FFMediaEncoder* encoder);
    ~FFOutputTcpStream();
    FFOutputTcpStream(const FFOutputTcpStream&) = delete;
    FFOutputTcpStream& operator=(const FFOutputTcpStream&) = delete;

    void Start();
    void Close();
    // 0 written or dropped; negative when the receiver went away (the stream listens again).
    int WritePacket(const AVPacket* packet);

    const std::string& url() const { return url_; }
    bool connected();
    int packetsWritten() const { return written_.load(); }

private:
    void Run();
    void closeConnection();
    static int interrupted(void* self);

    std::string url_;
    FFMediaEncoder* encoder_;
    std::atomic<bool> closing_{false};
    std::atomic<bool> connecting_{false};
    std::mutex writeMutex_;
    AVFormatContext* context_ = nullptr;
    AVStream* stream_ = nullptr;
    bool headerWritten_ = false;
    std::thread connection_;
    std::atomic<int> written_{0};
};

class VLiveOutputStream final : public IOutputManager, public IFFEncoderDelegate {
public:
    static constexpr int kFrameRate = 15;
    static constexpr int kBitRate = 500000;

    VLiveOutputStream() = default;
    ~VLiveOutputStream() override;
    VLiveOutputStream(const VLiveOutputStream&) = delete;
    VLiveOutputStream& operator=(const VLiveOutputStream&) = delete;

    // 0 or negative. The frame rate argument is not used: the stream runs at 15.
    int Init(int width, int height, int frameRate);

    int SendFrame(const std::uint8_t* rgb, int width, int height, int stamp) override;
    int OpenStream(const char* host, std::string* url) override;
    int CloseStream(const std::string& url) override;
    int GetStreamCount() override;

    void OnPacket(AVPacket* packet, FFMediaEncoder* encoder) override;

    int framesEncoded() const { return encoder_ ? encoder_->framesSent() : 0; }

private:
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<FFOutputTcpStream>> streams_;
    std::unique_ptr<FFMediaH264Encoder> encoder_;
    SwsContext* scaler_ = nullptr;
    AVFrame* frame_ = nullptr;
    int width_ = 0, height_ = 0;
};

// Whether text is usable as the host part of a stream address: a name or an
// IPv4 or IPv6 address, nothing that could add options to the address.
bool isPlainHost(const std::string& host);

} // namespace pellumar

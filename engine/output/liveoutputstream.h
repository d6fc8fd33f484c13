// The live preview stream: small pictures of what the engine shows, encoded
// once with H.264 (640 x 360 at 15 frames per second, 500 kbit/s, zero
// latency) and written as MPEG-TS to every open stream. Each stream listens on
// a TCP port of its own for one receiver; a receiver that goes away makes the
// stream listen again on the same port. The encoder runs only while at least
// one receiver is connected: it opens for the first picture after a receiver
// arrived and closes once the last receiver has left.
#pragma once

#include "engine/output/ffencoder.h"
#include "engine/render/videorender.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct AVCodecParameters;
struct AVFormatContext;
struct AVStream;
struct SwsContext;

namespace pellumar {

// One listening stream: a connection thread waits for the receiver, packets
// are written while one is connected and dropped otherwise. The stream counts
// its receiver in receivers while it is connected.
class FFOutputTcpStream {
public:
    static constexpr int kReadWriteTimeoutMs = 10000;

    // parameters: what the stream carries (copied); timeBase: that of the packets written.
    FFOutputTcpStream(std::string url, const AVCodecParameters* parameters, AVRational timeBase,
                      std::atomic<int>* receivers);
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
    AVCodecParameters* parameters_ = nullptr;
    AVRational timeBase_;
    std::atomic<int>* receivers_;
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
    // Nothing is encoded yet: the encoder waits for a receiver.
    int Init(int width, int height, int frameRate);

    int SendFrame(const std::uint8_t* rgb, int width, int height, int stamp) override;
    int OpenStream(const char* host, std::string* url) override;
    int CloseStream(const std::string& url) override;
    int GetStreamCount() override;

    void OnPacket(AVPacket* packet, FFMediaEncoder* encoder) override;

    // Pictures encoded since Init.
    int framesEncoded() const { return framesEncoded_.load(); }
    // Whether a receiver is connected to any stream (pictures are wanted).
    bool hasReceiver() const { return receivers_.load() > 0; }
    // Whether the encoder is open.
    bool encoding();

private:
    // A configured H.264 encoder of the stream's size; opened when open is true.
    std::unique_ptr<FFMediaH264Encoder> makeEncoder(bool open, int* result);

    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<FFOutputTcpStream>> streams_;
    std::unique_ptr<FFMediaH264Encoder> encoder_;
    AVCodecParameters* parameters_ = nullptr;
    AVRational timeBase_{1, kFrameRate};
    std::atomic<int> receivers_{0};
    std::atomic<int> framesEncoded_{0};
    SwsContext* scaler_ = nullptr;
    AVFrame* frame_ = nullptr;
    int width_ = 0, height_ = 0;
};

// Whether text is usable as the host part of a stream address: a name or an
// IPv4 or IPv6 address, nothing that could add options to the address.
bool isPlainHost(const std::string& host);

} // namespace pellumar

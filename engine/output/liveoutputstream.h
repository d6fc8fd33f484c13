// The live preview stream: small pictures of what the engine shows, encoded
// once with H.264 (640 x 360 at 15 frames per second, 500 kbit/s, zero
// latency) and written as MPEG-TS to every open stream. Each stream listens on
// a TCP port of its own for one receiver at a time; a stream opened for one
// receiver's address serves connections from that address alone and closes
// every other at once, without disturbing the receiver it serves. A newer
// connection from the receiver's address takes the place of the older one
// (a receiver that reconnects), and a receiver that goes away leaves the port
// listening for the next. The encoder runs only while at least one receiver
// is connected: it opens for the first picture after a receiver arrived and
// closes once the last receiver has left.
#pragma once

#include "engine/output/ffencoder.h"
#include "engine/render/videorender.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct AVCodecParameters;
struct AVFormatContext;
struct AVIOContext;
struct AVStream;
struct SwsContext;
struct sockaddr_storage;

namespace pellumar {

// One listening stream: a connection thread accepts receivers (only from the
// receiver's address when one is given), packets are written while one is
// connected and dropped otherwise. The stream counts its receiver in
// receivers while it is connected.
class FFOutputTcpStream {
public:
    static constexpr int kReadWriteTimeoutMs = 10000;

    // listener: a listening TCP socket, owned from here on; receiver: the
    // only address served, as text (empty: any); parameters: what the stream
    // carries (copied); timeBase: that of the packets written.
    FFOutputTcpStream(std::string url, int listener, const std::string& receiver, const AVCodecParameters* parameters,
                      AVRational timeBase, std::atomic<int>* receivers);
    ~FFOutputTcpStream();
    FFOutputTcpStream(const FFOutputTcpStream&) = delete;
    FFOutputTcpStream& operator=(const FFOutputTcpStream&) = delete;

    void Start();
    void Close();
    // 0 written or dropped; negative when the receiver went away (the stream
    // waits for the next).
    int WritePacket(const AVPacket* packet);

    const std::string& url() const { return url_; }
    bool connected();
    int packetsWritten() const { return written_.load(); }
    // Connections closed at once because they came from another address.
    int refused() const { return refused_.load(); }
    // Whether the text is an address a receiver can be known by.
    static bool isReceiverAddress(const std::string& text);

private:
    void Run();
    // Serves the connection: the one before it is closed (under the write lock).
    void attach(int connection);
    void closeConnection();
    bool fromReceiver(const sockaddr_storage& peer) const;
    static int interrupted(void* self);
    static int writeToConnection(void* self, std::uint8_t* buffer, int size);

    std::string url_;
    int listener_ = -1;
    bool anyReceiver_ = true;
    int receiverFamily_ = 0;
    std::uint8_t receiverAddress_[16] = {};
    AVCodecParameters* parameters_ = nullptr;
    AVRational timeBase_;
    std::atomic<int>* receivers_;
    std::atomic<bool> closing_{false};
    std::mutex writeMutex_;
    int connection_ = -1;
    AVIOContext* io_ = nullptr;
    AVFormatContext* context_ = nullptr;
    AVStream* stream_ = nullptr;
    bool headerWritten_ = false;
    std::thread acceptor_;
    std::atomic<int> written_{0};
    std::atomic<int> refused_{0};
    // The acceptor thread's own: refusals told in the log so far, and when last.
    int refusedLogged_ = 0;
    std::chrono::steady_clock::time_point lastRefusalLog_{};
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
    int OpenStreamFor(const char* host, const char* receiver, std::string* url) override;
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

// Muxers built on FFmpeg: they receive the packets of one or more encoders
// and write them, from a thread of their own, into a file, an RTMP connection
// or a TCP connection on which they wait for one receiver. The network muxers
// reconnect by themselves after a failure.
#pragma once

#include "engine/output/ffencoder.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVStream;

namespace pellumar {

class FFMuxer : public IFFEncoderDelegate {
public:
    FFMuxer(std::string url, std::string container);
    ~FFMuxer() override;
    FFMuxer(const FFMuxer&) = delete;
    FFMuxer& operator=(const FFMuxer&) = delete;

    // Set-up, before Open.
    void SetThreaded(bool on) { threaded_ = on; }
    void SetOption(const char* name, const char* value);
    bool NeedsGlobalHeader() const;
    // Creates a stream with the encoder's codec parameters; its index, or negative.
    int AddStream(FFMediaEncoder* encoder, AVRational timeBase);

    void OnPacket(AVPacket* packet, FFMediaEncoder* encoder) override;
    // 0 or negative.
    virtual int Open();
    // Writes what is queued and the trailer; always 0.
    virtual int Close();
    virtual bool IsStopped() const { return interrupt_.load(); }

    bool valid() const { return output_ != nullptr; }
    // True for the muxers that wait for a connection or receiver.
    virtual bool isNetwork() const { return false; }
    // Ends the packet queue for senders without waiting: their packets are dropped.
    void Abort();

    // A file muxer whose writing failed: the error (negative), else 0. Network
    // muxers reconnect instead and never report one.
    int failure() const { return failure_.load(); }
    // Packets written after the header.
    int packetsWritten() const { return packetsWritten_.load(); }
    const std::string& url() const { return url_; }

protected:
    struct StreamRecord {
        FFMediaEncoder* encoder = nullptr;
        AVRational timeBase{0, 1};
        AVCodecParameters* parameters = nullptr; // the encoder's, kept for a reconnect
        int index = -1;
    };

    FFMuxer(std::string url, std::string container, int queueSize);
    // Body of the muxer's thread.
    virtual int threadBody();
    int PacketLoop();
    int WritePacket(AVPacket* packet);
    // Steps 1 to 4 of Open: the I/O connection, then the queue and thread.
    int openConnection();
    int startQueue();
    // Closes the connection and makes a new output context with the same streams.
    void reset();
    // Adds the stream of a record to the current output context.
    AVStream* createStream(const StreamRecord& record);
    void discardQueued();
    // Sleeps up to ms; false when the muxer was stopped meanwhile.
    bool pause(int ms);


    std::string url_;
    std::string container_;
    AVFormatContext* output_ = nullptr;
    // Fixed once the muxer is open: read by the encoders' threads.
    std::vector<StreamRecord> streams_;
    // The output context's streams, in the order of the records (muxer thread).
    std::vector<AVStream*> avStreams_;
    bool threaded_ = false;
    bool headerWritten_ = false;
    AVThreadMessageQueue* queue_ = nullptr;
    int queueSize_ = 1;
    std::atomic<int> threadResult_{0};
    std::atomic<bool> stop_{false};
    // Answers the I/O interrupt callback: set by Close for the network muxers,
    // whose waits for a connection or receiver must end. A file's queued
    // packets and trailer are still written.
    std::atomic<bool> interrupt_{false};
    std::atomic<int> failure_{0};
    std::atomic<int> packetsWritten_{0};
    AVDictionary* options_ = nullptr;
    // Serialises Close against a reconnect under way.
    std::mutex stateMutex_;
    std::condition_variable wake_;

private:
    class Worker final : public CThread {
    public:
        explicit Worker(FFMuxer* owner)
            : owner_(owner)
        {
        }

    protected:
        int ThreadProc() override { return owner_->threadBody(); }

    private:
        FFMuxer* owner_;
    };
    Worker worker_{this};
    static int interruptCallback(void* self);
};

// FLV over RTMP; a queue of 10 packets.
class FFRtmpMuxer final : public FFMuxer {
public:
    explicit FFRtmpMuxer(std::string url);
    ~FFRtmpMuxer() override { Close(); }
    int Open() override;
    bool isNetwork() const override { return true; }

protected:
    int threadBody() override;
};

// MPEG-TS to one TCP receiver; the thread waits for the receiver and connects.
class FFTcpMuxer final : public FFMuxer {
public:
    explicit FFTcpMuxer(std::string url);
    ~FFTcpMuxer() override { Close(); }
    int Open() override;
    bool isNetwork() const override { return true; }

protected:
    int threadBody() override;
};

} // namespace pellumar

// Encoders built on FFmpeg: each takes frames, optionally through a bounded
// queue into a thread of its own, and hands every packet it produces to its
// receivers in order.
#pragma once

#include "engine/base/thread.h"

#include <atomic>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

struct AVThreadMessageQueue;
struct AVFilterGraph;
struct AVFilterContext;
struct AVDictionary;

namespace pellumar {

class FFMediaEncoder;

// Receives the packets of an encoder, on the encoder's thread (or the sender's
// thread when the encoder is not threaded). The packet stays the caller's.
class IFFEncoderDelegate {
public:
    virtual ~IFFEncoderDelegate() = default;
    virtual void OnPacket(AVPacket* packet, FFMediaEncoder* encoder) = 0;
};

class FFMediaEncoder : public CThread {
public:
    ~FFMediaEncoder() override;
    FFMediaEncoder(const FFMediaEncoder&) = delete;
    FFMediaEncoder& operator=(const FFMediaEncoder&) = delete;

    // Set-up, before Open.
    void SetBitRate(std::int64_t bitsPerSecond);
    void SetFrameRate(double fps);
    void SetSize(int width, int height);
    void SetChannels(int count);
    void SetSampleRate(int hz);
    void SetThreaded(bool on) { threaded_ = on; }
    void SetGlobalHeader(bool on) { globalHeader_ = on; }
    int AddReceiver(IFFEncoderDelegate* receiver);

    // 0 ready, negative failure.
    virtual int Open();
    // Hands one frame over; the caller keeps its frame. Frames whose pts does
    // not increase are skipped (0). Threaded: waits while the queue is full.
    virtual int SendFrame(AVFrame* frame);
    // Encodes at once: the number of packets produced, or a negative error.
    virtual int Encode(AVFrame* frame);
    // Ends the thread (queued frames are still encoded) and drains the codec.
    void Stop();
    // Ends the frame queue without waiting: senders blocked on a full queue return.
    void Abort();

    AVCodecContext* context() const { return context_; }
    AVRational timeBase() const { return context_ ? context_->time_base : AVRational{0, 1}; }
    bool isOpen() const { return opened_; }
    int framesSent() const { return framesSent_.load(); }
    int packetsProduced() const { return packetsProduced_.load(); }
    int framesSkipped() const { return framesSkipped_.load(); }

protected:
    explicit FFMediaEncoder(AVCodecID id, bool video);
    int ThreadProc() override;
    // Sends frame (null: end of stream) and hands every packet to the receivers.
    int encodeAndDeliver(AVFrame* frame);

    AVCodecContext* context_ = nullptr;
    const AVCodec* codec_ = nullptr;
    AVThreadMessageQueue* queue_ = nullptr;
    int queueSize_ = 1;
    std::atomic<int> threadResult_{0};
    bool threaded_ = false;
    bool globalHeader_ = false;
    AVDictionary* options_ = nullptr;
    std::vector<IFFEncoderDelegate*> receivers_;
    std::atomic<int> framesSent_{0};
    std::atomic<int> packetsProduced_{0};
    std::atomic<int> framesSkipped_{0};
    std::int64_t lastPts_ = AV_NOPTS_VALUE;
    bool opened_ = false;
    AVPacket* packet_ = nullptr;
};

// H.264, main profile, YUV420P, no B-frames; a queue of 3 frames.
class FFMediaH264Encoder final : public FFMediaEncoder {
public:
    FFMediaH264Encoder();
};

// Sound in any sample format, rate and channel count, converted by a filter
// graph to the codec's planar float format and frame size; a queue of 200 frames.
class FFMediaAudioEncoder final : public FFMediaEncoder {
public:
    explicit FFMediaAudioEncoder(AVCodecID id);
    ~FFMediaAudioEncoder() override;

    int Encode(AVFrame* frame) override;

private:
    int buildGraph(const AVFrame* frame);
    void freeGraph();

    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVFrame* filtered_ = nullptr;
    int graphRate_ = -1;
    int graphFormat_ = -1;
    int graphChannels_ = -1;
};

} // namespace pellumar

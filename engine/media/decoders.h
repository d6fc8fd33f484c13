// Video and audio decoders of the demuxing source: each takes packet samples
// from its input queue on a thread of its own and puts frame samples into the
// output queue, passing position and end markers on and dropping the frames
// that lie before a seek target.
#pragma once

#include "engine/base/log.h"
#include "engine/media/deinterlacer.h"
#include "engine/media/frameformat.h"
#include "engine/media/framepool.h"
#include "engine/media/livepresentation.h"
#include "engine/media/sample.h"
#include "engine/base/thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace pellumar {

inline constexpr std::int64_t kNoSeekTarget = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t kPacketQueueCapacity = 2147483647;

// Threads each decoder gives its codec: a few per stream, so that several
// streams decoding at once share the machine's cores instead of each asking
// for all of them. Read from "PELLUMAR_DECODER_THREADS" (1 to 16) when that is
// set, else 2; a value set here wins over both.
int decoderThreadCount();
void setDecoderThreadCount(int count);

// Sources with a video stream, opening or open, counted by their readers.
void countVideoSource(int change);
// Threads each video decoder takes with sources video sources at work: the
// count above, or fewer when the machine's cores do not go round (with one,
// a decoder decodes on its own thread, without handing frames between
// threads). Sixteen streams on eight cores decode one thread each. A count
// set in "PELLUMAR_DECODER_THREADS" is taken as it stands.
int videoDecoderThreadCount(int sources);
// The same for the sources counted now.
int videoDecoderThreadCount();

// What the video and the audio decoder of a demuxing source share: the
// stream they decode, the codec, their packet queue and output queue, play
// state, position and seek target. The decoding thread waits while paused
// until Play or Close wakes it.
class CDecoderBase : public CThread {
public:
    void SetOutputQueue(Queue* queue) { output_ = queue; }
    int streamIndex() const { return streamIndex_; }

protected:
    // Takes the stream to decode; false when the index is not one of the container's.
    bool attach(AVFormatContext* container, int streamIndex, WakeCondition* wake);
    // Creates and starts the packet queue, starts the output queue, marks the decoder opened.
    void startQueues(const char* inputName);
    // running, not paused, the thread started when it does not run yet.
    void startPlaying(const char* threadName);
    void setPaused(bool paused);
    void requestSeek(std::int64_t ms);
    // Stops the thread, aborts and closes both queues, frees the codec and
    // lets the demuxer discard the stream again.
    void stopAndRelease();
    // On the decoding thread: blocks while paused; false once stopped.
    bool waitWhilePaused();

    AVCodecContext* codec_ = nullptr;
    WakeCondition* wake_ = nullptr;
    AVFormatContext* container_ = nullptr;
    int streamIndex_ = -1;
    AVStream* stream_ = nullptr;
    Queue input_;
    Queue* output_ = nullptr;
    std::atomic<bool> running_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> opened_{false};
    std::atomic<std::int64_t> position_{0};
    std::atomic<bool> seekPending_{false};
    std::atomic<std::int64_t> seekTarget_{kNoSeekTarget};

private:
    std::mutex stateMutex_;
    std::condition_variable stateChanged_;
};

class CVideoDecoder : public CDecoderBase, public CObjectLogger {
public:
    CVideoDecoder();
    ~CVideoDecoder() override;

    bool Open(AVFormatContext* container, int streamIndex, WakeCondition* wake);
    void Play();
    void Pause();
    void Seek(std::int64_t ms);
    void Close();
    void SetOutputQueue(Queue* queue);
    // Kept as a setting; decoding is done in software.
    void SetHardwareDecoding(bool on) { hardwareDecoding_ = on; }
    bool IsOpened() const { return opened_.load(); }
    std::int64_t GetPosition() const { return position_.load(); }
    Queue* GetInputQueue() { return &input_; }
    void OnDeviceLost();
    void OnDeviceReset();
    // A live stream: a decoder behind the newest packet leaves frames
    // undecoded to catch up (see catchUp).
    void SetLive(bool live) { live_.store(live); }
    // The reader of a live stream tells of each video packet it queues.
    void NoteLivePacket(const AVPacket* packet);
    // Packets of a live stream left undecoded to catch up, since the open.
    int skippedPackets() const { return skippedPackets_.load(); }
    // The buffers the codec decodes into from the next Open on (none: the
    // codec's own). Taken only while no codec is open.
    void SetFramePool(std::shared_ptr<DecodedFramePool> pool);
    // The size the player draws the pictures at (see DrawnSize); read for
    // each picture decoded. None: pictures keep their own size.
    void SetDrawnSizeRequest(std::shared_ptr<const DrawnSizeRequest> request);
    // Where the pictures of a live stream are shown (see catchUp). None: the
    // decoder judges by the newest packet alone.
    void SetLivePresentation(std::shared_ptr<const LivePresentation> presentation);

protected:
    int ThreadProc() override;

private:
    // 1 a frame, 0 nothing this time, -1 stop.
    int decodeFrame(AVFrame* frame);
    // Puts a picture into the output queue (unless a seek drops it), its
    // time from its pts in timeBase, shown for duration ms.
    void putPicture(AVFrame* frame, AVRational timeBase, std::int64_t duration);
    // Puts out the whole pictures the deinterlacer made so far.
    void putFields();
    // The stream ends or starts over: the fields the deinterlacer still holds go out.
    void finishFields();
    // Live streams, before a packet goes to the codec: false when the packet
    // is left out. Far behind with a later key frame queued, every packet
    // before that key frame is left out; somewhat behind, the codec skips the
    // frames no other frame refers to. Once the stream is shown, behind means
    // behind its presentation: a decoder that keeps up sits as far behind the
    // newest packet as the pictures waiting to be shown reach, and frames it
    // left out there would be missing from the screen. Until then, behind
    // means behind the newest packet; and one too far behind its newest packet
    // goes on at a key frame however it is shown.
    bool catchUp(const AVPacket* packet);
    // Live streams, before the first picture goes on: true for a picture
    // further behind the newest packet queued than a decoder that keeps up
    // is. The data that came while the stream was probed and opened waits in
    // the packet queue; shown from its start, the stream would stay that far
    // behind live. Those pictures are decoded (the later ones refer to them)
    // but not shown, so that the stream starts near live. Once a picture goes
    // on, or the packet queue runs empty, every picture goes on.
    bool beforeLiveEdge(std::int64_t position);

    Sample* pending_ = nullptr;
    // Position of the frame after the last one (decoder thread only): frames
    // without a time stamp (raw elementary streams) follow on from it.
    std::int64_t nextPosition_ = 0;
    bool hardwareDecoding_ = false;
    bool texturePath_ = false;
    bool deviceLost_ = false;
    // Used by the decoding thread only.
    VideoFrameMapper mapper_;
    FieldDeinterlacer deinterlacer_;
    AVFrame* fieldPicture_ = nullptr;
    // Duration of a frame at the stream's frame rate (0 when it has none).
    std::int64_t frameDuration_ = 0;
    std::atomic<bool> live_{false};
    // Decoding times (stream time base) of the newest packet and of the newest
    // key frame the reader queued.
    std::atomic<std::int64_t> liveEdge_;
    std::atomic<std::int64_t> liveKey_;
    std::atomic<int> skippedPackets_{0};
    // Decoder thread only: packets were left out since the last key frame sent.
    bool jumped_ = false;
    bool skippingNonReference_ = false;
    // Decoder thread only: no picture went on since the open (see beforeLiveEdge).
    bool joining_ = true;
    // Kept while a codec decodes into it: the codec refers to it.
    std::shared_ptr<DecodedFramePool> framePool_;
    // Swapped only while the decoding thread is stopped.
    std::shared_ptr<const DrawnSizeRequest> drawnSize_;
    // Swapped only while the decoding thread is stopped.
    std::shared_ptr<const LivePresentation> presentation_;
};

class CAudioDecoder : public CDecoderBase {
public:
    CAudioDecoder();
    ~CAudioDecoder() override;

    virtual bool Reset();
    virtual void Uninit() { Close(); }
    virtual bool Open(AVFormatContext* container, int streamIndex, WakeCondition* wake);
    virtual bool IsOpened() const { return opened_.load(); }
    virtual void Close();
    virtual void Play();
    virtual void Pause() { setPaused(true); }
    virtual void Seek(std::int64_t ms);
    virtual std::int64_t GetPosition() const { return position_.load(); }
    virtual Queue* GetInputQueue() { return &input_; }
    virtual Queue* GetOutputQueue() { return output_; }

protected:
    int ThreadProc() override;

private:
    bool openCodec(int streamIndex);
    void drain(AVFrame* frame);

    // Time-stamp continuation for frames without a pts.
    std::int64_t nextPts_ = 0;
    int nextPtsTbNum_ = 0;
    int nextPtsTbDen_ = 0;
    std::int64_t startPts_ = 0;
    int startPtsTbNum_ = 0;
    int startPtsTbDen_ = 0;
};

} // namespace pellumar

// Video and audio decoders of the demuxing source: each takes packet samples
// from its input queue on a thread of its own and puts frame samples into the
// output queue, passing position and end markers on and dropping the frames
// that lie before a seek target.
#pragma once

#include "engine/base/log.h"
#include "engine/media/frameformat.h"
#include "engine/media/sample.h"
#include "engine/base/thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVStream;

namespace pellumar {

// Lets a decoder wake the reader early when its input runs empty.
class WakeCondition {
public:
    void Signal();
    // Waits until signalled or until ms have passed; consumes the signal.
    void WaitFor(int ms);

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    bool signalled_ = false;
};

inline constexpr std::int64_t kNoSeekTarget = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t kPacketQueueCapacity = 2147483647;

class CVideoDecoder : public CThread, public CObjectLogger {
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
    int streamIndex() const { return streamIndex_; }

protected:
    int ThreadProc() override;

private:
    // 1 a frame, 0 nothing this time, -1 stop.
    int decodeFrame(AVFrame* frame);

    AVCodecContext* codec_ = nullptr;
    Sample* pending_ = nullptr;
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
    // Position of the frame after the last one (decoder thread only): frames
    // without a time stamp (raw elementary streams) follow on from it.
    std::int64_t nextPosition_ = 0;
    std::atomic<bool> seekPending_{false};
    std::atomic<std::int64_t> seekTarget_{kNoSeekTarget};
    bool hardwareDecoding_ = false;
    bool texturePath_ = false;
    bool deviceLost_ = false;
    // Used by the decoding thread only.
    VideoFrameMapper mapper_;
};

class CAudioDecoder : public CThread {
public:
    CAudioDecoder();
    ~CAudioDecoder() override;

    virtual bool Reset();
    virtual void Uninit() { Close(); }
    virtual bool Open(AVFormatContext* container, int streamIndex, WakeCondition* wake);
    virtual bool IsOpened() const { return opened_.load(); }
    virtual void Close();
    virtual void Play();
    virtual void Pause() { paused_.store(true); }
    virtual void Seek(std::int64_t ms);
    virtual std::int64_t GetPosition() const { return position_.load(); }
    virtual Queue* GetInputQueue() { return &input_; }
    virtual Queue* GetOutputQueue() { return output_; }
    void SetOutputQueue(Queue* queue) { output_ = queue; }
    int streamIndex() const { return streamIndex_; }

protected:
    int ThreadProc() override;

private:
    bool openCodec(int streamIndex);
    void drain(AVFrame* frame);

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
    // Time-stamp continuation for frames without a pts.
    std::int64_t nextPts_ = 0;
    int nextPtsTbNum_ = 0;
    int nextPtsTbDen_ = 0;
    std::int64_t startPts_ = 0;
    int startPtsTbNum_ = 0;
    int startPtsTbDen_ = 0;
};

} // namespace pellumar

// Queue elements of the media pipeline and the bounded blocking queue that
// carries them between the reader, the decoders and the outputs.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

struct AVFrame;
struct AVPacket;

namespace pellumar {

enum SampleKind : std::int32_t { kSampleNone = -1, kSampleVideo = 0, kSampleAudio = 1, kSampleSubtitle = 2 };

// One queue element: a decoded frame, a compressed packet, or a marker
// (seek, loop restart, end of stream, stream change).
struct Sample {
    bool isFrame = false;
    std::int64_t duration = 0; // ms, decoded frames only
    std::int64_t pts = 0;      // ms, decoded frames only
    AVFrame* frame = nullptr;  // payload when isFrame
    AVPacket* packet = nullptr; // payload otherwise
    bool flush = false;
    bool end = false;
    bool discontinuity = false;
    std::int64_t position = 0;
    std::int32_t kind = kSampleNone;
    std::int32_t loopRestart = 0;
    bool streamChange = false;
    std::int32_t newStreamIndex = -1;
    std::int32_t endCode = 0;
    // A picture the decoder scaled to the size it is drawn at: its decoded
    // size (0: not scaled), and whether its levels are already expanded.
    std::int32_t decodedWidth = 0, decodedHeight = 0;
    bool levelsExpanded = false;

    Sample() = default;
    ~Sample();
    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;

    // Moves the frame's reference into a new sample (null when out of memory).
    static Sample* fromFrame(AVFrame* frame, int kind);
    // Moves the packet's reference into a new sample (null when out of memory).
    static Sample* fromPacket(AVPacket* packet, int kind);
    // An empty marker: no payload, kind -1, every flag false.
    static Sample* marker();
    // Seek marker (flush + discontinuity) for position.
    static Sample* seekMarker(std::int64_t position);
    // Marker the reader sends when a looping input starts again.
    static Sample* loopMarker(std::int64_t position);
    // End marker; withPacket gives it an empty packet that makes a codec drain.
    static Sample* endMarker(int endCode, bool withPacket);

    bool hasPayload() const { return isFrame ? frame != nullptr : packet != nullptr; }
    // Bytes the sample counts for in a queue's byte total.
    std::int64_t size() const;
};

// A signal one thread waits for and others give: the reader waits on one for
// room in its packet queues, which their consumers and the owner's requests
// (seek, close) give.
class WakeCondition {
public:
    void Signal();
    // Waits until signalled or until ms have passed; consumes the signal.
    // True when it was signalled.
    bool WaitFor(int ms);
    // Waits until signalled, however long; consumes the signal.
    void Wait();

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    bool signalled_ = false;
};

// Bounded first-in first-out list of samples with blocking put and get. A
// queue has at most one producer and one consumer thread.
class Queue {
public:
    Queue() = default;
    ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // Names the queue and sets its capacity; a created queue keeps both.
    bool Create(const std::string& name, std::int64_t capacity);
    // Re-arms an aborted queue.
    void Start();
    // Wakes a blocked put or get; every later put and get fails at once.
    void Abort();
    // Appends, waiting while full; false (and the sample destroyed) when aborted.
    bool Put(Sample* sample);
    // Removes the oldest sample, waiting while empty; null when aborted.
    Sample* Get();
    // Removes the oldest sample without waiting.
    bool TryGet(Sample** out);
    // Removes the oldest sample, waiting at most limit for one; false when
    // none came in time or the queue was aborted.
    bool TryGetFor(Sample** out, std::chrono::microseconds limit);
    // Destroys every held sample.
    void Flush();
    // Aborts, flushes and forgets the set-up; Create may follow.
    void Close();

    std::int32_t Count() const { return count_.load(); }
    std::uint64_t Bytes() const { return bytes_.load(); }
    std::int64_t Duration() const { return duration_.load(); }
    std::int64_t Capacity() const { return capacity_.load(); }
    std::uint64_t PutCount() const { return putCount_.load(); }
    bool IsAborted() const { return abort_.load(); }
    const std::string& name() const { return name_; }

    // While on, every put, get, flush and abort writes a trace line.
    void SetTrace(bool on) { trace_.store(on); }
    // While on, every put wakes render loops that rest (a queue of pictures the
    // render thread takes up).
    void SetWakesRenderLoops(bool on) { wakesRenderLoops_.store(on); }
    // Signalled each time a sample is taken (null: none), so that a producer
    // that waits for room wakes when there is some instead of looking again
    // and again. The condition must outlive its setting.
    void SetTakeWake(WakeCondition* wake);

private:
    Sample* takeFrontLocked();
    void traceLabel(const char* label) const;
    void traceSample(const char* label, const Sample* sample) const;
    void flushLocked();

    std::string name_;
    std::atomic<std::int64_t> capacity_{std::numeric_limits<std::int64_t>::max()};
    std::deque<Sample*> samples_;
    std::atomic<std::int32_t> count_{0};
    std::atomic<std::int64_t> duration_{0};
    std::atomic<std::uint64_t> bytes_{0};
    std::atomic<std::uint64_t> putCount_{0};
    std::atomic<bool> abort_{false};
    std::atomic<bool> trace_{false};
    std::atomic<bool> wakesRenderLoops_{false};
    WakeCondition* takeWake_ = nullptr; // under mutex_
    bool firstPut_ = true;
    bool created_ = false;
    mutable std::mutex mutex_;
    std::condition_variable cond_;
};

// Deletes a sample (null is ignored).
inline void freeSample(Sample*& sample)
{
    delete sample;
    sample = nullptr;
}

} // namespace pellumar

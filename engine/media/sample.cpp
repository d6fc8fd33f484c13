/*
 * Builds the samples that travel through the pipeline and moves them through a bounded queue
 * guarded by one mutex and one condition variable. A sample belongs to the queue from Put until a
 * get hands it to the consumer, and a flush, a close or an aborted Put destroys it. Count, bytes
 * and duration are atomics changed under the mutex, so they can be read without it. Abort makes
 * waiting calls give up, and Start or a Create after Close arms the queue again.
 */
#include "engine/media/sample.h"

#include "engine/base/log.h"
#include "engine/base/renderwake.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace pellumar {

// isFrame decides which payload is freed, so it must agree with the pointer that was set. Markers
// have neither, and FFmpeg's free calls accept a null payload.
Sample::~Sample()
{
    if (isFrame) {
        av_frame_free(&frame);
    } else {
        av_packet_free(&packet);
    }
}

Sample* Sample::fromFrame(AVFrame* source, int kind)
{
    AVFrame* f = av_frame_alloc();
    if (!f)
        return nullptr;
    // The move leaves the source blank but still allocated, so the caller can refill it and
    // remains the one to free it. A null source gives a sample with an empty frame.
    if (source)
        av_frame_move_ref(f, source);
    auto* s = new Sample;
    s->isFrame = true;
    s->frame = f;
    s->kind = kind;
    return s;
}

Sample* Sample::fromPacket(AVPacket* source, int kind)
{
    AVPacket* p = av_packet_alloc();
    if (!p)
        return nullptr;
    if (source)
        av_packet_move_ref(p, source);
    auto* s = new Sample;
    s->packet = p;
    s->kind = kind;
    return s;
}

Sample* Sample::marker()
{
    return new Sample;
}

Sample* Sample::seekMarker(std::int64_t position)
{
    Sample* s = marker();
    s->discontinuity = true;
    s->flush = true;
    s->position = position;
    return s;
}

Sample* Sample::loopMarker(std::int64_t position)
{
    Sample* s = marker();
    s->discontinuity = true;
    s->position = position;
    s->loopRestart = 1;
    return s;
}

Sample* Sample::endMarker(int endCode, bool withPacket)
{
    Sample* s = marker();
    s->end = true;
    s->endCode = endCode;
    if (withPacket)
        s->packet = av_packet_alloc();
    return s;
}

std::int64_t Sample::size() const
{
    if (!isFrame)
        return packet ? packet->size : 0;
    if (!frame)
        return 0;
    // An estimate at 12 bits per pixel, whatever the real pixel format: 1920 x 1080 counts as
    // 3110400 bytes.
    if (kind == kSampleVideo)
        return static_cast<std::int64_t>(frame->width) * frame->height * 3 / 2;
    if (kind == kSampleAudio) {
        // Alignment 1 counts the sound without padding. A negative result is an error code and
        // counts as 0.
        const int bytes = av_samples_get_buffer_size(nullptr, frame->ch_layout.nb_channels, frame->nb_samples,
                                                     static_cast<AVSampleFormat>(frame->format), 1);
        return bytes > 0 ? bytes : 0;
    }
    return 0;
}

Queue::~Queue()
{
    for (Sample* s : samples_)
        delete s;
}

bool Queue::Create(const std::string& name, std::int64_t capacity)
{
    std::lock_guard lock(mutex_);
    if (created_)
        return true;
    name_ = name;
    capacity_.store(capacity);
    created_ = true;
    abort_.store(false);
    return true;
}

void Queue::Start()
{
    WakeCondition* wake = nullptr;
    {
        std::lock_guard lock(mutex_);
        abort_.store(false);
        // The pointer is copied under the lock and signalled after it is released, so the woken
        // producer does not run straight into this mutex.
        wake = takeWake_;
    }
    // A producer that rested while the queue was stopped (it counted as full)
    // fills it again.
    if (wake)
        wake->Signal();
}

// The flag stays set until a wait consumes it, so a signal given before the wait begins is not
// lost. Several signals before one wait count as one.
void WakeCondition::Signal()
{
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    cond_.notify_one();
}

bool WakeCondition::WaitFor(int ms)
{
    std::unique_lock lock(mutex_);
    // The predicate sends spurious wake-ups back to waiting, and returns at once when the flag was
    // already set.
    const bool signalled = cond_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return signalled_; });
    signalled_ = false;
    return signalled;
}

void WakeCondition::Wait()
{
    std::unique_lock lock(mutex_);
    cond_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
}

void Queue::SetTakeWake(WakeCondition* wake)
{
    std::lock_guard lock(mutex_);
    takeWake_ = wake;
}

void Queue::Abort()
{
    {
        std::lock_guard lock(mutex_);
        abort_.store(true);
        traceLabel("abort");
    }
    // Wake every waiter: Close may race with a producer and a consumer.
    cond_.notify_all();
}

// Takes ownership of the sample whatever the result, so the caller must not touch it afterwards: a
// consumer may already have deleted it.
bool Queue::Put(Sample* sample)
{
    traceSample("put begin", sample);
    std::unique_lock lock(mutex_);
    while (!abort_.load()) {
        if (count_.load() < capacity_.load()) {
            samples_.push_back(sample);
            count_.fetch_add(1);
            bytes_.fetch_add(static_cast<std::uint64_t>(sample->size()));
            duration_.fetch_add(sample->duration);
            putCount_.fetch_add(1);
            // Producer and consumer wait on the same condition, so all are woken and each checks
            // its own state again.
            cond_.notify_all();
            // Logged for the first sample after creation or a flush; a seek marker is passed over
            // and leaves the flag for the next one. The sample can still be read here because a
            // consumer needs the lock to take it.
            if (firstPut_ && !sample->flush) {
                writeLog("Queue(%p:%s:%04d) %s = %p, Type = %s, pData = %p, Size = %lld, PTS = %lld, Duration = %lld\n",
                         static_cast<void*>(this), name_.c_str(), count_.load(), "Put First",
                         static_cast<void*>(sample), sample->isFrame ? "Frame" : "Packet",
                         sample->isFrame ? static_cast<void*>(sample->frame) : static_cast<void*>(sample->packet),
                         static_cast<long long>(sample->size()), static_cast<long long>(sample->pts),
                         static_cast<long long>(sample->duration));
                firstPut_ = false;
            }
            traceLabel("put end  ");
            // Render loops are woken without the lock, so that they can take the sample at once.
            lock.unlock();
            if (wakesRenderLoops_.load())
                wakeRenderLoops();
            return true;
        }
        cond_.wait(lock);
    }
    if (trace_.load())
        writeLog("Queue(%p) put sample = %p abort!!!", static_cast<void*>(this), static_cast<void*>(sample));
    delete sample;
    return false;
}

// The caller holds mutex_ and has checked that the queue is not empty. Size and duration are
// subtracted as they are now, so a sample must not change while queued or the totals drift.
Sample* Queue::takeFrontLocked()
{
    Sample* s = samples_.front();
    samples_.pop_front();
    count_.fetch_sub(1);
    bytes_.fetch_sub(static_cast<std::uint64_t>(s->size()));
    duration_.fetch_sub(s->duration);
    cond_.notify_all();
    // The condition's own mutex is taken inside the queue's. Signal does not call back into the
    // queue, so the order cannot turn round.
    if (takeWake_)
        takeWake_->Signal();
    return s;
}

// The abort flag is tested before the list, so an aborted queue returns null even while it still
// holds samples.
Sample* Queue::Get()
{
    traceLabel("get begin");
    std::unique_lock lock(mutex_);
    while (!abort_.load()) {
        if (!samples_.empty()) {
            Sample* s = takeFrontLocked();
            traceSample("get end", s);
            return s;
        }
        cond_.wait(lock);
    }
    if (trace_.load())
        writeLog("Queue(%p) get sample abort!!!", static_cast<void*>(this));
    return nullptr;
}

bool Queue::TryGet(Sample** out)
{
    if (abort_.load())
        return false;
    std::lock_guard lock(mutex_);
    *out = nullptr;
    if (samples_.empty())
        return false;
    traceLabel("get begin");
    *out = takeFrontLocked();
    traceSample("get end", *out);
    return true;
}

bool Queue::TryGetFor(Sample** out, std::chrono::microseconds limit)
{
    *out = nullptr;
    std::unique_lock lock(mutex_);
    // The wait also ends on an abort, which therefore has to be tested again before a sample is
    // taken.
    if (!cond_.wait_for(lock, limit, [this] { return abort_.load() || !samples_.empty(); }) || abort_.load())
        return false;
    traceLabel("get begin");
    *out = takeFrontLocked();
    traceSample("get end", *out);
    return true;
}

// The caller holds mutex_. The put count is left running, while the first-put log line is armed
// again.
void Queue::flushLocked()
{
    while (!samples_.empty()) {
        delete samples_.front();
        samples_.pop_front();
        cond_.notify_all();
    }
    count_.store(0);
    bytes_.store(0);
    duration_.store(0);
    firstPut_ = true;
}

void Queue::Flush()
{
    std::lock_guard lock(mutex_);
    if (trace_.load())
        writeLog("Queue(%p:%s:%04d) flush begin!", static_cast<void*>(this), name_.c_str(), count_.load());
    flushLocked();
    if (trace_.load())
        writeLog("Queue(%p:%s:%04d) flush end!", static_cast<void*>(this), name_.c_str(), count_.load());
}

// Waiters are notified while the lock is held, so they see the abort flag once it is released. The
// flag stays set until Create or Start clears it.
void Queue::Close()
{
    std::lock_guard lock(mutex_);
    abort_.store(true);
    cond_.notify_all();
    flushLocked();
    created_ = false;
}

void Queue::traceLabel(const char* label) const
{
    if (trace_.load())
        writeLog("Queue(%p:%s:%04d) %s\n", static_cast<const void*>(this), name_.c_str(), count_.load(), label);
}

void Queue::traceSample(const char* label, const Sample* s) const
{
    if (!trace_.load() || !s)
        return;
    writeLog("Queue(%p:%s:%04d) %s = %p, IsFlush = %d, IsEnd = %d, Type = %s, pData = %p, Size = %lld, PTS = %lld, "
             "Duration = %lld\n",
             static_cast<const void*>(this), name_.c_str(), count_.load(), label, static_cast<const void*>(s),
             s->flush ? 1 : 0, s->end ? 1 : 0, s->isFrame ? "Frame" : "Packet",
             s->isFrame ? static_cast<const void*>(s->frame) : static_cast<const void*>(s->packet),
             static_cast<long long>(s->size()), static_cast<long long>(s->pts), static_cast<long long>(s->duration));
}

} // namespace pellumar

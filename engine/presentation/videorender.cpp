/*
 * Turns decoded samples from a queue into textures ahead of time and picks the one to show on each
 * tick. Slots go round between two lists under slotMutex_: execM2V() fills one from free_ and adds
 * it to ready_, and UpdateFrame() copies the chosen one to current_ and sends the outdated one
 * back. Play() or Pause() must have made the slots before a tick has any effect. Seek() only keeps
 * a copy of the shown picture and raises flags; the seek ends when execM2V() meets its marker in
 * the queue. For live sources liveOffset_ shifts the time to follow the stream.
 */
#include "engine/presentation/videorender.h"

#include "engine/base/strings.h"
#include "engine/base/notify.h"
#include "engine/base/routines.h"

#include <cctype>
#include <limits>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace pellumar {

namespace {

// Up to 29 late pictures in a row are dropped; the 30th is uploaded all the same, so that a
// lagging stream still shows some movement.
constexpr int kMaxConsecutiveDrops = 30;
// A live picture further behind the clock than this means the stream's times
// went back; the clock follows them.
constexpr std::int64_t kLiveTimeJumpMs = 1000;
// A live picture is shown late rather than dropped while it is at most this
// many frames behind the clock: a render tick that came late is followed by
// the next one at once, and the pictures shown one a tick catch up with the
// clock again. Further behind, late pictures are dropped to stay live.
constexpr std::int64_t kLiveLateFrames = 3;
constexpr std::uint32_t kNotifyStopped = 13;

bool convertsToBgra(int format)
{
    switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUYV422:
    case AV_PIX_FMT_RGB24:
    case AV_PIX_FMT_BGR24:
    case AV_PIX_FMT_ARGB:
    case AV_PIX_FMT_RGBA:
    case AV_PIX_FMT_ABGR:
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_GBRP:
    case AV_PIX_FMT_0RGB:
    case AV_PIX_FMT_RGB0:
    case AV_PIX_FMT_0BGR:
    case AV_PIX_FMT_BGR0:
        return true;
    default:
        return false;
    }
}

// Case does not matter, and at least one character must follow the prefix: "device:x" passes,
// "DEVICE:" alone does not.
bool isDeviceName(const std::u16string& name)
{
    if (name.size() < 8)
        return false;
    static const char prefix[] = "DEVICE:";
    for (int i = 0; i < 7; ++i)
        if (std::toupper(static_cast<int>(name[i])) != prefix[i])
            return false;
    return true;
}

} // namespace

CVideoRender::CVideoRender()
    : conversionTarget_(AV_PIX_FMT_YUV420P)
{
}

CVideoRender::~CVideoRender()
{
    releaseSlots();
    sws_freeContext(scaler_);
    av_frame_free(&conversion_[0]);
    av_frame_free(&conversion_[1]);
}

bool CVideoRender::Open(int width, int height)
{
    status_.store(kStatusOpening);
    if (width <= 0 || height <= 0) {
        status_.store(kStatusOpenFailed);
        return opened_;
    }
    status_.store(kStatusOpened);
    ResetParams(false);
    // ResetParams(false) leaves seeking_ as it was, so a seek left over from before is ended here.
    seeking_.store(0);
    // The range rule follows the frames of the source opened now.
    limitedRange_.store(false);
    opened_ = true;
    return true;
}

// Two slots go round: one normally stays at the front of ready_ while its picture is shown, the
// other takes the next picture. Play() and Pause() both come here, so repeated calls must change
// nothing.
void CVideoRender::allocateSlots()
{
    if (slotsAllocated_)
        return;
    {
        std::lock_guard lock(slotMutex_);
        free_.push_back(new VideoSlot);
        free_.push_back(new VideoSlot);
    }
    if (!current_)
        current_ = std::make_unique<VideoSlot>();
    if (!hold_)
        hold_ = std::make_unique<VideoSlot>();
    closed_ = false;
    slotsAllocated_ = true;
}

void CVideoRender::releaseSlots()
{
    std::lock_guard lock(slotMutex_);
    for (auto* list : {&ready_, &free_}) {
        for (VideoSlot* slot : *list) {
            if (slot->texture && sink_)
                sink_->DeleteVideoTexture(slot->texture);
            delete slot;
        }
        list->clear();
    }
    // current_ is a copy of a slot or points at the texture of hold_. Its texture has an owner
    // elsewhere, and deleting it here too would free it twice.
    current_.reset();
    if (hold_ && hold_->texture && sink_)
        sink_->DeleteVideoTexture(hold_->texture);
    hold_.reset();
}

void CVideoRender::moveReadyToFree()
{
    std::lock_guard lock(slotMutex_);
    while (!ready_.empty()) {
        free_.push_back(ready_.front());
        ready_.pop_front();
    }
}

void CVideoRender::Play()
{
    trace(this, "CVideoRender::Play");
    status_.store(kStatusPlaying);
    allocateSlots();
}

void CVideoRender::Pause()
{
    trace(this, "CVideoRender::Pause");
    status_.store(kStatusPausing);
    allocateSlots();
    status_.store(kStatusPaused);
}

void CVideoRender::Close()
{
    trace(this, "CVideoRender::Close");
    status_.store(kStatusClosing);
    trace(this, "CVideoRender::Stop");
    ResetParams(false);
    closed_ = true;
    releaseSlots();
    sws_freeContext(scaler_);
    // Cleared by hand, as the destructor and the next conversion use the pointer again;
    // av_frame_free() clears its own.
    scaler_ = nullptr;
    av_frame_free(&conversion_[0]);
    av_frame_free(&conversion_[1]);
    slotsAllocated_ = false;
    frameQueue_ = nullptr;
    opened_ = false;
    frameDuration_ = 0;
    maxEnd_ = 0;
    status_.store(kStatusClosed);
}

// For a seek this only raises flags; execM2V() then recycles the ready pictures and discards
// samples until the seek's marker arrives. Otherwise the pictures go back at once, except with
// openType_ 2 or 4, and the live shift is forgotten.
void CVideoRender::ResetParams(bool seek)
{
    traceFormat(this, "CVideoRender::ResetParams", "bSeek:%d", seek ? 1 : 0);
    if (seek) {
        seeking_.store(1);
        flushRequest_.store(1);
        status_.store(kStatusSeeking);
    } else {
        flushRequest_.store(0);
        if (openType_ != 2 && openType_ != 4)
            moveReadyToFree();
    }
    firstFramePending_.store(0);
    seekLogged_.store(0);
    renderDelay_.store(0);
    endOfStream_ = false;
    dropped_ = 0;
    consecutiveDrops_ = 0;
    lastDroppedPts_ = 0;
    shown_ = false;
    if (!seek) {
        liveOffset_ = 0;
        followedPts_ = std::numeric_limits<std::int64_t>::min();
    }
}

void CVideoRender::Seek(std::int64_t position)
{
    traceFormat(this, "CVideoRender::Seek", "llPos[%lld]", static_cast<long long>(position));
    if (isLive())
        return;
    // The shown picture is copied before the flush is asked for, because from then on its slot may
    // be overwritten. When current_ already shows the held texture there is nothing to copy. The
    // texture of hold_ is used again unless the size differs.
    if (sink_ && current_ && hold_ && current_->texture != hold_->texture && current_->texture) {
        if (hold_->texture && (hold_->width != current_->width || hold_->height != current_->height)) {
            sink_->DeleteVideoTexture(hold_->texture);
            hold_->texture = nullptr;
        }
        if (!hold_->texture)
            hold_->texture = sink_->CreateVideoTexture(current_->width, current_->height);
        hold_->width = current_->width;
        hold_->height = current_->height;
        hold_->pts = current_->pts;
        hold_->duration = current_->duration;
        hold_->valid = true;
        if (hold_->texture)
            sink_->CopyVideoTexture(current_->texture, hold_->texture);
    }
    seekPosition_ = position;
    ResetParams(true);
    dropped_ = 0;
    consecutiveDrops_ = 0;
}

// Any answer of the sink but 1 is final; after 1 the frame is converted at its own size and
// offered once more. The result is -1 when the conversion cannot be done.
int CVideoRender::upload(AVFrame* frame, void* texture)
{
    int result = sink_->PutFrameToVideoTexture(frame, texture, true);
    if (result != 1)
        return result;
    // The display side does not take this format: convert and try again.
    if (convertsToBgra(frame->format))
        conversionTarget_ = AV_PIX_FMT_BGRA;
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const bool convertible = frame->width > 0 && frame->height > 0 && frame->data[0]
                             && sws_isSupportedInput(format) > 0;
    if (convertible) {
        // The context is kept while size and formats stay the same and replaced when they change,
        // so a steady stream pays for its set-up once.
        scaler_ = sws_getCachedContext(scaler_, frame->width, frame->height, format, frame->width, frame->height,
                                       static_cast<AVPixelFormat>(conversionTarget_), SWS_POINT, nullptr, nullptr,
                                       nullptr);
    } else {
        sws_freeContext(scaler_);
        scaler_ = nullptr;
    }
    if (!scaler_) {
        av_log(nullptr, AV_LOG_FATAL, "Cannot initialize the conversion context\n");
        writeLog("----------CVideoRender::ExecM2V中的ColorSpace函数调用失败！-----------");
        return -1;
    }
    // Two buffers alternate so that the picture being shown is never overwritten.
    conversionIndex_ ^= 1;
    AVFrame*& target = conversion_[conversionIndex_];
    av_frame_free(&target);
    target = conversionTarget_ == AV_PIX_FMT_BGRA ? allocVideoFrame(frame->width, frame->height)
                                                  : allocYuvFrame(frame->width, frame->height);
    if (!target)
        return -1;
    sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, target->data, target->linesize);
    return sink_->PutFrameToVideoTexture(target, texture, true);
}

// Moves at most one picture from the queue to ready_ per call; the loop goes round again only
// after a dropped picture or a loop restart. A sample taken from the queue belongs to this method,
// so every way out after that has to delete it.
void CVideoRender::execM2V(std::int64_t mediaTime, const PLAY_PROPERTY* property)
{
    for (;;) {
        const int statusAtStart = status_.load();
        if (flushRequest_.load())
            moveReadyToFree();
        {
            // Without a free slot a sample taken now would have nowhere to go, so it is left in
            // the queue.
            std::lock_guard lock(slotMutex_);
            if (free_.empty())
                return;
        }
        // An end sample queued before a seek can set endOfStream_ while the seek is on. Reading
        // must go on then, or the seek's marker would never be found.
        if (endOfStream_ && !seeking_.load())
            return;
        Sample* sample = nullptr;
        if (!frameQueue_ || !frameQueue_->TryGet(&sample) || !sample)
            return;
        if (sample->discontinuity) {
            // The marker has to fit the state: one without loopRestart ends a seek, one with it
            // starts a new pass when no seek is on. A loop restart met during a seek belongs to
            // the pass being left and does not end the seek.
            const bool handled = (seeking_.load() && !sample->loopRestart) || (!seeking_.load() && sample->loopRestart);
            if (handled) {
                traceFormat(this, "CVideoRender::ExecM2V", "Get Seeked[%lld]", static_cast<long long>(seekPosition_));
                writeLog("[File：%p][Pos: %lld]VideoRender Get Seeked!", owner_, static_cast<long long>(seekPosition_));
                seeking_.store(0);
                // While this is set, UpdateFrame() shows the next ready picture without looking at
                // its time.
                firstFramePending_.store(1);
                flushRequest_.store(0);
                renderDelay_.store(0);
                endOfStream_ = false;
                if (sample->loopRestart) {
                    // The input starts over by itself: the picture goes on without
                    // a pause, and the first picture of the pass is uploaded now
                    // so that it is shown on the coming tick.
                    delete sample;
                    continue;
                }
                // A render told to play or pause while the seek was on (its
                // player gave up waiting) keeps that: only one still seeking
                // waits for the player's next word.
                int seekingStatus = kStatusSeeking;
                status_.compare_exchange_strong(seekingStatus, kStatusSeekComplete);
                delete sample;
                return;
            }
            traceFormat(this, "CVideoRender::ExecM2V", "Get Seeked[%lld]! Not Handle",
                        static_cast<long long>(seekPosition_));
            writeLog("[File：%p][Pos: %lld]VideoRender Get Seeked! Not Handle", owner_,
                     static_cast<long long>(seekPosition_));
        }
        if (sample->end) {
            // A device does not set endOfStream_, so later calls go on reading its queue; the stop
            // is passed on with the sample's endCode.
            if (isDeviceName(fileName_)) {
                EngineNotification n;
                n.code = kNotifyStopped;
                n.category = kNotifyFile;
                n.object = owner_;
                n.value = sample->endCode;
                NotifyQueue::instance().post(n, true);
            } else {
                trace(this, "Get EndOfStream");
                writeLog("[File：%p][Pos: %lld]VideoRender Get EndOfStream!", owner_,
                         static_cast<long long>(seekPosition_));
                // While playing, the pictures already uploaded are still shown
                // at their times; the player pauses or loops at the end.
                if (statusAtStart != kStatusPlaying)
                    Pause();
                endOfStream_ = true;
            }
            delete sample;
            return;
        }
        // Samples still queued from before the seek are discarded here, one per call, until the
        // marker has cleared the flush request.
        if (flushRequest_.load() || sample->discontinuity) {
            delete sample;
            return;
        }
        VideoSlot* target = nullptr;
        {
            std::lock_guard lock(slotMutex_);
            // The slot stays at the front of free_ during the upload and joins ready_ only when
            // filled. The lock is not held in between, so nothing else may take a slot from the
            // front meanwhile.
            target = free_.front();
        }
        if (!sink_ || !sample->isFrame || !sample->frame) {
            if (statusAtStart == kStatusPlaying)
                ++discontinuities_;
            delete sample;
            return;
        }
        const std::int64_t pts = sample->pts;
        const std::int64_t duration = sample->duration;
        if (pts + duration > maxEnd_)
            maxEnd_ = pts + duration;
        if (frameDuration_ == 0)
            frameDuration_ = duration;
        const bool playing =
            statusAtStart == kStatusPlaying || (statusAtStart == kStatusPaused && sourceKind_ == 3);
        if (openType_ == 1 && playing && property) {
            // A picture is dropped when its end plus the allowed lateness is past and another
            // sample waits. With pts 1000, duration 40 and a live allowance of 120 it goes once
            // the time is above 1160; without an allowance, above 1040. The last sample in the
            // queue is kept, so that something is left to show.
            if (pts + duration + lateness() < mediaTime && frameQueue_->Count() > 0) {
                if (++consecutiveDrops_ < kMaxConsecutiveDrops) {
                    lastDroppedPts_ = pts;
                    ++dropped_;
                    delete sample;
                    continue;
                }
                consecutiveDrops_ = 0;
            } else {
                consecutiveDrops_ = 0;
            }
        }
        AVFrame* frame = sample->frame;
        // A picture scaled on decoding stands for one of its decoded size.
        const bool scaled = sample->decodedWidth > 0 && sample->decodedHeight > 0;
        lastWidth_ = scaled ? sample->decodedWidth : frame->width;
        lastHeight_ = scaled ? sample->decodedHeight : frame->height;
        lastPixelFormat_ = frame->format;
        // The picture on screen may still be this free slot's (a seek sent the
        // ready pictures back, or the shown one went late): a texture made anew
        // for another size takes its place on screen too, never a deleted one.
        bool replacesShown = false;
        if (target->texture && (target->width != frame->width || target->height != frame->height)) {
            replacesShown = current_ && current_->texture == target->texture;
            sink_->DeleteVideoTexture(target->texture);
            target->texture = nullptr;
        }
        if (!target->texture)
            target->texture = sink_->CreateVideoTexture(frame->width, frame->height);
        target->width = frame->width;
        target->height = frame->height;
        target->pts = pts;
        target->duration = duration;
        if (replacesShown)
            *current_ = *target;
        // Scaled pictures come only from studio-range YUV (see VideoFrameMapper).
        if (frame->format == AV_PIX_FMT_YUV420P || scaled)
            limitedRange_.store(true);
        if (target->texture) {
            sink_->SetPictureOrigin(target->texture, lastWidth_, lastHeight_, scaled, scaled && sample->levelsExpanded);
            upload(frame, target->texture);
        }
        ++uploads_;
        lastUploadedPts_ = pts;
        {
            std::lock_guard lock(slotMutex_);
            free_.pop_front();
            ready_.push_back(target);
        }
        if (target->texture && statusAtStart == kStatusSeeking && !seekLogged_.load()) {
            seekLogged_.store(1);
            writeLog("***********File Seek Finished, FileName = %s, FramePts = %d, DecodeTexture = %p, DecodeFrame = %p",
                     toUtf8(fileName_).c_str(), static_cast<int>(pts), target->texture, static_cast<void*>(frame));
        }
        delete sample;
        return;
    }
}

// Sources that are not live get no allowance. For live ones a frame length of 40 gives 120; while
// the length is unknown, 33 stands in and gives 99.
std::int64_t CVideoRender::lateness() const
{
    return isLive() ? kLiveLateFrames * (frameDuration_ > 0 ? frameDuration_ : 33) : 0;
}

// mediaTime already includes liveOffset_, so only the remaining difference is added. With frames
// of 40 and a time of 1000, a newest picture at 1200 adds 160 and lies one frame ahead of the new
// time 1160. With a time of 2000 and a picture at 500, 1500 is taken off and the time lands on the
// picture.
void CVideoRender::followLiveStream(std::int64_t mediaTime)
{
    std::lock_guard lock(slotMutex_);
    if (ready_.empty())
        return;
    const std::int64_t newest = ready_.back()->pts;
    // Only a picture that came since the last look moves the clock: one
    // waiting while the stream stalls is left to the player's buffering.
    if (newest == followedPts_)
        return;
    followedPts_ = newest;
    const std::int64_t frame = frameDuration_ > 0 ? frameDuration_ : 33;
    // A picture more than two frames ahead waits for nothing but the clock:
    // the clock moves on so that it is shown a frame from now. Pictures are
    // kept back by a frame to even out the times they come at.
    if (newest - mediaTime > 2 * frame)
        liveOffset_ += newest - mediaTime - frame;
    else if (mediaTime - newest > kLiveTimeJumpMs)
        liveOffset_ -= mediaTime - newest;
}

// Chooses the picture for this tick, with one upload step before the choice and one after it. The
// chosen slot stays at the front of ready_ while current_ shows its copy, which keeps the texture
// from being overwritten. newPicture stays false on every early return.
void CVideoRender::UpdateFrame(std::int64_t itemTime, std::int64_t mediaTime, const PLAY_PROPERTY* property,
                               std::int64_t loopTime, bool hold, bool* newPicture)
{
    bool fresh = false;
    if (newPicture)
        *newPicture = false;
    if (!slotsAllocated_)
        return;
    if (isLive()) {
        // This call works with the old shift and may change it, so the shift is added afresh for
        // the rest of the tick.
        followLiveStream(mediaTime + liveOffset_);
        mediaTime += liveOffset_;
    }
    const int status = status_.load();
    const bool playing = status == kStatusPlaying || (status == kStatusPaused && sourceKind_ == 3);
    if (isLive() && playing && presentation_)
        presentation_->set(mediaTime);
    if (openType_ == 1 && playing && frameQueue_ && frameQueue_->Count() >= 1) {
        std::lock_guard lock(slotMutex_);
        const std::int64_t late = lateness();
        for (auto it = ready_.begin(); it != ready_.end();) {
            if ((*it)->pts + (*it)->duration + late < mediaTime) {
                free_.push_back(*it);
                it = ready_.erase(it);
            } else {
                ++it;
            }
        }
    }
    execM2V(mediaTime, property);

    // Outside its range the item goes blank; dropping the pointer is enough, as the slot or hold_
    // still owns the texture. With itemTime not negative, iStopAtEnd keeps the picture instead,
    // and iKeepProgress other than 0 skips the whole rule.
    if (isFileLike() && clock_ && property && (itemTime < 0 || outOfRange_) && property->iKeepProgress == 0) {
        firstFramePending_.store(0);
        if (itemTime < 0 || property->iStopAtEnd == 0) {
            current_->texture = nullptr;
            return;
        }
    }
    void* picture = nullptr;
    // This is the picture to fall back on: after a seek the held copy, until play goes on. Any
    // other case ends the hold.
    if (isFileLike() && hold_->valid && status_.load() != kStatusPlaying) {
        picture = hold_->texture;
    } else {
        picture = current_->texture;
        hold_->valid = false;
    }
    if (hold) {
        current_->texture = picture;
        return;
    }
    // The first picture gets no time test: after a seek it must appear even if the clock stands
    // still before its time.
    if (!picture || firstFramePending_.load()) {
        std::lock_guard lock(slotMutex_);
        if (!ready_.empty()) {
            VideoSlot* r = ready_.front();
            if (isFileLike())
                writeLog("***********VideoRender First Output: Time=%d, FileName=%s, PTS=%lld, Duration=%lld, "
                         "Delay=%d, LoopTime=%lld",
                         static_cast<int>(mediaTime), toUtf8(fileName_).c_str(), static_cast<long long>(r->pts),
                         static_cast<long long>(r->duration), renderDelay_.load(), static_cast<long long>(loopTime));
            firstFramePending_.store(0);
            *current_ = *r;
            currentEnd_ = r->pts + r->duration;
            fresh = true;
        }
    } else if (status_.load() == kStatusPlaying || isLive()) {
        std::lock_guard lock(slotMutex_);
        if (!ready_.empty()) {
            VideoSlot* r = ready_.front();
            VideoSlot* n = ready_.size() >= 2 ? ready_[1] : nullptr;
            bool take = false;
            if (n) {
                if (isLive()) {
                    const std::int64_t rEnd = r->pts + r->duration;
                    // The next live picture waits for its own time even after r has ended: with r
                    // ending at 1040 and n at 1060, a time of 1050 keeps r. A time exactly at the
                    // end of r, or an n with time 0, takes n at once.
                    take = n->pts == 0 || rEnd == mediaTime || (rEnd < mediaTime && mediaTime >= n->pts);
                } else if (mediaTime >= n->pts) {
                    take = true;
                    // With frames of 40, a picture taken 100 late is over the limit of 80 and adds
                    // the full 100; one 80 late adds nothing.
                    if (mediaTime - n->pts > 2 * frameDuration_)
                        renderDelay_.fetch_add(static_cast<int>(mediaTime - n->pts));
                }
            }
            if (take) {
                *current_ = *n;
                currentEnd_ = n->pts + n->duration;
                fresh = true;
                // Only now may the old front be overwritten; n becomes the front and stays there
                // while shown.
                ready_.pop_front();
                free_.push_back(r);
            } else if (r->pts == current_->pts) {
                fresh = false;
            } else {
                *current_ = *r;
                // The front can differ from the shown picture without a take, as when late
                // pictures went back above; it is then shown without a time test.
                currentEnd_ = r->pts + r->duration;
                fresh = true;
            }
        }
    }
    if (picture && !current_->texture && status_.load() != kStatusPausing)
        current_->texture = picture;
    if (!shown_ && picture)
        fresh = true;
    // Fills the slot that the choice may have freed, so that the next picture is uploaded ahead of
    // its time.
    execM2V(mediaTime, property);
    if (newPicture)
        *newPicture = fresh;
}

// readyOnly asks for pictures already uploaded; otherwise only samples still in the queue count.
bool CVideoRender::HasFrames(bool readyOnly)
{
    if (readyOnly) {
        std::lock_guard lock(slotMutex_);
        return !ready_.empty();
    }
    return frameQueue_ && frameQueue_->Count() >= 1;
}

// Blocks the caller until the newest ready picture ends after mediaTime. It gives up at the end of
// the stream, during a seek, when goOn() says no or at the deadline, but makes at least one upload
// attempt first.
bool CVideoRender::WaitFrameFor(std::int64_t mediaTime, const PLAY_PROPERTY* property,
                                std::chrono::steady_clock::time_point deadline, const std::function<bool()>& goOn)
{
    if (!slotsAllocated_)
        return false;
    for (;;) {
        {
            // Pictures already past go back, as the next update would drop them.
            std::lock_guard lock(slotMutex_);
            // The last ready picture stays even when past, which still leaves the other slot for
            // the upload; it goes back once a newer one has arrived.
            while (ready_.size() > 1 && ready_.front()->pts + ready_.front()->duration < mediaTime) {
                free_.push_back(ready_.front());
                ready_.pop_front();
            }
        }
        execM2V(mediaTime, property);
        {
            std::lock_guard lock(slotMutex_);
            if (!ready_.empty() && ready_.back()->pts + ready_.back()->duration > mediaTime)
                return true;
        }
        if (endOfStream_ || seeking_.load() || !goOn() || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::int64_t CVideoRender::GetClockLead()
{
    // Above 0 the shown picture is overdue, below 0 it still has time: a clock at 1050 and an end
    // of 1040 give 10.
    return clock_ ? clock_->GetTime(false) + (isLive() ? liveOffset_ : 0) - currentEnd_ : 0;
}

} // namespace pellumar

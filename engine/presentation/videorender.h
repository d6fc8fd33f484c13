// Video presentation of one file player: moves decoded frames into two
// display textures, drops frames that are already late, chooses the picture
// for each render tick against the media time and holds the last picture
// across a seek. The display side is reached through IVideoFrameSink.
#pragma once

#include "engine/base/log.h"
#include "engine/clock/mediaclock.h"
#include "engine/media/frameformat.h"
#include "engine/media/livepresentation.h"
#include "engine/media/sample.h"
#include "engine/playrecords.h"
#include "engine/base/thread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

struct AVFrame;
struct SwsContext;

namespace pellumar {

// What presentation needs from the renderer.
class IVideoFrameSink {
public:
    virtual ~IVideoFrameSink() = default;
    virtual void* CreateVideoTexture(int width, int height) = 0;
    virtual void DeleteVideoTexture(void* texture) = 0;
    // 0 uploaded, -1 failed, 1 this pixel format is not taken.
    virtual int PutFrameToVideoTexture(AVFrame* frame, void* texture, bool alpha) = 0;
    virtual bool CopyVideoTexture(void* from, void* to) = 0;
    // How the picture put next into the texture came: scaled on decoding to
    // the size it is drawn at from a picture of sourceWidth x sourceHeight,
    // its levels expanded or not; or (scaled false) at its own size, which
    // sourceWidth x sourceHeight then is.
    virtual void SetPictureOrigin(void*, int /*sourceWidth*/, int /*sourceHeight*/, bool /*scaled*/,
                                  bool /*levelsExpanded*/)
    {
    }
    // What the draws since the last call asked of the texture's pictures
    // (see DrawnSize; no size when one needed the whole picture); false when
    // nothing drew it.
    virtual bool TakeDrawnSize(void*, DrawnSize*) { return false; }
};

struct VideoSlot {
    void* texture = nullptr;
    int width = 0;
    int height = 0;
    std::int64_t pts = 0;
    std::int64_t duration = 0;
    bool valid = false;
};

class CVideoRender : public CObjectLogger {
public:
    CVideoRender();
    ~CVideoRender();

    void SetAudioOnly(bool on) { audioOnly_ = on; }
    void SetSourceKind(int kind) { sourceKind_ = kind; }
    void SetOpenType(int type) { openType_ = type; }
    void SetFileName(const std::u16string& name) { fileName_ = name; }
    void SetOwner(void* owner) { owner_ = owner; }
    // The decoded pictures to show; each one put there wakes a resting render loop.
    void SetFrameQueue(Queue* queue)
    {
        frameQueue_ = queue;
        if (queue)
            queue->SetWakesRenderLoops(true);
    }
    void SetClock(IClock* clock) { clock_ = clock; }
    // Live sources: told where the stream is shown on each update while it plays.
    void SetLivePresentation(std::shared_ptr<LivePresentation> presentation) { presentation_ = std::move(presentation); }
    void SetRender(IVideoFrameSink* sink) { sink_ = sink; }
    void SetEnabled(bool on) { enabled_ = on; }
    void SetOutOfRange(bool on) { outOfRange_ = on; }

    bool Open(int width, int height);
    void Play();
    void Pause();
    void Close();
    void Seek(std::int64_t position);
    void ResetParams(bool seek);
    void MarkClosed() { closed_ = true; }
    // The display side drew the current picture.
    void MarkShown() { shown_ = true; }

    void UpdateFrame(std::int64_t itemTime, std::int64_t mediaTime, const PLAY_PROPERTY* property,
                     std::int64_t loopTime, bool hold, bool* newPicture);

    bool HasFrames(bool readyOnly);
    // Offline encoding (render thread): uploads what the decoder gives until
    // the picture for mediaTime is ready. False when the stream ended, a seek
    // began, goOn turned false or the deadline passed first.
    bool WaitFrameFor(std::int64_t mediaTime, const PLAY_PROPERTY* property,
                      std::chrono::steady_clock::time_point deadline, const std::function<bool()>& goOn);
    bool IsVideoEnded() const { return endOfStream_ && !seeking_.load(); }
    bool IsSeekDone() const { return !seeking_.load(); }
    std::int64_t GetCurrentEnd() const { return currentEnd_; }
    std::int64_t GetMaxEnd() const { return maxEnd_; }
    // Duration of the frames (of the first one uploaded); 0 before any.
    std::int64_t frameDuration() const { return frameDuration_; }
    std::int64_t GetClockLead();
    int GetWidth() const { return lastWidth_; }
    int GetHeight() const { return lastHeight_; }

    int status() const { return status_.load(); }
    // The texture on screen and its pts (null when nothing is shown).
    void* currentTexture() const { return current_ ? current_->texture : nullptr; }
    std::int64_t currentPts() const { return current_ ? current_->pts : 0; }
    int droppedFrames() const { return dropped_; }
    int uploads() const { return uploads_; }
    int renderDelay() const { return renderDelay_.load(); }
    int conversionTarget() const { return conversionTarget_; }
    // The source delivers studio-range pictures: only then may drawing expand 16..235 to 0..255.
    bool limitedRange() const { return limitedRange_.load(); }

private:
    void allocateSlots();
    void releaseSlots();
    void moveReadyToFree();
    void execM2V(std::int64_t mediaTime, const PLAY_PROPERTY* property);
    // Live sources: moves the offset when the newest picture is further from
    // the clock than a live picture should be.
    void followLiveStream(std::int64_t mediaTime);
    bool isLive() const { return sourceKind_ == 1 || sourceKind_ == 3; }
    // How far behind the clock a picture may be and still be shown (live sources only).
    std::int64_t lateness() const;
    bool isFileLike() const { return sourceKind_ == 2 || sourceKind_ == 4; }
    int upload(AVFrame* frame, void* texture);

    bool opened_ = false;
    bool closed_ = false;
    bool enabled_ = true;
    bool slotsAllocated_ = false;
    bool endOfStream_ = false;
    bool outOfRange_ = false;
    bool audioOnly_ = false;
    bool shown_ = false;
    IClock* clock_ = nullptr;
    void* owner_ = nullptr;
    IVideoFrameSink* sink_ = nullptr;
    Queue* frameQueue_ = nullptr;
    std::unique_ptr<VideoSlot> current_;
    std::unique_ptr<VideoSlot> hold_;
    std::atomic<int> seekLogged_{0};
    std::atomic<int> status_{0};
    std::atomic<int> flushRequest_{0};
    std::atomic<int> firstFramePending_{0};
    std::atomic<int> seeking_{0};
    std::atomic<int> renderDelay_{0};
    std::int64_t frameDuration_ = 0;
    std::mutex slotMutex_;
    std::deque<VideoSlot*> ready_;
    std::deque<VideoSlot*> free_;
    int lastWidth_ = 0;
    int lastHeight_ = 0;
    SwsContext* scaler_ = nullptr;
    AVFrame* conversion_[2] = {nullptr, nullptr};
    int conversionIndex_ = 0;
    int conversionTarget_;
    int sourceKind_ = 2;
    int openType_ = 1;
    std::u16string fileName_;
    std::int64_t currentEnd_ = 0;
    std::int64_t maxEnd_ = 0;
    std::int64_t lastUploadedPts_ = 0;
    int dropped_ = 0;
    int consecutiveDrops_ = 0;
    std::int64_t lastDroppedPts_ = 0;
    int discontinuities_ = 0;
    int uploads_ = 0;
    std::int64_t seekPosition_ = 0;
    // Live sources: added to the clock's time, so that the pictures are shown
    // as they come instead of held back by a clock started before they came
    // (or after: when the stream's times jump back).
    std::int64_t liveOffset_ = 0;
    std::int64_t followedPts_ = std::numeric_limits<std::int64_t>::min();
    std::shared_ptr<LivePresentation> presentation_;
    int lastPixelFormat_ = -1;
    std::atomic<bool> limitedRange_{false};
};

} // namespace pellumar

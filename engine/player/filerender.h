// The file player: one media item of the engine (file, stream, still image).
// It owns its input source, audio output and video presentation, a call
// queue for host calls (run by the render thread once per frame) and a
// worker "FileRender" for the long operations (open, close, final release,
// device loss). The render thread drives it through IFileRender.
#pragma once

#include "engine/base/log.h"
#include "engine/media/audiorender.h"
#include "engine/media/framepool.h"
#include "engine/media/inputsource.h"
#include "engine/clock/mediaclock.h"
#include "engine/base/performfunction.h"
#include "engine/include/pellumar.h"
#include "engine/player/filerenderif.h"
#include "engine/player/framesink.h"
#include "engine/presentation/videorender.h"
#include "engine/base/thread.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pellumar {

// Source kinds: what the host asked to open.
enum FileSourceKind : std::int32_t {
    kKindNone = 0,
    kKindFile = 1,
    kKindImage = 2,
    kKindDevice = 3,
    kKindMemoryImage = 4,
    kKindScreen = 5,
};

// Kind of OpenFile's name: a still image by extension, else the file reader.
int sourceKindForName(const std::u16string& name);
// Whether a name is a network address or a device, NDI or DeckLink input text.
bool isRemoteName(const std::u16string& name);

class CFileRender final : public IOstrevaneFile,
                          public CPerformFunction,
                          public IFileRender,
                          public CBaseObject,
                          public CObjectLogger {
public:
    // Makes the input source of a kind (tests replace it); null: the kind cannot open.
    using SourceFactory = std::function<CBaseInputSource*(int kind)>;
    // Whether some program shows the player inside its time window now.
    using ActivityTest = bool (*)(void* context, CFileRender* player);

    static constexpr std::int64_t kLoadTimeout = 5000;
    static constexpr std::int64_t kSeekTimeout = 5000;
    // How long an offline encode waits for the decoder to give the picture of a frame time.
    static constexpr std::chrono::milliseconds kOfflinePictureWait{10000};

    CFileRender();

    // IUnknown / IFileRender
    HRESULT QueryInterface(const IID& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    // IOstrevaneMedia
    HRESULT SetName(const char16_t* name) override;
    HRESULT Play(std::int64_t execTime) override;
    HRESULT Pause(std::int64_t execTime) override;
    HRESULT Stop(std::int64_t execTime) override;
    HRESULT Open(std::int32_t async) override;
    HRESULT Close() override;
    HRESULT Seek(std::int64_t position, std::int64_t execTime) override;
    HRESULT GetCurrentPosition(std::int64_t* position) override;
    HRESULT GetDuration(std::int64_t* duration) override;
    HRESULT GetPlayStatus(std::int32_t* status) override;
    HRESULT GetVideoInfo(std::int32_t* width, std::int32_t* height, std::int32_t* third) override;
    HRESULT GetAudioInfo(std::int32_t* channels, std::int32_t* sampleRate, std::int32_t* bits) override;
    HRESULT SetAudioProperty(AUDIO_PROPERTY property) override;
    HRESULT SetHardwareDecoding(std::int32_t enable) override;
    HRESULT GetInfoText(BSTR* text) override;
    HRESULT EnableStream(std::int32_t video, std::int32_t audio) override;

    // IOstrevaneFile
    HRESULT OpenFile(const char16_t* path) override;
    HRESULT OpenDevice(std::int32_t index, const char16_t* name) override;
    HRESULT OpenMemoryImage(const char16_t* name, std::int32_t width, std::int32_t height, std::int32_t live,
                            std::int32_t push) override;
    HRESULT OpenScreenCapture(const char16_t* name, std::uintptr_t window, RECT region, std::int32_t fps) override;
    HRESULT GetFullInfo(FILE_INFO* info) override;
    HRESULT SetStream(std::int32_t videoIndex, std::int32_t audioIndex) override;
    HRESULT GetStream(std::int32_t* videoIndex, std::int32_t* audioIndex) override;
    HRESULT SetRefcount(std::int32_t unused) override;
    HRESULT IsOpened() override;
    HRESULT IsLoaded(std::int32_t* loaded) override;
    HRESULT GetAudioClock(std::int64_t* ms) override;
    HRESULT GetVideoClock(std::int64_t* ms) override;
    HRESULT SetKeepOpen(std::int32_t keep) override;
    HRESULT SetRealThumbnailSize(std::int32_t width, std::int32_t height) override;
    HRESULT EnableRealThumbnail(std::int32_t enable) override;
    HRESULT GetRealThumbnail(std::uint8_t* pixels, std::int32_t size) override;
    HRESULT SetAudioEncodeOutput(void* stream, IOstrevaneOutput* output) override;
    HRESULT SetEncodeOffset(std::int64_t ms) override;
    HRESULT GetName(BSTR* name);

    // IFileRender
    HRESULT GetPlayLength(std::int64_t* length) override;
    HRESULT GetAudioVolume(std::int32_t* volume) override;
    HRESULT SetAudioVolume(std::int32_t volume) override;
    void SetDropFrame(std::int32_t drop) override { dropFrame_ = static_cast<std::uint8_t>(drop); }
    void RunPendingCalls(bool* hadCalls) override;
    void Render(IFileItem* item, std::int64_t time, bool seeking, bool enabled, FileItemRecord* record,
                bool* changed, std::int64_t renderTime, std::int64_t framePeriod) override;
    void Draw(IFileItem* item, std::int64_t time, FileItemRecord* record) override;
    int EndFrame() override;
    bool OnDeviceLost() override;
    bool OnDeviceReset() override;
    void SetRender(std::shared_ptr<IVideoRender> render) override;
    void SetCallback(IVideoPlayerCallback* callback) override { callback_ = callback; }
    bool IsSync() override;
    bool IsFirstFrameReady() override;
    bool IsSeeked() override;
    bool IsAudioEnabled() override { return audioEnabled_; }
    bool IsVideoEnabled() override { return videoEnabled_; }
    bool IsAudioOnly() override { return audioQueue_ && !videoQueue_; }
    void SetAudioEnabled(bool on) override;
    void SetVideoEnabled(bool on) override;
    int GetCurrentStatus() override { return curStatus_.load(); }
    void SetAcceptCalls(bool on) override;
    bool GetAcceptCalls() override { return accepting_.load(); }
    void ShiftClocks(std::int64_t delta) override;
    bool AttachItem(IFileItem* item) override;
    bool DetachItem(IFileItem* item) override;
    void StartAudioEncode(int waitMode, std::int64_t length) override;
    void StopAudioEncode() override;

    // The call queue's hold test.
    bool ShouldHold(const std::string& name) override;

    // Set-up by the engine root and programs.
    // The thread that runs the player's host call queue (0: none; waiting calls then fail at once).
    void setRenderThreadId(unsigned id);
    void setActivityTest(void* context, ActivityTest test)
    {
        activityContext_ = context;
        activityTest_ = test;
    }
    void setSourceFactory(SourceFactory factory) { sourceFactory_ = std::move(factory); }

    // Once per frame by the engine root: renders one thumbnail copy when due.
    void produceThumbnail();
    bool thumbnailsEnabled() const { return thumbEnabled_; }
    int queuedThumbnails();

    // State for play lists, the engine root and tests.
    int openState() const { return pending_.load() > 0 ? 0 : openState_.load(); }
    int rawOpenState() const { return openState_.load(); }
    int asyncPending() const { return pending_.load(); }
    int sourceKind() const { return sourceKind_; }
    int sourceType() const { return sourceType_; }
    bool playComplete() const { return playComplete_; }
    int loopIndex() const { return loopIndex_; }
    std::int64_t loopOffset() const { return loopOffset_; }
    std::int64_t timelineTime() const { return timelineTime_; }
    std::int64_t mediaTime() const { return mediaTime_; }
    int loadState() const { return loadState_; }
    const PLAY_PROPERTY& playProperty() const { return pp_; }
    CVideoRender& videoRender() { return video_; }
    std::u16string name() const;
    bool isLoaded(bool audioEnded, bool videoEnded);
    // The buffers the player's file sources decode into.
    const DecodedFramePool& decodedFramePool() const { return *framePool_; }
    // The size the player asks its decoder to scale pictures to (none: their own size).
    DrawnSize drawnSize() const { return drawnSize_->get(); }
    // Whether nothing of the player moves until something wakes the render
    // loop (a call, its worker's step done, a decoded picture): an open
    // local file, paused and asked to stay paused, with no call waiting.
    // The render loop may rest while every player is still. Render thread.
    bool still();
    void UpdatePlayProperty(const PLAY_PROPERTY& pp);

private:
    ~CFileRender() override;

    struct Event {
        std::mutex mutex;
        std::condition_variable cv;
        bool set = false;
        void signal();
        bool wait(int ms);
    };
    using EventPtr = std::shared_ptr<Event>;

    bool onRenderThread() const;
    bool onWorkerThread() const;
    // Posts to the host call queue (due: exec time); S_FALSE when not accepting calls.
    HRESULT post(std::function<void()> call, const char* name, std::int64_t due = 0);
    // Posts with waiting; S_FALSE while calls are held or not accepting.
    HRESULT postWait(std::function<HRESULT()> call, const char* name);
    void postWorker(std::function<void()> call, const char* name);
    void notify(int code);
    void setStatus(int status, bool withNotify = true);
    void openPreparation();
    bool isLive() const { return sourceType_ == kSourceLiveLocal || sourceType_ == kSourceLiveNetwork; }
    bool isSeekable() const;
    bool isNetwork() const { return sourceType_ == kSourceLiveNetwork || sourceType_ == kSourceSeekableNetwork; }
    bool isLocalName() const;
    bool driven() const { return programTime_ >= 0; }
    bool hasAudio() const { return audioQueue_ != nullptr; }
    bool hasVideo() const { return videoQueue_ != nullptr; }
    std::int64_t length(const PLAY_PROPERTY& pp) const;
    std::int64_t passLength() const;

    HRESULT OpenEx(EventPtr event);
    HRESULT CloseEx(EventPtr event);
    void ReleaseEx();
    void openOnWorker(EventPtr event);
    bool connectOutputs();
    void destroySource();
    void openAsync();
    HRESULT seekInternal(std::int64_t position, int number, std::int64_t execTime);
    void workerLoop();
    void deviceLostOnWorker();
    void deviceResetOnWorker();

    bool effectStep(IFileItem* item, FileItemRecord* record, bool withEffects);
    void Present(std::int64_t position, std::int64_t mediaTime, FileItemRecord* record, bool seeking,
                 bool* changed, std::int64_t renderTime, std::int64_t framePeriod);
    void UpdateStatus(std::int64_t a, IFileItem* item, FileItemRecord* record);
    void PlayAt(const PLAY_PROPERTY& pp, std::int64_t a, std::int64_t execTime);
    void PauseAt(const PLAY_PROPERTY& pp, std::int64_t a, std::int64_t execTime);
    // The end of a seek or loop: play or pause from the position reached.
    void completeSeek(const PLAY_PROPERTY& pp, std::int64_t a, std::int64_t start, std::int64_t len,
                      bool waitForPicture);
    // Places a clock just started now so that the ticks fall mid-frame.
    void paceClock();
    bool openBeforePlay(const PLAY_PROPERTY& pp, std::int64_t a);
    void PlayComplete();
    void ResetOutputs(bool seek, bool resetCounters);
    void SeekToTime(std::int64_t a, std::int64_t execTime);
    void SeekFile(std::int64_t offset, std::int64_t a, std::int64_t execTime);
    void computeSegment();
    void endTests(const PLAY_PROPERTY& pp, std::int64_t a, std::int64_t start, std::int64_t len, bool* audioEnd,
                  bool* videoEnd);
    bool bufferingReady(bool audioEnd, bool videoEnd);
    void buildInfoText();
    void releaseThumbnails();

    // Owned parts.
    CBaseInputSource* source_ = nullptr;
    CAudioRender audio_;
    CVideoRender video_;
    CClock liveClock_;
    CClock playClock_;
    CPerformFunction workerQueue_;
    std::thread worker_;
    std::atomic<unsigned> workerThreadId_{0};
    std::atomic<bool> workerStop_{false};
    // The final release was handed to the worker (the engine's shutdown waits for it).
    std::atomic<bool> releaseCounted_{false};
    std::atomic<unsigned> renderThreadId_{0};
    std::shared_ptr<IVideoRender> render_;
    std::unique_ptr<RendererFrameSink> sink_;
    IVideoPlayerCallback* callback_ = nullptr;
    SourceFactory sourceFactory_;
    std::atomic<std::uint32_t> refs_{1};

    // What to open.
    mutable std::mutex nameMutex_;
    std::u16string name_;
    int sourceKind_ = kKindNone;
    int sourceType_ = 0;
    int deviceIndex_ = 0;
    int memWidth_ = 0, memHeight_ = 0;
    bool memLive_ = false, memPush_ = false;
    std::uintptr_t window_ = 0;
    RECT region_{};
    int fps_ = 0;
    bool hardwareDecoding_ = true;
    bool audioEnabled_ = true;
    bool videoEnabled_ = true;
    bool audioAllowed_ = true;
    bool keepOpen_ = false;
    bool sourceChanged_ = false; // an open preparation came after the last open

    // A network video source ("NDI:" input) whose sender goes away (its
    // stream ends, fails or stalls) is closed, reported as open failed (its
    // loss), and opened again every kReconnectMs until its sender answers at
    // the given address or under its name again; a failed first open is
    // retried the same way. The render thread's, and the worker's while an
    // open or close of its own holds the player.
    static constexpr std::int64_t kReconnectMs = 1000;
    // An open source that brings no new picture for this long while it is
    // rendered counts as lost too: a stream wedged by damaged data (or a
    // sender that sends nothing) is taken up afresh.
    static constexpr std::int64_t kPictureStallMs = 5000;
    bool reconnects_ = false;
    std::atomic<bool> lossClose_{false};  // the close under way is a loss
    std::chrono::steady_clock::time_point retryAt_{};
    std::chrono::steady_clock::time_point lastPictureAt_{};
    std::chrono::steady_clock::time_point lastReconnectStep_{};
    void reconnectStep();

    std::atomic<int> openState_{0};
    std::atomic<int> curStatus_{kStatusReady};
    std::atomic<int> expStatus_{0};
    std::atomic<int> pending_{0};
    // A step of the worker (open, close, device loss) ended: the player is the render
    // thread's again, and a render loop resting meanwhile takes it up.
    void workerStepDone();
    std::atomic<bool> uiClose_{false};
    std::atomic<bool> accepting_{true};
    std::atomic<int> seekSeq_{0};
    bool heldCalls_ = false;

    PLAY_PROPERTY pp_{};
    Queue* audioQueue_ = nullptr;
    Queue* videoQueue_ = nullptr;
    // Written by the opener and the frame cycle, read by GetVideoInfo on the
    // caller's thread.
    std::atomic<int> videoWidth_{0}, videoHeight_{0};
    std::atomic<float> videoThird_{0};
    int audioLayout_ = 0, audioChannels_ = 0, audioRate_ = 0;
    std::int64_t mediaDuration_ = 0;
    std::int64_t measuredDuration_ = -1;

    // Frame cycle.
    std::int64_t programTime_ = -1;
    std::int64_t timelineTime_ = 0;
    std::int64_t mediaTime_ = 0;
    std::atomic<std::int64_t> position_{0}; // read by host threads (GetCurrentPosition)
    int loopIndex_ = 0;
    std::int64_t loopOffset_ = 0;
    std::int64_t segStart_ = 0;
    std::int64_t segEnd_ = 0;
    std::int64_t seekPos_ = 0;
    std::int64_t lastSeekExec_ = 0;
    bool ownSeekExec_ = false; // the last seek was a loop of the player's own
    std::int64_t framePeriod_ = 40; // of the render ticks
    std::int64_t seekStarted_ = 0; // frame time at which status 5 began (0: not seeking)
    bool seekTimedOut_ = false;
    int renderedThisFrame_ = 0;
    bool presentedThisFrame_ = false;
    bool justOpened_ = false;
    bool playComplete_ = false;
    bool rangeInUse_ = true;
    bool audioDiscarding_ = false;
    int liveStart_ = 0;
    std::atomic<int> loadState_{0};
    std::int64_t openTime_ = 0;
    std::int64_t renderCounter_ = 0;
    std::int64_t queuedData_ = 0;
    std::uint8_t dropFrame_ = 0;
    std::atomic<std::int64_t> lastAudible_{0};
    bool lastLoaded_ = false;
    bool lastSeeked_ = false;
    int savedVolume_ = -1;
    std::vector<IFileItem*> items_;
    void* activityContext_ = nullptr;
    ActivityTest activityTest_ = nullptr;

    // Lent to each file source the player opens, so that the next file of the
    // same size and format decodes into the buffers the last one left. Given
    // back when a close leaves the player closed: a closed player keeps no
    // picture memory.
    std::shared_ptr<DecodedFramePool> framePool_ = std::make_shared<DecodedFramePool>();
    // The size the draws of a render tick showed the pictures at, handed to
    // the decoder of each file source opened (see DrawnSize). The draws of
    // one tick are gathered (render thread) and handed on at its end.
    std::shared_ptr<DrawnSizeRequest> drawnSize_ = std::make_shared<DrawnSizeRequest>();
    // Where a live stream is shown: written by video_, read by the decoder.
    std::shared_ptr<LivePresentation> livePresentation_ = std::make_shared<LivePresentation>();
    void noteDrawnSize(void* texture);
    void handDrawnSizeOn();
    std::int64_t drawTick_ = 0;
    bool tickDrawn_ = false;
    bool tickWhole_ = false;
    DrawnSize tickSize_;
    // Set on the render thread when the close it posts is followed by an open.
    std::atomic<bool> openFollowsClose_{false};

    // Effect event, statistics.
    std::array<std::uint8_t, kEffectBlockBytes> snapshot_{};
    std::int32_t volume_ = 100;
    std::mutex infoMutex_;
    std::u16string infoText_;
    std::atomic<bool> infoRequested_{false};
    int pictureWidth_ = 0, pictureHeight_ = 0;

    // Thumbnails.
    bool thumbEnabled_ = false;
    int thumbWidth_ = 0, thumbHeight_ = 0;
    TargetHandle thumbTarget_;
    int thumbTargetWidth_ = 0, thumbTargetHeight_ = 0;
    std::mutex thumbMutex_;
    std::deque<VideoTexture*> thumbs_;

    // Encoding.
    bool encodeMode_ = false;
    int waitMode_ = 1;
    std::int64_t encodeOffset_ = 0;
    std::int64_t encodeTotal_ = 0;
    IOstrevaneOutput* encodeOutput_ = nullptr;
};

} // namespace pellumar

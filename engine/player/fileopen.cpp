/*
 * Takes an input from its name to running outputs and back again, over three threads. Calls from
 * the host are posted to the render thread, which stores name, kind and parameters; OpenEx and
 * CloseEx then move from there to the worker, which creates or destroys the source. openState_
 * tells how far this is: 0 closed, 1 opening, 2 open, -1 closing, -2 failed. pending_ counts the
 * worker steps still owed, so each step raises it before the post and ends in workerStepDone. An
 * input must be named before Open can do anything.
 */
#include "engine/player/filerender.h"

#include "engine/base/callback.h"
#include "engine/clock/masterclock.h"
#include "engine/media/capturesources.h"
#include "engine/media/ffplayer.h"
#include "engine/media/inputtext.h"
#include "engine/media/memoryimage.h"
#include "engine/player/imagedecoder.h"
#include "engine/base/routines.h"

#include <filesystem>

// Opening and closing of the file player: the open preparations of the host,
// and the open, close and output connection done on the worker.

namespace pellumar {

namespace {

// Only the text is folded to lower case, so the suffix must be given in lower case. For "A.JPG"
// and ".jpg" the comparison starts at index 5 - 4 = 1.
bool endsWithNoCase(const std::u16string& s, const char* suffix)
{
    const std::size_t n = std::strlen(suffix);
    // Without this test the unsigned subtraction below would wrap for a text shorter than the
    // suffix.
    if (s.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char16_t c = s[s.size() - n + i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != static_cast<char16_t>(suffix[i]))
            return false;
    }
    return true;
}

} // namespace

// Goes by the ending alone, so a remote name that ends in .png is an image too. The device, memory
// and screen kinds never come from here; their own open calls set them.
int sourceKindForName(const std::u16string& name)
{
    for (const char* ext : {".jpg", ".jpeg", ".bmp", ".png", ".tif", ".tiff", ".ico"})
        if (endsWithNoCase(name, ext))
            return kKindImage;
    return kKindFile;
}

// The marks are matched with their exact letter case and at any place in the name, not just at its
// start. OpenFile adds isLocalPath for schemes that are not listed.
bool isRemoteName(const std::u16string& name)
{
    for (const char* p : {"http://", "https://", "rtmp://", "rtsp://", "ftp://", "mms://", "NDI:", "DEVICE:",
                          "DECKLINK:"})
        if (name.find(toUtf16(p)) != std::u16string::npos)
            return true;
    return false;
}

// Runs on the render thread after name and kind are stored. It opens nothing: it marks the input
// as new and clears what an earlier failure or close left, so that the next Open is accepted.
void CFileRender::openPreparation()
{
    sourceChanged_ = true;
    {
        std::lock_guard lock(nameMutex_);
        // rfind with position 0 can match only at the start, so this is a starts-with test. Of the
        // file kind, just these names are tried again after a failure.
        reconnects_ = sourceKind_ == kKindFile && name_.rfind(u"NDI:", 0) == 0;
    }
    // Drops the waiting time that a failure of the previous input may have set.
    retryAt_ = {};
    // Open refuses while this flag from Close is set.
    uiClose_.store(false);
    if (curStatus_.load() == kStatusOpenFailed)
        curStatus_.store(kStatusReady);
    // Only a failure is turned back to closed. The states 1, 2 and -1 stay, because a source or a
    // worker step still stands behind them.
    if (openState_.load() == -2)
        openState_.store(0);
}

// Called off the render thread it checks that a local file exists, then posts itself; the second
// pass on the render thread just stores the input. A call made on the render thread therefore
// skips the check.
HRESULT CFileRender::OpenFile(const char16_t* path)
{
    const std::u16string p = path ? path : u"";
    if (onRenderThread()) {
        {
            std::lock_guard lock(nameMutex_);
            name_ = p;
        }
        sourceKind_ = sourceKindForName(p);
        openPreparation();
        return S_OK;
    }
    traceFormat(this, "CFileRender::OpenFile", "File[%s]", toUtf8(p).c_str());
    // A name with a scheme (udp://, srt://, any letter case) is no local file either.
    const bool local = !isRemoteName(p) && isLocalPath(toUtf8(p));
    // Passing ec picks the overload of exists that reports a system error through it instead of
    // throwing.
    std::error_code ec;
    if (local && !std::filesystem::exists(std::filesystem::path(toUtf8(p)), ec)) {
        const int state = openState_.load();
        // With a source open or a step under way, a failure set right here would be overwritten
        // when the worker finishes that step.
        if (state == 1 || state == 2 || pending_.load() > 0 || source_) {
            // Whatever the player still has open is closed first, so that the
            // failed open leaves no source behind; the failure is set after it.
            post(
                [this] {
                    // Read again, since a close may have begun between the post and this call. On
                    // the render thread CloseEx only queues its work, so the failure step posted
                    // next runs behind it.
                    if (openState_.load() != -1 && openState_.load() != -2)
                        CloseEx(nullptr);
                    // Paired with the workerStepDone in the step below; without the pair the
                    // player would count as busy for good, or as idle too early.
                    pending_.fetch_add(1);
                    postWorker(
                        [this] {
                            openState_.store(-2);
                            curStatus_.store(kStatusOpenFailed);
                            workerStepDone();
                        },
                        "CFileRender::OpenFailed");
                },
                "CFileRender::OpenFile");
        } else {
            // Nothing is open or queued, so no worker step can overwrite these and they are set
            // from the calling thread.
            openState_.store(-2);
            curStatus_.store(kStatusOpenFailed);
        }
        return E_FAIL;
    }
    // The name is copied: the caller's text need not outlive the call.
    return post([this, p] { OpenFile(p.c_str()); }, "CFileRender::OpenFile");
}

// The first pass copies the name into the posted call, the second stores it on the render thread.
// The device itself is opened by the worker, which passes index and name to the source.
HRESULT CFileRender::OpenDevice(std::int32_t index, const char16_t* name)
{
    const std::u16string n = name ? name : u"";
    if (!onRenderThread()) {
        traceFormat(this, "CFileRender::OpenDevice", "index[%d] Name[%s]", index, toUtf8(n).c_str());
        return post([this, index, n] { OpenDevice(index, n.c_str()); }, "CFileRender::OpenDevice");
    }
    {
        std::lock_guard lock(nameMutex_);
        name_ = n;
    }
    deviceIndex_ = index;
    sourceKind_ = kKindDevice;
    openPreparation();
    return S_OK;
}

// The size and both flags are only stored here; openOnWorker hands them to the memory source. Any
// nonzero value of live or push counts as true.
HRESULT CFileRender::OpenMemoryImage(const char16_t* name, std::int32_t width, std::int32_t height, std::int32_t live,
                                     std::int32_t push)
{
    const std::u16string n = name ? name : u"";
    if (!onRenderThread()) {
        traceFormat(this, "CFileRender::OpenMemoryImage", "Name[%s] widht[%d] height[%d] Live[%d] PushMode[%d]",
                    toUtf8(n).c_str(), width, height, live, push);
        // The capture copies n and the numbers, so nothing refers to the caller's stack when the
        // call runs later.
        return post([=, this] { OpenMemoryImage(n.c_str(), width, height, live, push); },
                    "CFileRender::OpenMemoryImage");
    }
    {
        std::lock_guard lock(nameMutex_);
        name_ = n;
    }
    memWidth_ = width;
    memHeight_ = height;
    memLive_ = live != 0;
    memPush_ = push != 0;
    sourceKind_ = kKindMemoryImage;
    openPreparation();
    return S_OK;
}

HRESULT CFileRender::OpenScreenCapture(const char16_t* name, std::uintptr_t window, RECT region, std::int32_t fps)
{
    const std::u16string n = name ? name : u"";
    if (!onRenderThread()) {
        // The window handle is narrowed for the trace text only; window_ keeps the full value.
        traceFormat(this, "CFileRender::OpenScreenCapture", "Name[%s] hWnd[0x%x] fps[%d]", toUtf8(n).c_str(),
                    static_cast<unsigned>(window), fps);
        return post([=, this] { OpenScreenCapture(n.c_str(), window, region, fps); },
                    "CFileRender::OpenScreenCapture");
    }
    {
        std::lock_guard lock(nameMutex_);
        name_ = n;
    }
    window_ = window;
    region_ = region;
    fps_ = fps;
    sourceKind_ = kKindScreen;
    openPreparation();
    return S_OK;
}

// ---------------------------------------------------------------- open and close

void CFileRender::openAsync()
{
    traceFormat(this, "CFileRender::Open", "bAsync[%d] iSrc[%d]", 1, 0);
    // Goes through Open and not straight to OpenEx, so that its tests for a closed, removed or
    // unnamed input apply here too.
    Open(1);
}

// One request passes through here up to three times: the calling thread posts it, the render
// thread decides by openState_, the worker opens. Only on the worker does the result tell whether
// the open succeeded; before that S_OK means it was taken on. The worker signals the event on
// success only.
HRESULT CFileRender::OpenEx(EventPtr event)
{
    if (onWorkerThread()) {
        openOnWorker(std::move(event));
        return openState_.load() == 2 ? S_OK : E_FAIL;
    }
    if (onRenderThread()) {
        // An open is already on its way, so a second one is not queued.
        if (openState_.load() == 1)
            return S_OK;
        if (openState_.load() == 2) {
            // Already open on what was asked for: nothing to do.
            if (!sourceChanged_) {
                // No worker step follows in this case, so the event has to be signalled here.
                if (event)
                    event->signal();
                return S_OK;
            }
            // Another input was named since: the open source goes first (the
            // worker runs the close before the open, which takes its buffers).
            openFollowsClose_.store(true);
            CloseEx(nullptr);
        }
        // Cleared before the open is queued: an input named while the open runs sets it again, and
        // the next OpenEx then reopens.
        sourceChanged_ = false;
        // State and count change before the post, so the render thread sees the open as under way
        // from this moment and leaves the outputs to the worker.
        openState_.store(1);
        pending_.fetch_add(1);
        postWorker([this, event] { OpenEx(event); }, "CFileRender::OpenEx");
        return S_OK;
    }
    return post([this, event] { OpenEx(event); }, "CFileRender::OpenEx");
}

// Callers close the outputs first, because those read from queues that the source handed out.
// Calling it without a source is allowed and just clears the queue pointers.
void CFileRender::destroySource()
{
    if (source_) {
        source_->Close();
        source_->Release();
        source_ = nullptr;
    }
    audioQueue_ = nullptr;
    videoQueue_ = nullptr;
}

// Creates the source for the kind, opens it with the parameters of its type and connects the
// outputs. A failure at any of these points ends in the one branch that undoes everything and sets
// state -2. Both ways reach workerStepDone.
void CFileRender::openOnWorker(EventPtr event)
{
    traceFormat(this, "CFileRender::OpenEx", "m_curPlayStatus:%s", "PS_OPENING");
    setStatus(kStatusOpening);
    // A copy taken under the lock, so that a SetName during a long open cannot change the text in
    // use.
    const std::u16string n = name();
    bool opened = false;
    CBaseInputSource* source = nullptr;
    // A factory, when set, replaces the built-in choice for all kinds. If it returns null, the
    // open fails below with a log line.
    if (sourceFactory_) {
        source = sourceFactory_(sourceKind_);
    } else if (sourceKind_ == kKindFile) {
        source = new FFPlayer;
    } else if (sourceKind_ == kKindImage) {
        source = new CImageDecoder;
    } else if (sourceKind_ == kKindMemoryImage) {
        source = new CMemoryImage;
    } else if (sourceKind_ == kKindDevice) {
        source = new CVideoCaptureDecoder;
    } else if (sourceKind_ == kKindScreen) {
        source = new CScreenCapture;
    }
    if (source && source->Init()) {
        // Stored before the Open call, which may take long: CloseEx on a host thread needs source_
        // to abort a live source that is still opening.
        source_ = source;
        source->SetPlayer(this);
        // Each source type has its own Open parameters, hence the casts. A factory may return a
        // type that matches none of them; such a source is only asked whether it is open.
        if (auto* reader = dynamic_cast<FFPlayer*>(source)) {
            reader->SetOwnerThreads(workerThreadId_.load(), renderThreadId_.load());
            reader->SetHardwareDecoding(hardwareDecoding_);
            reader->SetFramePool(framePool_);
            // Pictures of a new source come at their own size until it is drawn.
            drawnSize_->set(DrawnSize{});
            reader->SetDrawnSizeRequest(drawnSize_);
            // The same object goes to video_ in connectOutputs, so reader and output share it. The
            // reset drops what the previous source left there.
            livePresentation_->set(LivePresentation::kNone);
            reader->SetLivePresentation(livePresentation_);
            opened = reader->Open(n.c_str());
        } else if (auto* image = dynamic_cast<CImageDecoder*>(source)) {
            image->SetHardwareDecoding(hardwareDecoding_);
            opened = image->Open(n.c_str());
        } else if (auto* memory = dynamic_cast<CMemoryImage*>(source)) {
            opened = memory->Open(n.c_str(), memWidth_, memHeight_, 60000, memLive_, memPush_);
        } else if (auto* device = dynamic_cast<CVideoCaptureDecoder*>(source)) {
            opened = device->Open(deviceIndex_, n.c_str());
        } else if (auto* screen = dynamic_cast<CScreenCapture*>(source)) {
            opened = screen->Open(n.c_str(), window_, region_, fps_);
        } else if (sourceFactory_) {
            opened = source->IsOpened();
        }
    } else if (source) {
        // A source whose Init failed never became source_, so destroySource would not find it and
        // it is released here.
        source->Release();
    } else {
        writeLog("[File：%p] no input source for kind %d", static_cast<void*>(this), sourceKind_);
    }
    if (opened)
        opened = connectOutputs();
    if (opened) {
        openState_.store(2);
        traceFormat(this, "CFileRender::OpenEx", "m_curPlayStatus:%s", "PS_OPENED");
    } else {
        if (hasAudio())
            audio_.Close();
        if (hasVideo())
            video_.Close();
        destroySource();
        framePool_->release();
        openState_.store(-2);
        traceFormat(this, "CFileRender::OpenEx", "m_curPlayStatus:%s(bDecode: %d)", "PS_OPEN_FAILED", opened ? 1 : 0);
    }
    if (openState_.load() == 2) {
        playComplete_ = false;
        video_.SetOutOfRange(false);
        source_->SetPlayProperty(&pp_);
        if (isSeekable()) {
            rangeInUse_ = pp_.iUseRange != 0;
            source_->SetLoopCount(rangeInUse_ ? 1 : 0);
        }
        SetAudioEnabled(audioEnabled_);
        SetVideoEnabled(videoEnabled_);
        if (hasAudio())
            audio_.SetVolume(100);
        setStatus(kStatusOpened);
        // Signalled after state and status are set, so that the woken caller of Open finds the
        // player in state 2.
        if (event)
            event->signal();
        openTime_ = currentFrameTime();
        loadState_ = 0;
        if (isLive()) {
            liveClock_.Start(0);
            liveStart_ = 0;
        }
    } else {
        setStatus(kStatusOpenFailed);
        if (reconnects_)
            retryAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReconnectMs);
    }
    justOpened_ = true;
    // An input opened late must catch up: with llStart 5000 and programTime_ 8000 it seeks to the
    // current timeline time, with llStart 9000 it starts without a seek. An input with a range
    // seeks in either case.
    const bool seekNow = openState_.load() == 2 && isSeekable() && (pp_.iUseRange || pp_.llStart < programTime_);
    // Read while this step still counts in pending_; after workerStepDone the render thread may
    // move these values on.
    const std::int64_t seekTo = timelineTime_;
    workerStepDone();
    // The worker is not the render thread, so for a seekable source this only posts the seek.
    if (seekNow)
        Seek(seekTo, 0);
}

// Needs an open source_. A stream that is missing, not allowed or fails to open gets its queue
// pointer set to null; the result is true when at least one stream is left.
bool CFileRender::connectOutputs()
{
    source_->SetCallback(callback_);
    // From here on isSeekable and isLocalName go by the real type of the source and no longer by
    // its kind or name alone.
    sourceType_ = source_->GetSourceType();
    videoQueue_ = source_->GetVideoOutput();
    audioQueue_ = source_->GetAudioOutput();
    const std::int64_t duration = source_->GetDuration();
    if (duration > 0)
        mediaDuration_ = duration;
    computeSegment();

    if (audioQueue_ && audioAllowed_) {
        int layout = 0, channels = 0, rate = 0;
        if (source_->GetAudioInfo(&layout, &channels, &rate)) {
            audio_.SetInputQueue(audioQueue_);
            if (audio_.Open(layout, channels, rate)) {
                audio_.SetMasterClock(&liveClock_);
                // GetAudioInfo takes layout 0 as no audio, so a source that reports 0 is stored
                // with a nonzero layout.
                audioLayout_ = layout != 0 ? layout : 3;
                audioChannels_ = channels;
                audioRate_ = rate;
            } else {
                audioQueue_ = nullptr;
            }
        } else {
            audioQueue_ = nullptr;
        }
    } else {
        audioQueue_ = nullptr;
    }

    // Audio is settled at this point and video is not, so this goes by the queues; it is set again
    // once video_ is open.
    video_.SetAudioOnly(audioQueue_ && !videoQueue_);
    video_.SetSourceKind(sourceType_);
    video_.SetOpenType(sourceKind_);
    video_.SetFileName(name());
    video_.SetOwner(this);
    if (videoQueue_) {
        int w = 0, h = 0, extra = 0;
        float third = 0;
        if (source_->GetVideoInfo(&w, &h, &third, &extra)) {
            video_.SetFrameQueue(videoQueue_);
            if (video_.Open(w, h)) {
                video_.SetClock(&liveClock_);
                video_.SetLivePresentation(livePresentation_);
                video_.SetAudioOnly(IsAudioOnly());
                videoWidth_ = w;
                videoHeight_ = h;
                videoThird_ = third;
            } else {
                // The file goes on with sound alone if it has any.
                videoQueue_ = nullptr;
            }
        } else {
            videoQueue_ = nullptr;
        }
    }
    if (!audioQueue_ && !videoQueue_)
        return false;
    // Tells the source which streams have a reader, after failed ones were dropped above.
    source_->EnableStream(videoQueue_ != nullptr, audioQueue_ != nullptr);
    source_->SetOwner(this);
    // The host may have set these flags while nothing was open; they are applied to the fresh
    // outputs.
    SetVideoEnabled(videoEnabled_);
    SetAudioEnabled(audioEnabled_);
    return true;
}

// Works like OpenEx in passes: the render thread sets -1 and closes the video output, the worker
// closes audio and source. A host thread only posts. An event passed along is signalled at the end
// of the worker's pass.
HRESULT CFileRender::CloseEx(EventPtr event)
{
    if (onWorkerThread()) {
        // A lost source is closed as an open that failed: that is its state
        // until it is opened again.
        const bool lost = lossClose_.exchange(false);
        traceFormat(this, "CFileRender::CloseEx", "m_curPlayStatus:%s", lost ? "PS_SOURCE_LOST" : "PS_CLOSING");
        if (!lost)
            setStatus(kStatusClosing);
        if (hasAudio())
            audio_.Close();
        destroySource();
        // The exchange also clears the flag, so the frame buffers are kept for this one reopening
        // and the next plain close gives them back.
        if (!openFollowsClose_.exchange(false))
            framePool_->release();
        openState_.store(lost ? -2 : 0);
        ResetOutputs(false, true);
        if (lost) {
            retryAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReconnectMs);
            setStatus(kStatusOpenFailed);
        } else {
            setStatus(kStatusClosed);
        }
        playClock_.Restart(0);
        if (isLive())
            liveClock_.Restart(0);
        liveStart_ = 3;
        // The count goes down before the signal, so a caller waiting in Close does not find this
        // step still pending.
        workerStepDone();
        if (event)
            event->signal();
        traceFormat(this, "CFileRender::CloseEx", "m_curPlayStatus:%s", "PS_CLOSED");
        return S_OK;
    }
    if (onRenderThread()) {
        // While a close is under way a second one is dropped.
        if (openState_.load() != -1) {
            openState_.store(-1);
            pending_.fetch_add(1);
            if (hasVideo())
                video_.Close();
            postWorker([this, event] { CloseEx(event); }, "CFileRender::CloseEx");
        }
        return S_OK;
    }
    // The worker sits inside the source's Open and would reach a posted close only after it, so
    // the abort is made straight from the calling thread.
    if (curStatus_.load() == kStatusOpening && source_ && isLive())
        source_->Abort();
    return post([this, event] { CloseEx(event); }, "CFileRender::CloseEx");
}

} // namespace pellumar

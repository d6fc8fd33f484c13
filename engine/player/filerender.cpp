/*
 * Routes the host's calls to the thread that may carry them out. Most operations that change
 * playback post themselves to the render thread and do their work on a second pass there; opening,
 * closing and the final release go on to the player's own worker. Getters read stored values on
 * the calling thread or wait for the render thread's answer. ShouldHold keeps queued calls back
 * while the worker or a seek is busy. The last Release deletes nothing itself: it sends ReleaseEx
 * to the worker, whose loop then ends and deletes the player.
 */
#include "engine/player/filerender.h"

#include "engine/base/callback.h"
#include "engine/base/renderwake.h"
#include "engine/base/threadname.h"
#include "engine/clock/masterclock.h"
#include "engine/base/notify.h"
#include "engine/player/filereleases.h"
#include "engine/player/programplay.h"
#include "engine/base/routines.h"

#include <algorithm>
#include <chrono>
#include <cstring>

// Life, call routing and the host operations of the file player. Opening and
// closing are in fileopen.cpp, the per-frame work in filecycle.cpp, drawing,
// statistics, thumbnails and device loss in filedraw.cpp.

namespace pellumar {

// ---------------------------------------------------------------- life

void CFileRender::Event::signal()
{
    std::lock_guard lock(mutex);
    // The flag stays set, so a signal that comes before the wait is not lost.
    set = true;
    cv.notify_all();
}

// Gives false on time-out. The predicate covers early signals and wake-ups without a signal.
bool CFileRender::Event::wait(int ms)
{
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return set; });
}

CFileRender::CFileRender()
    : CPerformFunction({}, false)
    , CBaseObject(u"File")
    , liveClock_(&clockNow)
    , playClock_(&clockNow)
{
    const float alpha = 1.0f;
    // The snapshot is raw bytes, so values are copied in with memcpy: the alpha at its start, the
    // volume at its own offset.
    std::memcpy(snapshot_.data(), &alpha, sizeof alpha);
    std::memcpy(snapshot_.data() + kEffectVolumeOffset, &volume_, sizeof volume_);
    audio_.SetPlayer(this);
    video_.SetOwner(this);
    // Started as the last step, because the loop uses the members at once and they must be
    // complete by then.
    worker_ = std::thread([this] { workerLoop(); });
}

// Runs on the worker, from the delete in workerLoop, after ReleaseEx has closed the source.
CFileRender::~CFileRender()
{
    releaseThumbnails();
    video_.SetRender(nullptr);
}

// Runs posted calls until ReleaseEx, itself one of them, sets the stop flag. The thread then owns
// the player and deletes it.
void CFileRender::workerLoop()
{
    setCurrentThreadName("FileRender");
    // Stored before the first call is run, since OpenEx, CloseEx and ReleaseEx choose their branch
    // by this id.
    workerThreadId_.store(currentThreadId());
    while (!workerStop_.load()) {
        workerQueue_.RunPending();
        // Only the worker's own calls set the stop flag: no wake is needed for
        // it. Its calls are neither held nor timed: it sleeps until one is posted.
        if (!workerStop_.load())
            workerQueue_.WaitForPost();
    }
    // The worker destroys the player; it must not wait for itself.
    const bool counted = releaseCounted_.load();
    // Destroying a std::thread that is still joinable ends the process, so it is detached before
    // the delete.
    worker_.detach();
    // No member may be used after this line, which is why the counted flag was copied to a local.
    delete this;
    // Reported after the delete, so that waitForFileReleases does not return while the player
    // still exists.
    if (counted)
        fileReleaseEnded();
}

// Answers two ids and gives the same pointer for both, with one reference added for the caller.
// For other ids the out pointer becomes null.
HRESULT CFileRender::QueryInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IOstrevaneFile) {
        *object = static_cast<IOstrevaneFile*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

std::uint32_t CFileRender::AddRef()
{
    const std::uint32_t n = refs_.fetch_add(1) + 1;
    return n < 1 ? 1 : n;
}

// fetch_sub gives the count before the call: 2 returns 1, while 1 starts the release and returns
// 0. The object lives on until its worker is done, but the caller must not use it any more.
std::uint32_t CFileRender::Release()
{
    const std::uint32_t before = refs_.fetch_sub(1);
    if (before <= 1) {
        ReleaseEx();
        return 0;
    }
    return before - 1;
}

// Must be called once for each time pending_ was raised. The wake comes after the count has
// dropped, so that a render loop which held calls back sees the new value.
void CFileRender::workerStepDone()
{
    pending_.fetch_sub(1);
    wakeRenderLoops();
}

// The first pass, on the releasing thread, frees what belongs to the renderer if that is the
// render thread, shuts the host queue and posts the second. The second, on the worker, closes
// audio and source and stops the loop.
void CFileRender::ReleaseEx()
{
    if (onWorkerThread()) {
        if (hasAudio())
            audio_.Close();
        // Only marked here: the real Close of the video output is left to the render thread.
        if (hasVideo())
            video_.MarkClosed();
        destroySource();
        workerStepDone();
        // workerLoop tests this flag after the current batch of calls and then deletes the player.
        workerStop_.store(true);
        return;
    }
    trace(this, "CFileRender::ReleaseEx");
    if (onRenderThread()) {
        // Renderer objects are freed where the renderer is used.
        releaseThumbnails();
        if (hasVideo())
            video_.Close();
        video_.SetRender(nullptr);
    }
    pending_.fetch_add(1);
    // Stop taking host calls: waiting callers are released.
    setOwnerRunning(false);
    // Counted before the post, so a shutdown that starts waiting now already includes this player.
    // The exchange keeps it from being counted twice.
    if (!releaseCounted_.exchange(true))
        fileReleaseStarted();
    workerQueue_.Post([this] { ReleaseEx(); }, "CFileRender::ReleaseEx");
}

// ---------------------------------------------------------------- helpers

void CFileRender::setRenderThreadId(unsigned id)
{
    renderThreadId_.store(id);
    // Nobody runs the host call queue without a render thread: waiting callers are answered at once.
    setOwnerRunning(id != 0 && accepting_.load());
}

bool CFileRender::onRenderThread() const
{
    return isOwnerThread(renderThreadId_);
}

bool CFileRender::onWorkerThread() const
{
    return currentThreadId() == workerThreadId_.load();
}

// Queues the call even when made on the render thread. S_FALSE means that the player takes no
// calls and this one was dropped, which is not treated as an error.
HRESULT CFileRender::post(std::function<void()> call, const char* name, std::int64_t due)
{
    if (!accepting_.load())
        return S_FALSE;
    CPerformFunction::Post(std::move(call), name, due, false);
    return S_OK;
}

// Gives up with S_FALSE while calls are held, because the caller would wait behind them. The out
// parameters of the host call are then left as they were.
HRESULT CFileRender::postWait(std::function<HRESULT()> call, const char* name)
{
    if (!accepting_.load() || heldCalls_)
        return S_FALSE;
    return runOnRenderThread(*this, std::move(call), name);
}

// The caller raises pending_ first; the posted step lowers it through workerStepDone.
void CFileRender::postWorker(std::function<void()> call, const char* name)
{
    workerQueue_.Post(std::move(call), name);
}

void CFileRender::notify(int code)
{
    EngineNotification n;
    n.code = static_cast<std::uint32_t>(code);
    n.category = kNotifyFile;
    // The host knows the player by its interface pointer, whose address can differ from this
    // because the class has several bases.
    n.object = static_cast<IOstrevaneFile*>(this);
    n.value = 0;
    NotifyQueue::instance().post(n, true);
}

// Code that stores curStatus_ directly, as openPreparation does, changes the status without
// telling the host.
void CFileRender::setStatus(int status, bool withNotify)
{
    curStatus_.store(status);
    // Entering the seek status starts the time measurement anew and clears an earlier time-out,
    // which IsSeeked would otherwise take as done.
    if (status == kStatusSeeking) {
        seekStarted_ = currentFrameTime();
        seekTimedOut_ = false;
    }
    if (withNotify)
        notify(status);
}

// Returns a copy made under the lock, so the caller may keep it while the host sets another name.
std::u16string CFileRender::name() const
{
    std::lock_guard lock(nameMutex_);
    return name_;
}

bool CFileRender::isSeekable() const
{
    if (sourceType_ == kSourceSeekableLocal || sourceType_ == kSourceSeekableNetwork)
        return true;
    // Not open yet: files and pictures are taken as seekable.
    return sourceType_ == 0 && (sourceKind_ == kKindFile || sourceKind_ == kKindImage);
}

bool CFileRender::isLocalName() const
{
    // A local live source is no file, whatever its name looks like.
    if (sourceType_ == kSourceLiveLocal)
        return false;
    return !isRemoteName(name());
}

std::int64_t CFileRender::length(const PLAY_PROPERTY& pp) const
{
    return playLength(pp, measuredDuration_, mediaDuration_);
}

// The measured length wins as soon as it is known: 0 measured and 60000 reported gives 60000,
// 59960 measured gives 59960.
std::int64_t CFileRender::passLength() const
{
    return measuredDuration_ > 0 ? measuredDuration_ : mediaDuration_;
}

// ---------------------------------------------------------------- host operations

HRESULT CFileRender::SetName(const char16_t* name)
{
    traceFormat(this, "CFileRender::SetName", "Name[%s]", toUtf8(name).c_str());
    // Only the text changes, unlike in OpenFile: neither the kind nor sourceChanged_ is touched,
    // so this alone does not make OpenEx replace an open input.
    std::lock_guard lock(nameMutex_);
    name_ = name ? name : u"";
    return S_OK;
}

HRESULT CFileRender::GetName(BSTR* name)
{
    trace(this, "CFileRender::GetName");
    if (!name)
        return E_POINTER;
    *name = allocString(this->name());
    return S_OK;
}

HRESULT CFileRender::Play(std::int64_t execTime)
{
    if (!onRenderThread()) {
        traceFormat(this, "CFileRender::Play", "llExecTime:%lld, llCorrectTime:%lld", static_cast<long long>(execTime),
                    static_cast<long long>(currentFrameTime()));
        return post([this, execTime] { Play(execTime); }, "CFileRender::Play", execTime);
    }
    // expStatus_ holds what the host wants and curStatus_ what the player does. The wish is stored
    // even when nothing is open.
    expStatus_.store(kStatusPlaying);
    if (openState_.load() == 2)
        PlayAt(pp_, timelineTime_, execTime);
    else if (reconnects_ && openState_.load() == -2)
        retryAt_ = {};  // a lost network source is looked for again at once
    traceFormat(this, "CFileRender::Play", "m_expPlayStatus:%s", "PS_PLAYING");
    return S_OK;
}

HRESULT CFileRender::Pause(std::int64_t execTime)
{
    if (!onRenderThread()) {
        traceFormat(this, "CFileRender::Pause", "llExecTime:%lld, llCorrectTime:%lld", static_cast<long long>(execTime),
                    static_cast<long long>(currentFrameTime()));
        return post([this, execTime] { Pause(execTime); }, "CFileRender::Pause", execTime);
    }
    expStatus_.store(kStatusPaused);
    // Without an open source the pause is just remembered in expStatus_.
    if (openState_.load() == 2)
        PauseAt(pp_, timelineTime_, execTime);
    traceFormat(this, "CFileRender::Pause", "m_expPlayStatus:%s", "PS_PAUSED");
    return S_OK;
}

HRESULT CFileRender::Stop(std::int64_t execTime)
{
    // Tested before the post as well, so the host hears of a failed open at once.
    if (openState_.load() == -2)
        return E_FAIL;
    if (!onRenderThread()) {
        traceFormat(this, "CFileRender::Stop", "llExecTime:%lld, llCorrectTime:%lld", static_cast<long long>(execTime),
                    static_cast<long long>(currentFrameTime()));
        return post([this, execTime] { Stop(execTime); }, "CFileRender::Stop", execTime);
    }
    expStatus_.store(kStatusStopped);
    if (openState_.load() == 2) {
        // A live source cannot go back to its start, so it is only paused; a seekable one is taken
        // to position 0 below.
        setStatus(isLive() ? kStatusPaused : kStatusStopping);
        ResetOutputs(false, true);
        if (isSeekable())
            SeekFile(0, 0, execTime);
    }
    traceFormat(this, "CFileRender::Stop", "m_expPlayStatus:%s", "PS_STOPED");
    return S_OK;
}

HRESULT CFileRender::Open(std::int32_t async)
{
    // Refused after a Close until a new input is named or a Seek lifts the flag, and also for a
    // removed player or one without an input.
    if (uiClose_.load() || !accepting_.load() || sourceKind_ == kKindNone)
        return E_FAIL;
    if (async)
        return OpenEx(nullptr);
    // Shared with the worker's call, so a late signal is still valid after this caller has timed
    // out and left.
    auto event = std::make_shared<Event>();
    const HRESULT hr = OpenEx(event);
    const bool came = event->wait(static_cast<int>(kLoadTimeout));
    return came && succeeded(hr) ? S_OK : E_FAIL;
}

HRESULT CFileRender::Close()
{
    if (openState_.load() == -2 || uiClose_.load() || !accepting_.load() || sourceKind_ == kKindNone)
        return E_FAIL;
    traceFormat(this, "CFileRender::Close", "UICloseFile[%d] InRenderThread[%d]", 0, accepting_.load() ? 1 : 0);
    // Blocks further opens and makes ShouldHold let the queued calls through, so that the close is
    // not held up.
    uiClose_.store(true);
    // Only a memory image waits until the close has finished; other kinds return as soon as it is
    // queued.
    if (sourceKind_ == kKindMemoryImage) {
        auto event = std::make_shared<Event>();
        const HRESULT hr = CloseEx(event);
        return event->wait(static_cast<int>(kLoadTimeout)) && succeeded(hr) ? S_OK : E_FAIL;
    }
    return CloseEx(nullptr);
}

HRESULT CFileRender::Seek(std::int64_t position, std::int64_t execTime)
{
    lastSeekExec_ = execTime;
    ownSeekExec_ = false;
    if (isSeekable()) {
        traceFormat(this, "CFileRender::Seek", "llPos[%ld]", static_cast<long>(position));
        // Each seek takes a number and seekInternal runs only the newest. Of three quick seeks
        // numbered 4, 5 and 6, the first two find seekSeq_ at 6 and do nothing.
        const int number = seekSeq_.fetch_add(1) + 1;
        if (!onRenderThread())
            return post([this, position, number, execTime] { seekInternal(position, number, execTime); },
                        "CFileRender::Seek", execTime);
        return seekInternal(position, number, execTime);
    }
    // Live sources act on the calling thread.
    playComplete_ = false;
    video_.SetOutOfRange(false);
    if (driven() && activityTest_) {
        // An item that is not active now is closed unless keepOpen_ is set; an active one that is
        // not open is opened.
        if (!activityTest_(activityContext_, this)) {
            if (!keepOpen_ && openState_.load() == 2)
                Close();
            // Close has set this flag, but here the host did not ask for it; left set, it would
            // make the next Open fail.
            uiClose_.store(false);
            return S_OK;
        }
        if (openState_.load() != 2) {
            uiClose_.store(false);
            openAsync();
        }
    }
    // A nonzero position only moves the clock's start. Zero is a fresh start: it restores the
    // saved volume, where -1 means none is saved, and resets the outputs.
    if (position != 0) {
        playClock_.SetStartTime(position);
    } else {
        if (hasAudio() && savedVolume_ >= 0) {
            audio_.SetVolume(savedVolume_);
            savedVolume_ = -1;
        }
        ResetOutputs(false, true);
        if (curStatus_.load() == kStatusPlayComplete && isLive())
            curStatus_.store(kStatusPaused);
    }
    // The play clock follows the status, while the live clock runs in both cases.
    if (curStatus_.load() == kStatusPlaying)
        playClock_.Start(0);
    else
        playClock_.Pause(0);
    liveClock_.Start(0);
    return S_OK;
}

HRESULT CFileRender::seekInternal(std::int64_t position, int number, std::int64_t execTime)
{
    if (openState_.load() == -2)
        return E_FAIL;
    // A seek that was overtaken, or that meets another still running, is skipped and still answers
    // S_OK.
    if (number == seekSeq_.load() && curStatus_.load() != kStatusSeeking) {
        seekPos_ = position;
        // A target inside the first pass ends the loop count. With llStart 1000 and a length of
        // 5000, a seek to 4000 resets it and one to 7000 keeps it.
        if (position < pp_.llStart + length(pp_)) {
            loopIndex_ = 0;
            loopOffset_ = 0;
        }
        SeekToTime(position, execTime);
    }
    return S_OK;
}

HRESULT CFileRender::GetCurrentPosition(std::int64_t* position)
{
    if (!position)
        return E_POINTER;
    // Read once into a local, so that test and result use the same value. A negative position is
    // reported as 0.
    const std::int64_t at = position_.load();
    *position = at < 0 ? 0 : at;
    return S_OK;
}

HRESULT CFileRender::GetDuration(std::int64_t* duration)
{
    if (!duration)
        return E_POINTER;
    // A driven player reports the length of its play properties. Otherwise the measured duration
    // comes first, then the source's own, except that play mode 0 gives 0 while nothing is
    // measured.
    if (!driven()) {
        if (measuredDuration_ > 0)
            *duration = measuredDuration_;
        else
            *duration = pp_.iPlayMode == 0 ? 0 : mediaDuration_;
    } else {
        *duration = length(pp_);
    }
    return S_OK;
}

HRESULT CFileRender::GetPlayLength(std::int64_t* len)
{
    if (!len)
        return E_POINTER;
    *len = length(pp_);
    return S_OK;
}

HRESULT CFileRender::GetPlayStatus(std::int32_t* status)
{
    if (!status)
        return E_POINTER;
    *status = curStatus_.load();
    return S_OK;
}

HRESULT CFileRender::GetVideoInfo(std::int32_t* width, std::int32_t* height, std::int32_t* third)
{
    const int w = videoWidth_.load();
    // Width 0 stands for no known picture size. Out pointers may be null and are then skipped.
    if (w == 0)
        return E_FAIL;
    if (width)
        *width = w;
    if (height)
        *height = videoHeight_.load();
    if (third) {
        const float t = videoThird_.load();
        // The float's bits are copied unchanged into the integer, so 1.0 arrives as 0x3F800000.
        std::memcpy(third, &t, sizeof(float));
    }
    return S_OK;
}

HRESULT CFileRender::GetAudioInfo(std::int32_t* channels, std::int32_t* sampleRate, std::int32_t* bits)
{
    if (audioLayout_ == 0)
        return E_FAIL;
    if (channels)
        *channels = audioChannels_;
    if (sampleRate)
        *sampleRate = audioRate_;
    if (bits)
        *bits = 0x41800000; // 16.0 as a float's bit pattern
    return S_OK;
}

HRESULT CFileRender::SetAudioProperty(AUDIO_PROPERTY property)
{
    if (!onRenderThread()) {
        traceFormat(this, "CFileRender::SetAudioProperty", "Volume[%d]", property.volume);
        return post([this, property] { SetAudioProperty(property); }, "CFileRender::SetAudioProperty");
    }
    volume_ = property.volume;
    // The snapshot holds its own copy of the volume, so both must change together. Unlike
    // SetAudioVolume, this does not touch the audio output.
    std::memcpy(snapshot_.data() + kEffectVolumeOffset, &volume_, sizeof volume_);
    return S_OK;
}

HRESULT CFileRender::SetHardwareDecoding(std::int32_t enable)
{
    if (!onRenderThread()) {
        traceFormat(this, "CFileRender::SetHardwareDecoding", "Enable[%d]", enable);
        return post([this, enable] { SetHardwareDecoding(enable); }, "CFileRender::SetHardwareDecoding");
    }
    // openOnWorker passes this on when it creates a source; a source already open is not told
    // here.
    hardwareDecoding_ = enable != 0;
    return S_OK;
}

HRESULT CFileRender::GetInfoText(BSTR* text)
{
    if (!text)
        return E_POINTER;
    if (openState_.load() != 2)
        return S_FALSE;
    // Asks for the text but does not wait for it: the caller gets what infoText_ holds at this
    // moment.
    infoRequested_.store(true);
    std::lock_guard lock(infoMutex_);
    *text = allocString(infoText_);
    return S_OK;
}

HRESULT CFileRender::EnableStream(std::int32_t video, std::int32_t audio)
{
    traceFormat(this, "CFileRender::EnableStream", "bVideo[%d] bAudio[%d]", video, audio);
    SetVideoEnabled(video != 0);
    SetAudioEnabled(audio != 0);
    return S_OK;
}

HRESULT CFileRender::GetFullInfo(FILE_INFO* info)
{
    // The source is read on the render thread while the caller waits. Without a source, info stays
    // untouched and the result is still S_OK.
    if (!onRenderThread())
        return postWait([this, info] { return GetFullInfo(info); }, "CFileRender::GetFullInfo");
    if (source_ && info)
        source_->GetFileInfo(info);
    return S_OK;
}

HRESULT CFileRender::SetStream(std::int32_t videoIndex, std::int32_t audioIndex)
{
    traceFormat(this, "CFileRender::SetStream", "videoIndex[%d] AudioIndex[%d]", videoIndex, audioIndex);
    // S_FALSE covers both a player that is not open and a source that refuses the choice.
    if (!source_ || openState_.load() != 2)
        return S_FALSE;
    return source_->SetStream(videoIndex, audioIndex) == 0 ? S_OK : S_FALSE;
}

HRESULT CFileRender::GetStream(std::int32_t* videoIndex, std::int32_t* audioIndex)
{
    if (!source_ || openState_.load() != 2)
        return S_FALSE;
    return source_->GetStream(videoIndex, audioIndex) == 0 ? S_OK : S_FALSE;
}

HRESULT CFileRender::SetRefcount(std::int32_t unused)
{
    if (!onRenderThread())
        return post([this, unused] { SetRefcount(unused); }, "CFileRender::SetRefcount");
    ResetOutputs(false, false);
    if (isLive())
        playClock_.Restart(0);
    seekPos_ = 0;
    renderCounter_ = 0;
    return S_OK;
}

HRESULT CFileRender::IsOpened()
{
    // State 2 alone is not enough, because a worker step may still be queued or running.
    return openState_.load() == 2 && pending_.load() == 0 ? S_OK : E_FAIL;
}

HRESULT CFileRender::IsLoaded(std::int32_t* loaded)
{
    if (!onRenderThread())
        return postWait([this, loaded] { return IsLoaded(loaded); }, "CFileRender::IsLoaded");
    if (!loaded)
        return E_POINTER;
    bool audioEnd = false, videoEnd = false;
    // The outputs belong to the worker while it opens or closes.
    if (pending_.load() == 0) {
        const std::int64_t a = timelineTime_;
        // For live sources the end is a matter of time: llStart 1000 and llPlayTime 5000 end at
        // timeline time 6000. With a range this holds for the audio too, while the video of a file
        // asks its output.
        const std::int64_t end = pp_.llStart + pp_.llPlayTime;
        // A stream that is absent or not allowed counts as ended, so that it does not hold back
        // the other.
        audioEnd = !audioAllowed_ || !hasAudio();
        if (!audioEnd)
            audioEnd = (isLive() || pp_.iUseRange) ? a >= end : audio_.IsEndOfStream();
        videoEnd = !hasVideo();
        if (!videoEnd)
            videoEnd = isLive() ? a >= end : video_.IsVideoEnded();
    }
    *loaded = isLoaded(audioEnd, videoEnd) ? 1 : 0;
    return S_OK;
}

HRESULT CFileRender::GetAudioClock(std::int64_t* ms)
{
    // Fails while a worker step is pending, as the outputs may be changing.
    if (openState_.load() != 2 || pending_.load() > 0 || !ms)
        return E_FAIL;
    *ms = lastAudible_.load();
    return S_OK;
}

HRESULT CFileRender::GetVideoClock(std::int64_t* ms)
{
    if (openState_.load() != 2 || pending_.load() > 0 || !ms)
        return E_FAIL;
    *ms = video_.currentPts();
    return S_OK;
}

HRESULT CFileRender::SetKeepOpen(std::int32_t keep)
{
    // Seek reads this before it closes a source whose item is not active.
    keepOpen_ = keep != 0;
    return S_OK;
}

HRESULT CFileRender::GetAudioVolume(std::int32_t* volume)
{
    if (!onRenderThread()) {
        trace(this, "CFileRender::GetAudioVolume");
        return postWait([this, volume] { return GetAudioVolume(volume); }, "CFileRender::GetAudioVolume");
    }
    // Without audio the result is S_OK and the caller's value stays as it was.
    if (volume && hasAudio())
        *volume = audio_.GetVolume();
    return S_OK;
}

HRESULT CFileRender::SetAudioVolume(std::int32_t volume)
{
    if (!onRenderThread()) {
        traceFormat(this, "CFileRender::SetAudioVolume", "iVolume[%d]", volume);
        return post([this, volume] { SetAudioVolume(volume); }, "CFileRender::SetAudioVolume");
    }
    volume_ = volume;
    std::memcpy(snapshot_.data() + kEffectVolumeOffset, &volume_, sizeof volume_);
    // A negative volume is stored in volume_ and the snapshot but not sent to the output.
    if (hasAudio() && volume >= 0)
        audio_.SetVolume(volume);
    return S_OK;
}

void CFileRender::SetAudioEnabled(bool on)
{
    // Kept besides the mute, because openOnWorker applies it again to the next source.
    audioEnabled_ = on;
    audio_.SetMute(!on);
}

void CFileRender::SetVideoEnabled(bool on)
{
    videoEnabled_ = on;
    video_.SetEnabled(on);
}

// Callers may wait only if calls are accepted and a render thread exists. setRenderThreadId tests
// the same pair when the thread changes.
void CFileRender::SetAcceptCalls(bool on)
{
    accepting_.store(on);
    // While not accepting, nobody may wait on the host call queue: the render
    // thread no longer runs it for a removed file.
    setOwnerRunning(on && renderThreadId_.load() != 0);
}

void CFileRender::ShiftClocks(std::int64_t delta)
{
    playClock_.Shift(delta);
    if (isLive())
        liveClock_.Shift(delta);
}

bool CFileRender::AttachItem(IFileItem* item)
{
    // An item is listed at most once; false tells that it was there already.
    if (std::find(items_.begin(), items_.end(), item) != items_.end())
        return false;
    items_.push_back(item);
    return true;
}

bool CFileRender::DetachItem(IFileItem* item)
{
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end())
        return false;
    items_.erase(it);
    return true;
}

bool CFileRender::IsSync()
{
    return sourceType_ == kSourceLiveLocal ? false : isLocalName();
}

bool CFileRender::IsFirstFrameReady()
{
    const int s = openState_.load();
    // A failed open counts as ready, since no first frame will ever come. The same goes for a
    // source without video.
    return (s == 2 || s == -2) && (!hasVideo() || video_.IsSeekDone());
}

bool CFileRender::IsSeeked()
{
    bool answer = false;
    if (pending_.load() > 0)
        answer = false;
    else if (playComplete_ || isLive() || seekTimedOut_)
        answer = true;
    else
        answer = !((hasAudio() && !audio_.IsSeekDone()) || (hasVideo() && !video_.IsSeekDone()));
    lastSeeked_ = answer;
    return answer;
}

HRESULT CFileRender::SetAudioEncodeOutput(void* stream, IOstrevaneOutput* output)
{
    // The output is kept; an output that is no sample sink gets no audio.
    encodeOutput_ = output;
    audio_.SetEncodeOutput(stream, dynamic_cast<IAudioSampleSink*>(output));
    return S_OK;
}

HRESULT CFileRender::SetEncodeOffset(std::int64_t ms)
{
    // Used by the next StartAudioEncode; one already running is not changed here.
    encodeOffset_ = ms;
    return S_OK;
}

void CFileRender::StartAudioEncode(int waitMode, std::int64_t len)
{
    waitMode_ = waitMode;
    encodeMode_ = true;
    encodeTotal_ = 0;
    // The range replaces the given length, then play mode 1 caps it: llIn 2000 and llOut 10000
    // give 8000, and llPlayTime 5000 cuts that to 5000.
    if (pp_.iUseRange)
        len = pp_.llOut - pp_.llIn;
    if (pp_.iPlayMode == 1)
        len = std::min(len, pp_.llPlayTime);
    audio_.SetEncodeOffset(encodeOffset_);
    audio_.StartEncode(nullptr, len);
}

void CFileRender::StopAudioEncode()
{
    encodeMode_ = false;
    audio_.StopEncode();
}

// True when nothing can change the picture without a wake, so the render loop may rest. Any queued
// call, worker step or state other than open makes it false.
bool CFileRender::still()
{
    if (pending_.load() > 0 || CPerformFunction::pendingCount() > 0 || openState_.load() != 2)
        return false;
    // Only a local file's decoder wakes the loop with each picture it queues
    // (a seek while paused); live and network sources, images and thumbnails
    // keep the tick.
    if (sourceKind_ != kKindFile || !isSeekable() || isNetwork() || reconnects_ || thumbEnabled_ || encodeMode_)
        return false;
    // Both must agree: once the host has asked to play, expStatus_ differs and the loop has to go
    // on.
    return curStatus_.load() == kStatusPaused && expStatus_.load() == kStatusPaused;
}

void CFileRender::RunPendingCalls(bool* hadCalls)
{
    // Read before the calls run, because running them takes them off the queue.
    if (hadCalls)
        *hadCalls = CPerformFunction::pendingCount() > 0;
    RunPending();
}

// Decides whether a queued call must wait. A closing player holds nothing, a busy worker or a seek
// holds everything, and otherwise only play, pause and stop can be held.
bool CFileRender::ShouldHold(const std::string& name)
{
    auto decide = [&]() {
        if (uiClose_.load())
            return false;
        if (pending_.load() > 0 || curStatus_.load() == kStatusSeeking)
            return true;
        // Nothing is open to wait for, so the call may run and leave its wish in expStatus_.
        if (openState_.load() != 2)
            return false;
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // These are the names passed to post, so renaming a call there changes what is held here.
        if (lower != "cfilerender::pause" && lower != "cfilerender::play" && lower != "cfilerender::stop")
            return false;
        // Held until the item begins: with llStart 5000, a play at programTime_ 3000 waits. A
        // negative programTime_ skips this test.
        if (programTime_ >= 0 && programTime_ < pp_.llStart && isSeekable())
            return true;
        return !isLoaded(false, false);
    };
    // Remembered for postWait, which then refuses instead of waiting behind a held call.
    heldCalls_ = decide();
    return heldCalls_;
}

} // namespace pellumar

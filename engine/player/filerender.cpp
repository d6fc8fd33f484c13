#include "engine/player/filerender.h"

#include "engine/base/callback.h"
#include "engine/base/threadname.h"
#include "engine/core/programlistrender.h"
#include "engine/masterclock.h"
#include "engine/media/ffplayer.h"
#include "engine/notify.h"
#include "engine/player/filereleases.h"
#include "engine/player/imagedecoder.h"
#include "engine/player/programplay.h"
#include "engine/render/d3drender.h"
#include "engine/routines.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

namespace pellumar {

namespace {

constexpr std::int64_t kWindowLead = 3000;   // a file opens this long before its start
constexpr std::int64_t kBufferingLag = 1000; // a stalled output this far behind starts buffering
constexpr std::int64_t kEnoughBytes = 512000;

bool endsWithNoCase(const std::u16string& s, const char* suffix)
{
    const std::size_t n = std::strlen(suffix);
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

bool contains(const std::u16string& s, const char* part)
{
    return s.find(toUtf16(part)) != std::u16string::npos;
}

std::u16string format(const char* fmt, ...) PELLUMAR_PRINTF(1, 2);
std::u16string format(const char* fmt, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return toUtf16(buffer);
}

} // namespace

int sourceKindForName(const std::u16string& name)
{
    for (const char* ext : {".jpg", ".jpeg", ".bmp", ".png", ".tif", ".tiff", ".ico"})
        if (endsWithNoCase(name, ext))
            return kKindImage;
    return kKindFile;
}

void effectStateFromRecord(const FileItemRecord& r, std::uint8_t* block)
{
    const RenderItemParams& d = r.draw;
    const float params[11] = {d.alpha,    d.bright,   d.contrast,  d.saturation, d.feather, r.third,
                              d.corner,   d.clipLeft, d.clipRight, d.clipTop,    d.clipBottom};
    std::memcpy(block, params, sizeof params);
    std::memset(block + 44, 0, 4);
    std::memcpy(block + 48, &d.sourceQuad, sizeof(PointRect));
    std::memcpy(block + 112, &d.destQuad, sizeof(PointRect));
}

void recordFromEffectState(const std::uint8_t* block, FileItemRecord* r)
{
    float p[11];
    std::memcpy(p, block, sizeof p);
    RenderItemParams& d = r->draw;
    d.alpha = p[0];
    d.bright = p[1];
    d.contrast = p[2];
    d.saturation = p[3];
    d.feather = p[4];
    r->third = p[5];
    d.corner = p[6];
    d.clipLeft = p[7];
    d.clipRight = p[8];
    d.clipTop = p[9];
    d.clipBottom = p[10];
    std::memcpy(&d.sourceQuad, block + 48, sizeof(PointRect));
    std::memcpy(&d.destQuad, block + 112, sizeof(PointRect));
}

// ---------------------------------------------------------------- life

void CFileRender::Event::signal()
{
    std::lock_guard lock(mutex);
    set = true;
    cv.notify_all();
}

bool CFileRender::Event::wait(int ms)
{
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return set; });
}

CFileRender::CFileRender()
    : CBaseObject(u"File")
    , liveClock_(&clockNow)
    , playClock_(&clockNow)
{
    const float alpha = 1.0f;
    std::memcpy(snapshot_.data(), &alpha, sizeof alpha);
    std::memcpy(snapshot_.data() + kEffectVolumeOffset, &volume_, sizeof volume_);
    audio_.SetPlayer(this);
    video_.SetOwner(this);
    worker_ = std::thread([this] { workerLoop(); });
}

CFileRender::~CFileRender()
{
    releaseThumbnails();
    video_.SetRender(nullptr);
}

void CFileRender::workerLoop()
{
    setCurrentThreadName("FileRender");
    workerThreadId_.store(currentThreadId());
    while (!workerStop_.load()) {
        workerQueue_.RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The worker destroys the player; it must not wait for itself.
    const bool counted = releaseCounted_.load();
    worker_.detach();
    delete this;
    if (counted)
        fileReleaseEnded();
}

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

std::uint32_t CFileRender::Release()
{
    const std::uint32_t before = refs_.fetch_sub(1);
    if (before <= 1) {
        ReleaseEx();
        return 0;
    }
    return before - 1;
}

void CFileRender::ReleaseEx()
{
    if (onWorkerThread()) {
        if (hasAudio())
            audio_.Close();
        if (hasVideo())
            video_.MarkClosed();
        destroySource();
        pending_.fetch_sub(1);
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
    if (!releaseCounted_.exchange(true))
        fileReleaseStarted();
    workerQueue_.Post([this] { ReleaseEx(); }, "CFileRender::ReleaseEx");
}

// ---------------------------------------------------------------- helpers

bool CFileRender::onRenderThread() const
{
    return renderThreadId_.load() != 0 && currentThreadId() == renderThreadId_.load();
}

bool CFileRender::onWorkerThread() const
{
    return currentThreadId() == workerThreadId_.load();
}

HRESULT CFileRender::post(std::function<void()> call, const char* name, std::int64_t due)
{
    if (!accepting_.load())
        return S_FALSE;
    CPerformFunction::Post(std::move(call), name, due, false);
    return S_OK;
}

HRESULT CFileRender::postWait(std::function<HRESULT()> call, const char* name)
{
    if (!accepting_.load() || heldCalls_)
        return S_FALSE;
    return runOnRenderThread(*this, std::move(call), name);
}

void CFileRender::postWorker(std::function<void()> call, const char* name)
{
    workerQueue_.Post(std::move(call), name);
}

void CFileRender::notify(int code)
{
    EngineNotification n;
    n.code = static_cast<std::uint32_t>(code);
    n.category = kNotifyFile;
    n.object = static_cast<IOstrevaneFile*>(this);
    n.value = 0;
    NotifyQueue::instance().post(n, true);
}

void CFileRender::setStatus(int status, bool withNotify)
{
    curStatus_.store(status);
    if (status == kStatusSeeking) {
        seekStarted_ = currentFrameTime();
        seekTimedOut_ = false;
    }
    if (withNotify)
        notify(status);
}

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
    if (sourceType_ == kSourceLiveLocal)
        return false;
    const std::u16string n = name();
    for (const char* p : {"http://", "https://", "rtmp://", "rtsp://", "ftp://", "mms://", "NDI:", "DEVICE:",
                          "DECKLINK:"})
        if (contains(n, p))
            return false;
    return true;
}

std::int64_t CFileRender::length(const PLAY_PROPERTY& pp) const
{
    return playLength(pp, measuredDuration_, mediaDuration_);
}

std::int64_t CFileRender::passLength() const
{
    return measuredDuration_ > 0 ? measuredDuration_ : mediaDuration_;
}

// ---------------------------------------------------------------- host operations

HRESULT CFileRender::SetName(const char16_t* name)
{
    traceFormat(this, "CFileRender::SetName", "Name[%s]", toUtf8(name).c_str());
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
    expStatus_.store(kStatusPlaying);
    if (openState_.load() == 2)
        PlayAt(pp_, timelineTime_, execTime);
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
    if (openState_.load() == 2)
        PauseAt(pp_, timelineTime_, execTime);
    traceFormat(this, "CFileRender::Pause", "m_expPlayStatus:%s", "PS_PAUSED");
    return S_OK;
}

HRESULT CFileRender::Stop(std::int64_t execTime)
{
    if (openState_.load() == -2)
        return E_FAIL;
    if (!onRenderThread()) {
        traceFormat(this, "CFileRender::Stop", "llExecTime:%lld, llCorrectTime:%lld", static_cast<long long>(execTime),
                    static_cast<long long>(currentFrameTime()));
        return post([this, execTime] { Stop(execTime); }, "CFileRender::Stop", execTime);
    }
    expStatus_.store(kStatusStopped);
    if (openState_.load() == 2) {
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
    if (uiClose_.load() || !accepting_.load() || sourceKind_ == kKindNone)
        return E_FAIL;
    if (async)
        return OpenEx(nullptr);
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
    uiClose_.store(true);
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
    if (isSeekable()) {
        traceFormat(this, "CFileRender::Seek", "llPos[%ld]", static_cast<long>(position));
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
        if (!activityTest_(activityContext_, this)) {
            if (!keepOpen_ && openState_.load() == 2)
                Close();
            uiClose_.store(false);
            return S_OK;
        }
        if (openState_.load() != 2) {
            uiClose_.store(false);
            openAsync();
        }
    }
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
    if (number == seekSeq_.load() && curStatus_.load() != kStatusSeeking) {
        seekPos_ = position;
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
    *position = position_ < 0 ? 0 : position_;
    return S_OK;
}

HRESULT CFileRender::GetDuration(std::int64_t* duration)
{
    if (!duration)
        return E_POINTER;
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
    if (videoWidth_ == 0)
        return E_FAIL;
    if (width)
        *width = videoWidth_;
    if (height)
        *height = videoHeight_;
    if (third)
        std::memcpy(third, &videoThird_, sizeof(float));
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
    std::memcpy(snapshot_.data() + kEffectVolumeOffset, &volume_, sizeof volume_);
    return S_OK;
}

HRESULT CFileRender::SetHardwareDecoding(std::int32_t enable)
{
    if (!onRenderThread()) {
        traceFormat(this, "CFileRender::SetHardwareDecoding", "Enable[%d]", enable);
        return post([this, enable] { SetHardwareDecoding(enable); }, "CFileRender::SetHardwareDecoding");
    }
    hardwareDecoding_ = enable != 0;
    return S_OK;
}

HRESULT CFileRender::GetInfoText(BSTR* text)
{
    if (!text)
        return E_POINTER;
    if (openState_.load() != 2)
        return S_FALSE;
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

void CFileRender::openPreparation()
{
    uiClose_.store(false);
    if (curStatus_.load() == kStatusOpenFailed)
        curStatus_.store(kStatusReady);
    if (openState_.load() == -2)
        openState_.store(0);
}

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
    bool local = true;
    for (const char* prefix : {"http://", "https://", "rtmp://", "rtsp://", "ftp://", "mms://", "NDI:", "DEVICE:",
                               "DECKLINK:"})
        if (contains(p, prefix))
            local = false;
    std::error_code ec;
    if (local && !std::filesystem::exists(std::filesystem::path(toUtf8(p)), ec)) {
        const int state = openState_.load();
        if (state == 1 || state == 2 || pending_.load() > 0 || source_) {
            // Whatever the player still has open is closed first, so that the
            // failed open leaves no source behind; the failure is set after it.
            post(
                [this] {
                    if (openState_.load() != -1 && openState_.load() != -2)
                        CloseEx(nullptr);
                    pending_.fetch_add(1);
                    postWorker(
                        [this] {
                            openState_.store(-2);
                            curStatus_.store(kStatusOpenFailed);
                            pending_.fetch_sub(1);
                        },
                        "CFileRender::OpenFailed");
                },
                "CFileRender::OpenFile");
        } else {
            openState_.store(-2);
            curStatus_.store(kStatusOpenFailed);
        }
        return E_FAIL;
    }
    // The name is copied: the caller's text need not outlive the call.
    return post([this, p] { OpenFile(p.c_str()); }, "CFileRender::OpenFile");
}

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

HRESULT CFileRender::OpenMemoryImage(const char16_t* name, std::int32_t width, std::int32_t height, std::int32_t live,
                                     std::int32_t push)
{
    const std::u16string n = name ? name : u"";
    if (!onRenderThread()) {
        traceFormat(this, "CFileRender::OpenMemoryImage", "Name[%s] widht[%d] height[%d] Live[%d] PushMode[%d]",
                    toUtf8(n).c_str(), width, height, live, push);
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

HRESULT CFileRender::GetFullInfo(FILE_INFO* info)
{
    if (!onRenderThread())
        return postWait([this, info] { return GetFullInfo(info); }, "CFileRender::GetFullInfo");
    if (source_ && info)
        source_->GetFileInfo(info);
    return S_OK;
}

HRESULT CFileRender::SetStream(std::int32_t videoIndex, std::int32_t audioIndex)
{
    traceFormat(this, "CFileRender::SetStream", "videoIndex[%d] AudioIndex[%d]", videoIndex, audioIndex);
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
        const std::int64_t end = pp_.llStart + pp_.llPlayTime;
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
    keepOpen_ = keep != 0;
    return S_OK;
}

HRESULT CFileRender::GetAudioVolume(std::int32_t* volume)
{
    if (!onRenderThread()) {
        trace(this, "CFileRender::GetAudioVolume");
        return postWait([this, volume] { return GetAudioVolume(volume); }, "CFileRender::GetAudioVolume");
    }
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
    if (hasAudio() && volume >= 0)
        audio_.SetVolume(volume);
    return S_OK;
}

void CFileRender::SetAudioEnabled(bool on)
{
    audioEnabled_ = on;
    audio_.SetMute(!on);
}

void CFileRender::SetVideoEnabled(bool on)
{
    videoEnabled_ = on;
    video_.SetEnabled(on);
}

void CFileRender::ShiftClocks(std::int64_t delta)
{
    playClock_.Shift(delta);
    if (isLive())
        liveClock_.Shift(delta);
}

bool CFileRender::AttachItem(IFileItem* item)
{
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
    // The output is kept; the audio goes to it once encoder outputs take audio
    // samples (an output that is no sample sink gets none).
    encodeOutput_ = output;
    audio_.SetEncodeOutput(stream, nullptr);
    return S_OK;
}

HRESULT CFileRender::SetEncodeOffset(std::int64_t ms)
{
    encodeOffset_ = ms;
    return S_OK;
}

void CFileRender::StartAudioEncode(int waitMode, std::int64_t len)
{
    waitMode_ = waitMode;
    encodeMode_ = true;
    encodeTotal_ = 0;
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

void CFileRender::RunPendingCalls(bool* hadCalls)
{
    if (hadCalls)
        *hadCalls = CPerformFunction::pendingCount() > 0;
    RunPending();
}

bool CFileRender::ShouldHold(const std::string& name)
{
    auto decide = [&]() {
        if (uiClose_.load())
            return false;
        if (pending_.load() > 0 || curStatus_.load() == kStatusSeeking)
            return true;
        if (openState_.load() != 2)
            return false;
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower != "cfilerender::pause" && lower != "cfilerender::play" && lower != "cfilerender::stop")
            return false;
        if (programTime_ >= 0 && programTime_ < pp_.llStart && isSeekable())
            return true;
        return !isLoaded(false, false);
    };
    heldCalls_ = decide();
    return heldCalls_;
}

// ---------------------------------------------------------------- open and close

void CFileRender::openAsync()
{
    traceFormat(this, "CFileRender::Open", "bAsync[%d] iSrc[%d]", 1, 0);
    Open(1);
}

HRESULT CFileRender::OpenEx(EventPtr event)
{
    if (onWorkerThread()) {
        openOnWorker(std::move(event));
        return openState_.load() == 2 ? S_OK : E_FAIL;
    }
    if (onRenderThread()) {
        if (openState_.load() == 1)
            return S_OK;
        openState_.store(1);
        pending_.fetch_add(1);
        postWorker([this, event] { OpenEx(event); }, "CFileRender::OpenEx");
        return S_OK;
    }
    return post([this, event] { OpenEx(event); }, "CFileRender::OpenEx");
}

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

void CFileRender::openOnWorker(EventPtr event)
{
    traceFormat(this, "CFileRender::OpenEx", "m_curPlayStatus:%s", "PS_OPENING");
    setStatus(kStatusOpening);
    const std::u16string n = name();
    bool opened = false;
    CBaseInputSource* source = nullptr;
    if (sourceFactory_) {
        source = sourceFactory_(sourceKind_);
    } else if (sourceKind_ == kKindFile) {
        source = new FFPlayer;
    } else if (sourceKind_ == kKindImage) {
        source = new CImageDecoder;
    }
    if (source && source->Init()) {
        source_ = source;
        source->SetPlayer(this);
        if (auto* reader = dynamic_cast<FFPlayer*>(source)) {
            reader->SetOwnerThreads(workerThreadId_.load(), renderThreadId_.load());
            reader->SetHardwareDecoding(hardwareDecoding_);
            opened = reader->Open(n.c_str());
        } else if (auto* image = dynamic_cast<CImageDecoder*>(source)) {
            image->SetHardwareDecoding(hardwareDecoding_);
            opened = image->Open(n.c_str());
        } else if (sourceFactory_) {
            opened = source->IsOpened();
        }
    } else if (source) {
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
    }
    justOpened_ = true;
    const bool seekNow = openState_.load() == 2 && isSeekable() && (pp_.iUseRange || pp_.llStart < programTime_);
    const std::int64_t seekTo = timelineTime_;
    pending_.fetch_sub(1);
    if (seekNow)
        Seek(seekTo, 0);
}

bool CFileRender::connectOutputs()
{
    source_->SetCallback(callback_);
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
                video_.SetAudioOnly(IsAudioOnly());
                videoWidth_ = w;
                videoHeight_ = h;
                videoThird_ = third;
            } else {
                videoQueue_ = nullptr;
            }
        } else {
            videoQueue_ = nullptr;
        }
    }
    if (!audioQueue_ && !videoQueue_)
        return false;
    source_->EnableStream(videoQueue_ != nullptr, audioQueue_ != nullptr);
    source_->SetOwner(this);
    SetVideoEnabled(videoEnabled_);
    SetAudioEnabled(audioEnabled_);
    return true;
}

HRESULT CFileRender::CloseEx(EventPtr event)
{
    if (onWorkerThread()) {
        traceFormat(this, "CFileRender::CloseEx", "m_curPlayStatus:%s", "PS_CLOSING");
        setStatus(kStatusClosing);
        if (hasAudio())
            audio_.Close();
        destroySource();
        openState_.store(0);
        ResetOutputs(false, true);
        setStatus(kStatusClosed);
        playClock_.Restart(0);
        if (isLive())
            liveClock_.Restart(0);
        liveStart_ = 3;
        pending_.fetch_sub(1);
        if (event)
            event->signal();
        traceFormat(this, "CFileRender::CloseEx", "m_curPlayStatus:%s", "PS_CLOSED");
        return S_OK;
    }
    if (onRenderThread()) {
        if (openState_.load() != -1) {
            openState_.store(-1);
            pending_.fetch_add(1);
            if (hasVideo())
                video_.Close();
            postWorker([this, event] { CloseEx(event); }, "CFileRender::CloseEx");
        }
        return S_OK;
    }
    if (curStatus_.load() == kStatusOpening && source_ && isLive())
        source_->Abort();
    return post([this, event] { CloseEx(event); }, "CFileRender::CloseEx");
}

// ---------------------------------------------------------------- frame cycle

void CFileRender::computeSegment()
{
    if (pp_.iUseRange) {
        segStart_ = pp_.llIn;
        segEnd_ = pp_.llOut;
        return;
    }
    segStart_ = 0;
    segEnd_ = mediaDuration_ > 0 ? mediaDuration_ : 0;
    if (measuredDuration_ > 0 && measuredDuration_ <= segEnd_)
        segEnd_ = measuredDuration_;
    if (pp_.llPlayTime > 0 && pp_.llPlayTime < segEnd_)
        segEnd_ = pp_.llPlayTime;
}

bool CFileRender::effectStep(IFileItem* item, FileItemRecord* record, bool withEffects)
{
    if (!callback_ || !withEffects || !record)
        return false;
    std::array<std::uint8_t, kEffectBlockBytes> block = snapshot_;
    effectStateFromRecord(*record, block.data());
    const PLAY_PROPERTY savedPP = record->playProperty;
    const std::array<std::uint8_t, kEffectBlockBytes> built = block;
    callback_->OnRenderEffectEvent(item->hostItem(), timelineTime_, block.data());
    if (std::memcmp(block.data(), built.data(), kEffectStateBytes) != 0) {
        item->setEffectState(block.data());
        recordFromEffectState(block.data(), record);
    }
    const bool changed = item->applyPendingChanges();
    snapshot_ = block;
    item->applyEffectChanges();
    record->playProperty = savedPP;
    std::int32_t v = volume_;
    std::memcpy(&v, snapshot_.data() + kEffectVolumeOffset, sizeof v);
    volume_ = v;
    if (pending_.load() == 0 && hasAudio() && audio_.GetVolume() != volume_ && volume_ != -1
        && (!playComplete_ || isSeekable()))
        audio_.SetVolume(volume_);
    return changed;
}

void CFileRender::Render(IFileItem* item, std::int64_t time, bool seeking, bool enabled, FileItemRecord* record,
                         bool* changed, std::int64_t renderTime, std::int64_t framePeriod)
{
    bool ch = changed ? *changed : false;
    FileItemRecord local;
    if (!record)
        record = &local;
    if (item) {
        const bool stepped = effectStep(item, record, enabled);
        if (!ch)
            ch = stepped;
        if (!ch)
            ch = item->effectsAnimate(sourceKind_ == kKindImage && curStatus_.load() != kStatusPaused);
    }
    // While the worker opens, closes or handles a device loss, the player is its.
    if (pending_.load() > 0) {
        if (changed)
            *changed = ch;
        return;
    }
    if (renderedThisFrame_ == 0) {
        renderedThisFrame_ = 1;
        presentedThisFrame_ = false;
    } else if (isSeekable()) {
        if (changed)
            *changed = ch;
        return;
    }
    if (!item) {
        if (isSeekable()) {
            if (changed)
                *changed = ch;
            return;
        }
        if (hasAudio())
            audio_.SetMute(true);
    } else {
        if (isLive() && audioEnabled_ && hasAudio() && audio_.IsMuted())
            audio_.SetMute(false);
        programTime_ = time;
    }
    if (isLive())
        mediaTime_ = liveClock_.GetTime(false);
    timelineTime_ = programTime_ < 0 ? playClock_.GetTime(false) : time;

    if (!item) {
        record->playProperty = PLAY_PROPERTY{};
        record->playProperty.llPlayTime = 2147483647;
    } else if (std::memcmp(&record->playProperty, &pp_, sizeof(PLAY_PROPERTY)) != 0) {
        UpdatePlayProperty(record->playProperty);
    }

    if (openState_.load() == 2 && pending_.load() == 0) {
        if (infoRequested_.load() && item) {
            buildInfoText();
            infoRequested_.store(false);
        }
        if (hasAudio())
            lastAudible_.store(audio_.lastAudiblePosition());
        bool shown = false;
        if (!IsAudioOnly() && !presentedThisFrame_) {
            if (!isLive())
                mediaTime_ = (position_ >= loopOffset_ ? position_ - loopOffset_ : position_) + segStart_;
            Present(position_, mediaTime_, record, seeking, &shown, renderTime, framePeriod);
            if (shown)
                presentedThisFrame_ = true;
        }
        if (!ch)
            ch = item ? shown : false;
    }

    UpdateStatus(timelineTime_, item, record);

    if (openState_.load() == 2 && pending_.load() == 0) {
        const std::int64_t start = pp_.llStart;
        const std::int64_t len = length(pp_);
        if (driven() || curStatus_.load() > kStatusOpenFailed) {
            if (playComplete_ && pp_.iPlayMode != 0) {
                position_ = start + len;
            } else {
                const std::int64_t e = driven() ? programTime_ - start : playClock_.GetTime(false);
                position_ = std::min(start + len, e);
            }
        } else {
            position_ = 0;
        }
    }
    if (changed)
        *changed = ch;
}

void CFileRender::Present(std::int64_t position, std::int64_t mediaTime, FileItemRecord* record, bool seeking,
                          bool* changed, std::int64_t, std::int64_t)
{
    const int status = curStatus_.load();
    if (status == kStatusOpenFailed || status == kStatusBuffering)
        return;
    if (isSeekable() && sourceKind_ != kKindImage && encodeMode_ && waitMode_ == 1) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (!video_.HasFrames(true) && !playComplete_ && curStatus_.load() == kStatusPlaying && waitMode_ == 1
               && encodeMode_ && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
    PLAY_PROPERTY pp = record->playProperty;
    pp.llPlayTime = length(pp);
    video_.UpdateFrame(position, mediaTime, &pp, loopOffset_, seeking, changed);
    if (video_.HasFrames(true)) {
        videoWidth_ = video_.GetWidth() > 0 ? video_.GetWidth() : videoWidth_;
        videoHeight_ = video_.GetHeight() > 0 ? video_.GetHeight() : videoHeight_;
    }
}

void CFileRender::endTests(const PLAY_PROPERTY& pp, std::int64_t a, std::int64_t start, std::int64_t len,
                           bool* audioEnd, bool* videoEnd)
{
    bool ae = !audioAllowed_ || !hasAudio();
    if (!ae) {
        if (isLive() || pp.iUseRange)
            ae = a >= start + len;
        else
            ae = audio_.IsEndOfStream();
    }
    bool ve = !hasVideo();
    if (!ve) {
        if (isLive())
            ve = a >= start + len;
        else
            ve = video_.IsVideoEnded() && a >= start + loopOffset_ - pp.llIn + video_.GetMaxEnd();
    }
    *audioEnd = ae;
    *videoEnd = ve;
}

bool CFileRender::isLoaded(bool audioEnd, bool videoEnd)
{
    bool answer = true;
    if (loadState_ == -1 || seekTimedOut_) {
        answer = true;
    } else if (driven() && (programTime_ < pp_.llStart - kWindowLead || programTime_ > pp_.llStart + pp_.llPlayTime)) {
        answer = true;
    } else if (pending_.load() > 0 || openState_.load() != 2) {
        answer = openState_.load() == -2;
    } else if (isSeekable()) {
        if (IsAudioOnly() && audioAllowed_ && !audioEnd && !audio_.HasData())
            answer = false;
        else if (hasVideo() && !videoEnd && !video_.HasFrames(true))
            answer = false;
    }
    lastLoaded_ = answer;
    return answer;
}

bool CFileRender::bufferingReady(bool audioEnd, bool videoEnd)
{
    int vb = -1, ab = -1;
    if (source_)
        source_->GetBufferedBytes(&vb, &ab);
    if (hasAudio() && audioAllowed_) {
        if (audioEnd)
            return true;
        if (!audio_.HasData())
            return false;
    }
    if (hasVideo()) {
        if (videoEnd)
            return true;
        if (!video_.HasFrames(false))
            return false;
    }
    queuedData_ = (vb > 0 ? vb : 0) + (ab > 0 ? ab : 0);
    if (queuedData_ < kEnoughBytes && !(source_ && source_->HasEnoughData()))
        return false;
    return true;
}

void CFileRender::UpdateStatus(std::int64_t a, IFileItem* item, FileItemRecord* record)
{
    if (pending_.load() > 0)
        return;
    const PLAY_PROPERTY pp = record->playProperty;
    const std::int64_t start = pp.llStart;
    const std::int64_t len = length(pp);

    // Automatic open.
    if (!source_ && sourceKind_ != kKindNone && openState_.load() == 0) {
        const bool localFile = sourceKind_ == kKindImage || (sourceKind_ == kKindFile && isLocalName());
        if (localFile) {
            if (item && (!driven() || (start - kWindowLead <= a && a < start + len)))
                openAsync();
        } else if (keepOpen_) {
            openAsync();
        } else if (item) {
            if (driven()) {
                if (activityTest_ && activityTest_(activityContext_, this))
                    openAsync();
            } else if (start <= a && a < start + len) {
                openAsync();
            }
        }
        return;
    }
    if (openState_.load() != 2)
        return;

    bool audioEnd = false, videoEnd = false;
    endTests(pp, a, start, len, &audioEnd, &videoEnd);
    const bool bothEnded = audioEnd && videoEnd;

    if (isLoaded(audioEnd, videoEnd)) {
        loadState_ = 1;
    } else if (loadState_ == 0 && openTime_ != 0 && currentFrameTime() - openTime_ > kLoadTimeout) {
        writeLog("[File：%p] not loaded %lld ms after its open: counted as loaded", static_cast<void*>(this),
                 static_cast<long long>(kLoadTimeout));
        loadState_ = -1;
    }

    if (isLive()) {
        if (!item && liveStart_ == 0) {
            if (source_)
                source_->Play();
            video_.Play();
            liveStart_ = 1;
        } else if (liveStart_ == 1 && loadState_ != 0) {
            liveClock_.Start(0);
            liveStart_ = 2;
        }
    }

    if (justOpened_) {
        if (hasAudio())
            audio_.Pause();
        if (hasVideo())
            video_.Pause();
        if (source_)
            source_->Play();
        justOpened_ = false;
    }

    int status = curStatus_.load();
    if (status == kStatusPlaying && bothEnded && measuredDuration_ == -1) {
        const std::int64_t measured = IsAudioOnly() ? audio_.GetHighestEndTime() : video_.GetMaxEnd();
        if (measured != 0) {
            measuredDuration_ = measured;
            computeSegment();
        }
    }
    if (status == kStatusOpened && expStatus_.load() == kStatusPlaying && 0 < start && start <= a) {
        PlayAt(pp, a, 0);
        return;
    }
    if ((status == kStatusPlaying || status == kStatusBuffering) && pp.iPlayMode != 0) {
        if (isSeekable() && !driven() && !pp.iUseRange && pp.iPlayMode != 1) {
            if (pp.iPlayMode == 2 && (bothEnded || a >= start + len) && loopIndex_ >= pp.llLoopCount - 1)
                PlayComplete();
        } else if (a >= start + len) {
            PlayComplete();
        }
    }

    // Buffering of network sources.
    if (isNetwork()) {
        status = curStatus_.load();
        if (status == kStatusBuffering) {
            if (!playComplete_ && sourceKind_ != kKindImage) {
                if (!bufferingReady(audioEnd, videoEnd))
                    return;
                if (expStatus_.load() == kStatusPaused)
                    PauseAt(pp, a, 0);
                else if (expStatus_.load() == kStatusPlaying)
                    PlayAt(pp, a, 0);
            }
        } else if (status != kStatusSeeking && status != kStatusPausing && !playComplete_
                   && sourceKind_ != kKindImage && source_ && source_->IsStarving()) {
            const bool audioLags = hasAudio() && audioAllowed_ && !audioEnd && audio_.GetAudioLag() > kBufferingLag;
            const bool videoLags = hasVideo() && !videoEnd && video_.GetClockLead() > kBufferingLag;
            if (audioLags || videoLags) {
                if (hasAudio())
                    audio_.Pause();
                if (hasVideo())
                    video_.Pause();
                if (isLive())
                    playClock_.Pause(0);
                setStatus(kStatusBuffering);
                return;
            }
        }
    }
    if (isLive())
        return;

    status = curStatus_.load();
    if (status == kStatusPlaying && !rangeInUse_) {
        if (videoEnd && hasAudio() && !IsAudioOnly()) {
            if (!audioEnd) {
                if (!audioDiscarding_) {
                    audio_.SetDiscard(true);
                    audioDiscarding_ = true;
                }
            } else {
                audioDiscarding_ = false;
            }
        }
        if (!bothEnded)
            return;
        lastSeekExec_ = playClock_.ToMasterTime(a);
        playClock_.Pause(lastSeekExec_);
        setStatus(kStatusLooped);
        const std::int64_t pass = passLength();
        loopOffset_ += pass;
        ++loopIndex_;
        if (encodeMode_) {
            encodeTotal_ += pass;
            audio_.SetEncodeOffset(encodeOffset_ + encodeTotal_);
        }
        ResetOutputs(false, pp.iPlayMode == 0);
        setStatus(kStatusSeeking);
        return;
    }
    if (status == kStatusPlaying && rangeInUse_) {
        const std::int64_t s = start < 0 ? 0 : start;
        const std::int64_t e = std::min(a, s + len);
        const std::int64_t seg = segEnd_ - segStart_;
        if (e >= s && seg > 0 && segStart_ >= 0 && segEnd_ > 0) {
            std::int64_t v = (e - s) / seg;
            if (!pp.iUseRange && !bothEnded && loopIndex_ < v)
                --v;
            const std::int64_t u = v > 0 ? v * seg : 0;
            if (v == loopIndex_)
                return;
            loopIndex_ = static_cast<int>(v);
            loopOffset_ = u;
            lastSeekExec_ = playClock_.ToMasterTime(a);
            setStatus(kStatusLooped);
            ResetOutputs(true, pp.iPlayMode == 0);
            if (encodeMode_) {
                encodeTotal_ += seg;
                audio_.SetEncodeOffset(encodeOffset_ + encodeTotal_);
            }
            SeekFile(0, pp.iPlayMode == 0 ? 0 : a, lastSeekExec_);
        }
        return;
    }
    if (status == kStatusPaused && pp.iStopAtEnd == 1) {
        if (isSeekable() && sourceKind_ == kKindFile && !IsAudioOnly() && pp.iPlayMode != 0 && !playComplete_
            && video_.IsVideoEnded() && len - position_ < segEnd_ - segStart_)
            PlayComplete();
        return;
    }
    if (status == kStatusSeeking) {
        if (!playComplete_) {
            const bool pendingSeek = (hasAudio() && audioAllowed_ && !audio_.IsSeekDone())
                                     || (hasVideo() && !video_.IsSeekDone());
            if (pendingSeek) {
                // An output that never reports its seek done must not hold the
                // player (and the calls queued behind it) for ever.
                if (seekStarted_ == 0 || currentFrameTime() - seekStarted_ <= kSeekTimeout)
                    return;
                writeLog("[File：%p] seek not done after %lld ms: given up", static_cast<void*>(this),
                         static_cast<long long>(kSeekTimeout));
                seekTimedOut_ = true;
            }
        }
        if (a < start - kWindowLead) {
            setStatus(kStatusOpened);
        } else if (a < start + len) {
            const int expected = expStatus_.load();
            if (expected == kStatusStopped) {
                setStatus(kStatusStopped);
                expStatus_.store(kStatusPaused);
            } else if (expected == kStatusPlaying) {
                if (encodeMode_ && hasAudio() && audioAllowed_) {
                    std::int64_t limit = pp.iUseRange ? std::min(len - a, pp.llOut - pp.llIn) : passLength();
                    audio_.StartEncode(nullptr, limit);
                }
                PlayAt(pp, a, lastSeekExec_);
            } else {
                PauseAt(pp, a, lastSeekExec_);
            }
        } else if (expStatus_.load() == kStatusPlaying) {
            PlayComplete();
        }
    }
}

bool CFileRender::openBeforePlay(const PLAY_PROPERTY& pp, std::int64_t a)
{
    if (source_)
        return false;
    if (curStatus_.load() == kStatusOpening)
        return true;
    if (pp.llStart < 1 || pp.llStart <= a || a >= pp.llStart - kWindowLead) {
        openAsync();
        return true;
    }
    return false;
}

void CFileRender::PlayAt(const PLAY_PROPERTY& pp, std::int64_t a, std::int64_t execTime)
{
    if (pp.iPlayMode != 0 && a >= pp.llStart + length(pp)) {
        notify(kStatusPlaying);
        return;
    }
    if (openBeforePlay(pp, a))
        return;
    setStatus(kStatusPlaying);
    if (hasAudio() && audioAllowed_)
        audio_.Play();
    if (hasVideo())
        video_.Play();
    playClock_.Start(execTime);
    if (isLive())
        liveClock_.Start(execTime);
    if (source_)
        source_->Play();
}

void CFileRender::PauseAt(const PLAY_PROPERTY& pp, std::int64_t a, std::int64_t execTime)
{
    if (openBeforePlay(pp, a))
        return;
    setStatus(kStatusPaused);
    playClock_.Pause(execTime);
    if (isLive()) {
        liveClock_.Start(execTime);
        if (hasAudio())
            audio_.Play();
        if (hasVideo())
            video_.Play();
    } else {
        if (hasAudio())
            audio_.Pause();
        if (hasVideo())
            video_.Pause();
    }
    if (source_)
        source_->Play();
}

void CFileRender::PlayComplete()
{
    if (playComplete_)
        return;
    playComplete_ = true;
    video_.SetOutOfRange(true);
    PauseAt(pp_, timelineTime_, 0);
    writeLog("***********Notify File Play Complete, File Name = %s", toUtf8(name()).c_str());
    setStatus(kStatusPlayComplete);
    if (!driven()) {
        if (isLive() && hasAudio()) {
            savedVolume_ = audio_.GetVolume();
            audio_.SetVolume(0);
        }
        return;
    }
    if (encodeMode_)
        return;
    if (isLive() && (keepOpen_ || !activityTest_ || activityTest_(activityContext_, this)))
        return;
    Close();
    uiClose_.store(false);
}

void CFileRender::ResetOutputs(bool seek, bool resetCounters)
{
    video_.ResetParams(seek);
    if (hasAudio() && audioAllowed_)
        audio_.ResetParams(seek);
    if (resetCounters) {
        playClock_.SetStartTime(0);
        loopIndex_ = 0;
        loopOffset_ = 0;
    }
    if (isLive())
        playClock_.Restart(0);
    renderCounter_ = 0;
    seekPos_ = 0;
}

void CFileRender::SeekToTime(std::int64_t a, std::int64_t execTime)
{
    if (pp_.iKeepProgress != 0)
        return;
    const std::int64_t s = pp_.llStart < 0 ? 0 : pp_.llStart;
    const std::int64_t len = length(pp_);
    if (a >= s) {
        if (a >= s + len) {
            PlayComplete();
            return;
        }
        if (source_) {
            const std::int64_t e = std::min(a, s + len);
            const std::int64_t seg = segEnd_ - segStart_;
            std::int64_t o = a;
            if (seg > 0 && e - s >= 0 && segStart_ >= 0 && segEnd_ > 0) {
                loopIndex_ = static_cast<int>((e - s) / seg);
                o = (e - s) % seg;
                loopOffset_ = loopIndex_ >= 1 ? loopIndex_ * seg : 0;
            } else {
                loopIndex_ = 0;
                loopOffset_ = 0;
            }
            if (pp_.iPlayMode == 0) {
                const std::int64_t duration = passLength();
                if (duration > 0 && a >= duration) {
                    ResetOutputs(true, true);
                    a = 0;
                }
            }
            SeekFile(o, a, execTime);
            return;
        }
    } else if ((a < 0 || a >= s - kWindowLead) && source_) {
        ResetOutputs(true, true);
        SeekFile(0, a, execTime);
        return;
    } else if (a >= 0 && a < s - kWindowLead) {
        if (source_) {
            Close();
            uiClose_.store(false);
        }
        return;
    }
    if (!source_ && curStatus_.load() != kStatusOpening) {
        uiClose_.store(false);
        openAsync();
    }
}

void CFileRender::SeekFile(std::int64_t offset, std::int64_t a, std::int64_t execTime)
{
    ApiTrace t("CFileRender::SeekFile", this, "FilePos[%ld]", static_cast<long>(offset));
    if (!isSeekable())
        return;
    if (pp_.iUseRange)
        offset += pp_.llIn;
    playComplete_ = false;
    video_.SetOutOfRange(false);
    const int status = curStatus_.load();
    if (status != kStatusPausing && status != kStatusPaused)
        PauseAt(pp_, a, execTime);
    playClock_.Seek(a, execTime);
    video_.Pause();
    if (hasAudio())
        audio_.Pause();
    video_.Seek(offset);
    if (hasAudio()) {
        if (audioDiscarding_ && !IsAudioOnly()) {
            audio_.SetDiscard(false);
            audioDiscarding_ = false;
        }
        audio_.Seek(offset);
    }
    if (source_)
        source_->Seek(offset);
    setStatus(kStatusSeeking);
}

void CFileRender::UpdatePlayProperty(const PLAY_PROPERTY& pp)
{
    if (pending_.load() > 0) {
        pp_ = pp;
        return;
    }
    const PLAY_PROPERTY old = pp_;
    if (source_) {
        source_->SetPlayProperty(&pp);
        if (isSeekable()) {
            rangeInUse_ = pp.iUseRange != 0;
            source_->SetLoopCount(rangeInUse_ ? 1 : 0);
        }
    }
    const std::int64_t s0 = segStart_, e0 = segEnd_;
    if (pp.iPlayMode == old.iPlayMode) {
        pp_ = pp;
        computeSegment();
        pp_ = old;
    }
    const std::int64_t ln = length(pp), lo = length(old);
    if (sourceKind_ == kKindImage)
        mediaDuration_ = ln;
    if (lo < ln && playComplete_) {
        playComplete_ = false;
        video_.SetOutOfRange(false);
        if (!driven() && isSeekable()) {
            pp_ = pp;
            if (curStatus_.load() != kStatusPaused)
                PlayAt(pp, timelineTime_, 0);
            return;
        }
    }
    bool reposition = false;
    if (pp.iPlayMode == old.iPlayMode && (driven() || old.iUseRange || pp.iUseRange)) {
        std::int64_t t = 0;
        if (driven())
            t = programTime_;
        else
            GetCurrentPosition(&t);
        const std::int64_t s1 = segStart_, e1 = segEnd_;
        bool decided = false;
        if (old.llStart <= t && t <= old.llStart + lo) {
            decided = true;
            if (driven() || pp.iPlayMode == 0 || loopIndex_ < 1) {
                const bool inBoth = t >= s1 && t < e1 && t >= s0 && t < e0;
                reposition = !(pp.llStart == old.llStart && s1 == s0 && (e1 == e0 || inBoth));
            } else {
                reposition = !(pp.llStart == old.llStart && s1 == s0 && e1 == e0);
            }
        }
        if (!reposition && driven()) {
            (void)decided;
            const bool inOld = old.llStart - kWindowLead <= t && t <= old.llStart + old.llPlayTime;
            const bool inNew = pp.llStart - kWindowLead <= t && t <= pp.llStart + pp.llPlayTime;
            reposition = inOld != inNew;
        }
    }
    pp_ = pp;
    if (isLive()) {
        mediaDuration_ = ln;
        if (driven() && activityTest_) {
            const bool active = activityTest_(activityContext_, this);
            if (active && openState_.load() != 2) {
                uiClose_.store(false);
                openAsync();
            } else if (!active && openState_.load() == 2 && !keepOpen_) {
                Close();
                uiClose_.store(false);
            }
        }
        return;
    }
    if (reposition && source_) {
        const std::int64_t exec = playClock_.ToMasterTime(timelineTime_);
        SeekToTime(timelineTime_, exec);
    }
}

int CFileRender::EndFrame()
{
    const int was = renderedThisFrame_;
    if (was == 1)
        renderedThisFrame_ = 0;
    return was;
}

// ---------------------------------------------------------------- drawing

void CFileRender::Draw(IFileItem*, std::int64_t time, FileItemRecord* record)
{
    const int state = openState_.load();
    if ((state != 2 && state != -2) || pending_.load() > 0 || !record || !render_)
        return;
    ++renderCounter_;
    RenderItemParams params = record->draw;
    if (params.aspect == 0 && videoHeight_ > 0)
        params.aspect = static_cast<float>(videoWidth_) * (videoThird_ > 0 ? videoThird_ : 1.0f)
                        / static_cast<float>(videoHeight_);
    if (hasAudio() && record->audioVolume != -1 && audio_.GetVolume() != record->audioVolume)
        audio_.SetVolume(record->audioVolume);
    auto* texture = static_cast<VideoTexture*>(video_.currentTexture());
    if (!texture || !videoEnabled_)
        return;
    params.sourceWidth = texture->sourceWidth;
    params.sourceHeight = texture->sourceHeight;
    // Full-range pictures (RGB, full-range YUV converted on decoding) are drawn without level expansion.
    if (!video_.limitedRange())
        params.expandRange = 0;
    // Source quadrilateral left empty: the whole picture.
    const PointRect& sq = params.sourceQuad;
    if (sq.topRight.x == 0 && sq.bottomRight.x == 0 && sq.bottomLeft.y == 0 && sq.bottomRight.y == 0)
        params.sourceQuad = PointRect{{0, 0},
                                      {double(texture->width), 0},
                                      {0, double(texture->height)},
                                      {double(texture->width), double(texture->height)}};
    bool drawn = false;
    auto* d3d = dynamic_cast<CD3DRenderEx*>(render_.get());
    bool anyEffect = false;
    for (const EffectPass& p : record->effects)
        anyEffect = anyEffect || p.enabled;
    if (d3d && anyEffect && record->effectBuffers) {
        // Each drawn frame starts the chain again from the picture.
        record->effectBuffers->restart = true;
        const auto clock = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
        drawn = runEffectChain(*d3d, *record->effectBuffers, texture, params, record->effects, record->twoD, clock);
    } else {
        drawn = render_->DrawVideoTexture(texture, &params, record->twoD);
    }
    (void)time;
    if (drawn)
        video_.MarkShown();
    if (video_.GetWidth() > 0 && video_.GetHeight() > 0) {
        pictureWidth_ = video_.GetWidth();
        pictureHeight_ = video_.GetHeight();
    }
}

void CFileRender::SetRender(std::shared_ptr<IVideoRender> render)
{
    render_ = std::move(render);
    sink_ = std::make_unique<RendererFrameSink>(render_);
    video_.SetRender(sink_.get());
}

// ---------------------------------------------------------------- statistics

void CFileRender::buildInfoText()
{
    std::u16string t;
    const RenderStatistics& loop = renderStatistics();
    const std::int64_t clock = loop.renderClock.load();
    t += format("%-15s = %lld\r\n", "RenderClock", static_cast<long long>(clock != 0 ? clock : currentFrameTime()));
    t += format("%-15s = %d(ms)\r\n", "MaxRTotalTime/s", loop.maxFrameMs.load());
    t += format("%-15s = %d(ms)\r\n", "MaxRShowTime/s", loop.maxShowMs.load());
    t += format("%-15s = %0.3f\r\n", "FPS", static_cast<double>(loop.fps.load()));
    t += format("%-15s = %lld\r\n", "RenderTimes", static_cast<long long>(renderCounter_));
    t += format("%-15s = %lld\r\n", "AsyncRefCount", static_cast<long long>(pending_.load()));
    t += format("%-15s = (%lld_%lld-%lld_%lld)\r\n", "PlayProperty", static_cast<long long>(pp_.llStart),
                static_cast<long long>(pp_.llIn), static_cast<long long>(pp_.llOut),
                static_cast<long long>(pp_.llPlayTime));
    t += format("%-15s = %s\r\n", "PlayStatus", playStatusNameA(curStatus_.load()));
    t += format("%-15s = (%d_%lld_%ld)\r\n", "PlayLoop", pp_.iLoop, static_cast<long long>(pp_.llLoopCount),
                static_cast<long>(loopIndex_));
    t += format("%-15s = %lld\r\n", "TrueDuration", static_cast<long long>(measuredDuration_));
    t += format("%-15s = %lld\r\n", "SeekPos", static_cast<long long>(seekPos_));
    t += format("%-15s = %lld\r\n", "IsLoaded", static_cast<long long>(lastLoaded_));
    t += format("%-15s = %lld\r\n", "IsSeeked", static_cast<long long>(lastSeeked_));
    t += format("%-15s = %lld\r\n", "PgsClock", static_cast<long long>(timelineTime_));
    t += format("%-15s = %lld\r\n", "PtsClock", static_cast<long long>(mediaTime_));
    t += u"\r\n";
    int vb = -1, ab = -1;
    if (source_)
        source_->GetBufferedBytes(&vb, &ab);
    if (hasVideo()) {
        if (vb != -1)
            t += format("%-15s = %d(byte)\r\n", "DemuxData", vb);
        t += format("%-15s = %d\r\n", "Uploads", video_.uploads());
        t += format("%-15s = %d\r\n", "Dropped", video_.droppedFrames());
        if (hasAudio() && audioAllowed_)
            t += format("%-15s = %lld(ms)\r\n", "A-V",
                        static_cast<long long>(audio_.lastAudiblePosition() - video_.currentPts()));
    }
    if (hasAudio() && audioAllowed_) {
        std::u16string a = audio_.GetStatusText();
        if (ab != -1) {
            const std::u16string line = format("%-15s = %d(byte)\r\n", "DemuxData", ab);
            const std::size_t at = a.find(u"AudioQueue");
            a.insert(at == std::u16string::npos ? 0 : at, line);
        }
        t += a;
    }
    std::lock_guard lock(infoMutex_);
    infoText_ = std::move(t);
}

// ---------------------------------------------------------------- thumbnails

HRESULT CFileRender::SetRealThumbnailSize(std::int32_t width, std::int32_t height)
{
    if (!onRenderThread())
        return post([this, width, height] { SetRealThumbnailSize(width, height); },
                    "CFileRender::SetRealThumbnailSize");
    thumbWidth_ = width;
    thumbHeight_ = height;
    return S_OK;
}

HRESULT CFileRender::EnableRealThumbnail(std::int32_t enable)
{
    if (!onRenderThread())
        return post([this, enable] { EnableRealThumbnail(enable); }, "CFileRender::EnableRealThumbnail");
    thumbEnabled_ = enable != 0;
    return S_OK;
}

int CFileRender::queuedThumbnails()
{
    std::lock_guard lock(thumbMutex_);
    return static_cast<int>(thumbs_.size());
}

void CFileRender::produceThumbnail()
{
    if (!thumbEnabled_ || thumbWidth_ <= 0 || thumbHeight_ <= 0 || videoWidth_ <= 0 || videoHeight_ <= 0
        || !render_ || pending_.load() > 0)
        return;
    if (thumbWidth_ != thumbTargetWidth_ || thumbHeight_ != thumbTargetHeight_) {
        if (thumbTarget_)
            render_->ReleaseTargetTexture(thumbTarget_, true);
        thumbTarget_ = TargetHandle{};
        thumbTargetWidth_ = thumbTargetHeight_ = 0;
        TargetHandle made;
        if (render_->CreateTargetTexture(thumbWidth_, thumbHeight_, &made, true)) {
            thumbTarget_ = made;
            thumbTargetWidth_ = thumbWidth_;
            thumbTargetHeight_ = thumbHeight_;
        }
    }
    if (!thumbTarget_ || queuedThumbnails() >= 3)
        return;
    gpu::Surface* saved = nullptr;
    render_->GetRenderTarget(&saved);
    render_->SaveViewport();
    const double w = thumbTargetWidth_, h = thumbTargetHeight_;
    const PointRect whole{{0, 0}, {w, 0}, {0, h}, {w, h}};
    const ViewSetup view{whole, whole};
    render_->SetRenderTarget(2, thumbTarget_.texture, &view);
    render_->Clear(0xff000000);
    FileItemRecord item;
    item.playProperty.llPlayTime = -1;
    item.draw.alpha = 1.0f;
    item.draw.sourceQuad = PointRect{{0, 0},
                                     {double(videoWidth_), 0},
                                     {0, double(videoHeight_)},
                                     {double(videoWidth_), double(videoHeight_)}};
    item.draw.destQuad = whole;
    Draw(nullptr, -1, &item);
    VideoTexture* copy = nullptr;
    if (render_->CreateVideoTexture(&copy, thumbTargetWidth_, thumbTargetHeight_)) {
        if (render_->CaptureToSurface(2, thumbTarget_.texture, copy, false)) {
            std::lock_guard lock(thumbMutex_);
            thumbs_.push_back(copy);
        } else {
            render_->DeleteVideoTexture(copy);
        }
    }
    if (saved)
        render_->SetRenderTarget(7, saved, nullptr);
    render_->RestoreViewport();
}

HRESULT CFileRender::GetRealThumbnail(std::uint8_t* pixels, std::int32_t size)
{
    VideoTexture* copy = nullptr;
    {
        std::lock_guard lock(thumbMutex_);
        if (thumbs_.empty())
            return S_FALSE;
        copy = thumbs_.front();
        thumbs_.pop_front();
    }
    int n = size;
    if (render_) {
        render_->ReadCapturedPixels(copy, pixels, &n);
        render_->DeleteVideoTexture(copy);
    }
    return S_OK;
}

void CFileRender::releaseThumbnails()
{
    if (!render_)
        return;
    if (thumbTarget_)
        render_->ReleaseTargetTexture(thumbTarget_, true);
    thumbTarget_ = TargetHandle{};
    std::lock_guard lock(thumbMutex_);
    for (VideoTexture* t : thumbs_)
        render_->DeleteVideoTexture(t);
    thumbs_.clear();
}

// ---------------------------------------------------------------- device loss

bool CFileRender::OnDeviceLost()
{
    if (onWorkerThread()) {
        deviceLostOnWorker();
        return true;
    }
    pending_.fetch_add(1);
    trace(this, "CFileRender::OnDeviceLost");
    postWorker([this] { deviceLostOnWorker(); }, "CFileRender::OnDeviceLost");
    return true;
}

void CFileRender::deviceLostOnWorker()
{
    if (render_ && thumbTarget_)
        render_->ReleaseTargetTexture(thumbTarget_, true);
    thumbTarget_ = TargetHandle{};
    thumbTargetWidth_ = thumbTargetHeight_ = 0;
    const int state = openState_.load();
    if ((state == 2 || state == -2) && source_)
        source_->OnDeviceLost();
    video_.ResetParams(false);
    pending_.fetch_sub(1);
}

bool CFileRender::OnDeviceReset()
{
    if (onWorkerThread()) {
        deviceResetOnWorker();
        return true;
    }
    pending_.fetch_add(1);
    trace(this, "CFileRender::OnDeviceReset");
    postWorker([this] { deviceResetOnWorker(); }, "CFileRender::OnDeviceReset");
    return true;
}

void CFileRender::deviceResetOnWorker()
{
    const int state = openState_.load();
    if ((state == 2 || state == -2) && source_)
        source_->OnDeviceReset();
    pending_.fetch_sub(1);
}

} // namespace pellumar

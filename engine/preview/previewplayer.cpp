/*
 * Carries the host's player calls over to a preview core, which exists from a successful Open
 * until Close. Open checks the window, creates and starts the core, then blocks until its state
 * settles; Close asks the core to stop, blocks again and deletes it. Play, Pause, Seek and
 * SetVolume do nothing outside that span, while a rectangle set beforehand is kept for the next
 * Open.
 */
#include "engine/preview/previewplayer.h"

#include "engine/base/log.h"
#include "engine/preview/previewcore.h"
#include "engine/render/x11window.h"

#include <chrono>
#include <new>
#include <thread>

namespace pellumar {

namespace {

// Open cuts a longer name to this many bytes rather than refusing it.
constexpr std::size_t kMaxFileNameBytes = 1023;

void sleepOneMs()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

CFFPlay::CFFPlay() : CBaseObject(u"CBasePlayer") {}

CFFPlay::~CFFPlay()
{
    Close();
}

HRESULT CFFPlay::QueryInterface(const IID&, void** object)
{
    // The host never asks; no interface is handed out.
    if (object)
        *object = nullptr;
    return S_OK;
}

std::uint32_t CFFPlay::AddRef()
{
    return CBaseObject::AddRef();
}

std::uint32_t CFFPlay::Release()
{
    return CBaseObject::Release();
}

void CFFPlay::SetVideoPostion(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    ApiTrace trace("CFFPlay::SetVideoPostion", this, "x[%d] y[%d] w[%d] h[%d]", x, y, w, h);
    // Stored even with no core, since Open reads these fields to place the picture.
    x_ = x;
    y_ = y;
    w_ = w;
    h_ = h;
    if (opened_ && core_)
        setPreviewRect(core_, x, y, w, h);
}

bool CFFPlay::Open(const char* fileName, HWND window, std::int32_t loop)
{
    ApiTrace trace("CFFPlay::Open", this, "filename[%s] hWnd[0x%x] loop[%d]", fileName ? fileName : "",
                   static_cast<unsigned>(window), loop);
    // A second Open without a Close in between is refused and leaves the running core as it is.
    if (core_ || !window || !fileName)
        return false;
    // A window id the display does not know would take the process down
    // inside the window binding: it is refused here.
    void* display = gpu::x11::openDisplay();
    const gpu::x11::State host = gpu::x11::windowState(display, window);
    gpu::x11::closeDisplay(display);
    if (!host.exists) {
        writeLog("CFFPlay::Open: no such window 0x%x", static_cast<unsigned>(window));
        return false;
    }
    core_ = createPreviewState();
    if (!core_)
        return false;
    window_ = window;
    fileName_ = std::string(fileName).substr(0, kMaxFileNameBytes);
    // One zero side is enough to replace both: 640 x 0 in a 1280 x 720 window becomes 1280 x 720.
    // The x and y offsets stay as they were set.
    if (w_ == 0 || h_ == 0) {
        w_ = host.width;
        h_ = host.height;
    }
    setPreviewRect(core_, x_, y_, w_, h_);
    startPreview(core_, fileName_, window, loop);
    // This relies on the order of the state values: a failed open must not rank below
    // kPreviewOpened, or the wait would never end.
    while (previewState(core_) < kPreviewOpened)
        sleepOneMs();
    if (previewState(core_) == kPreviewOpened) {
        opened_ = true;
        return true;
    }
    // Close returns early unless this flag is set, so it is raised just to have the failed core
    // deleted and the fields reset.
    opened_ = true;
    Close();
    return false;
}

void CFFPlay::Play()
{
    ApiTrace trace("CFFPlay::Play", this, "%s", "");
    if (opened_)
        setPreviewPause(core_, false);
}

void CFFPlay::Pause()
{
    if (opened_)
        setPreviewPause(core_, true);
}

std::int64_t CFFPlay::GetDuration()
{
    ApiTrace trace("CFFPlay::GetDuration", this, "%s", "");
    return opened_ ? previewDuration(core_) : 0;
}

std::int64_t CFFPlay::GetCurrentPosition()
{
    return opened_ ? previewPosition(core_) : 0;
}

void CFFPlay::Seek(std::int64_t ms)
{
    // Only the traced value is narrowed to int; the core gets the full 64-bit position.
    ApiTrace trace("CFFPlay::Seek", this, "llpos[%d]", static_cast<int>(ms));
    if (opened_)
        requestPreviewSeek(core_, ms);
}

void CFFPlay::SetVolume(std::int32_t volume)
{
    ApiTrace trace("CFFPlay::SetVolume", this, "iVolume[%d]", volume);
    if (opened_)
        setPreviewVolume(core_, volume);
}

void CFFPlay::SetMute(std::int32_t)
{
    // The host mutes with volume 0.
    ApiTrace trace("CFFPlay::SetMute", this, "%s", "");
}

std::int32_t CFFPlay::GetState()
{
    ApiTrace trace("CFFPlay::GetState", this, "%s", "");
    return previewState(core_);
}

void CFFPlay::Close()
{
    ApiTrace trace("CFFPlay::Close", this, "%s", "");
    // Makes a repeated Close harmless, such as the destructor's after the host's own.
    if (!core_ || !opened_)
        return;
    opened_ = false;
    requestPreviewClose(core_);
    // After a failed open (or a play thread that never started) the core is
    // simply deleted: its destructor waits for the thread.
    while (previewState(core_) != kPreviewClosed && previewState(core_) != kPreviewOpenFailed)
        sleepOneMs();
    delete core_;
    core_ = nullptr;
    fileName_.clear();
    window_ = 0;
    // With the size back at zero, the next Open takes its window's size unless a new rectangle is
    // set first.
    x_ = y_ = w_ = h_ = 0;
}

} // namespace pellumar

extern "C" PELLUMAR_API pellumar::IBasePlayer* CreatePlayer()
{
    pellumar::routeFfmpegLog();
    // The host gets null when the allocation fails, not an exception.
    return new (std::nothrow) pellumar::CFFPlay;
}

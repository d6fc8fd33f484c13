// The render thread: tick pacing, master clock, base-time alignment, the
// statistics file and the engine's shutdown on its own thread.
#include "engine/core/programlistrender.h"
#include "engine/output/output.h"
#include "engine/player/filerender.h"
#include "engine/player/playlist.h"
#include "engine/scene/fileitem.h"

#include "engine/base/renderwake.h"
#include "engine/base/threadname.h"
#include "engine/base/log.h"
#include "engine/clock/masterclock.h"
#include "engine/scene/program.h"
#include "engine/scene/renderitem.h"
#include "engine/scene/rendertarget.h"
#include "engine/scene/sceneobjects.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace pellumar {

int CProgramListRender::ThreadProc()
{
    threadRan_.store(true);
    {
        std::lock_guard lock(stopMutex_);
        renderThreadId_.store(currentThreadId());
    }
    stopWake_.notify_all();
    std::uint32_t base = tickCountMs();

    if (!render_->Init(0, adapter_.load())) {
        // No window system to show a message box on: the text goes to the log.
        writeLog("D3D初始化失败，可能是显卡驱动没有安装最新版，请更新驱动试试");
        queue_.setOwnerRunning(false);
        queue_.RunPending();
        shutdownScene();
        return 0;
    }
    for (CProgramRender* p : programs_)
        p->setRenderThread(renderThreadId_.load(), true);

    std::int64_t n = 0;
    int previousRate = 0;
    while (!stop_.load()) {
        // Changes made from here on end the rest that may follow this tick.
        const std::uint64_t wakes = renderWakeCount();
        if (syncLog_.load() && !statistics_)
            openStatistics();
        const int f = fps_.load();
        if (f != previousRate) {
            base = tickCountMs();
            n = 0;
        }
        const int period = tickPeriodMs(f);
        tickPeriod_.store(period);

        std::int64_t jump = 0;
        const std::int64_t raw = readMasterTime(&jump);
        rawTime_.store(raw);
        renderStatistics().renderClock.store(raw);
        std::int64_t tick = raw;
        if (baseSync_.load())
            aligner_.step(&tick, raw, f, relay_ != nullptr, [](std::uint32_t code, std::int64_t object,
                                                              std::int64_t value) {
                EngineNotification record;
                record.code = code;
                record.category = kNotifyTimeSync;
                record.number = object;
                record.value = value;
                NotifyQueue::instance().post(record, true);
            }, [this](const char* format, int value) { writeStatistics(format, value); });
        // The players shift back by the jump of the tick they see: the master time's jump and any
        // change in how far the tick lies off it on the frame grid, so a media time never steps back.
        const std::int64_t snap = tick - raw;
        clockJump_ = jump != 0 ? jump + snap - lastSnap_ : 0;
        lastSnap_ = snap;
        tickTime_.store(tick);
        resting_.store(false);
        // Offline encoding runs its own frame clock: the encoder's step sets the frame time.
        encodeTick();
        if (!encodingOffline()) {
            // Back from an offline encode's clock: the players' clocks keep what they show.
            const std::int64_t before = currentFrameTime();
            setCurrentFrameTime(tick);
            if (frameOnEncodeClock_) {
                shiftClocks(tick - before);
                frameOnEncodeClock_ = false;
            }
        }

        renderStart_ = tickCountMs();
        RenderFrame();
        if (gpu::Device* device = render_->GetDevice())
            device->serveOffscreenReads();

        previousRate = f;
        // Offline encoding goes on with the next tick at once; while its frame clock is held
        // (a play list opens its next entry) the loop looks again shortly.
        if (encodingOffline()) {
            if (encodeHeld()) {
                std::unique_lock lock(stopMutex_);
                stopWake_.wait_for(lock, std::chrono::milliseconds(2), [this] { return stop_.load(); });
            }
            continue;
        }
        // Nothing moves and nothing changed: the loop waits for the next change (a host
        // call, a setting, a read of a window's picture, a window system event) and starts
        // its tick rhythm anew.
        // A change that ends the rest within a tick period waits for the next tick as usual.
        // Window events the X library took in during the tick (while it waited for replies)
        // would not wake the rest: they are looked at first.
        if (quiet_ && render_->GetDevice() && render_->GetDevice()->windowNotices(&windowEventFd_) != windowNotices_)
            quiet_ = false;
        if (quiet_ && !stop_.load()) {
            // Stays set until the next tick has read the clock.
            resting_.store(true);
            const std::uint32_t from = tickCountMs();
            // Nothing is due until a change comes: the rest has no end of its own.
            const bool rested = rest_.rest(wakes, windowEventFd_, -1);
            if (rested && tickCountMs() - from >= std::uint32_t(period)) {
                base = tickCountMs();
                n = 0;
                continue;
            }
            resting_.store(false);
        }
        // Sleeps until the next tick is due; stopping the engine wakes it.
        const float due = static_cast<float>(period) * static_cast<float>(n + 1);
        for (float elapsed = static_cast<float>(tickCountMs() - base); elapsed < due && !stop_.load();
             elapsed = static_cast<float>(tickCountMs() - base)) {
            std::unique_lock lock(stopMutex_);
            stopWake_.wait_for(lock, std::chrono::duration<float, std::milli>(due - elapsed),
                               [this] { return stop_.load(); });
        }
        if (++n > 1000) {
            base = tickCountMs();
            n = 0;
        }
    }
    if (statistics_) {
        std::fclose(statistics_);
        statistics_ = nullptr;
    }
    // Calls still queued run once more, so that every registration and removal lands.
    queue_.setOwnerRunning(false);
    queue_.RunPending();
    shutdownScene();
    return 0;
}

void CProgramListRender::openStatistics()
{
    char name[64];
    std::snprintf(name, sizeof name, "ostrevane_%u.log", tickCountMs());
    const std::string folder = CFileLogger::Instance().LogFolder();
    const std::string path = folder.empty() ? std::string(name) : folder + "/" + name;
    statistics_ = std::fopen(path.c_str(), "w");
}

void CProgramListRender::shutdownScene()
{
    // The preview-output thread ends and the queued preview pictures go back to the renderer.
    stopPreviewThread();
    if (encoding_.load())
        finishEncode();
    for (CProgramRender* p : programs_)
        p->setRenderThread(renderThreadId_.load(), false);
    if (render_ && hasRenderer_.load() && render_->GetDevice())
        releaseDeviceResources();
    // The lists' references go; objects the host still holds live on without device resources.
    for (CProgramRender* p : programs_) {
        p->clearItems();
        p->Release();
    }
    programs_.clear();
    // Files take no more calls; a file the host no longer holds is freed here.
    for (CFileRender* f : files_) {
        f->SetAcceptCalls(false);
        f->Release();
    }
    files_.clear();
    for (CPlaylist* l : playlists_) {
        l->SetAcceptCalls(false);
        l->detachPlayer();
        l->Release();
    }
    playlists_.clear();
    itemLinks_.clear();
    // Captures not served any more fail at once.
    for (CaptureRequest& r : captures_) {
        r.object->Release();
        r.done->finish(false);
    }
    captures_.clear();
    for (CRenderItem* i : items_)
        i->Release();
    items_.clear();
    for (CRenderTarget* t : targets_)
        t->Release();
    targets_.clear();
    for (CVirtualSource* s : sources_)
        s->Release();
    sources_.clear();
    for (CEffectInstance* e : effects_)
        e->Release();
    effects_.clear();
    // Outputs stop and give their textures back while the device is still current.
    for (COutput* o : outputs_) {
        o->Stop();
        o->ReleaseTextures();
        o->Release();
    }
    outputs_.clear();
    // The renderer goes with its last holder, on that holder's thread: this thread lets go of the context.
    if (render_ && render_->GetDevice()) {
        gpu::Device* device = render_->GetDevice();
        device->setRenderTarget(nullptr);
        eglMakeCurrent(device->eglDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
}

} // namespace pellumar

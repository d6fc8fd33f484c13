// Encode control of the engine root: StartEncode and CancelEncode, the
// per-tick progress with the offline frame clock, and the per-frame picture of
// the canvas that goes to the encoder output.
#include "engine/core/programlistrender.h"
#include "engine/output/output.h"
#include "engine/player/filerender.h"
#include "engine/player/playlist.h"
#include "engine/scene/fileitem.h"

#include "engine/base/log.h"
#include "engine/base/notify.h"
#include "engine/clock/masterclock.h"
#include "engine/scene/program.h"
#include "engine/scene/renderitem.h"
#include "engine/scene/rendertarget.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace pellumar {

namespace {

void postEncodeNotification(std::uint32_t code, std::int64_t number)
{
    EngineNotification n;
    n.code = code;
    n.category = kNotifyEncoding;
    n.number = number;
    n.value = 0;
    NotifyQueue::instance().post(n, true);
}

// While encoding, every file and play list a program shows sends its sound to the output's
// audio track (null output: to none).
void bindEncodeSound(const std::vector<CProgramRender*>& programs, COutput* output)
{
    EncoderTrack* track = output ? output->audioTrack() : nullptr;
    IOstrevaneOutput* sink = track ? output : nullptr;
    for (CProgramRender* p : programs)
        for (CRenderItem* item : p->items()) {
            IUnknown* object = item->active().object;
            if (CFileRender* file = asFile(object))
                file->SetAudioEncodeOutput(track, sink);
            else if (CPlaylist* list = asPlaylist(object))
                list->SetAudioEncodeOutput(track, sink);
        }
}

} // namespace

HRESULT CProgramListRender::StartEncode(int type)
{
    return marshal("CProgramListRender::StartEncode", [this, type]() -> HRESULT {
        if (outputs_.size() != 1 || encoding_.load())
            return E_FAIL;
        COutput* output = outputs_.front();
        output->ApplyChanges();
        const OutputParams params = output->activeParams();
        IFileRender* reference = asPlayer(params.referFile);
        if (!reference && params.encodeDuration == 0)
            return E_FAIL;
        if (params.frameRate <= 0 || !std::isfinite(params.frameRate))
            return E_FAIL;
        std::int64_t duration = params.encodeDuration;
        if (reference)
            reference->GetPlayLength(&duration);
        if (output->Start() != S_OK) {
            writeLog("CProgramListRender::StartEncode: the output did not start");
            return E_FAIL;
        }
        if (reference) {
            referenceObject_ = params.referFile;
            referenceObject_->AddRef();
        }
        encodeType_ = type;
        offlineFrameDue_ = false;
        encodeHeld_ = false;
        heldSince_ = 0;
        holdExpired_ = false;
        encodeRate_ = params.frameRate;
        encodeDuration_ = duration;
        if (type == kEncodeTypeOffline) {
            // The encode's frame clock goes on from the current frame time in steps of one
            // frame: the players' clocks run on without a jump.
            output->SetLastCaptureTime(0);
            offlineBase_ = currentFrameTime();
            frameOnEncodeClock_ = true;
        } else {
            encodeStartTime_ = tickTime_.load();
        }
        encoding_.store(true);
        bindEncodeSound(programs_, output);
        for (CProgramRender* p : programs_)
            p->setEncodeMode(true, type, duration);
        // Play lists shown straight on a canvas take part as those of programs do.
        for (CPlaylist* l : rootPlaylists())
            l->StartAudioEncode(type, duration);
        return S_OK;
    }, true);
}

HRESULT CProgramListRender::CancelEncode()
{
    return marshal("CProgramListRender::CancelEncode", [this] {
        if (encoding_.load())
            finishEncode();
        return S_OK;
    }, true);
}

std::vector<CPlaylist*> CProgramListRender::rootPlaylists() const
{
    std::vector<CPlaylist*> lists;
    for (CRenderItem* item : items_)
        if (CPlaylist* l = asPlaylist(item->active().object); l && !inAnyProgram(item)
            && std::find(lists.begin(), lists.end(), l) == lists.end())
            lists.push_back(l);
    return lists;
}

void CProgramListRender::finishEncode()
{
    encoding_.store(false);
    if (!outputs_.empty()) {
        // The pictures already handed over are encoded before the output stops (its queue holds
        // at most a few); a stalled output is not waited for long.
        COutput* output = outputs_.front();
        const std::uint32_t since = tickCountMs();
        while (output->IsRunning() && output->GetQueuedFrameCount() > 0 && tickCountMs() - since < 2000)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        output->Stop();
    }
    for (CProgramRender* p : programs_)
        p->setEncodeMode(false, encodeType_, 0);
    bindEncodeSound(programs_, nullptr);
    for (CPlaylist* l : rootPlaylists())
        l->StopAudioEncode();
    if (referenceObject_) {
        referenceObject_->Release();
        referenceObject_ = nullptr;
    }
}

bool CProgramListRender::offlineClockHeld()
{
    // A play list switching to its next entry holds the frame clock until the entry is ready:
    // the time the entry takes to open never shows in the encode.
    encodeHeld_ = false;
    for (CPlaylist* l : playlists_)
        encodeHeld_ = encodeHeld_ || l->holdsOfflineEncode();
    if (!encodeHeld_) {
        heldSince_ = 0;
        holdExpired_ = false;
        return false;
    }
    if (heldSince_ == 0)
        heldSince_ = std::max<std::uint32_t>(tickCountMs(), 1);
    if (tickCountMs() - heldSince_ < kEncodeHoldLimitMs)
        return true;
    // An entry that never gets ready does not stop the encode.
    if (!holdExpired_)
        writeLog("Offline encode: a play list held the frame clock for %u ms; the encode goes on",
                 static_cast<unsigned>(kEncodeHoldLimitMs));
    holdExpired_ = true;
    encodeHeld_ = false;
    return false;
}

void CProgramListRender::encodeTick()
{
    if (!encoding_.load())
        return;
    COutput* output = outputs_.empty() ? nullptr : outputs_.front();
    if (!output) {
        // The output went away while encoding.
        postEncodeNotification(kNotifyEncodeFinished, 0);
        finishEncode();
        return;
    }
    if (!output->IsRunning() && output->failure() != 0) {
        // The output ended on its own and reported it.
        finishEncode();
        return;
    }
    // Nothing is encoded or reported while the offline frame clock stands.
    if (encodeType_ == kEncodeTypeOffline && offlineClockHeld())
        return;
    if (IFileRender* reference = asPlayer(referenceObject_)) {
        std::int32_t status = 0;
        reference->GetPlayStatus(&status);
        if (status == kStatusPlayComplete) {
            postEncodeNotification(kNotifyEncodeFinished, 0);
            finishEncode();
            return;
        }
        std::int64_t position = 0, length = 0;
        reference->GetCurrentPosition(&position);
        reference->GetPlayLength(&length);
        const float percent =
            length > 0 ? static_cast<float>(position) * 100.0f / static_cast<float>(length) : 0.0f;
        postEncodeNotification(kNotifyEncodeProgress, static_cast<std::int64_t>(static_cast<std::uint32_t>(
                                                           std::max(0.0f, percent))));
    } else {
        const std::int64_t elapsed = encodeType_ == kEncodeTypeOffline
                                         ? output->GetLastCaptureTime()
                                         : static_cast<std::int32_t>(tickTime_.load() - encodeStartTime_);
        // The duration is reached once it has been encoded: one frame more would make the
        // file a frame longer than asked.
        if (elapsed >= encodeDuration_) {
            postEncodeNotification(kNotifyEncodeFinished, 0);
            finishEncode();
            return;
        }
        postEncodeNotification(kNotifyEncodeProgress, encodeDuration_ > 0 ? elapsed * 100 / encodeDuration_ : 0);
    }
    if (encodeType_ == kEncodeTypeOffline) {
        offlineFrameDue_ = true;
        // Each frame's time is rounded from its number, so that the steps do not drift: whole
        // milliseconds of 33 for 30 frames a second would run the clock 1 % slow and add frames.
        const std::int64_t frames = std::llround(static_cast<double>(output->GetLastCaptureTime()) * encodeRate_
                                                 / 1000.0) + 1;
        const std::int64_t t = std::llround(static_cast<double>(frames) * 1000.0 / encodeRate_);
        output->SetLastCaptureTime(t);
        setCurrentFrameTime(offlineBase_ + t);
        tickTime_.store(offlineBase_ + t);
    }
}

bool CProgramListRender::encodeOutputFrame(COutput* output, bool offline, int* timings)
{
    std::uint32_t mark = tickCountMs();
    auto lap = [&](int i) {
        const std::uint32_t now = tickCountMs();
        if (timings)
            timings[i] = static_cast<int>(now - mark);
        mark = now;
    };
    const OutputParams params = output->activeParams();
    const int w = params.width, h = params.height;
    if (w <= 0 || h <= 0)
        return false;
    int cw = 0, ch = 0;
    output->GetCaptureSize(&cw, &ch);
    TargetHandle texture = output->GetCaptureTexture();
    if (texture && (cw != w || ch != h)) {
        render_->ReleaseTargetTexture(texture, true);
        texture = TargetHandle{};
        output->SetCaptureTexture(texture);
        output->SetCaptureSize(0, 0);
    }
    if (!texture) {
        // Retried every frame while it fails.
        if (!render_->CreateTargetTexture(w, h, &texture, true))
            return false;
        output->SetCaptureTexture(texture);
        output->SetCaptureSize(w, h);
    }
    CRenderTarget* canvas = asRenderTarget(params.videoInput);
    if (!canvas || canvas->bindingKind() != kTargetCanvas)
        return false;
    const PointRect region = params.region.topRight.x - params.region.topLeft.x > 0
                                 ? params.region
                                 : wholeRect(canvas->active().canvasWidth, canvas->active().canvasHeight);
    const ViewSetup view{region, wholeRect(w, h)};
    render_->SetRenderTarget(2, texture.texture, nullptr);
    render_->Clear(0xFF000000);
    render_->SetRenderTarget(2, texture.texture, &view);
    lap(0);
    std::int64_t frameTime = currentFrameTime();
    if (CFileRender* file = asFile(referenceObject_); file && !file->IsAudioOnly())
        frameTime = file->mediaTime();
    lap(1);
    drawCanvasItems(canvas);
    lap(2);
    VideoTexture* surface = output->PopFreeTexture();
    if (!surface && !render_->CreateVideoTexture(&surface, w, h))
        return false;
    if (!render_->CaptureToSurface(2, texture.texture, surface, false)) {
        render_->DeleteVideoTexture(surface);
        return false;
    }
    if (offline)
        while (output->GetQueuedFrameCount() > 2 && output->IsRunning() && !stop_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    output->PushFrame(surface, frameTime);
    lap(3);
    return true;
}

void CProgramListRender::encodeFrame()
{
    if (outputs_.empty())
        return;
    if (encodingOffline()) {
        COutput* output = outputs_.front();
        // One picture per step of the offline frame clock: the frame in which the encode
        // started has no step of its own.
        if (!output->IsRunning() || !offlineFrameDue_)
            return;
        offlineFrameDue_ = false;
        int timings[4] = {0, 0, 0, 0};
        encodeOutputFrame(output, true, timings);
        writeLog("**************编码时间:%d-%d-%d-%d", timings[0], timings[1], timings[2], timings[3]);
        return;
    }
    const std::int64_t now = currentFrameTime();
    for (COutput* output : outputs_) {
        if (!output->IsRunning())
            continue;
        const double rate = output->activeParams().frameRate;
        if (rate <= 0)
            continue;
        const int period = static_cast<int>(1000.0 / rate);
        const std::int64_t last = output->GetLastCaptureTime();
        if (last != 0) {
            std::int64_t since = static_cast<std::int32_t>(now - last);
            if (now < last)
                since += 0x7FFFFFFF;
            if (since < period)
                continue;
            output->SetLastCaptureTime(last + period);
        } else {
            // The first picture goes at once and starts the pacing.
            output->SetLastCaptureTime(now);
        }
        if (output->GetQueuedFrameCount() > 1)
            continue;
        encodeOutputFrame(output, false, nullptr);
    }
}

} // namespace pellumar

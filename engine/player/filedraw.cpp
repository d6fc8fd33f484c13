/*
 * Draws the current video picture of a playing item, builds its statistics text, makes small
 * copies of the picture for a caller to fetch, and drops and restores device resources. The
 * pending_ count and openState_ gate the drawing, so nothing is drawn while queued work is
 * outstanding. After a draw, the size the renderer asked for is gathered per tick and handed on
 * through drawnSize_. Thumbnails go through the same Draw into a separate target, then wait in a
 * queue guarded by thumbMutex_. Device loss and reset run on the worker thread, posted there when
 * called from elsewhere.
 */
#include "engine/player/filerender.h"

#include "engine/core/programlistrender.h"
#include "engine/clock/masterclock.h"
#include "engine/render/d3drender.h"
#include "engine/base/routines.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>

// Drawing, the statistics text, thumbnails and device loss of the file player.

namespace pellumar {

namespace {

// The declaration carries the printf attribute so the compiler can check arguments against the
// format. Varargs are not converted, which is why callers cast 64-bit values to long long for
// %lld.
std::u16string format(const char* fmt, ...) PELLUMAR_PRINTF(1, 2);
std::u16string format(const char* fmt, ...)
{
    // Output beyond 511 characters is cut off, not overrun, because vsnprintf is given the buffer
    // size and always ends the text with a null.
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return toUtf16(buffer);
}

} // namespace

// ---------------------------------------------------------------- drawing

void CFileRender::Draw(IFileItem*, std::int64_t time, FileItemRecord* record)
{
    // An early return here leaves the render target, the counter and the audio volume untouched.
    const int state = openState_.load();
    if ((state != 2 && state != -2) || pending_.load() > 0 || !record || !render_)
        return;
    ++renderCounter_;
    // Works on a copy, so the aspect, source and range filled in below do not stick to the
    // caller's record.
    RenderItemParams params = record->draw;
    const int videoHeight = videoHeight_.load();
    // An aspect of 0 means derive it from the video size. With 1440x1080 and a third value of 4/3
    // this gives 1440 * 1.3333 / 1080 = 1.778; a third value of zero or less counts as 1.
    if (params.aspect == 0 && videoHeight > 0) {
        const float third = videoThird_.load();
        params.aspect = static_cast<float>(videoWidth_.load()) * (third > 0 ? third : 1.0f)
                        / static_cast<float>(videoHeight);
    }
    // A record volume of -1 leaves the audio volume alone. This comes before the texture check, so
    // a volume change takes effect even when there is no picture to draw.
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
    // Source quadrilateral left empty: the whole picture (in the pixels of
    // the decoded picture, also where it came scaled to its drawn size).
    const PointRect& sq = params.sourceQuad;
    if (sq.topRight.x == 0 && sq.bottomRight.x == 0 && sq.bottomLeft.y == 0 && sq.bottomRight.y == 0)
        params.sourceQuad = PointRect{{0, 0},
                                      {double(texture->sourceWidth), 0},
                                      {0, double(texture->sourceHeight)},
                                      {double(texture->sourceWidth), double(texture->sourceHeight)}};
    bool drawn = false;
    // The effect chain needs the concrete D3D renderer, at least one enabled pass and buffers in
    // the record. If one of these is missing, the picture is drawn plainly.
    auto* d3d = dynamic_cast<CD3DRenderEx*>(render_.get());
    bool anyEffect = false;
    for (const EffectPass& p : record->effects)
        anyEffect = anyEffect || p.enabled;
    if (d3d && anyEffect && record->effectBuffers) {
        // Each drawn frame starts the chain again from the picture.
        record->effectBuffers->restart = true;
        // Milliseconds cut to 32 bits, so the value wraps to 0 after about 49.7 days of steady
        // clock time.
        const auto clock = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
        drawn = runEffectChain(*d3d, *record->effectBuffers, texture, params, record->effects, record->twoD, clock);
    } else {
        drawn = render_->DrawVideoTexture(texture, &params, record->twoD);
    }
    // Must follow the draw, since it collects the size that the draw asked for with this texture.
    noteDrawnSize(texture);
    (void)time;
    if (drawn)
        video_.MarkShown();
    // Sizes of zero are skipped, so the last known picture size stays in place.
    if (video_.GetWidth() > 0 && video_.GetHeight() > 0) {
        pictureWidth_ = video_.GetWidth();
        pictureHeight_ = video_.GetHeight();
    }
}

// Merges the sizes asked for by all draws of one tick into tickSize_. Draws of 640x360 and 320x480
// with equal expand give 640x480. One draw without a plain size, or with a different expand, sets
// tickWhole_ for the rest of the tick.
void CFileRender::noteDrawnSize(void* texture)
{
    DrawnSize asked;
    if (!sink_ || !sink_->TakeDrawnSize(texture, &asked))
        return;
    // The first draw of a later tick: the last tick (whose end was not told) is over.
    const std::int64_t tick = currentFrameTime();
    // Handing on also clears tickDrawn_ and tickWhole_, so the draw below starts a new merge
    // instead of adding to the old tick.
    if (tickDrawn_ && tick != drawTick_)
        handDrawnSizeOn();
    // Several plain sizes in one tick: the largest of them, each way (see
    // CD3DRenderEx::notePictureUse).
    if (tickDrawn_ && asked.expand != tickSize_.expand)
        tickWhole_ = true;
    tickWhole_ = tickWhole_ || !asked.asked();
    // Planes are handed on unconverted only where every draw of the tick copies them.
    if (tickDrawn_ && !tickWhole_)
        tickSize_ = DrawnSize{std::max(tickSize_.width, asked.width), std::max(tickSize_.height, asked.height),
                              asked.expand, tickSize_.convertAtCopy && asked.convertAtCopy};
    else
        tickSize_ = asked;
    tickDrawn_ = true;
    drawTick_ = tick;
}

// Publishes the merged size of the finished tick and resets the merge. With nothing drawn since
// the last call, the size published earlier stays in force.
void CFileRender::handDrawnSizeOn()
{
    if (!tickDrawn_)
        return;
    // Drawn once not plainly, or with levels both expanded and not: the
    // pictures keep their own size.
    drawnSize_->set(tickWhole_ ? DrawnSize{} : tickSize_);
    tickDrawn_ = false;
    tickWhole_ = false;
}

void CFileRender::SetRender(std::shared_ptr<IVideoRender> render)
{
    // The sink is built from the member because the parameter is empty after the move. sink_ keeps
    // ownership; video_ gets only a raw pointer, so it must be given the new sink whenever sink_
    // is replaced.
    render_ = std::move(render);
    sink_ = std::make_unique<RendererFrameSink>(render_);
    video_.SetRender(sink_.get());
}

// ---------------------------------------------------------------- statistics

void CFileRender::buildInfoText()
{
    // The text is put together in a local string and infoMutex_ is taken only for the final move,
    // so readers are not held up while it is built.
    std::u16string t;
    const RenderStatistics& loop = renderStatistics();
    // A loop clock of 0 counts as not set, and the current frame time is shown instead.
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
    // Values still at -1 after the source was asked mean unknown, and their DemuxData lines are
    // left out.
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
            // The audio part comes ready-made from audio_, so its DemuxData line is spliced in
            // just before the AudioQueue entry, or at the very start if there is none.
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
    // Off the render thread the same call is posted and the result of posting is returned. The
    // thumbnail settings are therefore written on the render thread only, without a lock.
    if (!onRenderThread())
        return post([this, width, height] { SetRealThumbnailSize(width, height); },
                    "CFileRender::SetRealThumbnailSize");
    // Nothing is allocated here; produceThumbnail compares these with the size of its target and
    // rebuilds that when they differ.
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

// Takes thumbMutex_ itself, so produceThumbnail calls it before locking for its own push.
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
    // The target is kept between calls and remade only when the wanted size changes.
    if (thumbWidth_ != thumbTargetWidth_ || thumbHeight_ != thumbTargetHeight_) {
        if (thumbTarget_)
            render_->ReleaseTargetTexture(thumbTarget_, true);
        thumbTarget_ = TargetHandle{};
        // Zeroed before the attempt, so if creation fails the sizes still differ and the next call
        // tries again.
        thumbTargetWidth_ = thumbTargetHeight_ = 0;
        TargetHandle made;
        if (render_->CreateTargetTexture(thumbWidth_, thumbHeight_, &made, true)) {
            thumbTarget_ = made;
            thumbTargetWidth_ = thumbWidth_;
            thumbTargetHeight_ = thumbHeight_;
        }
    }
    // At most three copies wait at once. Further pictures are skipped until GetRealThumbnail takes
    // one out.
    if (!thumbTarget_ || queuedThumbnails() >= 3)
        return;
    // The current target and viewport are saved here and put back at the end, because a thumbnail
    // may be made in between other drawing.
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
    // Goes through the normal draw path, so a thumbnail also raises renderCounter_ and its size
    // joins the merge of the tick.
    Draw(nullptr, -1, &item);
    VideoTexture* copy = nullptr;
    // The target is reused for the next thumbnail, so the picture is captured into a texture of
    // its own. Once pushed it belongs to the queue; if the capture fails it is deleted at once.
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

// Hands out the oldest waiting thumbnail and deletes its texture, so each can be fetched once.
// With an empty queue it returns S_FALSE and leaves pixels untouched.
HRESULT CFileRender::GetRealThumbnail(std::uint8_t* pixels, std::int32_t size)
{
    VideoTexture* copy = nullptr;
    {
        // The lock covers only the removal; the slower pixel read runs after it is released.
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
    // Raised before the work is queued, so Draw and produceThumbnail stop at once and not only
    // when the worker gets to it. The true returned below does not mean the work has been done.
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
    // With the sizes at zero, the next produceThumbnail sees a difference and creates a target
    // again, even for an unchanged thumbnail size.
    thumbTargetWidth_ = thumbTargetHeight_ = 0;
    // The source is told only in the two open states in which Draw also works; video_ is reset in
    // any state.
    const int state = openState_.load();
    if ((state == 2 || state == -2) && source_)
        source_->OnDeviceLost();
    video_.ResetParams(false);
    workerStepDone();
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

// Only the source has something to restore here. The thumbnail target dropped on loss is made
// again by the next produceThumbnail.
void CFileRender::deviceResetOnWorker()
{
    const int state = openState_.load();
    if ((state == 2 || state == -2) && source_)
        source_->OnDeviceReset();
    workerStepDone();
}

} // namespace pellumar

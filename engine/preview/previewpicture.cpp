// The preview player's pictures: when the next one is due against the master
// clock, which late ones are dropped, and drawing them with their subtitles
// into the host's window through an SDL2 renderer bound to it.
#include "engine/media/ffplayer.h"
#include "engine/preview/previewcore.h"

#include "engine/base/sdlinit.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace pellumar {

namespace {

// SDL2's video functions share one connection to the display: players on
// several threads take turns.
std::mutex& sdlVideoMutex()
{
    // The lock is shared by showPicture and releaseWindow, which take it themselves. It is not
    // recursive, so bindWindow, uploadPicture and updateSubtitleTexture, which run while
    // showPicture holds it, must not take it again.
    static std::mutex mutex;
    return mutex;
}

// FFmpeg names its 32-bit layouts by the order of bytes in memory, SDL2 by the order of bits in a
// 32-bit word. On a little-endian machine the bytes B, G, R, A therefore pair with ARGB8888, and a
// new row has to be matched by bytes, not by similar names.
struct TextureFormat {
    AVPixelFormat ffmpeg;
    Uint32 sdl;
};

// Pictures in these layouts are uploaded as they are.
constexpr TextureFormat kTextureFormats[] = {
    {AV_PIX_FMT_RGB8, SDL_PIXELFORMAT_RGB332},       {AV_PIX_FMT_RGB444LE, SDL_PIXELFORMAT_RGB444},
    {AV_PIX_FMT_RGB555LE, SDL_PIXELFORMAT_RGB555},   {AV_PIX_FMT_BGR555LE, SDL_PIXELFORMAT_BGR555},
    {AV_PIX_FMT_RGB565LE, SDL_PIXELFORMAT_RGB565},   {AV_PIX_FMT_BGR565LE, SDL_PIXELFORMAT_BGR565},
    {AV_PIX_FMT_RGB24, SDL_PIXELFORMAT_RGB24},       {AV_PIX_FMT_BGR24, SDL_PIXELFORMAT_BGR24},
    {AV_PIX_FMT_BGR0, SDL_PIXELFORMAT_RGB888},       {AV_PIX_FMT_RGB0, SDL_PIXELFORMAT_BGR888},
    {AV_PIX_FMT_0BGR, SDL_PIXELFORMAT_RGBX8888},     {AV_PIX_FMT_0RGB, SDL_PIXELFORMAT_BGRX8888},
    {AV_PIX_FMT_BGRA, SDL_PIXELFORMAT_ARGB8888},     {AV_PIX_FMT_ABGR, SDL_PIXELFORMAT_RGBA8888},
    {AV_PIX_FMT_RGBA, SDL_PIXELFORMAT_ABGR8888},     {AV_PIX_FMT_ARGB, SDL_PIXELFORMAT_BGRA8888},
    {AV_PIX_FMT_YUV420P, SDL_PIXELFORMAT_IYUV},      {AV_PIX_FMT_YUYV422, SDL_PIXELFORMAT_YUY2},
    {AV_PIX_FMT_UYVY422, SDL_PIXELFORMAT_UYVY},
};

// A linear search of the table. SDL_PIXELFORMAT_UNKNOWN as the result makes uploadPicture convert
// the picture through swscale instead of uploading it directly.
Uint32 textureFormatOf(int format)
{
    for (const TextureFormat& f : kTextureFormats)
        if (f.ffmpeg == format)
            return f.sdl;
    return SDL_PIXELFORMAT_UNKNOWN;
}

// Decides the blend mode of the picture texture. The layouts with a padding byte, such as RGB888,
// are left out, since that byte holds no opacity and must not be blended.
bool hasAlpha(Uint32 format)
{
    return format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGBA8888 ||
           format == SDL_PIXELFORMAT_ABGR8888 || format == SDL_PIXELFORMAT_BGRA8888;
}

} // namespace

// Tries the full display height first and falls back to the full width if the picture would stick
// out at the sides. For a 1920x1080 picture, a 1000x500 display gives 888x500 at x offset 56,
// while a 640x480 display would need a width of 852 and so gives 640x360 at y offset 60.
PreviewRect fitPictureRect(const PreviewRect& display, int pictureWidth, int pictureHeight, double sampleAspect)
{
    // A missing or unusable sample aspect means square pixels; showPicture passes 0.0 for that
    // case.
    if (sampleAspect <= 0.0 || std::isnan(sampleAspect))
        sampleAspect = 1.0;
    // The shape on screen, not in stored pixels: 720x576 with a sample aspect of 64/45 gives 1.25
    // * 1.422 = 1.778. A picture height of zero must not reach the division.
    const double aspect =
        pictureHeight > 0 ? sampleAspect * pictureWidth / pictureHeight : 1.0;
    std::int64_t height = display.h;
    // Clearing the lowest bit rounds down to an even size: 888.89 is rounded to 889 and becomes
    // 888.
    std::int64_t width = std::llround(height * aspect) & ~1LL;
    if (width > display.w) {
        width = display.w;
        height = std::llround(width / aspect) & ~1LL;
    }
    PreviewRect r;
    r.x = display.x + static_cast<int>((display.w - width) / 2);
    r.y = display.y + static_cast<int>((display.h - height) / 2);
    // A display rectangle that is still empty would give a size of zero; at least one pixel is
    // kept each way.
    r.w = std::max(static_cast<int>(width), 1);
    r.h = std::max(static_cast<int>(height), 1);
    return r;
}

// PreviewPicture is a plain struct with an owning raw pointer, so copies share one sample and just
// one of them may be released. Resetting the picture afterwards makes a second release of the same
// variable harmless, as deleting null does nothing.
void VideoState::releasePicture(PreviewPicture& picture)
{
    delete picture.sample;
    picture = PreviewPicture{};
}

// How long picture a stays up before b, taken from the gap between their time stamps: 2.00 s and
// 2.04 s give 0.04 s. If a stamp is missing, the stamps do not advance or the gap exceeds
// maxFrameDuration_, the duration a carries itself is used. Across two stretches the times cannot
// be compared, and 0 lets b appear at once.
double VideoState::pictureDuration(const PreviewPicture& a, const PreviewPicture& b) const
{
    if (a.serial != b.serial)
        return 0.0;
    const double d = b.time - a.time;
    if (std::isnan(d) || d <= 0 || d > maxFrameDuration_)
        return a.duration;
    return d;
}

// Tops up waiting_ to two pictures without blocking, and acts on the markers that travel between
// the pictures in the queue. Two are wanted because refreshPicture needs the picture after the
// current one to tell whether the current one is already too late. The result is false if there is
// no video queue to read.
bool VideoState::fillPictures()
{
    Queue* queue = source_ ? source_->GetVideoOutput() : nullptr;
    if (!queue)
        return false;
    while (waiting_.size() < 2) {
        Sample* sample = nullptr;
        if (!queue->TryGet(&sample))
            break;
        if (!sample->isFrame || !sample->frame) {
            // Markers take effect here, in queue order, so the pictures taken before a loop marker
            // keep the old serial and those after it get the new one.
            if (sample->discontinuity) {
                videoEnded_.store(false);
                // A loop marker met while a seek is pending belongs to the
                // stretch the seek leaves behind: the seek has started the new one.
                const bool loopRestart = !sample->flush && !videoAwaitsSeek_.load();
                // Without sound the external clock leads: a loop starts it
                // over at 0 (pictures of the old stretch still waiting are
                // dropped). A clock held at the clip's end runs again, from
                // there or from where a seek has set it.
                if (loopRestart && audioDevice_ == 0)
                    externalClock_.set(0.0, externalClock_.serial());
                else if (endHeld_)
                    externalClock_.set(externalClock_.get(), externalClock_.serial());
                // endHeld_ is set by refreshPicture when it stops the external clock at the clip's
                // end. The clock takes over the player's own pause state again, so a clip
                // restarted while paused stays still.
                if (endHeld_) {
                    endHeld_ = false;
                    externalClock_.setPaused(paused_.load());
                }
                // A seek started its stretch when it was asked for; a loop starts one here.
                if (sample->flush)
                    videoAwaitsSeek_.store(false);
                else if (loopRestart)
                    videoSerial_.fetch_add(1);
            } else if (sample->end) {
                videoEnded_.store(true);
            }
            delete sample;
            continue;
        }
        // The serial is read before the seek flag: a picture from before a
        // seek request either carries the old serial or is dropped here.
        const int serial = videoSerial_.load();
        // Until the flush marker arrives, what comes out of the decoder still belongs to the
        // position before the seek and is thrown away.
        if (videoAwaitsSeek_.load()) {
            delete sample;
            continue;
        }
        PreviewPicture p;
        p.sample = sample;
        p.serial = serial;
        // Sample times are in milliseconds, the clocks and timers here in seconds: a pts of 1500
        // becomes 1.5.
        p.time = static_cast<double>(sample->pts) / 1000.0;
        p.duration = static_cast<double>(sample->duration) / 1000.0;
        waiting_.push_back(p);
    }
    return true;
}

// One pass of the play thread over the pictures: it takes what the decoder has ready, decides
// whether the front picture is due, late or early, and redraws. The argument remaining comes in as
// the longest wait the caller accepts and is lowered, not raised, when the next picture is due
// sooner.
void VideoState::refreshPicture(double& remaining)
{
    const bool externalMaster = audioDevice_ == 0;
    if (!paused_.load() && externalMaster && realTime_ && source_) {
        // Live sources: the external clock runs a little slower while the
        // buffers are low and a little faster while they fill up.
        const int packets = source_->reader().videoPackets() ? source_->reader().videoPackets()->Count() : 0;
        double speed = externalClock_.speed();
        // The speed moves by 0.001 a pass within 0.900 to 1.010, so the change stays gradual. With
        // 3 to 10 packets waiting it drifts back towards 1.0: the quotient is just the sign of the
        // difference, so 1.005 becomes 1.004.
        if (hasVideoStream_ && packets <= 2)
            speed = std::max(0.900, speed - 0.001);
        else if (packets > 10)
            speed = std::min(1.010, speed + 0.001);
        else if (speed != 1.0)
            speed = speed + 0.001 * (1.0 - speed) / std::fabs(1.0 - speed);
        if (speed != externalClock_.speed())
            externalClock_.setSpeed(speed);
    }

    if (hasVideoStream_) {
        for (;;) {
            fillPictures();
            if (waiting_.empty())
                break;
            PreviewPicture& current = waiting_.front();
            // A seek or loop has raised the serial since this picture was queued, so it belongs to
            // a stretch that is over.
            if (current.serial != videoSerial_.load()) {
                releasePicture(current);
                waiting_.pop_front();
                continue;
            }
            // The first picture of a stretch starts the timer afresh; otherwise its due time would
            // be reckoned from a picture of the old stretch.
            if (shown_.serial != current.serial || !shownOnce_)
                frameTimer_.store(previewNow());
            if (paused_.load())
                break;

            // The nominal time the shown picture stays up; the comparison with the master clock
            // below stretches or shortens it. The very first picture has nothing to wait for.
            double delay = shownOnce_ ? pictureDuration(shown_, current) : 0.0;
            {
                const double master = masterClock().get();
                const double video = videoClock_.get();
                // After a seek or loop one output may have passed its marker before the other.
                // Their clocks then count in different stretches, and not-a-number switches the
                // correction off until the serials agree.
                const bool sameStretch = externalMaster || videoClock_.serial() == audioClock_.serial();
                const double diff = sameStretch ? video - master : std::numeric_limits<double>::quiet_NaN();
                // Differences below the threshold, which lies between 0.04 and 0.1 s, are left
                // alone to avoid jitter. With a delay of 0.04, video 0.1 s behind gives max(0,
                // 0.04 - 0.1) = 0 and the picture is due at once; video 0.06 s ahead doubles the
                // delay to 0.08. A long delay of 0.5 with video 0.2 s ahead becomes 0.7 in one
                // step, since doubling would overshoot.
                const double threshold = std::max(0.04, std::min(0.1, delay));
                if (!std::isnan(diff) && std::fabs(diff) < maxFrameDuration_) {
                    if (diff <= -threshold)
                        delay = std::max(0.0, delay + diff);
                    else if (diff >= threshold && delay > 0.1)
                        delay = delay + diff;
                    else if (diff >= threshold)
                        delay = 2 * delay;
                }
                av_log(nullptr, AV_LOG_TRACE, "video: delay=%0.3f A-V=%f\n", delay, -diff);
            }

            const double now = previewNow();
            if (now < frameTimer_.load() + delay) {
                remaining = std::min(frameTimer_.load() + delay - now, remaining);
                break;
            }
            // The timer advances by the planned delay rather than to the present time, so small
            // wake-up delays do not add up. If it is still more than 0.1 s behind, it jumps to
            // now, or a run of pictures would be rushed out to catch up.
            frameTimer_.store(frameTimer_.load() + delay);
            if (delay > 0 && now - frameTimer_.load() > 0.1)
                frameTimer_.store(now);

            // A picture without a time stamp is still shown, but must not put not-a-number into
            // the clocks.
            if (!std::isnan(current.time)) {
                videoClock_.set(current.time, current.serial);
                externalClock_.follow(videoClock_);
            }
            // The master is never the video clock here, so late pictures are dropped.
            if (waiting_.size() > 1 && !step_.load()) {
                const PreviewPicture& next = waiting_[1];
                // The picture is skipped if the time for its successor has already passed: with
                // the timer at 10.00 and a duration of 0.04, it is dropped from 10.04 on. A single
                // waiting picture is kept however late it is, so the screen still moves when
                // decoding is slow.
                if (now > frameTimer_.load() + pictureDuration(current, next)) {
                    droppedLate_.fetch_add(1);
                    releasePicture(current);
                    waiting_.pop_front();
                    continue;
                }
            }
            // Ownership of the sample moves from the queue to shown_. The copy has to come before
            // pop_front, which destroys the entry current refers to but does not delete the
            // sample.
            releasePicture(shown_);
            shown_ = current;
            waiting_.pop_front();
            shownOnce_ = true;
            shownUploaded_ = false;
            picturesShown_.fetch_add(1);
            shownPictureMs_.store(shown_.sample ? shown_.sample->pts : -1);
            // While stepping, the player runs just long enough to bring up one picture and is then
            // paused again.
            if (step_.load() && !paused_.load())
                togglePause();
            break;
        }
        // A clip that played once holds its last picture, and its time at
        // the end of that picture.
        if (videoEnded_.load() && waiting_.empty() && audioDevice_ == 0 && !externalClock_.paused() && shownOnce_ &&
            shown_.serial == videoSerial_.load() && !std::isnan(shown_.time)) {
            // With a last picture at 9.96 s lasting 0.04 s the position stops at 10.00 s. The
            // paused test in the condition keeps this from being repeated on each pass, and
            // endHeld_ tells fillPictures to release the clock at the next marker.
            externalClock_.set(shown_.time + shown_.duration, externalClock_.serial());
            externalClock_.setPaused(true);
            endHeld_ = true;
        }
    }
    // Drawn even when no new picture was due, so that a changed rectangle or window size and
    // subtitles that come or go between two pictures, or during a pause, become visible.
    if (shownOnce_)
        showPicture();
}

// Wraps the host's window for SDL2 and records which texture formats its renderer takes. It runs
// from showPicture, on the play thread and with the video lock held. Objects made before a failure
// stay in the members, where releaseWindow finds them.
bool VideoState::bindWindow()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && !initSdlSubSystem(SDL_INIT_VIDEO)) {
        av_log(nullptr, AV_LOG_FATAL, "Failed to create window or renderer: %s", SDL_GetError());
        return false;
    }
    sdlWindow_ = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(window_)));
    if (sdlWindow_) {
        // SDL2 reads this hint when a texture is created, so it has to be set before uploadPicture
        // makes one.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        renderer_ = SDL_CreateRenderer(sdlWindow_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!renderer_) {
            av_log(nullptr, AV_LOG_WARNING, "Failed to initialize a hardware accelerated renderer: %s\n",
                   SDL_GetError());
            // Without flags SDL2 may pick any driver, the software renderer included, so drawing
            // still works where there is no acceleration.
            renderer_ = SDL_CreateRenderer(sdlWindow_, -1, 0);
        }
        if (renderer_) {
            SDL_RendererInfo info{};
            if (SDL_GetRendererInfo(renderer_, &info) == 0) {
                av_log(nullptr, AV_LOG_VERBOSE, "Initialized %s renderer.\n", info.name);
                rendererFormats_.assign(info.texture_formats, info.texture_formats + info.num_texture_formats);
            }
        }
    }
    if (!sdlWindow_ || !renderer_ || rendererFormats_.empty()) {
        av_log(nullptr, AV_LOG_FATAL, "Failed to create window or renderer: %s", SDL_GetError());
        return false;
    }
    return true;
}

// Textures go before the renderer that made them, and the renderer before its window. Each pointer
// is cleared afterwards, so a second call finds nothing left to free. It takes the video lock
// itself and must not be called with that lock held.
void VideoState::releaseWindow()
{
    std::lock_guard lock(sdlVideoMutex());
    if (texture_)
        SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    if (subtitleTexture_)
        SDL_DestroyTexture(subtitleTexture_);
    subtitleTexture_ = nullptr;
    subtitleWidth_ = subtitleHeight_ = 0;
    subtitleDrawn_.store(false);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    // A window made from the host's leaves the host's window itself alone.
    if (sdlWindow_)
        SDL_DestroyWindow(sdlWindow_);
    sdlWindow_ = nullptr;
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    textureFormat_ = 0;
    textureWidth_ = textureHeight_ = 0;
}

// Puts the frame into the streaming texture, by direct upload if both the table and the renderer
// know its layout, otherwise by conversion to 32-bit BGRA. The texture is kept from picture to
// picture and rebuilt when size or format changes. False means the texture does not hold this
// picture; showPicture then leaves the window black and tries again on its next call.
bool VideoState::uploadPicture(const AVFrame* frame)
{
    Uint32 format = textureFormatOf(frame->format);
    if (format != SDL_PIXELFORMAT_UNKNOWN &&
        std::find(rendererFormats_.begin(), rendererFormats_.end(), format) == rendererFormats_.end())
        format = SDL_PIXELFORMAT_UNKNOWN; // the renderer lacks it: converted below
    const bool convert = format == SDL_PIXELFORMAT_UNKNOWN;
    const Uint32 textureFormat = convert ? static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888) : format;
    if (!texture_ || textureWidth_ != frame->width || textureHeight_ != frame->height ||
        textureFormat_ != textureFormat) {
        if (texture_)
            SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, textureFormat, SDL_TEXTUREACCESS_STREAMING, frame->width, frame->height);
        if (!texture_)
            return false;
        SDL_SetTextureBlendMode(texture_, hasAlpha(textureFormat) ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        textureWidth_ = frame->width;
        textureHeight_ = frame->height;
        textureFormat_ = textureFormat;
        av_log(nullptr, AV_LOG_VERBOSE, "Created %dx%d texture with %s.\n", frame->width, frame->height,
               SDL_GetPixelFormatName(textureFormat));
    }
    flip_ = false;
    if (convert) {
        // The cached context is reused while sizes and format stay the same; otherwise swscale
        // frees it and returns another. The result must replace scaler_ even when it is null, as
        // the old pointer is no longer valid.
        scaler_ = sws_getCachedContext(scaler_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                       frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr,
                                       nullptr);
        if (!scaler_) {
            av_log(nullptr, AV_LOG_FATAL, "Cannot initialize the conversion context\n");
            return false;
        }
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) < 0)
            return false;
        // BGRA is a single packed plane, so the other three entries stay zero. The pitch comes
        // from SDL2, because a locked row may be longer than width * 4 bytes.
        std::uint8_t* dst[4] = {static_cast<std::uint8_t*>(pixels)};
        int dstPitch[4] = {pitch};
        sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, dst, dstPitch);
        SDL_UnlockTexture(texture_);
        return true;
    }
    if (format == SDL_PIXELFORMAT_IYUV) {
        const int* l = frame->linesize;
        if (l[0] > 0 && l[1] > 0 && l[2] > 0)
            return SDL_UpdateYUVTexture(texture_, nullptr, frame->data[0], l[0], frame->data[1], l[1], frame->data[2],
                                        l[2]) == 0;
        // Negative line sizes mean the rows are stored bottom up. SDL2 needs a positive pitch, so
        // the upload starts at the last row, which has the lowest address, and flip_ has
        // showPicture turn the picture over. The chroma planes have half the rows, rounded up: 5
        // luma rows go with 3 chroma rows.
        if (l[0] < 0 && l[1] < 0 && l[2] < 0) {
            flip_ = true;
            const int ch = AV_CEIL_RSHIFT(frame->height, 1);
            return SDL_UpdateYUVTexture(texture_, nullptr, frame->data[0] + l[0] * (frame->height - 1), -l[0],
                                        frame->data[1] + l[1] * (ch - 1), -l[1], frame->data[2] + l[2] * (ch - 1),
                                        -l[2]) == 0;
        }
        av_log(nullptr, AV_LOG_ERROR, "Mixed negative and positive linesizes are not supported.\n");
        return false;
    }
    if (frame->linesize[0] < 0) {
        flip_ = true;
        return SDL_UpdateTexture(texture_, nullptr, frame->data[0] + frame->linesize[0] * (frame->height - 1),
                                 -frame->linesize[0]) == 0;
    }
    return SDL_UpdateTexture(texture_, nullptr, frame->data[0], frame->linesize[0]) == 0;
}

// Runs with the video lock held, on the renderer showPicture draws with. The overlay is asked for
// at the size of the fitted picture, not of the window, so the subtitles line up with the picture.
// When overlay() returns false, the texture and subtitleDrawn_ stay as they are and the previous
// subtitle is drawn again.
void VideoState::updateSubtitleTexture(const PreviewRect& target)
{
    SubtitleOverlay overlay;
    if (!subtitles_.overlay(shown_.serial, shown_.time, target.w, target.h, overlay))
        return;
    if (overlay.empty()) {
        subtitleDrawn_.store(false);
        return;
    }
    if (!subtitleTexture_ || subtitleWidth_ != overlay.width || subtitleHeight_ != overlay.height) {
        if (subtitleTexture_)
            SDL_DestroyTexture(subtitleTexture_);
        subtitleTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             overlay.width, overlay.height);
        // A size of zero after a failure keeps the members in step with the missing texture, and
        // the next overlay tries to create it again.
        subtitleWidth_ = subtitleTexture_ ? overlay.width : 0;
        subtitleHeight_ = subtitleTexture_ ? overlay.height : 0;
        if (!subtitleTexture_) {
            av_log(nullptr, AV_LOG_ERROR, "Cannot make a %dx%d subtitle texture: %s\n", overlay.width, overlay.height,
                   SDL_GetError());
            subtitleDrawn_.store(false);
            return;
        }
        SDL_SetTextureBlendMode(subtitleTexture_, SDL_BLENDMODE_BLEND);
    }
    // The rows are packed at 4 bytes a pixel, so an overlay 1280 wide has a pitch of 5120. A
    // failed upload clears the flag, and showPicture then draws no subtitle.
    subtitleDrawn_.store(SDL_UpdateTexture(subtitleTexture_, nullptr, overlay.bgra.data(), overlay.width * 4) == 0);
}

void VideoState::showPicture()
{
    std::lock_guard lock(sdlVideoMutex());
    // The window is bound on the first picture, not at the start, so a file without pictures
    // leaves the host's window untouched. A failure sets videoOpen_ to -1, which also stops
    // further attempts on later passes.
    if (!sdlWindow_ && videoOpen_.load() != -1) {
        if (!bindWindow()) {
            videoOpen_.store(-1);
            return;
        }
        videoOpen_.store(0);
    }
    if (!renderer_)
        return;
    // SDL2 learns of the host window's size changes from its events; nobody
    // else reads them, so they are taken here and dropped.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // Black fills whatever the fitted picture leaves free, and the whole window while no picture
    // could be uploaded.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (shown_.sample && shown_.sample->frame) {
        const AVFrame* frame = shown_.sample->frame;
        if (!shownUploaded_)
            shownUploaded_ = uploadPicture(frame);
        if (shownUploaded_) {
            PreviewRect display;
            {
                // The host's thread may change the rectangle at any moment; copying it under the
                // mutex keeps its four values from being mixed, and the lock is not held while
                // drawing.
                std::lock_guard rectLock(rectMutex_);
                display = rect_;
            }
            const AVRational sar = frame->sample_aspect_ratio;
            const PreviewRect r = fitPictureRect(display, frame->width, frame->height,
                                                 sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 0.0);
            const SDL_Rect target{r.x, r.y, r.w, r.h};
            SDL_RenderCopyEx(renderer_, texture_, nullptr, &target, 0, nullptr,
                             flip_ ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
            // The subtitles over the same rectangle.
            if (subtitles_.isOpen()) {
                updateSubtitleTexture(r);
                if (subtitleDrawn_.load())
                    SDL_RenderCopy(renderer_, subtitleTexture_, nullptr, &target);
            }
        }
    }
    SDL_RenderPresent(renderer_);
    if (shown_.sample)
        drawnPictureMs_.store(shown_.sample->pts);
}

} // namespace pellumar

#include "engine/media/frameformat.h"

#include "engine/base/log.h"
#include "engine/base/routines.h"

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace pellumar {

namespace {

bool isJpegYuv(int format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return false;
    }
}

// Colour spaces the renderer's YUV conversion knows (BT.709, or BT.601 for the rest of these).
bool drawnMatrix(int colorspace)
{
    switch (colorspace) {
    case AVCOL_SPC_RGB:
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_UNSPECIFIED:
    case AVCOL_SPC_RESERVED:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return true;
    default:
        return false;
    }
}

// The scaler's coefficient table for a frame's colour space (BT.601 for untagged frames).
int scalerColorspace(int colorspace)
{
    switch (colorspace) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return SWS_CS_ITU601;
    }
}

// The 8-bit YUV layouts whose pictures are scaled to their drawn size on decoding.
bool scalableLayout(int format)
{
    switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_NV12:
    case AV_PIX_FMT_YUYV422:
    case AV_PIX_FMT_UYVY422:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
        return true;
    default:
        return false;
    }
}

// The layout a JPEG (full-range) YUV format shares with its studio-range
// twin. The scaler treats the JPEG formats as their twins with the full range
// set on the side, which a context it hands out again may have lost: resized
// as the twin, the samples keep their levels whatever the context's ranges.
AVPixelFormat sameLayout(AVPixelFormat format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return format;
    }
}

// The renderer converts YUV with the full-range chroma factors scaled by
// 219 / 224 and the luma level kept: the scaler's full-range conversion with
// this saturation (16.16) gives the same colours.
constexpr int kDrawnSaturation = (219 << 16) / 224;

const char* formatName(int format)
{
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
    return name ? name : "unknown";
}

// Halves a plane each way: every sample out is the rounded mean of the 2x2
// block it stands for.
void halvePlane(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst, std::ptrdiff_t dstPitch,
                std::ptrdiff_t width, std::ptrdiff_t height)
{
    for (std::ptrdiff_t y = 0; y < height; ++y) {
        const std::uint8_t* r0 = src + 2 * y * srcPitch;
        const std::uint8_t* r1 = r0 + srcPitch;
        std::uint8_t* out = dst + y * dstPitch;
        std::ptrdiff_t x = 0;
#if defined(__SSE2__)
        const __m128i low = _mm_set1_epi16(0x00FF);
        const __m128i two = _mm_set1_epi16(2);
        // Sixteen samples out of 32 of each row: the pairs of a row summed as
        // 16-bit lanes (even byte plus odd byte), the two rows added.
        auto sums = [&](std::ptrdiff_t at) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + at));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + at));
            const __m128i pa = _mm_add_epi16(_mm_and_si128(a, low), _mm_srli_epi16(a, 8));
            const __m128i pb = _mm_add_epi16(_mm_and_si128(b, low), _mm_srli_epi16(b, 8));
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(pa, pb), two), 2);
        };
        for (; x + 16 <= width; x += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(sums(2 * x), sums(2 * x + 16)));
#endif
        for (; x < width; ++x)
            out[x] = static_cast<std::uint8_t>((r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1] + 2) >> 2);
    }
}

} // namespace

FrameLayout drawnLayout(int format, bool fullRange, int colorspace)
{
    if (format >= kPixelFormatDxt1)
        return {format, false};
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    if (!d || (d->flags & AV_PIX_FMT_FLAG_HWACCEL) || sws_isSupportedInput(static_cast<AVPixelFormat>(format)) <= 0)
        return {-1, false};
    if (format == AV_PIX_FMT_BGRA)
        return {AV_PIX_FMT_BGRA, false};
    const bool rgbLike = (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_ALPHA
                                      | AV_PIX_FMT_FLAG_BAYER))
                         || d->nb_components < 3 || (d->log2_chroma_w == 0 && d->log2_chroma_h == 0);
    if (rgbLike || !drawnMatrix(colorspace))
        return {AV_PIX_FMT_BGRA, true};
    const bool full = fullRange || isJpegYuv(format);
    if (format == AV_PIX_FMT_YUV420P && !full)
        return {AV_PIX_FMT_YUV420P, false};
    return {AV_PIX_FMT_YUV420P, true};
}

void DrawnSizeRequest::set(const DrawnSize& size)
{
    const bool asked = size.asked() && size.width < 0x10000 && size.height < 0x10000;
    packed_.store(asked ? (std::uint64_t(size.width) << 32) | (std::uint64_t(size.height) << 1) | (size.expand ? 1 : 0)
                        : 0);
}

DrawnSize DrawnSizeRequest::get() const
{
    const std::uint64_t v = packed_.load();
    DrawnSize d;
    d.width = static_cast<int>(v >> 32);
    d.height = static_cast<int>((v >> 1) & 0x7FFFFFFF);
    d.expand = (v & 1) != 0;
    return d;
}

VideoFrameMapper::~VideoFrameMapper()
{
    sws_freeContext(scaler_);
    sws_freeContext(drawnScaler_);
    sws_freeContext(planeScaler_);
    av_frame_free(&drawnPlanes_);
}

void VideoFrameMapper::Reset()
{
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    scalerWidth_ = scalerHeight_ = 0;
    scalerFormat_ = scalerColorspace_ = -1;
    scalerFullRange_ = false;
    sourceFormat_ = -1;
    layout_ = FrameLayout{};
    conversions_ = 0;
    dropped_ = 0;
    scaledPictures_ = 0;
    last_ = MappedPicture{};
    sws_freeContext(drawnScaler_);
    drawnScaler_ = nullptr;
    sws_freeContext(planeScaler_);
    planeScaler_ = nullptr;
    av_frame_free(&drawnPlanes_);
    drawnColorspace_ = -1;
    drawnScalerWidth_ = drawnScalerHeight_ = 0;
}

bool VideoFrameMapper::Map(AVFrame* frame, const DrawnSize& drawn)
{
    last_ = MappedPicture{};
    if (!frame || frame->width <= 0 || frame->height <= 0 || !frame->data[0]) {
        ++dropped_;
        return false;
    }
    if (frame->format != sourceFormat_) {
        sourceFormat_ = frame->format;
        layout_ = drawnLayout(frame->format, frame->color_range == AVCOL_RANGE_JPEG, frame->colorspace);
        if (layout_.format < 0)
            writeLog("Video format %s cannot be shown: its pictures are dropped", formatName(frame->format));
        else if (layout_.convert)
            writeLog("Video format %s is shown as %s", formatName(frame->format), formatName(layout_.format));
    }
    if (layout_.format < 0) {
        ++dropped_;
        return false;
    }
    if (scalesTo(frame, drawn)) {
        const int width = frame->width, height = frame->height;
        if (scale(frame, drawn)) {
            ++scaledPictures_;
            last_.decodedWidth = width;
            last_.decodedHeight = height;
            last_.levelsExpanded = drawn.expand;
            return true;
        }
        // Not scaled: the picture goes on at its own size as before.
    }
    if (!layout_.convert)
        return true;
    if (!convert(frame)) {
        ++dropped_;
        return false;
    }
    ++conversions_;
    return true;
}

bool VideoFrameMapper::scalesTo(const AVFrame* frame, const DrawnSize& drawn) const
{
    // Studio-range YUV layouts only (the others keep their own way onto the
    // screen); a full-range picture is scaled only where its levels are
    // shown expanded, as they then stay.
    const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG || isJpegYuv(frame->format);
    return drawn.asked() && layout_.format == AV_PIX_FMT_YUV420P && scalableLayout(frame->format)
           && (drawn.expand || !fullRange) && !frame->hw_frames_ctx;
}

bool VideoFrameMapper::scaleInPlace(AVFrame* frame, SwsContext* scaler, const AVFrame* from, int format, int width,
                                    int height, int range, int colorspace)
{
    AVFrame* out = av_frame_alloc();
    if (!out)
        return false;
    out->format = format;
    out->width = width;
    out->height = height;
    PictureLayout layout;
    if (!pictureLayout(format, width, height, &layout) || !buffers_.fill(out, layout)
        || av_frame_copy_props(out, frame) < 0
        || sws_scale(scaler, from->data, from->linesize, 0, from->height, out->data, out->linesize) != height) {
        av_frame_free(&out);
        return false;
    }
    out->color_range = static_cast<AVColorRange>(range);
    out->colorspace = static_cast<AVColorSpace>(colorspace);
    av_frame_unref(frame);
    av_frame_move_ref(frame, out);
    av_frame_free(&out);
    return true;
}

bool VideoFrameMapper::scale(AVFrame* frame, const DrawnSize& drawn)
{
    const auto source = static_cast<AVPixelFormat>(frame->format);
    const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG || isJpegYuv(frame->format);
    const int colorspace = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    // First the planes to the drawn size (two-tap filtering, as the
    // renderer's linear sampling without mipmaps gives), then their colours
    // to BGRA at that size: both steps have the scaler's vector code.
    // Only the sizes of the planes change on the way: a JPEG layout is taken
    // as its studio-range twin, its levels as they are (the range is the
    // colour conversion's business).
    const AVPixelFormat layout = sameLayout(source);
    const AVFrame* small = frame;
    if (frame->width != drawn.width || frame->height != drawn.height || layout != AV_PIX_FMT_YUV420P) {
        if (!drawnPlanes_ || drawnPlanes_->width != drawn.width || drawnPlanes_->height != drawn.height) {
            av_frame_free(&drawnPlanes_);
            drawnPlanes_ = av_frame_alloc();
            if (!drawnPlanes_)
                return false;
            drawnPlanes_->format = AV_PIX_FMT_YUV420P;
            drawnPlanes_->width = drawn.width;
            drawnPlanes_->height = drawn.height;
            if (av_frame_get_buffer(drawnPlanes_, 0) < 0) {
                av_frame_free(&drawnPlanes_);
                return false;
            }
        }
        // Halved each way, the planes are averaged 2x2 here: the scaler's
        // two-tap path takes several times longer for it, and its fixed-point
        // positions and weights give only roughly the mean of each pair.
        const bool halved = layout == AV_PIX_FMT_YUV420P && frame->width == 2 * drawn.width && frame->height == 2 * drawn.height
                            && drawn.width % 2 == 0 && drawn.height % 2 == 0;
        if (halved) {
            for (int plane = 0; plane < 3; ++plane) {
                const int shift = plane == 0 ? 0 : 1;
                halvePlane(frame->data[plane], frame->linesize[plane], drawnPlanes_->data[plane],
                           drawnPlanes_->linesize[plane], drawn.width >> shift, drawn.height >> shift);
            }
        } else {
            // Between two studio-range layouts the scaler keeps the levels.
            planeScaler_ = sws_getCachedContext(planeScaler_, frame->width, frame->height, layout, drawn.width,
                                                drawn.height, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr,
                                                nullptr);
            if (!planeScaler_) {
                writeLog("Video format %s: no scaling of %dx%d to %dx%d", formatName(frame->format), frame->width,
                         frame->height, drawn.width, drawn.height);
                return false;
            }
            if (sws_scale(planeScaler_, frame->data, frame->linesize, 0, frame->height, drawnPlanes_->data,
                          drawnPlanes_->linesize)
                != drawn.height)
                return false;
        }
        small = drawnPlanes_;
    }
    SwsContext* scaler = sws_getCachedContext(drawnScaler_, drawn.width, drawn.height, AV_PIX_FMT_YUV420P,
                                              drawn.width, drawn.height, AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr,
                                              nullptr, nullptr);
    if (!scaler) {
        drawnScaler_ = nullptr;
        return false;
    }
    // A context made anew (another drawn size) may come at the address of the
    // one it replaces: the size tells it apart.
    if (scaler != drawnScaler_ || drawnColorspace_ != colorspace || drawnExpand_ != drawn.expand
        || drawnFullRange_ != fullRange || drawnScalerWidth_ != drawn.width || drawnScalerHeight_ != drawn.height) {
        // Expanded: the matrix's own conversion of the picture's range to full
        // range. Not expanded: the luma level kept and chroma as the renderer
        // scales it, so that the drawing's own expansion, if it comes, is right.
        const int* table = sws_getCoefficients(colorspace);
        const bool keepLevels = !drawn.expand;
        sws_setColorspaceDetails(scaler, table, keepLevels || fullRange ? 1 : 0, table, 1, 0, 1 << 16,
                                 keepLevels ? kDrawnSaturation : 1 << 16);
        drawnScaler_ = scaler;
        drawnColorspace_ = colorspace;
        drawnExpand_ = drawn.expand;
        drawnFullRange_ = fullRange;
        drawnScalerWidth_ = drawn.width;
        drawnScalerHeight_ = drawn.height;
    }
    return scaleInPlace(frame, drawnScaler_, small, AV_PIX_FMT_BGRA, drawn.width, drawn.height, AVCOL_RANGE_JPEG,
                        AVCOL_SPC_RGB);
}

bool VideoFrameMapper::convert(AVFrame* frame)
{
    const auto source = static_cast<AVPixelFormat>(frame->format);
    const auto target = static_cast<AVPixelFormat>(layout_.format);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(source);
    const bool yuvSource = d && !(d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BAYER));
    const bool grey = d && d->nb_components < 3;
    const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG || isJpegYuv(frame->format)
                           || (grey && frame->color_range != AVCOL_RANGE_MPEG);
    const int colorspace = scalerColorspace(frame->colorspace);
    if (!scaler_ || scalerWidth_ != frame->width || scalerHeight_ != frame->height || scalerFormat_ != frame->format
        || scalerColorspace_ != colorspace || scalerFullRange_ != fullRange) {
        sws_freeContext(scaler_);
        scaler_ = sws_getContext(frame->width, frame->height, source, frame->width, frame->height, target,
                                 SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        if (!scaler_) {
            writeLog("Video format %s: no conversion to %s for %dx%d", formatName(frame->format),
                     formatName(layout_.format), frame->width, frame->height);
            scalerFormat_ = -1;
            return false;
        }
        if (yuvSource) {
            // The frame's own matrix and range; a YUV target stays in that matrix at studio range.
            const int* table = sws_getCoefficients(colorspace);
            sws_setColorspaceDetails(scaler_, table, fullRange ? 1 : 0, table, target == AV_PIX_FMT_YUV420P ? 0 : 1,
                                     0, 1 << 16, 1 << 16);
        }
        scalerWidth_ = frame->width;
        scalerHeight_ = frame->height;
        scalerFormat_ = frame->format;
        scalerColorspace_ = colorspace;
        scalerFullRange_ = fullRange;
    }
    if (target == AV_PIX_FMT_YUV420P)
        return scaleInPlace(frame, scaler_, frame, target, frame->width, frame->height, AVCOL_RANGE_MPEG,
                            frame->colorspace == AVCOL_SPC_BT709 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG);
    return scaleInPlace(frame, scaler_, frame, target, frame->width, frame->height, AVCOL_RANGE_JPEG, AVCOL_SPC_RGB);
}

} // namespace pellumar

#include "engine/media/frameformat.h"

#include "engine/base/log.h"
#include "engine/base/routines.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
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

#if defined(__x86_64__)
// Thirty-two samples out of 64 of each row, as the SSE2 code below takes 16:
// the pairs of a row summed as 16-bit lanes, the two rows added.
__attribute__((target("avx2"))) inline __m256i blockMeans(const std::uint8_t* r0, const std::uint8_t* r1,
                                                          std::ptrdiff_t at)
{
    const __m256i low = _mm256_set1_epi16(0x00FF), two = _mm256_set1_epi16(2);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + at));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + at));
    const __m256i pa = _mm256_add_epi16(_mm256_and_si256(a, low), _mm256_srli_epi16(a, 8));
    const __m256i pb = _mm256_add_epi16(_mm256_and_si256(b, low), _mm256_srli_epi16(b, 8));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(pa, pb), two), 2);
}

// The samples of a row out that fill whole steps of 32; returns how many.
__attribute__((target("avx2"))) std::ptrdiff_t halveRowAvx2(const std::uint8_t* r0, const std::uint8_t* r1,
                                                            std::uint8_t* out, std::ptrdiff_t width)
{
    std::ptrdiff_t x = 0;
    for (; x + 32 <= width; x += 32) {
        // The packing works within 128-bit halves: the quarters are put back in order.
        const __m256i packed = _mm256_packus_epi16(blockMeans(r0, r1, 2 * x), blockMeans(r0, r1, 2 * x + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return x;
}

// Sixteen samples out of the middle ones of 48: three loads shuffled together.
__attribute__((target("ssse3"))) std::ptrdiff_t thirdRowSsse3(const std::uint8_t* row, std::uint8_t* out,
                                                              std::ptrdiff_t width)
{
    const __m128i fromFirst = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i fromSecond = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
    const __m128i fromThird = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
    std::ptrdiff_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const std::uint8_t* in = row + 3 * x;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, fromFirst), _mm_shuffle_epi8(b, fromSecond)),
                                       _mm_shuffle_epi8(c, fromThird));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), v);
    }
    return x;
}

// What the processor runs beyond SSE2. Its AVX2 takes twice the samples a
// step in the halving: the source rows are read from memory another core's
// decoding wrote, and fewer, wider reads take a fifth less time there.
struct ProcessorFeatures {
    bool avx2 = false, ssse3 = false;
};

// Read while the library's statics are made, which may come before the
// processor's description is: it is asked for first.
ProcessorFeatures readProcessorFeatures()
{
    __builtin_cpu_init();
    return ProcessorFeatures{__builtin_cpu_supports("avx2") != 0, __builtin_cpu_supports("ssse3") != 0};
}

const ProcessorFeatures kProcessor = readProcessorFeatures();
#endif

// Takes a plane to a third each way: the renderer's linear sampling at the
// centre of every pixel out falls on the middle sample of the 3x3 block it
// stands for, which is taken as it is. Only those rows are read.
void thirdPlane(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst, std::ptrdiff_t dstPitch,
                std::ptrdiff_t width, std::ptrdiff_t height)
{
    for (std::ptrdiff_t y = 0; y < height; ++y) {
        const std::uint8_t* row = src + (3 * y + 1) * srcPitch + 1;
        std::uint8_t* out = dst + y * dstPitch;
        std::ptrdiff_t x = 0;
#if defined(__x86_64__)
        // The last step reads up to the row's last sample.
        if (kProcessor.ssse3)
            x = thirdRowSsse3(row - 1, out, width);
#endif
        for (; x < width; ++x)
            out[x] = row[3 * x];
    }
}

} // namespace

void halvePlane(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst, std::ptrdiff_t dstPitch,
                std::ptrdiff_t width, std::ptrdiff_t height)
{
    for (std::ptrdiff_t y = 0; y < height; ++y) {
        const std::uint8_t* r0 = src + 2 * y * srcPitch;
        const std::uint8_t* r1 = r0 + srcPitch;
        std::uint8_t* out = dst + y * dstPitch;
        std::ptrdiff_t x = 0;
#if defined(__x86_64__)
        if (kProcessor.avx2)
            x = halveRowAvx2(r0, r1, out, width);
#endif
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

// The renderer's linear sampling at the centre of every pixel out falls half
// way between the two middle samples of the 4x4 block it stands for, both
// ways. Only the two middle rows of each block are read.
void quarterPlane(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst, std::ptrdiff_t dstPitch,
                  std::ptrdiff_t width, std::ptrdiff_t height)
{
    for (std::ptrdiff_t y = 0; y < height; ++y) {
        const std::uint8_t* r0 = src + (4 * y + 1) * srcPitch;
        const std::uint8_t* r1 = r0 + srcPitch;
        std::uint8_t* out = dst + y * dstPitch;
        std::ptrdiff_t x = 0;
#if defined(__SSE2__)
        const __m128i low = _mm_set1_epi32(0xFF);
        const __m128i two = _mm_set1_epi32(2);
        // Four samples out of 16 of each row: the second and third bytes of
        // every 32-bit lane summed, the two rows added.
        auto means = [&](std::ptrdiff_t at) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + at));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + at));
            const __m128i pa = _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(a, 8), low),
                                             _mm_and_si128(_mm_srli_epi32(a, 16), low));
            const __m128i pb = _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(b, 8), low),
                                             _mm_and_si128(_mm_srli_epi32(b, 16), low));
            return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(pa, pb), two), 2);
        };
        for (; x + 16 <= width; x += 16) {
            const __m128i lo = _mm_packs_epi32(means(4 * x), means(4 * x + 16));
            const __m128i hi = _mm_packs_epi32(means(4 * x + 32), means(4 * x + 48));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; x < width; ++x)
            out[x] = static_cast<std::uint8_t>((r0[4 * x + 1] + r0[4 * x + 2] + r1[4 * x + 1] + r1[4 * x + 2] + 2) >> 2);
    }
}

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
    packed_.store(asked ? (std::uint64_t(size.width) << 32) | (std::uint64_t(size.height) << 2)
                              | (size.convertAtCopy ? 2 : 0) | (size.expand ? 1 : 0)
                        : 0);
}

DrawnSize DrawnSizeRequest::get() const
{
    const std::uint64_t v = packed_.load();
    DrawnSize d;
    d.width = static_cast<int>(v >> 32);
    d.height = static_cast<int>((v >> 2) & 0x3FFFFFFF);
    d.convertAtCopy = (v & 2) != 0;
    d.expand = (v & 1) != 0;
    return d;
}

DrawnConverter::~DrawnConverter()
{
    sws_freeContext(scaler_);
}

bool DrawnConverter::convert(const AVFrame* planes, bool expand, bool fullRange, std::uint8_t* rows,
                             std::ptrdiff_t pitch)
{
    const auto layout = static_cast<AVPixelFormat>(planes->format);
    if ((layout != AV_PIX_FMT_YUV420P && layout != AV_PIX_FMT_YUVJ420P) || planes->width <= 0 || planes->height <= 0
        || !rows || pitch < 4 * std::ptrdiff_t(planes->width) || pitch > 0x7FFFFFFF)
        return false;
    const int width = planes->width, height = planes->height;
    const int colorspace = planes->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    // The samples are read as the studio-range layout; the range is the colour set-up's business.
    SwsContext* scaler = sws_getCachedContext(scaler_, width, height, AV_PIX_FMT_YUV420P, width, height,
                                              AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) {
        scaler_ = nullptr;
        return false;
    }
    // A context made anew (another size) may come at the address of the one
    // it replaces: the size tells it apart.
    if (scaler != scaler_ || colorspace_ != colorspace || expand_ != expand || fullRange_ != fullRange
        || width_ != width || height_ != height) {
        // Expanded: the matrix's own conversion of the picture's range to full
        // range. Not expanded: the luma level kept and chroma as the renderer
        // scales it.
        const int* table = sws_getCoefficients(colorspace);
        const bool keepLevels = !expand;
        sws_setColorspaceDetails(scaler, table, keepLevels || fullRange ? 1 : 0, table, 1, 0, 1 << 16,
                                 keepLevels ? kDrawnSaturation : 1 << 16);
        scaler_ = scaler;
        colorspace_ = colorspace;
        expand_ = expand;
        fullRange_ = fullRange;
        width_ = width;
        height_ = height;
    }
    // The scaler's vector code writes whole steps of eight pixels and wants
    // aligned rows: elsewhere the rows go through rows of its own, with room
    // after each for a last step past its end.
    const bool direct = width % 16 == 0 && pitch % 16 == 0 && reinterpret_cast<std::uintptr_t>(rows) % 16 == 0;
    std::uint8_t* out = rows;
    int outPitch = static_cast<int>(pitch);
    if (!direct) {
        outPitch = ((4 * width + 63) & ~63) + 64;
        scratch_.resize(std::size_t(outPitch) * height + 64);
        out = scratch_.data() + (64 - reinterpret_cast<std::uintptr_t>(scratch_.data()) % 64) % 64;
    }
    std::uint8_t* dst[4] = {out, nullptr, nullptr, nullptr};
    int dstStride[4] = {outPitch, 0, 0, 0};
    if (sws_scale(scaler, planes->data, planes->linesize, 0, height, dst, dstStride) != height)
        return false;
    if (!direct)
        for (int y = 0; y < height; ++y)
            std::memcpy(rows + pitch * y, out + std::ptrdiff_t(outPitch) * y, std::size_t(width) * 4);
    return true;
}

VideoFrameMapper::~VideoFrameMapper()
{
    sws_freeContext(scaler_);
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
    bandReducedPictures_ = 0;
    last_ = MappedPicture{};
    sws_freeContext(planeScaler_);
    planeScaler_ = nullptr;
    av_frame_free(&drawnPlanes_);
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
            last_.levelsExpanded = drawn.expand && frame->format == AV_PIX_FMT_BGRA;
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
    AVFrame* out = pooledFrame(frame, format, width, height);
    if (!out || sws_scale(scaler, from->data, from->linesize, 0, from->height, out->data, out->linesize) != height) {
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
    // First the planes to the drawn size (two-tap filtering, as the
    // renderer's linear sampling without mipmaps gives), then their colours
    // to BGRA at that size: both steps have the scaler's vector code.
    // Only the sizes of the planes change on the way: a JPEG layout is taken
    // as its studio-range twin, its levels as they are (the range is the
    // colour conversion's business).
    const AVPixelFormat layout = sameLayout(source);
    // Planes handed on for the copy to convert: studio-range 4:2:0 of even sides.
    const bool handPlanes = drawn.convertAtCopy && !fullRange && drawn.width % 2 == 0 && drawn.height % 2 == 0;
    const AVFrame* small = frame;
    AVFrame* handed = nullptr;
    const bool evenSides = drawn.width % 2 == 0 && drawn.height % 2 == 0;
    const auto reducedBy = [&](int factor) {
        return layout == AV_PIX_FMT_YUV420P && frame->width == factor * drawn.width
               && frame->height == factor * drawn.height && evenSides;
    };
    const bool halved = reducedBy(2);
    const int bandFactor = halved ? 2 : reducedBy(4) ? 4 : 0;
    last_.bandFactor = bandFactor;
    // Reduced by the codec as it decoded the picture: taken as they are.
    const AVFrame* decoded = bandFactor ? decodedReduced(frame) : nullptr;
    AVFrame* bandView = decoded && decoded->width == drawn.width && decoded->height == drawn.height
                            ? av_frame_alloc()
                            : nullptr;
    if (bandView && !takeDecodedReduced(frame, bandView))
        av_frame_free(&bandView);
    if (bandView) {
        if (av_frame_copy_props(bandView, frame) < 0) {
            av_frame_free(&bandView);
            return false;
        }
        // The reduced picture keeps no reference to the record it belongs to.
        av_buffer_unref(&bandView->opaque_ref);
        ++bandReducedPictures_;
        last_.bandReduced = true;
        if (handPlanes) {
            // The planes this mapper made until now are not made any more.
            if (!handingBands_)
                buffers_.release();
            handingBands_ = true;
            bandView->color_range = AVCOL_RANGE_MPEG;
            av_frame_unref(frame);
            av_frame_move_ref(frame, bandView);
            av_frame_free(&bandView);
            return true;
        }
        small = bandView;
    } else if (frame->width != drawn.width || frame->height != drawn.height || layout != AV_PIX_FMT_YUV420P) {
        AVFrame* planes = nullptr;
        if (handPlanes) {
            handingBands_ = false;
            handed = pooledFrame(frame, AV_PIX_FMT_YUV420P, drawn.width, drawn.height);
            if (!handed)
                return false;
            planes = handed;
        } else {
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
            planes = drawnPlanes_;
        }
        // Halved each way, the planes are averaged 2x2 here: the scaler's
        // two-tap path takes several times longer for it, and its fixed-point
        // positions and weights give only roughly the mean of each pair.
        // A third each way: the middle sample of each block, as the
        // renderer's sampling shows it (the scaler's two-tap path places
        // its taps a sample off it) and in a third of the rows' reading.
        // A quarter each way: the mean of the four middle samples of each
        // block, which is what the renderer's sampling shows (the scaler's
        // fast bilinear filter is wider there), from half the rows.
        const auto reduce = halved ? halvePlane : reducedBy(3) ? thirdPlane : reducedBy(4) ? quarterPlane : nullptr;
        if (reduce) {
            for (int plane = 0; plane < 3; ++plane) {
                const int shift = plane == 0 ? 0 : 1;
                reduce(frame->data[plane], frame->linesize[plane], planes->data[plane], planes->linesize[plane],
                       drawn.width >> shift, drawn.height >> shift);
            }
        } else {
            // Between two studio-range layouts the scaler keeps the levels.
            planeScaler_ = sws_getCachedContext(planeScaler_, frame->width, frame->height, layout, drawn.width,
                                                drawn.height, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr,
                                                nullptr);
            if (!planeScaler_ || sws_scale(planeScaler_, frame->data, frame->linesize, 0, frame->height, planes->data,
                                           planes->linesize)
                                     != drawn.height) {
                if (!planeScaler_)
                    writeLog("Video format %s: no scaling of %dx%d to %dx%d", formatName(frame->format), frame->width,
                             frame->height, drawn.width, drawn.height);
                av_frame_free(&handed);
                return false;
            }
        }
        planes->colorspace = frame->colorspace;
        small = planes;
    }
    if (handPlanes) {
        if (handed) {
            handed->color_range = AVCOL_RANGE_MPEG;
            av_frame_unref(frame);
            av_frame_move_ref(frame, handed);
            av_frame_free(&handed);
        }
        return true;
    }
    AVFrame* out = pooledFrame(frame, AV_PIX_FMT_BGRA, drawn.width, drawn.height);
    const bool converted = out && drawnConverter_.convert(small, drawn.expand, fullRange, out->data[0], out->linesize[0]);
    av_frame_free(&bandView);
    if (!converted) {
        av_frame_free(&out);
        return false;
    }
    out->color_range = AVCOL_RANGE_JPEG;
    out->colorspace = AVCOL_SPC_RGB;
    av_frame_unref(frame);
    av_frame_move_ref(frame, out);
    av_frame_free(&out);
    return true;
}

AVFrame* VideoFrameMapper::pooledFrame(const AVFrame* from, int format, int width, int height)
{
    AVFrame* out = av_frame_alloc();
    if (!out)
        return nullptr;
    out->format = format;
    out->width = width;
    out->height = height;
    PictureLayout layout;
    if (!pictureLayout(format, width, height, &layout) || !buffers_.fill(out, layout)
        || av_frame_copy_props(out, from) < 0)
        av_frame_free(&out);
    // What the codec kept with the picture (its reductions) is not this picture's.
    if (out)
        av_buffer_unref(&out->opaque_ref);
    return out;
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

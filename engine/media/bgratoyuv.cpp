#include "engine/media/bgratoyuv.h"

#include "engine/base/log.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace pellumar {

namespace {

// BT.601 factors scaled to the studio range (219 levels of luma, 224 of
// chroma), 15-bit fixed point, rounded as the scaler rounds them.
constexpr int scaled(double v, int levels)
{
    const int magnitude = static_cast<int>((v < 0 ? -v : v) * levels / 255 * (1 << 15) + 0.5);
    return v < 0 ? -magnitude : magnitude;
}
constexpr int factor(double v)
{
    return scaled(v, 219);
}
constexpr int chromaFactor(double v)
{
    return scaled(v, 224);
}
constexpr int kRy = factor(0.299), kGy = factor(0.587), kBy = factor(0.114);
constexpr int kRu = chromaFactor(-0.169), kGu = chromaFactor(-0.331), kBu = chromaFactor(0.500);
constexpr int kRv = chromaFactor(0.500), kGv = chromaFactor(-0.419), kBv = chromaFactor(-0.081);

// The scaler goes through 14-bit samples (level x 64) and rounds twice: once
// into them, with the offset of 16 levels, and once out of them.
constexpr int kLumaIn = (32 << 14) + (1 << 8);   // then >> 9
constexpr int kChromaIn = (256 << 15) + (1 << 9); // the sum of two pixels, then >> 10
constexpr int kOut = 32;                          // then >> 6

inline std::uint8_t clampByte(int v)
{
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

inline std::uint8_t lumaOf(const std::uint8_t* p)
{
    const int sum = kBy * p[0] + kGy * p[1] + kRy * p[2];
    return clampByte((((sum + kLumaIn) >> 9) + kOut) >> 6);
}

// b, g, r: the sums of two pixels.
inline std::uint8_t chromaOf(int cb, int cg, int cr, int b, int g, int r)
{
    const int sum = cb * b + cg * g + cr * r;
    return clampByte((((sum + kChromaIn) >> 10) + kOut) >> 6);
}

#if defined(__SSE2__)
// Four samples from two sets of two pixels' 16-bit b, g, r, a: the factors
// applied (b*B + g*G and r*R in 32-bit lanes), the lanes of each pixel
// added, and the scaler's two roundings (into 14-bit samples by Shift, out
// of them by 6).
template <int Shift> __m128i fourSamples(__m128i first, __m128i second, __m128i factors, __m128i in)
{
    const __m128 lo = _mm_castsi128_ps(_mm_madd_epi16(first, factors));
    const __m128 hi = _mm_castsi128_ps(_mm_madd_epi16(second, factors));
    __m128i sum = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0))),
                                _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))));
    sum = _mm_srai_epi32(_mm_add_epi32(sum, in), Shift);
    return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(kOut)), 6);
}
#endif

void lumaRow(const std::uint8_t* src, std::uint8_t* dst, int width)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i factors = _mm_setr_epi16(kBy, kGy, kRy, 0, kBy, kGy, kRy, 0);
    const __m128i in = _mm_set1_epi32(kLumaIn);
    // Four pixels' luma.
    auto four = [&](const std::uint8_t* p) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return fourSamples<9>(_mm_unpacklo_epi8(a, zero), _mm_unpackhi_epi8(a, zero), factors, in);
    };
    for (; x + 16 <= width; x += 16) {
        const std::uint8_t* p = src + 4 * x;
        const __m128i a = _mm_packs_epi32(four(p), four(p + 16));
        const __m128i b = _mm_packs_epi32(four(p + 32), four(p + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(a, b));
    }
#endif
    for (; x < width; ++x)
        dst[x] = lumaOf(src + 4 * x);
}

// One row of chroma (width / 2 samples of each) from one row of pixels.
void chromaRow(const std::uint8_t* src, std::uint8_t* u, std::uint8_t* v, int width)
{
    const int half = width / 2;
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i uFactors = _mm_setr_epi16(kBu, kGu, kRu, 0, kBu, kGu, kRu, 0);
    const __m128i vFactors = _mm_setr_epi16(kBv, kGv, kRv, 0, kBv, kGv, kRv, 0);
    const __m128i in = _mm_set1_epi32(kChromaIn);
    // Four pixels: the sums of their two pairs as 16-bit b, g, r, a.
    auto pairs = [&](const std::uint8_t* p) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i lo = _mm_unpacklo_epi8(a, zero);
        const __m128i hi = _mm_unpackhi_epi8(a, zero);
        return _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
    };
    // Four chroma samples from the sums of eight pixels.
    auto four = [&](__m128i first, __m128i second, __m128i factors) {
        return fourSamples<10>(first, second, factors, in);
    };
    for (; x + 8 <= half; x += 8) {
        const std::uint8_t* p = src + 8 * x;
        const __m128i s0 = pairs(p), s1 = pairs(p + 16), s2 = pairs(p + 32), s3 = pairs(p + 48);
        const __m128i us = _mm_packs_epi32(four(s0, s1, uFactors), four(s2, s3, uFactors));
        const __m128i vs = _mm_packs_epi32(four(s0, s1, vFactors), four(s2, s3, vFactors));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x), _mm_packus_epi16(us, us));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x), _mm_packus_epi16(vs, vs));
    }
#endif
    for (; x < half; ++x) {
        const std::uint8_t* p = src + 8 * x;
        const int b = p[0] + p[4], g = p[1] + p[5], r = p[2] + p[6];
        u[x] = chromaOf(kBu, kGu, kRu, b, g, r);
        v[x] = chromaOf(kBv, kGv, kRv, b, g, r);
    }
}

void convertRows(const std::uint8_t* bgra, std::ptrdiff_t pitch, int width, int height, std::uint8_t* const planes[3],
                 const int linesizes[3])
{
    for (int y = 0; y < height; y += 2) {
        const std::uint8_t* first = bgra + y * pitch;
        const std::uint8_t* second = first + pitch;
        lumaRow(first, planes[0] + static_cast<std::ptrdiff_t>(y) * linesizes[0], width);
        lumaRow(second, planes[0] + static_cast<std::ptrdiff_t>(y + 1) * linesizes[0], width);
        chromaRow(second, planes[1] + static_cast<std::ptrdiff_t>(y / 2) * linesizes[1],
                  planes[2] + static_cast<std::ptrdiff_t>(y / 2) * linesizes[2], width);
    }
}

// Converts a picture of random pixels, with rows of the extremes (black,
// white, each primary and its complement, pairs of unlike neighbours) first,
// both ways and compares every sample.
bool sameAsScaler(int width, int height)
{
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height * 4);
    // Eight random bytes a step (xorshift): a 4K picture is filled in a few milliseconds.
    std::uint64_t state =
        0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(width) << 32 | static_cast<std::uint32_t>(height));
    for (std::size_t i = 0; i < picture.size(); i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(&picture[i], &state, std::min<std::size_t>(8, picture.size() - i));
    }
    const std::uint32_t extremes[] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                      0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00, 0x00FFFFFF, 0x00000000};
    const int rows = std::min(height, 4);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = extremes[(x / 2 + y * 3 + (x & y & 1) * 5) % std::size(extremes)];
            std::memcpy(&picture[(static_cast<std::size_t>(y) * width + x) * 4], &c, 4);
        }
    AVFrame* theirs = av_frame_alloc();
    AVFrame* ours = av_frame_alloc();
    SwsContext* scaler = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P, SWS_POINT,
                                        nullptr, nullptr, nullptr);
    bool same = false;
    for (AVFrame* f : {theirs, ours})
        if (f) {
            f->width = width;
            f->height = height;
            f->format = AV_PIX_FMT_YUV420P;
        }
    if (theirs && ours && scaler && av_frame_get_buffer(theirs, 0) >= 0 && av_frame_get_buffer(ours, 0) >= 0) {
        const std::uint8_t* const rowsIn[4] = {picture.data(), nullptr, nullptr, nullptr};
        const int pitches[4] = {width * 4, 0, 0, 0};
        if (sws_scale(scaler, rowsIn, pitches, 0, height, theirs->data, theirs->linesize) == height) {
            convertRows(picture.data(), width * 4, width, height, ours->data, ours->linesize);
            same = true;
            for (int plane = 0; plane < 3 && same; ++plane) {
                const int w = plane ? width / 2 : width, h = plane ? height / 2 : height;
                for (int y = 0; y < h && same; ++y)
                    same = std::memcmp(theirs->data[plane] + static_cast<std::ptrdiff_t>(y) * theirs->linesize[plane],
                                       ours->data[plane] + static_cast<std::ptrdiff_t>(y) * ours->linesize[plane], w)
                           == 0;
            }
        }
    }
    sws_freeContext(scaler);
    av_frame_free(&theirs);
    av_frame_free(&ours);
    return same;
}

} // namespace

bool bgraToYuv420MatchesScaler(int width, int height)
{
    if (width <= 0 || height <= 0 || width % 2 || height % 2)
        return false;
    static std::mutex mutex;
    static std::map<std::pair<int, int>, bool> checked;
    std::lock_guard<std::mutex> lock(mutex);
    const auto key = std::make_pair(width, height);
    const auto known = checked.find(key);
    if (known != checked.end())
        return known->second;
    const bool same = sameAsScaler(width, height);
    if (!same)
        writeLog("BGRA to YUV 4:2:0 at %dx%d: the scaler of this build gives other values; it converts instead\n",
                 width, height);
    checked.emplace(key, same);
    return same;
}

bool convertBgraToYuv420(const std::uint8_t* bgra, std::ptrdiff_t pitch, int width, int height,
                         std::uint8_t* const planes[3], const int linesizes[3])
{
    if (!bgra || !planes[0] || !planes[1] || !planes[2] || !bgraToYuv420MatchesScaler(width, height))
        return false;
    convertRows(bgra, pitch, width, height, planes, linesizes);
    return true;
}

} // namespace pellumar

// Decoder output formats onto the layouts the renderer draws: the mapping
// table, and the conversion with the frame's own matrix and range.
#include "engine/media/frameformat.h"
#include "engine/base/routines.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace pellumar;

namespace {

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// A planar 8-bit YUV frame of one colour (or a packed RGB frame of bytes c0, c1, c2).
FramePtr solid(AVPixelFormat format, int w, int h, int c0, int c1, int c2)
{
    FramePtr f(av_frame_alloc());
    f->format = format;
    f->width = w;
    f->height = h;
    EXPECT_GE(av_frame_get_buffer(f.get(), 0), 0);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (d->flags & AV_PIX_FMT_FLAG_RGB) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = f->data[0] + y * f->linesize[0] + 3 * x;
                p[0] = c0;
                p[1] = c1;
                p[2] = c2;
            }
        return f;
    }
    const int values[3] = {c0, c1, c2};
    for (int plane = 0; plane < 3; ++plane) {
        const int pw = plane ? AV_CEIL_RSHIFT(w, d->log2_chroma_w) : w;
        const int ph = plane ? AV_CEIL_RSHIFT(h, d->log2_chroma_h) : h;
        for (int y = 0; y < ph; ++y) {
            if (d->comp[0].depth > 8) {
                auto* row = reinterpret_cast<std::uint16_t*>(f->data[plane] + y * f->linesize[plane]);
                for (int x = 0; x < pw; ++x)
                    row[x] = static_cast<std::uint16_t>(values[plane] << (d->comp[0].depth - 8));
            } else {
                std::memset(f->data[plane] + y * f->linesize[plane], values[plane], pw);
            }
        }
    }
    return f;
}

int at(const AVFrame* f, int plane, int x, int y) { return f->data[plane][y * f->linesize[plane] + x]; }

} // namespace

TEST(FrameLayouts, EveryDecoderFormatHasADrawnLayout)
{
    struct Row {
        AVPixelFormat format;
        bool fullRange;
        AVColorSpace colorspace;
        int drawn;
        bool convert;
    };
    const Row rows[] = {
        {AV_PIX_FMT_YUV420P, false, AVCOL_SPC_UNSPECIFIED, AV_PIX_FMT_YUV420P, false},
        {AV_PIX_FMT_YUV420P, false, AVCOL_SPC_BT709, AV_PIX_FMT_YUV420P, false},
        {AV_PIX_FMT_YUV420P, true, AVCOL_SPC_UNSPECIFIED, AV_PIX_FMT_YUV420P, true},
        {AV_PIX_FMT_YUVJ420P, true, AVCOL_SPC_UNSPECIFIED, AV_PIX_FMT_YUV420P, true},
        {AV_PIX_FMT_YUVJ422P, true, AVCOL_SPC_BT470BG, AV_PIX_FMT_YUV420P, true},
        {AV_PIX_FMT_YUV420P10LE, false, AVCOL_SPC_UNSPECIFIED, AV_PIX_FMT_YUV420P, true},
        {AV_PIX_FMT_YUV422P10LE, false, AVCOL_SPC_UNSPECIFIED, AV_PIX_FMT_YUV420P, true},
        {AV_PIX_FMT_NV12, false, AVCOL_SPC_UNSPECIFIED, AV_PIX_FMT_YUV420P, true},
        {AV_PIX_FMT_YUYV422, false, AVCOL_SPC_UNSPECIFIED, AV_PIX_FMT_YUV420P, true},
        {AV_PIX_FMT_YUV420P, false, AVCOL_SPC_BT2020_NCL, AV_PIX_FMT_BGRA, true},
        {AV_PIX_FMT_YUV444P, false, AVCOL_SPC_UNSPECIFIED, AV_PIX_FMT_BGRA, true},
        {AV_PIX_FMT_YUVA444P12LE, false, AVCOL_SPC_UNSPECIFIED, AV_PIX_FMT_BGRA, true},
        {AV_PIX_FMT_YUVA420P, false, AVCOL_SPC_UNSPECIFIED, AV_PIX_FMT_BGRA, true},
        {AV_PIX_FMT_GBRP, true, AVCOL_SPC_RGB, AV_PIX_FMT_BGRA, true},
        {AV_PIX_FMT_RGB24, true, AVCOL_SPC_RGB, AV_PIX_FMT_BGRA, true},
        {AV_PIX_FMT_PAL8, true, AVCOL_SPC_RGB, AV_PIX_FMT_BGRA, true},
        {AV_PIX_FMT_GRAY8, true, AVCOL_SPC_UNSPECIFIED, AV_PIX_FMT_BGRA, true},
        {AV_PIX_FMT_BGRA, true, AVCOL_SPC_RGB, AV_PIX_FMT_BGRA, false},
        {AV_PIX_FMT_VAAPI, false, AVCOL_SPC_UNSPECIFIED, -1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(av_get_pix_fmt_name(r.format));
        const FrameLayout l = drawnLayout(r.format, r.fullRange, r.colorspace);
        EXPECT_EQ(l.format, r.drawn);
        EXPECT_EQ(l.convert, r.convert);
    }
    // The engine's compressed texture frames pass as they are.
    EXPECT_EQ(drawnLayout(kPixelFormatDxt1, false, AVCOL_SPC_UNSPECIFIED).format, kPixelFormatDxt1);
    // Every software format FFmpeg knows maps somewhere, or is refused outright.
    for (const AVPixFmtDescriptor* d = av_pix_fmt_desc_next(nullptr); d; d = av_pix_fmt_desc_next(d)) {
        const FrameLayout l = drawnLayout(av_pix_fmt_desc_get_id(d), false, AVCOL_SPC_UNSPECIFIED);
        EXPECT_TRUE(l.format == -1 || l.format == AV_PIX_FMT_YUV420P || l.format == AV_PIX_FMT_BGRA) << d->name;
    }
}

TEST(FrameLayouts, FullRangeYuvBecomesStudioRangeInItsOwnMatrix)
{
    VideoFrameMapper mapper;
    // Full-range white and black luma, neutral chroma, on an odd-sized frame.
    FramePtr f = solid(AV_PIX_FMT_YUVJ420P, 1279, 719, 255, 128, 128);
    f->color_range = AVCOL_RANGE_JPEG;
    f->colorspace = AVCOL_SPC_BT709;
    f->pts = 1234;
    ASSERT_TRUE(mapper.Map(f.get()));
    EXPECT_EQ(f->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(f->width, 1279);
    EXPECT_EQ(f->height, 719);
    EXPECT_EQ(f->pts, 1234) << "the frame keeps its properties";
    EXPECT_EQ(f->color_range, AVCOL_RANGE_MPEG);
    EXPECT_EQ(f->colorspace, AVCOL_SPC_BT709);
    EXPECT_NEAR(at(f.get(), 0, 1278, 718), 235, 1);
    EXPECT_NEAR(at(f.get(), 1, 639, 359), 128, 1) << "the odd last chroma column and row are written";
    EXPECT_EQ(mapper.chosenFormat(), AV_PIX_FMT_YUV420P);

    FramePtr black = solid(AV_PIX_FMT_YUVJ420P, 1279, 719, 0, 128, 128);
    ASSERT_TRUE(mapper.Map(black.get()));
    EXPECT_NEAR(at(black.get(), 0, 0, 0), 16, 1);
    EXPECT_EQ(mapper.conversions(), 2);
}

TEST(FrameLayouts, TenBitAndRgbPicturesConvertToTheDrawnLayouts)
{
    VideoFrameMapper mapper;
    // 10-bit 4:2:2 studio range: the same levels in 8 bits, 4:2:0.
    FramePtr ten = solid(AV_PIX_FMT_YUV422P10LE, 64, 48, 81, 90, 240);
    ASSERT_TRUE(mapper.Map(ten.get()));
    EXPECT_EQ(ten->format, AV_PIX_FMT_YUV420P);
    EXPECT_NEAR(at(ten.get(), 0, 10, 10), 81, 1);
    EXPECT_NEAR(at(ten.get(), 1, 10, 10), 90, 1);
    EXPECT_NEAR(at(ten.get(), 2, 10, 10), 240, 1);

    // A stream that changes format chooses again.
    FramePtr rgb = solid(AV_PIX_FMT_RGB24, 33, 17, 216, 44, 104);
    ASSERT_TRUE(mapper.Map(rgb.get()));
    EXPECT_EQ(rgb->format, AV_PIX_FMT_BGRA);
    const std::uint8_t* p = rgb->data[0] + 16 * rgb->linesize[0] + 4 * 32;
    EXPECT_EQ(p[0], 104);
    EXPECT_EQ(p[1], 44);
    EXPECT_EQ(p[2], 216);
    EXPECT_EQ(p[3], 255);

    // Full-range BT.601 YUV 4:4:4 to RGB with the frame's matrix: (216, 44, 104).
    FramePtr jpeg = solid(AV_PIX_FMT_YUVJ444P, 16, 16, 102, 129, 209);
    ASSERT_TRUE(mapper.Map(jpeg.get()));
    EXPECT_EQ(jpeg->format, AV_PIX_FMT_BGRA);
    EXPECT_NEAR(jpeg->data[0][2], 216, 2);
    EXPECT_NEAR(jpeg->data[0][1], 44, 2);
    EXPECT_NEAR(jpeg->data[0][0], 104, 2);
}

TEST(FrameLayouts, PicturesThatCannotBeShownAreDropped)
{
    VideoFrameMapper mapper;
    FramePtr drawn = solid(AV_PIX_FMT_YUV420P, 16, 16, 16, 128, 128);
    const std::uint8_t* before = drawn->data[0];
    ASSERT_TRUE(mapper.Map(drawn.get()));
    EXPECT_EQ(drawn->data[0], before) << "a drawn layout is handed on untouched";
    EXPECT_EQ(mapper.conversions(), 0);

    FramePtr hardware(av_frame_alloc());
    hardware->format = AV_PIX_FMT_VAAPI;
    hardware->width = 16;
    hardware->height = 16;
    static std::uint8_t surface[16];
    hardware->data[0] = surface;
    EXPECT_FALSE(mapper.Map(hardware.get()));
    FramePtr empty(av_frame_alloc());
    EXPECT_FALSE(mapper.Map(empty.get()));
    EXPECT_EQ(mapper.dropped(), 2);
    mapper.Reset();
    EXPECT_EQ(mapper.chosenFormat(), -1);
}

// Converted pictures take their buffers from the mapper's pool: a stream whose
// pictures are let go of one by one needs a single buffer, pictures still
// held get buffers of their own, and a held picture outlives the mapper.
TEST(FrameLayouts, ConvertedPicturesReuseTheirBuffersAndOutliveTheMapper)
{
    std::vector<FramePtr> held;
    {
        VideoFrameMapper mapper;
        for (int i = 0; i < 30; ++i) {
            FramePtr ten = solid(AV_PIX_FMT_YUV422P10LE, 640, 360, 81, 90, 240);
            ASSERT_TRUE(mapper.Map(ten.get()));
            ASSERT_EQ(ten->format, AV_PIX_FMT_YUV420P);
            EXPECT_NEAR(at(ten.get(), 2, 300, 170), 240, 1);
        }
        EXPECT_EQ(mapper.bufferAllocations(), 1) << "each picture went before the next came";

        for (int i = 0; i < 3; ++i) {
            held.push_back(solid(AV_PIX_FMT_YUV422P10LE, 640, 360, 81 + i * 20, 90, 240));
            ASSERT_TRUE(mapper.Map(held.back().get()));
        }
        EXPECT_EQ(mapper.bufferAllocations(), 3) << "held pictures never share a buffer";
        // Another size: a stream that changes size, or the next stream.
        FramePtr small = solid(AV_PIX_FMT_YUV422P10LE, 64, 48, 16, 128, 128);
        ASSERT_TRUE(mapper.Map(small.get()));
        EXPECT_EQ(mapper.bufferAllocations(), 4);
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(at(held[i].get(), 0, 639, 359), 81 + i * 20, 1);
        EXPECT_NEAR(at(held[i].get(), 1, 319, 179), 90, 1);
    }
}

namespace {

// A one-colour picture of an 8-bit YUV layout, the packed and semi-planar ones included.
FramePtr solidYuv(AVPixelFormat format, int w, int h, int y, int u, int v)
{
    if (format != AV_PIX_FMT_NV12 && format != AV_PIX_FMT_YUYV422 && format != AV_PIX_FMT_UYVY422)
        return solid(format, w, h, y, u, v);
    FramePtr f(av_frame_alloc());
    f->format = format;
    f->width = w;
    f->height = h;
    EXPECT_GE(av_frame_get_buffer(f.get(), 0), 0);
    for (int row = 0; row < h; ++row) {
        std::uint8_t* p = f->data[0] + row * f->linesize[0];
        for (int x = 0; x < w; x += 2) {
            const std::uint8_t pair[4] = {std::uint8_t(y), std::uint8_t(u), std::uint8_t(y), std::uint8_t(v)};
            const std::uint8_t swapped[4] = {std::uint8_t(u), std::uint8_t(y), std::uint8_t(v), std::uint8_t(y)};
            if (format == AV_PIX_FMT_NV12) {
                p[x] = p[x + 1] = std::uint8_t(y);
            } else {
                std::memcpy(p + 2 * x, format == AV_PIX_FMT_YUYV422 ? pair : swapped, 4);
            }
        }
        if (format == AV_PIX_FMT_NV12 && row < (h + 1) / 2)
            for (int x = 0; x < w; x += 2) {
                f->data[1][row * f->linesize[1] + x] = std::uint8_t(u);
                f->data[1][row * f->linesize[1] + x + 1] = std::uint8_t(v);
            }
    }
    return f;
}

} // namespace

// A plainly drawn stream's pictures come as BGRA of the drawn size with alpha
// 255: levels expanded as the matrix turns studio range into RGB, or kept with
// the chroma scaled by 219 / 224 so that a later expansion gives the same RGB.
// Other layouts, and full-range pictures whose levels stay unexpanded, keep
// their way.
TEST(FrameLayouts, PicturesOfPlainDrawsComeScaledToTheirDrawnSize)
{
    struct Row {
        AVPixelFormat format;
        AVColorSpace colorspace;
        bool expand;
        int width = 96, height = 54;
    };
    const Row rows[] = {
        {AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, true}, {AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, false},
        {AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, true},       {AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, false},
        {AV_PIX_FMT_NV12, AVCOL_SPC_BT470BG, true},        {AV_PIX_FMT_YUYV422, AVCOL_SPC_BT709, false},
        {AV_PIX_FMT_UYVY422, AVCOL_SPC_UNSPECIFIED, true}, {AV_PIX_FMT_YUVJ420P, AVCOL_SPC_BT709, true},
        {AV_PIX_FMT_YUVJ420P, AVCOL_SPC_UNSPECIFIED, true}, {AV_PIX_FMT_YUVJ422P, AVCOL_SPC_BT470BG, true},
        // Drawn at its own size: converted only.
        {AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, false, 320, 180},
        {AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, true, 320, 180},
        {AV_PIX_FMT_YUVJ420P, AVCOL_SPC_BT709, true, 320, 180},
        {AV_PIX_FMT_YUVJ422P, AVCOL_SPC_UNSPECIFIED, true, 320, 180},
    };
    const int Y = 150, U = 90, V = 200;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(av_get_pix_fmt_name(r.format)) + (r.colorspace == AVCOL_SPC_BT709 ? " BT.709" : " BT.601")
                     + (r.expand ? " expanded" : " kept") + " to " + std::to_string(r.width));
        VideoFrameMapper mapper;
        // The stream's pictures one after another through one mapper, the
        // third drawn two pixels smaller each way: each keeps the colours (the
        // scalers the mapper keeps, and the ones it makes anew, stay set up).
        for (int picture = 0; picture < 3; ++picture) {
            SCOPED_TRACE("picture " + std::to_string(picture));
            const int width = picture == 2 ? r.width - 2 : r.width, height = picture == 2 ? r.height - 2 : r.height;
            FramePtr f = solidYuv(r.format, 320, 180, Y, U, V);
            f->colorspace = r.colorspace;
            const bool full = r.format == AV_PIX_FMT_YUVJ420P || r.format == AV_PIX_FMT_YUVJ422P;
            f->color_range = full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
            f->pts = 4321;
            ASSERT_TRUE(mapper.Map(f.get(), DrawnSize{width, height, r.expand}));
            ASSERT_EQ(f->format, AV_PIX_FMT_BGRA);
            EXPECT_EQ(f->width, width);
            EXPECT_EQ(f->height, height);
            EXPECT_EQ(f->pts, 4321) << "the picture keeps its properties";
            EXPECT_TRUE(mapper.lastPicture().scaled());
            EXPECT_EQ(mapper.lastPicture().decodedWidth, 320);
            EXPECT_EQ(mapper.lastPicture().decodedHeight, 180);
            EXPECT_EQ(mapper.lastPicture().levelsExpanded, r.expand);
            // The matrix's full-range factors (red from V, green from U and V, blue from U).
            const bool bt709 = r.colorspace == AVCOL_SPC_BT709;
            const double m[4] = {bt709 ? 1.5748 : 1.402, bt709 ? 0.187324 : 0.344136, bt709 ? 0.468124 : 0.714136,
                                 bt709 ? 1.8556 : 1.772};
            const double luma = full ? Y : r.expand ? (Y - 16) * 255.0 / 219 : Y;
            const double k = full ? 1.0 : r.expand ? 255.0 / 224 : 219.0 / 224;
            const double want[3] = {luma + k * m[3] * (U - 128), luma - k * (m[1] * (U - 128) + m[2] * (V - 128)),
                                    luma + k * m[0] * (V - 128)}; // blue, green, red
            for (const auto [x, y] : {std::pair{0, 0}, std::pair{width - 1, height - 1}, std::pair{40, 20}}) {
                const std::uint8_t* p = f->data[0] + y * f->linesize[0] + 4 * x;
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(p[c], std::clamp(want[c], 0.0, 255.0), 2.5) << "channel " << c << " at " << x << "," << y;
                EXPECT_EQ(p[3], 255);
            }
        }
    }

    // Not scaled: no size asked, a layout of more than 8 bits or with alpha,
    // a full-range picture whose levels stay as they are.
    struct Kept {
        AVPixelFormat format;
        DrawnSize drawn;
    };
    const Kept kept[] = {{AV_PIX_FMT_YUV420P, DrawnSize{}},
                         {AV_PIX_FMT_YUV420P10LE, DrawnSize{96, 54, true}},
                         {AV_PIX_FMT_YUVA420P, DrawnSize{96, 54, true}},
                         {AV_PIX_FMT_YUVJ420P, DrawnSize{96, 54, false}}};
    for (const Kept& k : kept) {
        SCOPED_TRACE(av_get_pix_fmt_name(k.format));
        VideoFrameMapper mapper;
        FramePtr f = solid(k.format, 320, 180, Y, U, V);
        ASSERT_TRUE(mapper.Map(f.get(), k.drawn));
        EXPECT_EQ(f->width, 320);
        EXPECT_FALSE(mapper.lastPicture().scaled());
        EXPECT_EQ(mapper.scaledPictures(), 0);
    }
}

// A picture drawn at half its size each way shows the mean of each 2x2 block:
// the same picture as one decoded at the drawn size with those means, to the
// last pixel of a row that does not fill the vector width, in both planes of
// colour, for studio and full range.
TEST(FrameLayouts, APictureHalvedEachWayShowsTheMeanOfEachBlock)
{
    const int w = 100, h = 36; // drawn size: 100 and 50 samples a row, neither a multiple of 16
    for (const AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P}) {
        SCOPED_TRACE(av_get_pix_fmt_name(format));
        FramePtr big = solid(format, 2 * w, 2 * h, 0, 0, 0);
        // The means as a picture at the drawn size, converted without scaling.
        FramePtr means = solid(AV_PIX_FMT_YUV420P, w, h, 0, 0, 0);
        means->color_range = format == AV_PIX_FMT_YUVJ420P ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        std::uint32_t seed = 12345;
        for (int plane = 0; plane < 3; ++plane) {
            const int pw = plane ? w : 2 * w, ph = plane ? h : 2 * h;
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    // Detail at the finest scale, so that a sample taken off the
                    // middle of its pair reads differently.
                    big->data[plane][y * big->linesize[plane] + x] = static_cast<std::uint8_t>(40 + (seed >> 16) % 180);
                }
            for (int y = 0; y < ph / 2; ++y)
                for (int x = 0; x < pw / 2; ++x) {
                    const int sum = at(big.get(), plane, 2 * x, 2 * y) + at(big.get(), plane, 2 * x + 1, 2 * y)
                                    + at(big.get(), plane, 2 * x, 2 * y + 1) + at(big.get(), plane, 2 * x + 1, 2 * y + 1);
                    means->data[plane][y * means->linesize[plane] + x] = static_cast<std::uint8_t>((sum + 2) / 4);
                }
        }
        VideoFrameMapper halving, plain;
        ASSERT_TRUE(halving.Map(big.get(), DrawnSize{w, h, true}));
        ASSERT_TRUE(plain.Map(means.get(), DrawnSize{w, h, true}));
        ASSERT_EQ(big->format, AV_PIX_FMT_BGRA);
        ASSERT_EQ(means->format, AV_PIX_FMT_BGRA);
        EXPECT_TRUE(halving.lastPicture().scaled());
        EXPECT_EQ(halving.lastPicture().decodedWidth, 2 * w);
        int differing = 0;
        for (int y = 0; y < h; ++y)
            differing += std::memcmp(big->data[0] + y * big->linesize[0], means->data[0] + y * means->linesize[0], 4 * w)
                         != 0;
        EXPECT_EQ(differing, 0) << "rows that differ from the picture of the means";
    }
}

namespace {

// A 4:2:0 picture whose every sample differs from its neighbours'.
FramePtr detailed(AVPixelFormat format, int w, int h, AVColorSpace colorspace)
{
    FramePtr f = solid(format, w, h, 0, 0, 0);
    f->colorspace = colorspace;
    f->color_range = format == AV_PIX_FMT_YUVJ420P ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    std::uint32_t seed = 777;
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < (plane ? h / 2 : h); ++y)
            for (int x = 0; x < (plane ? w / 2 : w); ++x) {
                seed = seed * 1103515245u + 12345u;
                f->data[plane][y * f->linesize[plane] + x] = static_cast<std::uint8_t>(20 + (seed >> 16) % 210);
            }
    return f;
}

} // namespace

// A picture drawn at a third or a quarter of its size each way shows what the
// renderer's linear sampling at each pixel's centre takes: the middle sample of
// each 3x3 block; the rounded mean of the four middle samples of each 4x4
// block. It is the same picture as one decoded at the drawn size with those
// samples, to the last pixel of rows that do not fill the vector width.
TEST(FrameLayouts, APictureAtAThirdOrAQuarterEachWayShowsWhatTheRendererSamples)
{
    struct Case {
        int factor;
        std::uint8_t (*sample)(const AVFrame*, int plane, int x, int y);
    };
    const Case cases[] = {
        {3, [](const AVFrame* f, int plane, int x, int y) {
             return static_cast<std::uint8_t>(at(f, plane, 3 * x + 1, 3 * y + 1));
         }},
        {4,
         [](const AVFrame* f, int plane, int x, int y) {
             const int sum = at(f, plane, 4 * x + 1, 4 * y + 1) + at(f, plane, 4 * x + 2, 4 * y + 1)
                             + at(f, plane, 4 * x + 1, 4 * y + 2) + at(f, plane, 4 * x + 2, 4 * y + 2);
             return static_cast<std::uint8_t>((sum + 2) / 4);
         }},
    };
    for (const Case& c : cases)
        for (const auto [w, h] : {std::pair{100, 36}, std::pair{640, 360}, std::pair{480, 270}}) {
            SCOPED_TRACE("1/" + std::to_string(c.factor) + " to " + std::to_string(w) + "x" + std::to_string(h));
            FramePtr big = detailed(AV_PIX_FMT_YUV420P, c.factor * w, c.factor * h, AVCOL_SPC_BT709);
            FramePtr expected = solid(AV_PIX_FMT_YUV420P, w, h, 0, 0, 0);
            expected->colorspace = AVCOL_SPC_BT709;
            for (int plane = 0; plane < 3; ++plane) {
                const int pw = plane ? (w + 1) / 2 : w, ph = plane ? (h + 1) / 2 : h;
                for (int y = 0; y < ph; ++y)
                    for (int x = 0; x < pw; ++x)
                        expected->data[plane][y * expected->linesize[plane] + x] = c.sample(big.get(), plane, x, y);
            }
            for (const bool forCopy : {false, true}) {
                SCOPED_TRACE(forCopy ? "planes handed on" : "converted");
                FramePtr a(av_frame_clone(big.get())), b(av_frame_clone(expected.get()));
                VideoFrameMapper reduced, plain;
                ASSERT_TRUE(reduced.Map(a.get(), DrawnSize{w, h, true, forCopy}));
                ASSERT_TRUE(plain.Map(b.get(), DrawnSize{w, h, true, forCopy}));
                ASSERT_EQ(a->format, b->format);
                ASSERT_EQ(a->width, w);
                EXPECT_EQ(reduced.lastPicture().decodedWidth, c.factor * w);
                int differing = 0;
                for (int plane = 0; plane < (a->format == AV_PIX_FMT_BGRA ? 1 : 3); ++plane) {
                    const int bytes = a->format == AV_PIX_FMT_BGRA ? 4 * w : plane ? (w + 1) / 2 : w;
                    for (int y = 0; y < (plane ? (h + 1) / 2 : h); ++y)
                        differing += std::memcmp(a->data[plane] + y * a->linesize[plane],
                                                 b->data[plane] + y * b->linesize[plane], bytes)
                                     != 0;
                }
                EXPECT_EQ(differing, 0) << "rows that differ from the picture of the renderer's samples";
            }
        }
}

// The size a player asks travels between threads packed in one word.
TEST(FrameLayouts, DrawnSizeRequestKeepsWhatWasAsked)
{
    DrawnSizeRequest request;
    EXPECT_FALSE(request.get().asked());
    for (const DrawnSize d : {DrawnSize{1920, 1080, true}, DrawnSize{1, 1, false}, DrawnSize{8192, 4320, false},
                              DrawnSize{960, 540, false, true}, DrawnSize{65535, 65535, true, true}, DrawnSize{}}) {
        request.set(d);
        EXPECT_EQ(request.get(), d);
    }
    request.set(DrawnSize{70000, 10, true});
    EXPECT_FALSE(request.get().asked()) << "a size past what a picture can be asks nothing";
}


// Where every draw copies the picture (convertAtCopy), its planes come at the
// drawn size unconverted, and converting them as the copy does gives the
// pixels the mapper's own conversion gives, whichever levels the draw asks:
// halved, scaled, or at their own size, into rows of any pitch and offset.
// Planes the copy cannot take (full range, odd sides) come converted as before.
TEST(FrameLayouts, PlanesHandedOnForTheCopyConvertAsTheDecoderWould)
{
    struct Row {
        const char* name;
        AVPixelFormat format;
        AVColorSpace colorspace;
        int width, height;      // decoded
        int drawnW, drawnH;
        bool handed;
    };
    const Row rows[] = {
        {"halved", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, 192, 108, 96, 54, true},
        {"halved to a width off the vector steps", AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, 200, 36, 100, 18, true},
        {"scaled", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT470BG, 320, 180, 120, 68, true},
        {"at its own size", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, 96, 54, 96, 54, true},
        {"from NV12", AV_PIX_FMT_NV12, AVCOL_SPC_BT709, 192, 108, 96, 54, true},
        {"of full range", AV_PIX_FMT_YUVJ420P, AVCOL_SPC_BT709, 192, 108, 96, 54, false},
        {"to odd sides", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, 192, 108, 95, 53, false},
    };
    for (const Row& r : rows)
        for (const bool expand : {false, true}) {
            if (r.format == AV_PIX_FMT_YUVJ420P && !expand)
                continue; // not scaled at all (see above)
            SCOPED_TRACE(std::string(r.name) + (expand ? ", expanded" : ", kept"));
            FramePtr source;
            if (r.format != AV_PIX_FMT_NV12) {
                source = detailed(r.format, r.width, r.height, r.colorspace);
            } else {
                source.reset(av_frame_alloc());
                source->format = AV_PIX_FMT_NV12;
                source->width = r.width;
                source->height = r.height;
                ASSERT_GE(av_frame_get_buffer(source.get(), 0), 0);
                source->colorspace = r.colorspace;
                source->color_range = AVCOL_RANGE_MPEG;
                for (int y = 0; y < r.height; ++y)
                    for (int x = 0; x < r.width; ++x) {
                        source->data[0][y * source->linesize[0] + x] = static_cast<std::uint8_t>(30 + (x * 7 + y * 3) % 190);
                        if (y < r.height / 2)
                            source->data[1][y * source->linesize[1] + x] = static_cast<std::uint8_t>(40 + (x * 5 + y) % 170);
                    }
            }
            FramePtr converted(av_frame_clone(source.get()));
            FramePtr handed(av_frame_clone(source.get()));
            ASSERT_TRUE(converted && handed);
            VideoFrameMapper decoding, forCopy;
            ASSERT_TRUE(decoding.Map(converted.get(), DrawnSize{r.drawnW, r.drawnH, expand}));
            ASSERT_TRUE(forCopy.Map(handed.get(), DrawnSize{r.drawnW, r.drawnH, expand, true}));
            ASSERT_EQ(converted->format, AV_PIX_FMT_BGRA);
            EXPECT_TRUE(forCopy.lastPicture().scaled());
            EXPECT_EQ(forCopy.lastPicture().decodedWidth, r.width);
            if (!r.handed) {
                EXPECT_EQ(handed->format, AV_PIX_FMT_BGRA);
                EXPECT_EQ(forCopy.lastPicture().levelsExpanded, expand);
                continue;
            }
            ASSERT_EQ(handed->format, AV_PIX_FMT_YUV420P);
            ASSERT_EQ(handed->width, r.drawnW);
            ASSERT_EQ(handed->height, r.drawnH);
            EXPECT_EQ(handed->color_range, AVCOL_RANGE_MPEG);
            EXPECT_EQ(handed->colorspace, r.colorspace);
            EXPECT_FALSE(forCopy.lastPicture().levelsExpanded) << "planes handed on are never expanded";
            // Into the rows of a wider frame at an offset, as a window's rows; and
            // at an offset off the vector alignment, with a pitch of its own.
            for (const auto [left, extra] : {std::pair{16, 64}, std::pair{3, 12}}) {
                SCOPED_TRACE("at column " + std::to_string(left));
                const int pitch = 4 * (r.drawnW + left) + extra;
                const std::uint32_t guard = 0xA5A5A5A5u;
                std::vector<std::uint32_t> window(std::size_t(pitch / 4 + 1) * (r.drawnH + 1), guard);
                auto* rows = reinterpret_cast<std::uint8_t*>(window.data()) + 4 * left;
                DrawnConverter converter;
                ASSERT_TRUE(converter.convert(handed.get(), expand, false, rows, pitch));
                int differing = 0;
                for (int y = 0; y < r.drawnH; ++y)
                    differing += std::memcmp(rows + std::ptrdiff_t(pitch) * y,
                                             converted->data[0] + y * converted->linesize[0], 4 * r.drawnW)
                                 != 0;
                EXPECT_EQ(differing, 0) << "rows that differ from the decoder's conversion";
                // Nothing written beside the picture's rows.
                int touched = 0;
                for (int y = 0; y < r.drawnH; ++y) {
                    const std::uint8_t* row = reinterpret_cast<std::uint8_t*>(window.data()) + std::ptrdiff_t(pitch) * y;
                    for (int b = 0; b < pitch; ++b)
                        if ((b < 4 * left || b >= 4 * (left + r.drawnW)) && row[b] != 0xA5)
                            ++touched;
                }
                EXPECT_EQ(touched, 0) << "bytes beside the rows written";
            }
        }
}

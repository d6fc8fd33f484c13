// Frame upload: every layout converts to the right RGB, sizes, and the edge cases of the record.
#include "renderfixture.h"

#include "engine/base/strings.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pellumar::test {
namespace {

// Each row gives one colour twice, as what goes into the frame and as what must come out. For the
// greys both chroma values are the neutral 128, so red, green and blue all equal Y: 126 gives 126,
// 126, 126.
struct Colour {
    const char* name;
    int y, u, v;       // BT.601 studio-range YUV
    int r, g, b;       // the same colour as studio-range RGB (16..235)
};

// Well-known BT.601 values of the primaries and greys.
constexpr Colour kColours[] = {
    {"red", 81, 90, 240, 235, 16, 16},    {"green", 145, 54, 34, 16, 235, 16}, {"blue", 41, 240, 110, 16, 16, 235},
    {"white", 235, 128, 128, 235, 235, 235}, {"black", 16, 128, 128, 16, 16, 16}, {"grey", 126, 128, 128, 126, 126, 126},
};

// The layouts for which solidFrame takes its arguments as Y, U, V, so one table of expected
// colours serves them all.
constexpr int kFormats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, AV_PIX_FMT_YUYV422, AV_PIX_FMT_UYVY422};

TEST_F(RenderTest, EveryYuvLayoutConvertsToRgbWithLevelsKept)
{
    // A new frame is built for each pair of layout and colour, because an accepted upload takes
    // the frame's buffers away.
    for (int format : kFormats)
        for (const Colour& c : kColours) {
            SCOPED_TRACE(std::string(av_get_pix_fmt_name(static_cast<AVPixelFormat>(format))) + " " + c.name);
            VideoTexture* t = nullptr;
            ASSERT_TRUE(render.CreateVideoTexture(&t, 32, 16));
            FramePtr f = solidFrame(format, 32, 16, c.y, c.u, c.v);
            ASSERT_EQ(render.PutFrameToVideoTexture(f.get(), t, true), 0);
            ASSERT_NE(render.pictureTexture(t), nullptr);
            // Studio levels must survive the upload: white is expected as 235, not 255. The
            // tolerance of 4 leaves room for rounding in the conversion. The second point lies
            // near the right edge, to catch a conversion that covers only part of the row.
            EXPECT_TRUE(near(pixel(render.pictureTexture(t), 5, 7), Bgra{c.b, c.g, c.r, 255}, 4));
            EXPECT_TRUE(near(pixel(render.pictureTexture(t), 30, 2), Bgra{c.b, c.g, c.r, 255}, 4));
            render.DeleteVideoTexture(t);
        }
}

TEST_F(RenderTest, FramesTaggedBt709ConvertWithTheirMatrix)
{
    // Studio-range (216, 44, 104) in BT.709 and in BT.601 YUV; the drawn levels are kept, so the
    // texture holds the colour at studio levels: 16 + 219 x c / 255.
    struct Case {
        AVColorSpace space;
        int y, u, v;
    };
    // Integer division truncates: 104 gives 16 + 89 = 105, 44 gives 16 + 37 = 53 and 216 gives 16
    // + 185 = 201.
    const Bgra want{16 + 219 * 104 / 255, 16 + 219 * 44 / 255, 16 + 219 * 216 / 255, 255};
    // The three cases describe the same colour, so they share one expected value. The unspecified
    // case uses the BT.601 numbers, which fixes BT.601 as the matrix for untagged frames.
    for (Case c : {Case{AVCOL_SPC_BT709, 89, 137, 201}, Case{AVCOL_SPC_UNSPECIFIED, 104, 129, 199},
                   Case{AVCOL_SPC_BT470BG, 104, 129, 199}}) {
        SCOPED_TRACE(av_color_space_name(c.space));
        VideoTexture* t = nullptr;
        ASSERT_TRUE(render.CreateVideoTexture(&t, 16, 16));
        FramePtr f = solidFrame(AV_PIX_FMT_YUV420P, 16, 16, c.y, c.u, c.v);
        // The tag has to be on the frame before the upload, which picks the matrix from it. With
        // the BT.601 matrix the BT.709 numbers would give a red of about 89 + 1.37 x 73 = 189
        // instead of 201, far outside the tolerance of 3.
        f->colorspace = c.space;
        ASSERT_EQ(render.PutFrameToVideoTexture(f.get(), t, true), 0);
        EXPECT_TRUE(near(pixel(render.pictureTexture(t), 8, 8), want, 3));
        render.DeleteVideoTexture(t);
    }
}

TEST_F(RenderTest, LimitedRangeExpansionGivesFullRangePrimaries)
{
    VideoTexture* t = nullptr;
    ASSERT_TRUE(render.CreateVideoTexture(&t, 32, 32));
    FramePtr f = solidFrame(AV_PIX_FMT_YUV420P, 32, 32, 81, 90, 240); // red
    ASSERT_EQ(render.PutFrameToVideoTexture(f.get(), t, true), 0);
    // Item drawing in canvas coordinates: only the 3D techniques adjust colour.
    const ViewSetup view{rect(0, 0, 64, 64), rect(0, 0, 64, 64)};
    ASSERT_TRUE(render.SetRenderTarget(2, target.texture, &view));
    RenderItemParams p;
    // Upload keeps red at 235, 16, 16; the stretch to full range happens while drawing. 235
    // becomes (235 - 16) x 255 / 219 = 255, and 16 becomes 0.
    p.expandRange = 1;
    p.destQuad = rect(0, 0, 64, 64);
    ASSERT_TRUE(render.DrawVideoTexture(t, &p, false));
    // The technique name proves that the draw took the path that can adjust colour, so the check
    // below really tests the expansion.
    EXPECT_EQ(render.lastTechnique(), "EffectMiddle_3D_Tech");
    EXPECT_TRUE(near(pixel(32, 32), Bgra{0, 0, 255, 255}, 4));
    render.DeleteVideoTexture(t);
}

// Planar 4:2:0 chroma is paired up on upload: whatever the width (whole runs
// of 16 samples and what is left over), each pixel gets its own U and V, as
// the same picture handed over with its chroma already paired shows.
TEST_F(RenderTest, PlanarChromaPairsUpAtEveryWidth)
{
    // The chroma rows are 1, 17, 33 and 49 samples wide: no, one, two and three full runs of 16,
    // each time with one sample left over.
    for (const int width : {2, 34, 66, 98}) {
        SCOPED_TRACE("width " + std::to_string(width));
        const int height = 6;
        FramePtr planar = makeFrame(AV_PIX_FMT_YUV420P, width, height);
        FramePtr paired = makeFrame(AV_PIX_FMT_NV12, width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The cast wraps modulo 256 at the larger widths: column 97 in row 5 gives 366,
                // stored as 110. That is harmless, since both frames get the same byte.
                const auto luma = static_cast<std::uint8_t>(40 + 3 * x + 7 * y);
                planar->data[0][y * planar->linesize[0] + x] = luma;
                paired->data[0][y * paired->linesize[0] + x] = luma;
            }
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) {
                // U and V change at different rates along the row, and V also changes with the
                // row, so a swapped, shifted or repeated pair alters the picture. V wraps below
                // zero at the largest width, again alike in both frames.
                const auto u = static_cast<std::uint8_t>(60 + 4 * x), v = static_cast<std::uint8_t>(200 - 5 * x - 9 * y);
                planar->data[1][y * planar->linesize[1] + x] = u;
                planar->data[2][y * planar->linesize[2] + x] = v;
                paired->data[1][y * paired->linesize[1] + 2 * x] = u;
                paired->data[1][y * paired->linesize[1] + 2 * x + 1] = v;
            }
        std::vector<std::uint8_t> pixels[2];
        FramePtr* frames[2] = {&planar, &paired};
        for (int i = 0; i < 2; ++i) {
            VideoTexture* t = nullptr;
            ASSERT_TRUE(render.CreateVideoTexture(&t, width, height));
            ASSERT_EQ(render.PutFrameToVideoTexture(frames[i]->get(), t, true), 0);
            gpu::Texture* picture = render.pictureTexture(t);
            ASSERT_NE(picture, nullptr);
            pixels[i].resize(static_cast<std::size_t>(width) * height * 4);
            EXPECT_TRUE(device()->readTexture(picture, gpu::Rect{0, 0, width, height}, pixels[i].data()));
            render.DeleteVideoTexture(t);
        }
        // The comparison is exact, without a tolerance: both frames hold the same samples, so only
        // the pairing of the chroma could make the pictures differ.
        EXPECT_EQ(pixels[0], pixels[1]);
        // And the colours vary across the row: the pairs are not all one.
        EXPECT_NE(std::memcmp(pixels[0].data(), pixels[0].data() + 4 * (width - 1), 3), 0);
    }
}

TEST_F(RenderTest, BgraFrameKeepsItsAlphaOnlyWhenAsked)
{
    VideoTexture* t = nullptr;
    ASSERT_TRUE(render.CreateVideoTexture(&t, 16, 16));
    FramePtr f = solidFrame(AV_PIX_FMT_BGRA, 16, 16, 10, 20, 200, 100);
    ASSERT_EQ(render.PutFrameToVideoTexture(f.get(), t, true), 0);
    EXPECT_TRUE(near(pixel(render.pictureTexture(t), 3, 3), Bgra{10, 20, 200, 100}, 1));
    gpu::Texture* first = render.pictureTexture(t);
    // Four channels mean that the alpha of 100 was kept.
    EXPECT_EQ(first->channels(), 4);

    // The same held frame again without alpha: the display texture is made anew, opaque.
    f = solidFrame(AV_PIX_FMT_BGRA, 16, 16, 10, 20, 200, 100);
    // The frame had to be built again because the first upload emptied it. With the last argument
    // false the display texture has three channels, and its alpha reads back as 255 instead of
    // 100.
    ASSERT_EQ(render.PutFrameToVideoTexture(f.get(), t, false), 0);
    EXPECT_EQ(render.pictureTexture(t)->channels(), 3);
    EXPECT_TRUE(near(pixel(render.pictureTexture(t), 3, 3), Bgra{10, 20, 200, 255}, 1));
    // Going back to alpha must replace the texture once more, so the switch is checked in both
    // directions.
    f = solidFrame(AV_PIX_FMT_BGRA, 16, 16, 10, 20, 200, 100);
    ASSERT_EQ(render.PutFrameToVideoTexture(f.get(), t, true), 0);
    EXPECT_EQ(render.pictureTexture(t)->channels(), 4);
    render.DeleteVideoTexture(t);
}

TEST_F(RenderTest, OddFrameSizeUsesTheEvenUploadRectangle)
{
    VideoTexture* t = nullptr;
    ASSERT_TRUE(render.CreateVideoTexture(&t, 1921, 1081));
    FramePtr f = solidFrame(AV_PIX_FMT_YUV420P, 1921, 1081, 235, 128, 128);
    ASSERT_EQ(render.PutFrameToVideoTexture(f.get(), t, true), 0);
    ASSERT_NE(t->uploadSurface, nullptr);
    // In 4:2:0 one chroma sample covers 2 x 2 pixels, so the upload rectangle is rounded down to
    // even sizes, 1921 x 1081 to 1920 x 1080. The display texture keeps the full odd width.
    EXPECT_EQ(t->uploadSurface->width(), 1920);
    EXPECT_EQ(t->uploadSurface->height(), 1080);
    EXPECT_EQ(render.pictureTexture(t)->width(), 1921);
    // The frame's buffers moved into the record.
    EXPECT_EQ(f->buf[0], nullptr);
    // The record now owns the picture through its held frame; the caller's frame is left an empty
    // shell that may be freed as usual.
    ASSERT_NE(t->heldFrame, nullptr);
    EXPECT_NE(t->heldFrame->buf[0], nullptr);
    render.DeleteVideoTexture(t);
}

TEST_F(RenderTest, RecordSizeIsClampedToTheLargestTexture)
{
    VideoTexture* t = nullptr;
    // Above the limit by construction, whatever the limit is. The record clamps its own width and
    // height but keeps the requested size as the source size.
    const int big = maxTextureWidth() + 1000;
    ASSERT_TRUE(render.CreateVideoTexture(&t, big, big));
    EXPECT_EQ(t->width, maxTextureWidth());
    EXPECT_EQ(t->height, maxTextureHeight());
    EXPECT_EQ(t->sourceWidth, big);
    EXPECT_EQ(t->sourceHeight, big);
    EXPECT_TRUE(t->alpha);
    render.DeleteVideoTexture(t);
}

TEST_F(RenderTest, UnhandledLayoutReturnsOneAndUploadsNothing)
{
    VideoTexture* t = nullptr;
    ASSERT_TRUE(render.CreateVideoTexture(&t, 16, 16));
    FramePtr f = makeFrame(AV_PIX_FMT_RGB24, 16, 16);
    // Two refusals are told apart here: 1 for an ordinary layout that is not handled, where the
    // caller still has its frame to convert, and -1 for a null frame or an unknown compressed
    // format.
    EXPECT_EQ(render.PutFrameToVideoTexture(f.get(), t, true), 1);
    EXPECT_EQ(t->displayTexture, nullptr);
    EXPECT_EQ(t->uploadSurface, nullptr);
    // The refused frame stays the caller's, whole, so that it can be converted.
    EXPECT_NE(f->buf[0], nullptr);
    EXPECT_EQ(f->format, AV_PIX_FMT_RGB24);
    EXPECT_EQ(f->width, 16);
    // The record has a held frame even after a refusal, but an empty one, so nothing of the
    // caller's picture is kept.
    ASSERT_NE(t->heldFrame, nullptr);
    EXPECT_EQ(t->heldFrame->buf[0], nullptr);
    EXPECT_EQ(render.PutFrameToVideoTexture(nullptr, t, true), -1);
    // Compressed layouts the engine does not know are refused.
    f = makeFrame(AV_PIX_FMT_BGRA, 16, 16);
    // The format is overwritten only after the buffers exist, because av_frame_get_buffer needs a
    // pixel format it knows.
    f->format = kPixelFormatDxt5 + 2;
    EXPECT_EQ(render.PutFrameToVideoTexture(f.get(), t, true), -1);
    render.DeleteVideoTexture(t);
}

TEST_F(RenderTest, Dxt1BlocksAreUploadedWithoutDecompression)
{
    VideoTexture* t = nullptr;
    ASSERT_TRUE(render.CreateVideoTexture(&t, 8, 8));
    // Four DXT1 blocks whose two colours are both pure red (RGB565 0xF800).
    FramePtr f = makeFrame(AV_PIX_FMT_GRAY8, 64, 1);
    // A DXT1 block packs 4 x 4 pixels into 8 bytes: two little-endian RGB565 colours, so 0xF800 is
    // stored as 00 F8, then a two-bit index per pixel. With all indices zero each pixel takes the
    // first colour.
    std::uint8_t block[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    // An 8 x 8 picture is 2 x 2 blocks, 32 bytes in total, which fits in the 64-byte grey row
    // borrowed as storage.
    for (int i = 0; i < 4; ++i)
        std::memcpy(f->data[0] + 8 * i, block, 8);
    f->format = kPixelFormatDxt1;
    // Two blocks take 16 bytes, which is what the stated 32 comes to after halving. A value of 16
    // here would make the upload step by 8 and read the second row of blocks from the wrong place.
    f->linesize[0] = 32; // two blocks per row, halved for DXT1 on upload
    ASSERT_EQ(render.PutFrameToVideoTexture(f.get(), t, true), 0);
    ASSERT_NE(render.pictureTexture(t), nullptr);
    EXPECT_TRUE(render.pictureTexture(t)->holdsBlocks());
    RenderItemParams p;
    p.destQuad = rect(0, 0, 64, 64);
    ASSERT_TRUE(render.DrawVideoTexture(t, &p, true));
    // The picture is drawn at eight times its size, so target pixel (40, 40) is picture pixel (5,
    // 5), inside the last of the four blocks. Reading the target checks the blocks as they are
    // drawn.
    EXPECT_TRUE(near(pixel(40, 40), Bgra{0, 0, 255, 255}, 2));
    render.DeleteVideoTexture(t);
}

TEST_F(RenderTest, CaptureFitsTheSourceAndFillsTheRest)
{
    gpu::Texture* source = picture(192, 108, [](int, int) { return Bgra{0, 255, 0, 255}; });
    struct Case {
        int w, h, pictureRows;
    };
    // The source is 192 x 108. Fitted to a width of 64 it is 64 x 108 / 192 = 36 rows high, which
    // fills the first surface and leaves 12 rows over in the second.
    for (Case c : {Case{64, 36, 36}, Case{64, 48, 36}}) {
        VideoTexture* t = nullptr;
        ASSERT_TRUE(render.CreateVideoTexture(&t, c.w, c.h));
        ASSERT_TRUE(render.CaptureToSurface(2, source, t, true));
        std::vector<std::uint8_t> buf(c.w * c.h * 4);
        // One byte too few must be refused: 64 x 36 needs 9216 bytes and 9215 is not enough. The
        // size is passed by pointer, so it is set again before the second call.
        int size = static_cast<int>(buf.size()) - 1;
        EXPECT_FALSE(render.ReadCapturedPixels(t, buf.data(), &size));
        size = static_cast<int>(buf.size());
        ASSERT_TRUE(render.ReadCapturedPixels(t, buf.data(), &size));
        auto at = [&](int x, int y) {
            const std::uint8_t* p = &buf[(y * c.w + x) * 4];
            return Bgra{p[0], p[1], p[2], p[3]};
        };
        // The last picture row is 35 in both cases, so the picture sits at the top and the spare
        // rows lie below it, not split above and below.
        EXPECT_TRUE(near(at(c.w - 1, c.pictureRows - 1), Bgra{0, 255, 0, 255}, 1));
        if (c.pictureRows < c.h) {
            // The bottom row holds the fill colour, opaque and distinct from both black and the
            // green source.
            EXPECT_TRUE(near(at(10, c.h - 1), Bgra{0x25, 0x1C, 0x18, 0xFF}, 1));
        }
        render.DeleteVideoTexture(t);
    }
    ASSERT_TRUE(render.SetRenderTarget(2, target.texture, nullptr));
}

TEST_F(RenderTest, CaptureWithoutFitReadsTheSourceAndSendsRgbRows)
{
    struct Sink : IOutputManager {
        std::vector<std::uint8_t> rgb;
        int w = 0, h = 0, stamp = 0;
        int SendFrame(const std::uint8_t* data, int width, int height, int s) override
        {
            // The rows are copied during the call, so the checks further down do not depend on how
            // long the sender keeps its buffer. They are expected tightly packed, three bytes per
            // pixel.
            rgb.assign(data, data + width * height * 3);
            w = width;
            h = height;
            stamp = s;
            return 0;
        }
        int OpenStream(const char*, std::string*) override { return -1; }
        int OpenStreamFor(const char*, const char*, std::string*) override { return -1; }
        int CloseStream(const std::string&) override { return 0; }
        int GetStreamCount() override { return 0; }
    } sink;
    render.SetOutputManager(&sink);
    // Blue grows with the column while red and green stay fixed and unequal, so a wrong column or
    // swapped channels would both show.
    gpu::Texture* source = picture(8, 4, [](int x, int) { return Bgra{x * 10, 20, 200, 255}; });
    VideoTexture* t = nullptr;
    ASSERT_TRUE(render.CreateVideoTexture(&t, 8, 4));
    ASSERT_TRUE(render.CaptureToSurface(2, source, t, false));
    ASSERT_TRUE(render.SendTexture(t, 1, 77));
    ASSERT_EQ(sink.w, 8);
    EXPECT_EQ(sink.stamp, 77);
    // Pixel 5 of the first row starts at byte 15. The source holds it as blue 50, green 20, red
    // 200, and the sink must get it with red first.
    EXPECT_EQ(sink.rgb[3 * 5 + 0], 200); // red
    EXPECT_EQ(sink.rgb[3 * 5 + 1], 20);  // green
    EXPECT_EQ(sink.rgb[3 * 5 + 2], 50);  // blue
    // An unsupported first argument and a null texture are both answered with false.
    EXPECT_FALSE(render.CaptureToSurface(5, source, t, false));
    EXPECT_FALSE(render.SendTexture(nullptr, 1, 0));
    // The sink is a local of this test, so the renderer has to forget it before it goes out of
    // scope.
    render.SetOutputManager(nullptr);
    render.DeleteVideoTexture(t);
}

TEST_F(RenderTest, SaveToImageFileWritesBmpAndJpegOnly)
{
    // Red for columns 0 to 19 and black beyond. The saved region lies wholly in the red part.
    gpu::Texture* source = picture(40, 20, [](int x, int) { return Bgra{0, 0, x < 20 ? 255 : 0, 255}; });
    // The process id in the directory name keeps test processes running at the same time from
    // overwriting each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("render_save_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::u16string bmp = toUtf16((dir / "a.bmp").string());
    const std::u16string jpg = toUtf16((dir / "a.jpg").string());
    const std::u16string other = toUtf16((dir / "a.xyz").string());
    const PointRect region = rect(0, 0, 10.9, 5.9); // truncated to 10 x 5
    ASSERT_TRUE(render.SaveToImageFile(source, 1, 0, &region, bmp.c_str()));
    ASSERT_TRUE(render.SaveToImageFile(source, 1, 1, nullptr, jpg.c_str()));
    // The third argument chooses the format, 0 for BMP and 1 for JPEG. Any other value, 2 here,
    // still returns true but creates no file, so the return value alone does not prove that
    // something was written.
    EXPECT_TRUE(render.SaveToImageFile(source, 1, 2, nullptr, other.c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.xyz"));
    EXPECT_FALSE(render.SaveToImageFile(source, 5, 0, nullptr, bmp.c_str()));

    std::ifstream in(dir / "a.bmp", std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), {});
    // A BMP begins with a 14-byte file header and a 40-byte info header, so the pixels start at
    // byte 54.
    ASSERT_GE(data.size(), 54u);
    EXPECT_EQ(data[0], 'B');
    // Width and height are little-endian 32-bit fields; values below 256 fit in the first byte, so
    // one byte each is enough here.
    EXPECT_EQ(data[18], 10); // width
    EXPECT_EQ(data[22], 5);  // height
    // BMP pixels are stored blue first, so red is the third byte. The file may start with the
    // bottom row, which makes no difference as all rows are alike.
    EXPECT_EQ(data[54 + 2], 255); // first pixel red
    std::ifstream j(dir / "a.jpg", std::ios::binary);
    // FF D8 is the marker that opens a JPEG stream.
    EXPECT_EQ(j.get(), 0xFF);
    EXPECT_EQ(j.get(), 0xD8);

    // The JPEG is a real picture: ffprobe reads its size.
    const std::string cmd = "ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + (dir / "a.jpg").string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    // Zero-filled, so that a missing or silent ffprobe leaves an empty string and fails the
    // comparison instead of reading undefined bytes.
    char line[64] = {};
    fgets(line, sizeof line, p);
    pclose(p);
    EXPECT_STREQ(line, "40,20\n");
    std::filesystem::remove_all(dir);
}

TEST_F(RenderTest, CopyVideoTextureTakesTheSourceSize)
{
    VideoTexture* s = nullptr;
    VideoTexture* d = nullptr;
    ASSERT_TRUE(render.CreateVideoTexture(&s, 16, 8));
    ASSERT_TRUE(render.CreateVideoTexture(&d, 4, 4));
    // An empty source counts as success and leaves the destination without a display texture.
    EXPECT_TRUE(render.CopyVideoTexture(s, d)); // nothing to copy yet
    EXPECT_EQ(d->displayTexture, nullptr);
    FramePtr f = solidFrame(AV_PIX_FMT_YUV420P, 16, 8, 41, 240, 110);
    ASSERT_EQ(render.PutFrameToVideoTexture(f.get(), s, true), 0);
    ASSERT_TRUE(render.CopyVideoTexture(s, d));
    // The destination was created as 4 x 4 and takes over 16 x 8 from the source, so callers must
    // not rely on its old size after a copy.
    EXPECT_EQ(d->width, 16);
    EXPECT_EQ(d->height, 8);
    EXPECT_TRUE(near(pixel(render.pictureTexture(d), 8, 4), Bgra{235, 16, 16, 255}, 4));
    // Copying a texture onto itself is refused.
    EXPECT_FALSE(render.CopyVideoTexture(s, s));
    render.DeleteVideoTexture(s);
    render.DeleteVideoTexture(d);
}

TEST_F(RenderTest, BobDeinterlacingShowsOneField)
{
    // Even rows white, odd rows black: the first field is white, the second black.
    FramePtr f = solidFrame(AV_PIX_FMT_YUV420P, 16, 16, 235, 128, 128);
    // Only luma changes: 16 is black, and chroma stays at the neutral 128, so the rows are pure
    // white and pure black.
    for (int y = 1; y < 16; y += 2)
        std::memset(f->data[0] + y * f->linesize[0], 16, 16);
    void* processor = nullptr;
    ASSERT_TRUE(render.CreateVideoProcessor(f.get(), &processor));
    VideoTexture* t = nullptr;
    ASSERT_TRUE(render.CreateVideoTexture(&t, 16, 16));
    ASSERT_EQ(render.PutFrameWithVideoProcessor(f.get(), 0, 40, t, processor, true), 0);
    // Row 9 is black in the frame but must read white, because the first field alone fills the
    // whole picture.
    EXPECT_TRUE(near(pixel(render.pictureTexture(t), 8, 9), Bgra{235, 235, 235, 255}, 4));
    // The same frame goes in a second time, so this call, unlike PutFrameToVideoTexture, must
    // leave its buffers in place. The last argument selects the field: with false, even row 8
    // turns black.
    ASSERT_EQ(render.PutFrameWithVideoProcessor(f.get(), 0, 40, t, processor, false), 0);
    EXPECT_TRUE(near(pixel(render.pictureTexture(t), 8, 8), Bgra{16, 16, 16, 255}, 4));
    FramePtr other = makeFrame(AV_PIX_FMT_RGB24, 16, 16);
    void* none = nullptr;
    EXPECT_FALSE(render.CreateVideoProcessor(other.get(), &none));
    // A layout the processor cannot take gives 1 here as well, matching the plain upload, even
    // though the processor itself is valid.
    EXPECT_EQ(render.PutFrameWithVideoProcessor(other.get(), 0, 40, t, processor, true), 1);
    // The processor was handed out as a void pointer and belongs to the caller, so it is cast back
    // to a resource and released before TearDown shuts the device down.
    render.ReleaseObject(static_cast<gpu::Resource*>(processor));
    render.DeleteVideoTexture(t);
}

} // namespace
} // namespace pellumar::test

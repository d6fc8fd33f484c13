// A headless renderer with one target texture, and helpers to make frames and read pixels back.
#pragma once

#include "engine/base/strings.h"
#include "engine/render/d3drender.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
}

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace pellumar::test {

// The fields follow the byte order of a BGRA pixel in memory. They are ints so that near can
// subtract two channels without wrapping below zero.
struct Bgra {
    int b, g, r, a;
};

// The tolerance is inclusive and applies to each channel separately, alpha included. The failure
// text prints red first although the struct starts with blue: Bgra{255, 0, 0, 255} is reported as
// rgba(0,0,255,255).
inline ::testing::AssertionResult near(Bgra got, Bgra want, int tolerance)
{
    if (std::abs(got.b - want.b) <= tolerance && std::abs(got.g - want.g) <= tolerance
        && std::abs(got.r - want.r) <= tolerance && std::abs(got.a - want.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got rgba(" << got.r << "," << got.g << "," << got.b << "," << got.a
                                         << ") want rgba(" << want.r << "," << want.g << "," << want.b << ","
                                         << want.a << ") within " << tolerance;
}

struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

inline FramePtr makeFrame(int format, int width, int height)
{
    // Format and size have to be set before av_frame_get_buffer, which works out the planes from
    // them. Alignment 0 lets the library choose the row padding, so linesize may exceed the
    // visible row and callers must step by it. The pixels start out uninitialised.
    FramePtr f(av_frame_alloc());
    f->format = format;
    f->width = width;
    f->height = height;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    return f;
}

// A frame of one colour given as Y, U, V (or B, G, R, A for BGRA).
inline FramePtr solidFrame(int format, int width, int height, int c0, int c1, int c2, int c3 = 255)
{
    FramePtr f = makeFrame(format, width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = f->data[0] + y * f->linesize[0];
        switch (format) {
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_NV12:
            // Plane 0 holds only luma in these two layouts; c1 and c2 go into the chroma planes in
            // the second loop.
            for (int x = 0; x < width; ++x)
                row[x] = static_cast<std::uint8_t>(c0);
            break;
        case AV_PIX_FMT_YUYV422:
            // Packed 4:2:2 stores two pixels in four bytes, Y U Y V, sharing one chroma pair. A
            // width of 32 gives 16 groups, or 64 bytes a row.
            for (int x = 0; x < width / 2; ++x) {
                row[4 * x] = c0; row[4 * x + 1] = c1; row[4 * x + 2] = c0; row[4 * x + 3] = c2;
            }
            break;
        case AV_PIX_FMT_UYVY422:
            for (int x = 0; x < width / 2; ++x) {
                row[4 * x] = c1; row[4 * x + 1] = c0; row[4 * x + 2] = c2; row[4 * x + 3] = c0;
            }
            break;
        default:
            // Any other format is written as four bytes per pixel, so it must really have that
            // layout.
            for (int x = 0; x < width; ++x) {
                row[4 * x] = c0; row[4 * x + 1] = c1; row[4 * x + 2] = c2; row[4 * x + 3] = c3;
            }
            break;
        }
    }
    // 4:2:0 chroma has half the rows and half the columns. For the packed formats neither branch
    // applies and the loop writes nothing.
    for (int y = 0; y < height / 2; ++y) {
        if (format == AV_PIX_FMT_YUV420P) {
            for (int x = 0; x < width / 2; ++x) {
                f->data[1][y * f->linesize[1] + x] = c1;
                f->data[2][y * f->linesize[2] + x] = c2;
            }
        } else if (format == AV_PIX_FMT_NV12) {
            for (int x = 0; x < width / 2; ++x) {
                f->data[1][y * f->linesize[1] + 2 * x] = c1;
                f->data[1][y * f->linesize[1] + 2 * x + 1] = c2;
            }
        }
    }
    return f;
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Init comes first because the later calls need the device. A fatal assertion here makes
        // GoogleTest skip the test body, so tests can rely on a cleared 64 x 64 target being
        // bound.
        ASSERT_TRUE(render.Init(0, 0));
        ASSERT_TRUE(render.CreateTargetTexture(64, 64, &target, true));
        ASSERT_TRUE(render.SetRenderTarget(2, target.texture, nullptr));
        ASSERT_TRUE(render.Clear(0));
    }
    void TearDown() override
    {
        // The textures go back while the renderer is still initialised; Uninit has to stay last.
        for (auto& h : owned)
            render.ReleaseTargetTexture(h, true);
        owned.clear();
        render.ReleaseTargetTexture(target, true);
        render.Uninit();
    }

    gpu::Device* device() { return render.GetDevice(); }

    Bgra pixel(gpu::Texture* texture, int x, int y)
    {
        // The rectangle's right and bottom edges are exclusive, so this reads exactly one pixel.
        // The buffer starts at zero to give a defined result if the read fails.
        std::uint8_t p[4] = {};
        EXPECT_TRUE(device()->readTexture(texture, gpu::Rect{x, y, x + 1, y + 1}, p));
        return Bgra{p[0], p[1], p[2], p[3]};
    }
    Bgra pixel(int x, int y) { return pixel(target.texture, x, y); }

    // A render-target texture filled with BGRA pixels from a function of (x, y).
    template <class F>
    gpu::Texture* picture(int w, int h, F f)
    {
        std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Bgra c = f(x, y);
                std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
                p[0] = c.b; p[1] = c.g; p[2] = c.r; p[3] = c.a;
            }
        TargetHandle h2;
        EXPECT_TRUE(render.CreateTargetTexture(w, h, &h2, true));
        h2.texture->uploadBgra(px.data(), w * 4);
        // The fixture keeps the handle, so the returned pointer stays usable until TearDown and
        // the test must not release it.
        owned.push_back(h2);
        return h2.texture;
    }

    static PointRect rect(double x0, double y0, double x1, double y1)
    {
        // The corners run top left, top right, bottom left, bottom right: row by row, not round
        // the outline.
        return PointRect{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    }

    CD3DRenderEx render;
    TargetHandle target;
    std::vector<TargetHandle> owned;
};

} // namespace pellumar::test

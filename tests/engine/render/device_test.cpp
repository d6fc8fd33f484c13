// Device: adapters, swap chains and presenting, anti-aliasing, test pixels and device loss.
#include "renderfixture.h"

#include "engine/base/strings.h"

#include <cstdlib>

namespace pellumar::test {
namespace {

// A repeated Init must succeed without building a new device. The pointer comparison proves it,
// since a replaced device would strand whatever was made with the first one.
TEST_F(RenderTest, InitTwiceKeepsTheDevice)
{
    gpu::Device* d = device();
    EXPECT_TRUE(render.Init(0, 0));
    EXPECT_EQ(device(), d);
}

// The second renderer lives in its own block, so its destructor has run before the first one
// draws. Teardown that wrongly took down state shared by both would show up in the clear and the
// pixel read after it.
TEST_F(RenderTest, ASecondRendererComingAndGoingLeavesTheFirstWorking)
{
    const int adapters = renderAdapterCount();
    ASSERT_GE(adapters, 1);
    {
        CD3DRenderEx other;
        ASSERT_TRUE(other.Init(0, 0));
        EXPECT_EQ(renderAdapterCount(), adapters);
    }
    // The other renderer's life in between may have left a different device current, or none, so
    // the first is made current again before drawing.
    device()->makeCurrent();
    render.Clear(0xFF00FF00);
    EXPECT_TRUE(near(pixel(3, 3), Bgra{0, 255, 0, 255}, 0));
}

// Valid indices run from 0 to count - 1, so -1 and count are the nearest values outside on either
// side. This is a plain TEST without the render fixture, so the query is made with no renderer set
// up by the test.
TEST(RenderAdapters, InfoForEachAdapterAndNoneOutside)
{
    const int count = renderAdapterCount();
    ASSERT_GE(count, 1);
    AdapterInfo info;
    // A known byte pattern makes unwritten fields recognisable: an int nobody touched reads
    // 0x5A5A5A5A, whereas zero could also be a real answer.
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_FALSE(renderAdapterInfo(-1, &info));
    EXPECT_FALSE(renderAdapterInfo(count, &info));
    EXPECT_EQ(info.displayWidth, 0x5A5A5A5A); // untouched
    EXPECT_FALSE(renderAdapterInfo(0, nullptr));
    ASSERT_TRUE(renderAdapterInfo(0, &info));
    EXPECT_FALSE(toUtf8(info.description).empty());
    const std::string id = toUtf8(info.deviceId);
    // 38 characters is the length of a GUID in braces: 32 hex digits, 4 hyphens and the 2 braces.
    EXPECT_EQ(id.size(), 38u);
    EXPECT_EQ(id.front(), '{');
    EXPECT_EQ(id.back(), '}');
    EXPECT_GE(info.maxTextureWidth, 4096);
    // Without an X display there is no screen and so no display mode (the
    // screens' modes are checked on an X server of their own).
    if (!std::getenv("DISPLAY")) {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(info.displayWidth, 0);
        EXPECT_EQ(info.displayHeight, 0);
        EXPECT_EQ(info.refreshRate, 0);
    }
    EXPECT_EQ(info.padding, 0x5A5A5A5A); // the last 4 bytes are not written
    // A successful query hands both strings to the caller, who frees each with PellumarFreeString.
    PellumarFreeString(info.description);
    PellumarFreeString(info.deviceId);
}

TEST_F(RenderTest, TargetTexturesAndStandIns)
{
    TargetHandle a, b;
    // The last argument asks for a real texture. With false the handle gets only a number and its
    // texture stays null, as the checks on a and b show.
    EXPECT_FALSE(render.CreateTargetTexture(0, 10, &a, true));
    ASSERT_TRUE(render.CreateTargetTexture(10, 10, &a, false));
    ASSERT_TRUE(render.CreateTargetTexture(10, 10, &b, false));
    EXPECT_EQ(a.texture, nullptr);
    EXPECT_EQ(b.number, a.number + 1);
    EXPECT_TRUE(render.ReleaseTargetTexture(a, false));
    EXPECT_FALSE(render.ReleaseTargetTexture(TargetHandle{}, true));
    // A canvas is a coordinate space; a texture never exceeds the device's largest size.
    TargetHandle huge;
    EXPECT_FALSE(render.CreateTargetTexture(49920, 27904, &huge, true));
    EXPECT_TRUE(render.CreateTargetTexture(49920, 27904, &huge, false));
    int w = 0, h = 0;
    EXPECT_TRUE(render.GetTextureSize(target.texture, &w, &h));
    EXPECT_EQ(w, 64);
    // The first argument says what kind of pointer follows: in these tests 2 goes with a texture,
    // 3 with a swap chain and 7 with a saved surface. A texture passed as kind 5 is refused.
    EXPECT_FALSE(render.SetRenderTarget(5, target.texture, nullptr));
}

// Saves the current target, switches away and restores it. The clear at the end proves that
// drawing really reaches the old target again, beyond the pointers being equal.
TEST_F(RenderTest, GetRenderTargetHandsBackTheSameTarget)
{
    gpu::Surface* saved = nullptr;
    ASSERT_TRUE(render.GetRenderTarget(&saved));
    TargetHandle other;
    ASSERT_TRUE(render.CreateTargetTexture(8, 8, &other, true));
    owned.push_back(other);
    ASSERT_TRUE(render.SetRenderTarget(2, other.texture, nullptr));
    ASSERT_TRUE(render.SetRenderTarget(7, saved, nullptr)); // the reference passes to the renderer
    EXPECT_EQ(device()->renderTarget()->texture(), target.texture);
    render.Clear(0xFF00FF00);
    EXPECT_TRUE(near(pixel(1, 1), Bgra{0, 255, 0, 255}, 0));
}

// Adds an offscreen 48 x 32 window to the render fixture. The window is made after the base set-up
// and destroyed before the base tear-down; tests release their swap chains in their own bodies, so
// a chain goes before its window.
class SwapChainTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        window = gpu::Device::createOffscreenWindow(48, 32);
    }
    void TearDown() override
    {
        gpu::Device::destroyOffscreenWindow(window);
        RenderTest::TearDown();
    }
    gpu::WindowId window = 0;
};

TEST_F(SwapChainTest, PresentShowsTheBackBufferInTheWindow)
{
    gpu::SwapChain* chain = nullptr;
    ASSERT_TRUE(render.CreateSwapChain(window, &chain, 48, 32));
    ASSERT_TRUE(render.SetRenderTarget(3, chain, nullptr));
    render.Clear(0xFF102030);
    // Covers x 0 to 24 of 48, so the fill and the clear colour each keep half of the window.
    PointRect q = rect(0, 0, 24, 32);
    const ShapeStyle fill{0xFFFF0000, 1, 3};
    ASSERT_TRUE(render.DrawShape(&q, &fill, true));
    ASSERT_TRUE(render.PresentSwapChain(chain));
    int w = 0, h = 0;
    auto px = gpu::Device::offscreenWindowPixels(window, &w, &h);
    ASSERT_EQ(w, 48);
    ASSERT_EQ(h, 32);
    // Pixels are rows of 4 bytes in the order blue, green, red, alpha. Column 5 of row 5 starts at
    // (5 * 48 + 5) * 4 = 980, and + 2 picks its red byte.
    EXPECT_EQ(px[(5 * 48 + 5) * 4 + 2], 255);      // left half red
    EXPECT_EQ(px[(5 * 48 + 40) * 4 + 0], 0x30);    // right half the clear colour

    // A hidden or minimised window is not presented to, and that is no failure.
    render.Clear(0xFF00FF00);
    gpu::Device::setOffscreenWindowState(window, false, false, false);
    EXPECT_TRUE(render.PresentSwapChain(chain));
    gpu::Device::setOffscreenWindowState(window, true, true, false);
    EXPECT_TRUE(render.PresentSwapChain(chain));
    px = gpu::Device::offscreenWindowPixels(window, &w, &h);
    // The window still shows the first picture: its blue byte is 0x30, while the green clear would
    // have made it 0.
    EXPECT_EQ(px[(5 * 48 + 40) * 4 + 0], 0x30);
    // The chain is still the render target here, so drawing is moved to the fixture's texture
    // before the chain is released.
    ASSERT_TRUE(render.SetRenderTarget(2, target.texture, nullptr));
    EXPECT_TRUE(render.ReleaseSwapChain(chain));
    EXPECT_FALSE(render.ReleaseSwapChain(nullptr));
}

TEST_F(SwapChainTest, ResizeKeepsOrReplacesTheChain)
{
    gpu::SwapChain* chain = nullptr;
    ASSERT_TRUE(render.CreateSwapChain(window, &chain, 48, 32));
    gpu::SwapChain* before = chain;
    ASSERT_TRUE(render.ResizeSwapChain(&chain, 0, 0)); // the window's client size: unchanged
    EXPECT_EQ(chain, before);
    // The chain is passed by address because a real change of size may put a new one in its place.
    // After this call only the updated pointer may be used, not the copy in before.
    ASSERT_TRUE(render.ResizeSwapChain(&chain, 20, 10));
    EXPECT_EQ(chain->width(), 20);
    EXPECT_EQ(chain->window(), window);
    render.ReleaseSwapChain(chain);
}

TEST_F(SwapChainTest, TestPixelsCarryTheValueAndACounter)
{
    const int start = render.testPixelCounter();
    ASSERT_TRUE(render.SetTestPixels(0x123456));
    gpu::SwapChain* chain = nullptr;
    ASSERT_TRUE(render.CreateSwapChain(window, &chain, 48, 32));
    ASSERT_TRUE(render.SetRenderTarget(3, chain, nullptr));
    render.Clear(0xFFFFFFFF);
    // The two pixels fill the end of row 0, at x 46 and 47 of 48.
    ASSERT_TRUE(render.DrawTestPixels(window, 2)); // top-right corner
    ASSERT_TRUE(render.PresentSwapChain(chain));
    int w = 0, h = 0;
    auto px = gpu::Device::offscreenWindowPixels(window, &w, &h);
    const std::uint8_t* p0 = &px[46 * 4];
    // The value 0x123456 is stored lowest byte first: 0x56 in blue, 0x34 in green, 0x12 in red.
    EXPECT_EQ(p0[0], 0x56);
    EXPECT_EQ(p0[1], 0x34);
    EXPECT_EQ(p0[2], 0x12);
    EXPECT_EQ(p0[3], 0xFF);
    const std::uint8_t* p1 = &px[47 * 4];
    EXPECT_EQ(p1[0], 'Q');
    EXPECT_EQ(p1[1], 'Z');
    // The third byte carries the counter as it stood before SetTestPixels was called.
    EXPECT_EQ(p1[2], start);
    EXPECT_EQ(px[45 * 4], 0xFF); // the pixel beside them is untouched
    // These 255 calls and the one above make 256, which brings the counter round to where it
    // started, so it fits the single byte it is drawn into.
    for (int i = 1; i < 256; ++i)
        render.SetTestPixels(i);
    EXPECT_EQ(render.testPixelCounter(), start);
    ASSERT_TRUE(render.SetRenderTarget(2, target.texture, nullptr));
    render.ReleaseSwapChain(chain);
}

TEST_F(RenderTest, AntiAliasLevels)
{
    int max = 0;
    ASSERT_TRUE(render.GetAntiAliasMax(&max));
    EXPECT_GE(max, 1);
    EXPECT_FALSE(render.GetAntiAliasMax(nullptr));
    int level = -1;
    ASSERT_TRUE(render.GetAntiAlias(&level));
    EXPECT_EQ(level, 1); // 0 reads as 1
    EXPECT_TRUE(render.SetAntiAlias(1));
    ASSERT_TRUE(render.GetAntiAlias(&level));
    EXPECT_EQ(level, 1);
    EXPECT_FALSE(render.SetAntiAlias(64));
    // An adapter whose maximum is 1 has no multisampling to test, so this part is skipped there.
    if (max >= 2) {
        EXPECT_TRUE(render.SetAntiAlias(max));
        ASSERT_TRUE(render.GetAntiAlias(&level));
        EXPECT_EQ(level, max);
        // New swap chains draw multisampled and present resolved.
        const gpu::WindowId window = gpu::Device::createOffscreenWindow(16, 16);
        gpu::SwapChain* chain = nullptr;
        ASSERT_TRUE(render.CreateSwapChain(window, &chain, 16, 16));
        // A chain takes the level in force when it is created, so SetAntiAlias has to come first.
        EXPECT_EQ(chain->samples(), max);
        ASSERT_TRUE(render.SetRenderTarget(3, chain, nullptr));
        render.Clear(0xFF0000FF);
        ASSERT_TRUE(render.PresentSwapChain(chain));
        int w = 0, h = 0;
        auto px = gpu::Device::offscreenWindowPixels(window, &w, &h);
        EXPECT_EQ(px[0], 0xFF);
        render.SetRenderTarget(2, target.texture, nullptr);
        render.ReleaseSwapChain(chain);
        gpu::Device::destroyOffscreenWindow(window);
    }
}

TEST_F(SwapChainTest, LostDeviceIsResetAndPicturesComeBack)
{
    VideoTexture* t = nullptr;
    ASSERT_TRUE(render.CreateVideoTexture(&t, 16, 16));
    FramePtr f = solidFrame(AV_PIX_FMT_YUV420P, 16, 16, 41, 240, 110); // blue
    ASSERT_EQ(render.PutFrameToVideoTexture(f.get(), t, true), 0);
    // Loads the Invert effect before the loss, so that finding it unloaded after the reset means
    // something.
    ASSERT_TRUE(render.SetEffectTechnique("Invert", "main"));

    gpu::SwapChain* chain = nullptr;
    ASSERT_TRUE(render.CreateSwapChain(window, &chain, 48, 32));
    EXPECT_EQ(render.TestCooperativeLevel(), 0);
    // The argument is how many polls will still report the device as lost. TestCooperativeLevel
    // returns 0 for a working device, 1 while lost and 2 once it can be reset, so the polls below
    // read 1, 1, 2.
    device()->simulateLoss(2);
    EXPECT_FALSE(render.PresentSwapChain(chain));
    // The render loop releases its swap chains, then polls: lost twice, then ready to be reset.
    render.SetRenderTarget(2, target.texture, nullptr);
    render.ReleaseSwapChain(chain);
    EXPECT_EQ(render.TestCooperativeLevel(), 1);
    EXPECT_EQ(render.TestCooperativeLevel(), 1);
    EXPECT_EQ(render.TestCooperativeLevel(), 2);
    ASSERT_TRUE(render.ResetDevice());
    EXPECT_EQ(render.TestCooperativeLevel(), 0);

    // The held frame was uploaded again; "main" is back, the others load on their next use.
    ASSERT_NE(render.pictureTexture(t), nullptr);
    // Blue reads 235 and the other channels 16, not 255 and 0, because the conversion keeps the
    // video's 16 to 235 range.
    EXPECT_TRUE(near(pixel(render.pictureTexture(t), 8, 8), Bgra{235, 16, 16, 255}, 4));
    EXPECT_TRUE(render.isEffectLoaded("main"));
    EXPECT_FALSE(render.isEffectLoaded("Invert"));
    ASSERT_TRUE(render.CreateSwapChain(window, &chain, 48, 32));
    EXPECT_TRUE(render.PresentSwapChain(chain));
    render.ReleaseSwapChain(chain);
    render.DeleteVideoTexture(t);
}

TEST_F(RenderTest, VideoTexturesMayBeDeletedFromAnotherThread)
{
    VideoTexture* t = nullptr;
    ASSERT_TRUE(render.CreateVideoTexture(&t, 16, 16));
    FramePtr f = solidFrame(AV_PIX_FMT_YUV420P, 16, 16, 41, 240, 110);
    ASSERT_EQ(render.PutFrameToVideoTexture(f.get(), t, true), 0);
    ASSERT_TRUE(render.CaptureToSurface(2, render.pictureTexture(t), t, false));
    EXPECT_EQ(render.videoTextureCount(), 1u);
    std::thread preview([&] {
        EXPECT_TRUE(render.SendTexture(t, 1, 0));
        // Deletion takes the texture off the renderer's count at once, but its device resources
        // wait for the next BeginScene on the rendering thread. The pointer t must not be used
        // after this.
        EXPECT_TRUE(render.DeleteVideoTexture(t));
    });
    // The thread captures t by reference and changes the renderer, so it has to finish before the
    // count is read.
    preview.join();
    EXPECT_EQ(render.videoTextureCount(), 0u);
    EXPECT_TRUE(render.BeginScene(false)); // frees what the other thread released
    EXPECT_TRUE(render.EndScene(false));
}

} // namespace
} // namespace pellumar::test

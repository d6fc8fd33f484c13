// Captures of the running engine: regions of a canvas, a media player and a
// window written to image files and compared with what the engine shows.
#include "tests/engine/enginefixture.h"

namespace outputtest {
namespace {

// The quadrant picture (red, blue / lime, white) of 320 x 180 on a 320 x 180 canvas shown in a window.
class Captures : public EngineScene {
protected:
    void SetUp() override
    {
        EngineScene::SetUp();
        showStill("quads.png");
        if (HasFatalFailure())
            return;
        mediatest::WindowPicture pic;
        ASSERT_TRUE(eventually([&] {
            pic = mediatest::readWindow(windows[0]);
            return pic.width == 320 && near(pic.at(240, 135), 255, 255, 255, 30) && near(pic.at(80, 45), 255, 0, 0, 40);
        }, 20s)) << "the picture is shown: " << pic.width << " " << int(pic.at(80, 45)[2]) << "," << int(pic.at(80, 45)[1])
                 << "," << int(pic.at(80, 45)[0]);
    }

    HRESULT capture(IUnknown* object, PointRect region, int w, int h, const std::string& path)
    {
        return p->Capture(object, region, w, h, wide(path).c_str());
    }

};

struct Quadrants {
    int r, g, b; // expected colour at the centre of each quarter of the picture: TL, TR, BL, BR
};

TEST_F(Captures, RegionsAreWrittenAsTheCanvasShowsThem)
{
    constexpr Quadrants kRed{255, 0, 0}, kBlue{0, 0, 255}, kLime{0, 255, 0}, kWhite{255, 255, 255}, kBlack{0, 0, 0};
    const struct Case {
        const char* label;
        PointRect region;
        int outW, outH;
        const char* name;
        int wantW, wantH;
        Quadrants quarter[4];
    } cases[] = {
        {"whole canvas", rect(0, 0, 320, 180), 0, 0, "whole.png", 320, 180, {kRed, kBlue, kLime, kWhite}},
        {"top right quarter", rect(160, 0, 320, 90), 0, 0, "quarter.png", 160, 90, {kBlue, kBlue, kBlue, kBlue}},
        {"scaled down", rect(0, 0, 320, 180), 64, 36, "small.bmp", 64, 36, {kRed, kBlue, kLime, kWhite}},
        // The part of the region beyond the canvas stays black.
        {"partly outside", rect(160, 90, 480, 270), 0, 0, "outside.png", 320, 180, {kWhite, kBlack, kBlack, kBlack}},
        {"jpeg by default", rect(0, 0, 320, 180), 0, 0, "whole.jpg", 320, 180, {kRed, kBlue, kLime, kWhite}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(capture(wall, c.region, c.outW, c.outH, out(c.name)), S_OK);
        ASSERT_EQ(probeSize(out(c.name)), std::to_string(c.wantW) + "x" + std::to_string(c.wantH));
        const Image img = decodePicture(out(c.name), c.wantW, c.wantH);
        ASSERT_EQ(img.width, c.wantW);
        const int xs[2] = {c.wantW / 4, 3 * c.wantW / 4}, ys[2] = {c.wantH / 4, 3 * c.wantH / 4};
        for (int q = 0; q < 4; ++q) {
            const Quadrants& want = c.quarter[q];
            EXPECT_TRUE(near(img.at(xs[q % 2], ys[q / 2]), want.r, want.g, want.b, 40)) << "quarter " << q;
        }
    }
    // The whole-canvas capture matches the window that shows the canvas pixel for pixel (PNG is lossless).
    const Image whole = decodePicture(out("whole.png"), 320, 180);
    const auto shown = mediatest::readWindow(windows[0]);
    ASSERT_EQ(shown.width, 320);
    int differing = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x)
            differing += !near(whole.at(x, y), shown.at(x, y)[2], shown.at(x, y)[1], shown.at(x, y)[0], 3);
    EXPECT_EQ(differing, 0);
}

TEST_F(Captures, PlayerAndWindowObjectsAndTheSizeLimit)
{
    // A media player is captured at its video size; a window at its client area.
    ASSERT_EQ(capture(still, rect(0, 0, 0, 0), 0, 0, out("player.png")), S_OK);
    EXPECT_EQ(probeSize(out("player.png")), "320x180");
    const Image player = decodePicture(out("player.png"), 320, 180);
    ASSERT_EQ(player.width, 320);
    EXPECT_TRUE(near(player.at(80, 45), 255, 0, 0, 40));
    EXPECT_TRUE(near(player.at(240, 135), 255, 255, 255, 40));

    ASSERT_EQ(capture(screen, rect(0, 0, 0, 0), 0, 0, out("window.png")), S_OK);
    EXPECT_EQ(probeSize(out("window.png")), "320x180");
    const Image shot = decodePicture(out("window.png"), 320, 180);
    ASSERT_EQ(shot.width, 320);
    EXPECT_TRUE(near(shot.at(240, 45), 0, 0, 255, 40));

    // A region larger than 3840 x 2160 gives a picture of at most that size.
    ASSERT_EQ(capture(wall, rect(0, 0, 4096, 2304), 0, 0, out("huge.jpg")), S_OK);
    EXPECT_EQ(probeSize(out("huge.jpg")), "3840x2160");
}

TEST_F(Captures, RefusedRequestsFailWithoutAPicture)
{
    IOstrevaneRenderTarget* unbound = target();
    const std::string missing = folder + "/no/such/folder/x.png";
    const struct Case {
        const char* label;
        IUnknown* object;
        PointRect region;
        int w, h;
        std::string path;
    } cases[] = {
        {"no object", nullptr, rect(0, 0, 320, 180), 0, 0, out("a.png")},
        {"missing folder", wall, rect(0, 0, 320, 180), 0, 0, missing},
        {"no folder at all", wall, rect(0, 0, 320, 180), 0, 0, "x.png"},
        {"negative size", wall, rect(0, 0, 320, 180), -5, 10, out("b.png")},
        {"empty region", wall, rect(100, 100, 100, 180), 0, 0, out("c.png")},
        {"upside-down region", wall, rect(0, 180, 320, 0), 0, 0, out("d.png")},
        {"unbound target", unbound, rect(0, 0, 320, 180), 0, 0, out("e.png")},
        {"a folder as the file", wall, rect(0, 0, 320, 180), 0, 0, folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(capture(c.object, c.region, c.w, c.h, c.path), E_FAIL);
        // Refusals are answered at once, not after the capture's time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    // The engine goes on capturing.
    EXPECT_EQ(capture(wall, rect(0, 0, 320, 180), 0, 0, out("after.png")), S_OK);
}

} // namespace
} // namespace outputtest

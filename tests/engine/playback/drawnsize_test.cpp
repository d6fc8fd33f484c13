// A video drawn as a plain rectangle gets its pictures from the decoder at the
// size they are drawn at (BGRA, copied by the rasterizer), at the largest of
// its sizes when drawn plainly at several; drawn otherwise, its pictures come
// at their own size again.
#include "playback_fixture.h"

#include "engine/render/effectchain.h"

#include <algorithm>
#include <cstdlib>

namespace pellumar::test {
namespace {

using mediatest::mediaPath;

constexpr int kClipWidth = 640, kClipHeight = 360;

class DrawnSizeTest : public PlaybackTest {
protected:
    void TearDown() override
    {
        effectBuffers.release(*render);
        PlaybackTest::TearDown();
    }

    void start(const std::string& clip)
    {
        ASSERT_EQ(player->OpenFile(toUtf16(mediaPath(clip)).c_str()), S_OK);
        ASSERT_TRUE(openNow());
        ASSERT_TRUE(tickUntil([&] { return player->loadState() == 1; }, 2000, 1));
        ASSERT_EQ(player->Play(0), S_OK);
    }

    VideoTexture* shown() { return static_cast<VideoTexture*>(player->videoRender().currentTexture()); }

    // Ticks until the picture on show is width x height (a loaded machine takes its time).
    bool showsPicturesOf(int width, int height)
    {
        return tickUntil([&] {
            const VideoTexture* t = shown();
            return t && t->width == width && t->height == height;
        }, 400);
    }

    std::vector<std::uint8_t> canvas()
    {
        std::vector<std::uint8_t> px(320 * 240 * 4);
        EXPECT_TRUE(render->GetDevice()->readTexture(target.texture, gpu::Rect{0, 0, 320, 240}, px.data()));
        return px;
    }

    // The item drawn a second time at where, before its own draw covers the target.
    void alsoDrawnAt(const PointRect& where)
    {
        drawAlso = [this, where] {
            FileItemRecord other = record;
            other.draw.destQuad = where;
            player->Draw(&item, programTime, &other);
        };
    }
    // A second draw that needs the whole picture: small and turned.
    void alsoDrawnTurned() { alsoDrawnAt(PointRect{{15, 0}, {160, 15}, {0, 105}, {145, 120}}); }
    // The item drawn a second time through a view of the target zoomed by
    // zoom (as an operator's view of the canvas), where its sides fall on
    // fractions of pixels.
    void alsoDrawnZoomed(double zoom)
    {
        drawAlso = [this, zoom] {
            const ViewSetup zoomed{rectOf(0, 0, 320, 240), rectOf(0, 0, 320 * zoom, 240 * zoom)};
            render->SetRenderTarget(2, target.texture, &zoomed);
            player->Draw(&item, programTime, &record);
            const ViewSetup plain{rectOf(0, 0, 320, 240), rectOf(0, 0, 320, 240)};
            render->SetRenderTarget(2, target.texture, &plain);
        };
    }

    // The bars drawn from pictures scaled on decoding against the same bars
    // drawn from full-size pictures converted and scaled by the shader.
    void scaledPicturesLookAsTheShadersOwn(const std::string& clip)
    {
        start(clip);
        for (const auto [twoD, expandRange] : {std::pair{false, true}, std::pair{false, false}, std::pair{true, true}}) {
            // Drawn in target pixels (2D), the item's levels are never expanded.
            const bool expand = expandRange && !twoD;
            SCOPED_TRACE(std::string(twoD ? "in target pixels, " : "through the canvas camera, ")
                         + (expandRange ? "levels expanded" : "levels as they are"));
            record.twoD = twoD;
            record.draw.expandRange = expandRange ? 1 : 0;
            drawAlso = nullptr;
            ASSERT_TRUE(showsPicturesOf(320, 240));
            EXPECT_EQ(player->drawnSize(), (DrawnSize{320, 240, expand}));
            ASSERT_TRUE(tickUntil([&] { return shown()->levelsExpanded == expand; }));
            const std::vector<std::uint8_t> scaled = canvas();
            alsoDrawnTurned();
            ASSERT_TRUE(showsPicturesOf(kClipWidth, kClipHeight));
            EXPECT_FALSE(player->drawnSize().asked());
            const std::vector<std::uint8_t> full = canvas();
            // Away from the edges of the bars the two agree within a few
            // levels; a flip, another matrix or a wrong level range would not.
            int close = 0, far = 0;
            for (std::size_t i = 0; i < full.size(); i += 4) {
                int d = 0;
                for (int c = 0; c < 3; ++c)
                    d = std::max(d, std::abs(int(full[i + c]) - int(scaled[i + c])));
                (d <= 4 ? close : far) += 1;
                EXPECT_EQ(scaled[i + 3], 255);
            }
            EXPECT_GT(close, 9 * (close + far) / 10) << far << " pixels differ by more than 4 levels";
            // The top-left bar (grey) and the bottom-left (dark blue) keep their places.
            EXPECT_GT(scaled[(20 * 320 + 10) * 4 + 1], 80);
            EXPECT_LT(scaled[(230 * 320 + 10) * 4 + 1], 80);
        }
    }

    EffectBuffers effectBuffers;
};

TEST_F(DrawnSizeTest, ScaledBt601PicturesLookAsTheShadersOwn)
{
    scaledPicturesLookAsTheShadersOwn("bars-601.mp4");
}

TEST_F(DrawnSizeTest, ScaledBt709PicturesLookAsTheShadersOwn)
{
    scaledPicturesLookAsTheShadersOwn("bars-709.mp4");
}

// Each way of drawing that needs the whole picture brings full-size pictures
// back; drawn plainly again, and at a new size, the pictures follow.
TEST_F(DrawnSizeTest, PicturesComeAtTheirOwnSizeUnlessDrawnPlainly)
{
    // Through the canvas camera, where the item's parameters take effect.
    record.twoD = false;
    start("bars-601.mp4");
    ASSERT_TRUE(showsPicturesOf(320, 240));
    const FileItemRecord plain = record;
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"turned", [&] { record.draw.destQuad = PointRect{{30, 0}, {320, 30}, {0, 210}, {290, 240}}; }},
        {"clipped", [&] { record.draw.clipLeft = 40; }},
        {"half transparent", [&] { record.draw.alpha = 0.5f; }},
        {"with an effect",
         [&] {
             record.effects = {EffectPass{"Invert", true, {}, nullptr}};
             record.effectBuffers = &effectBuffers;
         }},
        {"also drawn turned", [&] { alsoDrawnTurned(); }},
        {"cropped", [&] { record.draw.sourceQuad = rectOf(0, 0, 320, 180); }},
        {"larger than the picture", [&] { record.draw.destQuad = rectOf(0, 0, 2 * kClipWidth, 2 * kClipHeight); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_TRUE(showsPicturesOf(kClipWidth, kClipHeight));
        EXPECT_FALSE(player->drawnSize().asked());
        record = plain;
        drawAlso = nullptr;
        EXPECT_TRUE(showsPicturesOf(320, 240));
    }
    // Drawn plainly at two sizes: the largest each way, whichever draw comes
    // first; sides on fractions of pixels count as the whole pixels.
    const struct {
        const char* name;
        std::function<void()> also;
        DrawnSize expected;
    } twice[] = {
        {"also drawn smaller", [&] { alsoDrawnAt(rectOf(0, 0, 160, 120)); }, {320, 240, false}},
        {"also drawn wider and lower", [&] { alsoDrawnAt(rectOf(0, 0, 400, 100)); }, {400, 240, false}},
        {"also drawn in a view zoomed out", [&] { alsoDrawnZoomed(0.37); }, {320, 240, false}},
        {"also drawn in a view zoomed in", [&] { alsoDrawnZoomed(1.283); }, {411, 308, false}},
    };
    for (const auto& c : twice) {
        SCOPED_TRACE(c.name);
        c.also();
        EXPECT_TRUE(showsPicturesOf(c.expected.width, c.expected.height));
        EXPECT_EQ(player->drawnSize(), c.expected);
        drawAlso = nullptr;
        EXPECT_TRUE(showsPicturesOf(320, 240));
    }
    // Resized: the pictures come at the new size, kept aspect bars left out.
    record.draw.destQuad = rectOf(0, 0, 200, 150);
    EXPECT_TRUE(showsPicturesOf(200, 150));
    record.draw.destQuad = rectOf(0, 0, 320, 240);
    record.draw.keepAspect = 1;
    record.draw.aspect = 16.0f / 9;
    EXPECT_TRUE(showsPicturesOf(320, 180));
    EXPECT_EQ(player->drawnSize(), (DrawnSize{320, 180, false}));
}

} // namespace
} // namespace pellumar::test

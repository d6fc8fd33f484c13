// Picture effects: each changes a known input picture the way it is described.
#include "renderfixture.h"

#include "engine/base/log.h"

#include <string>

namespace pellumar::test {
namespace {

enum class Input { Halves, Ramp, Grey };

struct Param {
    int kind;
    const char* name;
    const char16_t* value;
};

struct Probe {
    int x, y;
    Bgra want;
    int tolerance;
};

struct Case {
    const char* label;
    const char* effect;
    Input input;
    std::vector<Param> params;
    std::vector<Probe> probes;
};

constexpr Bgra kRed{0, 0, 255, 255};
constexpr Bgra kBlue{255, 0, 0, 255};
constexpr Bgra kGreen{0, 255, 0, 255};
constexpr Bgra kClear{0, 0, 0, 0};

// Ramp picture: red = 4x, green = 4y; sampled at texture coordinate u it reads about 256u - 2.
int ramp(double u) { return static_cast<int>(256 * u - 2 + 0.5); }

// How the expected colours follow from the effects' formulas. The inputs are
// 64x64: Halves is red left of column 32 and blue from it, Ramp is described
// above, Grey is 64 everywhere. Pixel (x, y) is drawn at texture coordinate
// t = ((x + 0.5) / 64, (y + 0.5) / 64), and the effect's colour is blended by
// its alpha onto a cleared (transparent black) target: rgb * a, alpha a * a.
const std::vector<Case>& cases()
{
    static const std::vector<Case> list = {
        // 1 - rgb: red -> (0, 1, 1), blue -> (1, 1, 0).
        {"invert", "Invert", Input::Halves, {}, {{8, 8, {255, 255, 0, 255}, 2}, {50, 8, {0, 255, 255, 255}, 2}}},
        // green = 0.375 r + 0.5 g + 0.125 b: red 0.375 * 255 = 95.6, blue 0.125 * 255 = 31.9.
        {"night vision", "NightVision", Input::Halves, {}, {{8, 8, {0, 96, 0, 255}, 2}, {50, 8, {0, 32, 0, 255}, 2}}},
        // Three samples less three samples of one colour: 0, plus 0.5 -> 127.5.
        {"emboss flat area is mid grey", "Emboss", Input::Halves, {}, {{8, 8, {128, 128, 128, 255}, 2}}},
        // Per channel the sums weigh the one-pixel steps: red (x) 1 + 0 + 1 + 1 + 0 + 1 = 4 steps of 4,
        // green (y) 1 + 1 + 0 + 0 + 1 + 1 = 4 steps of 4, blue 0: (16 + 16 + 0) / 3 / 255 + 0.5 -> 138.2.
        {"emboss of a ramp", "Emboss", Input::Ramp, {}, {{20, 20, {139, 139, 139, 255}, 3}}},
        // Weights 2 - 8 * 0.125 = 1 on a flat area.
        {"sharpen keeps flat areas", "Sharpen", Input::Halves, {}, {{8, 8, kRed, 2}, {50, 50, kBlue, 2}}},
        // (c + 16 rings * 0.125 * 8 samples * c) / 16 = 17c / 16: 64 * 17 / 16 = 68.
        {"denoise brightens by 17/16", "Denoise", Input::Grey, {}, {{20, 20, {68, 68, 68, 255}, 2}}},
        // 2x2 cells of 0.5 over the whole picture, each its centre's colour: ramp(0.25) = 62, ramp(0.75) = 190.
        {"mosaic cells", "Mosaic", Input::Ramp,
         {{0, "left", u"0"}, {0, "bottom", u"0"}, {0, "width", u"1"}, {0, "height", u"1"}, {0, "ph", u"2"}, {0, "pv", u"2"}},
         {{5, 5, {0, ramp(0.25), ramp(0.25), 255}, 3}, {40, 40, {0, ramp(0.75), ramp(0.75), 255}, 3}}},
        {"mosaic outside its area", "Mosaic", Input::Ramp,
         {{0, "left", u"0.5"}, {0, "bottom", u"0"}, {0, "width", u"0.5"}, {0, "height", u"1"}, {0, "ph", u"2"}, {0, "pv", u"2"}},
         {{5, 5, {0, ramp(5.5 / 64), ramp(5.5 / 64), 255}, 3}}},
        // Border 0.1: t.x = 2.5 / 64 and t.y = 62.5 / 64 lie in it; (20, 30) and (40, 30) inside keep their halves.
        {"border", "Border", Input::Halves,
         {{0, "border", u"0.1"}, {0, "color_r", u"0"}, {0, "color_g", u"1"}, {0, "color_b", u"0"}, {0, "color_a", u"1"}},
         {{2, 30, kGreen, 1}, {30, 62, kGreen, 1}, {20, 30, kRed, 1}, {40, 30, kBlue, 1}}},
        // (48, 32): d = t - 0.5 = (0.2578, 0.0078), |d| = 0.2579; r = (0.2579 / 0.5)^2 * 0.5 = 0.1331 along d:
        // sampled at (0.6330, 0.5040) -> red 256 * 0.6330 - 2 = 160, green 256 * 0.5040 - 2 = 127.
        // (2, 2) lies 0.65 from the centre, outside the radius 0.5: unchanged.
        {"fisheye", "Fisheye", Input::Ramp,
         {{0, "centerx", u"0.5"}, {0, "centery", u"0.5"}, {0, "amount", u"2"}, {0, "radius", u"0.5"}},
         {{48, 32, {0, 127, 160, 255}, 4}, {2, 2, {0, ramp(2.5 / 64), ramp(2.5 / 64), 255}, 3}}},
        // (28, 22): d = (-0.0547, -0.1484), |d| = 0.1582, turned by (0.5 - 0.1582) / 0.5 * 90 = 61.5 degrees:
        // sampled at (0.604, 0.381), right of the middle: blue. (2, 2) is outside the radius: red.
        {"swirl", "Swirl", Input::Halves,
         {{0, "cx", u"0.5"}, {0, "cy", u"0.5"}, {0, "r", u"0.5"}, {0, "angle", u"90"}},
         {{28, 22, kBlue, 2}, {2, 2, kRed, 1}}},
        // (40, 32) is 0.133 from the centre, inside 0.25: sampled at 0.5 + d / 2 =
        // (0.5 + (40.5 / 64 - 0.5) / 2, 0.5 + (32.5 / 64 - 0.5) / 2) = (0.56640625, 0.50390625). (5, 5) is outside.
        {"magnify", "Magnify", Input::Ramp,
         {{0, "size", u"0.25"}, {0, "mag", u"2"}, {0, "centerx", u"0.5"}, {0, "centery", u"0.5"}, {0, "featheramount", u"0"}},
         {{40, 32, {0, ramp(0.50390625), ramp(0.56640625), 255}, 3}, {5, 5, {0, ramp(5.5 / 64), ramp(5.5 / 64), 255}, 3}}},
        // angleIn 90: n = int(720 / 90.1) = 7 sectors of 3.1415 / 7 = 0.4488. (41, 40): d = (0.1484, 0.1328),
        // angle 0.7297 in sector 1 (odd: mirrored) -> 2 * 0.4488 - 0.7297 = 0.1678, |d| = 0.1992:
        // sampled at 0.5 + 0.1992 * (cos, sin)(0.1678) = (0.6964, 0.5333) -> red 176.3, green 134.5.
        {"kaleidoscope mirrors every other sector", "Kaleidoscope", Input::Ramp,
         {{0, "centerx", u"0.5"}, {0, "centery", u"0.5"}, {0, "angleIn", u"90"}, {0, "offsetAngle", u"0"}},
         {{41, 40, {0, 134, 176, 255}, 4}}},
        // red + (-0.5, 0.25, 0): (0.5, 0.25, 0) -> (127.5, 63.75, 0).
        {"adjust rgb", "Adjust_rgb", Input::Halves, {{0, "r", u"-0.5"}, {0, "g", u"0.25"}, {0, "b", u"0"}},
         {{8, 8, {0, 64, 128, 255}, 2}}},
        // 49 samples, each 0.07 of the way nearer the centre: on a ramp the mean sample position,
        // 0.5 + (t - 0.5) * (1 - 0.93^49) / (49 * 0.07) = 0.5 + (t - 0.5) * 0.2832. (8, 32): t = (0.1328, 0.5078)
        // -> (0.3960, 0.5022) -> red 99.4, green 126.6.
        {"zoom blur pulls toward the centre", "Blur_zoom", Input::Ramp,
         {{0, "centerx", u"0.5"}, {0, "centery", u"0.5"}, {0, "sampleSpeed", u"10"}}, {{8, 32, {0, 127, 99, 255}, 4}}},
        // (31, 32): the centre plus 7x7 samples one pixel apart, columns 28..34: red 1 + 4 * 7 = 29 of 50,
        // blue 3 * 7 = 21 of 50 -> red 29 / 50 * 255 = 147.9, blue 21 / 50 * 255 = 107.1.
        {"blur mixes across the edge", "Blur", Input::Halves, {{0, "sampleSpeed", u"1"}},
         {{31, 32, {107, 0, 148, 255}, 6}, {5, 5, kRed, 1}}},
        // Sampled at fract(t.x - 0.5): 8.5 / 64 -> 0.633 (blue), 50.5 / 64 -> 0.289 (red).
        {"offset wraps", "Offset", Input::Halves, {{0, "offx", u"0.5"}, {0, "offy", u"0"}, {0, "blend", u"0"}},
         {{8, 8, kBlue, 1}, {50, 8, kRed, 1}}},
        {"offset blend 1 keeps the picture", "Offset", Input::Halves,
         {{0, "offx", u"0.5"}, {0, "offy", u"0"}, {0, "blend", u"1"}}, {{8, 8, kRed, 1}}},
        // sin(2 pi * 250 / 1000) = 1: sampled at t + (0.25, 0); from column 56 that is past the right edge: transparent.
        {"wave at a quarter period shifts by (x, y)", "Wave", Input::Ramp,
         {{2, "clock", u"250"}, {2, "period", u"1000"}, {0, "x", u"0.25"}, {0, "y", u"0"}},
         {{8, 32, {0, ramp(32.5 / 64), ramp(8.5 / 64 + 0.25), 255}, 3}, {56, 32, kClear, 0}}},
        // A cycle of 5050 - 50 * period ms, lit for duration % of it: period 100 -> 50 ms lit for 25 ms;
        // clock 10 is lit, 30 is not. Period 1 -> 5000 ms lit for 2500: clock 2400 is lit.
        {"screen blink on", "Screen_blink", Input::Halves,
         {{0, "r", u"0"}, {0, "g", u"1"}, {0, "b", u"0"}, {2, "clock", u"10"}, {2, "period", u"100"}, {2, "duration", u"50"}},
         {{8, 8, kGreen, 1}}},
        {"screen blink off in a 50 ms cycle", "Screen_blink", Input::Halves,
         {{0, "r", u"0"}, {0, "g", u"1"}, {0, "b", u"0"}, {2, "clock", u"30"}, {2, "period", u"100"}, {2, "duration", u"50"}},
         {{8, 8, kRed, 1}}},
        {"screen blink period 1 is a 5000 ms cycle", "Screen_blink", Input::Halves,
         {{0, "r", u"0"}, {0, "g", u"1"}, {0, "b", u"0"}, {2, "clock", u"2400"}, {2, "period", u"1"}, {2, "duration", u"50"}},
         {{8, 8, kGreen, 1}}},
        // Scale 1 + sin(pi / 2) * 1 = 2: sampled at 0.5 + (t - 0.5) / 2; (8, 32) -> (0.31640625, 0.50390625).
        {"scale shake zooms in", "Scale_shake", Input::Ramp,
         {{2, "clock", u"250"}, {2, "period", u"1000"}, {0, "intensity", u"1"}},
         {{8, 32, {0, ramp(0.50390625), ramp(0.31640625), 255}, 4}}},
        // Scale 1 - 0.5: sampled at 0.5 + (t - 0.5) * 2; (2, 32) -> x = -0.42, outside: transparent.
        {"scale shake zooms out to transparent", "Scale_shake", Input::Ramp,
         {{2, "clock", u"250"}, {2, "period", u"1000"}, {0, "intensity", u"-0.5"}}, {{2, 32, kClear, 0}}},
        // Red is the key (distance 0 <= range / 2): alpha 0. Blue is sqrt(2) away: alpha min((1.41 - 0.1) / 0.5, 1) = 1.
        {"matte keys red out", "Matte", Input::Halves,
         {{0, "r", u"1"}, {0, "g", u"0"}, {0, "b", u"0"}, {0, "range", u"0.2"}}, {{8, 8, kClear, 0}, {50, 8, kBlue, 1}}},
        // Sampled at 1 - t.x: column 8 reads column 55 (blue), 50 reads 13 (red).
        {"mirror x", "Mirror", Input::Halves, {{1, "bx", u"true"}, {1, "by", u"FALSE"}}, {{8, 8, kBlue, 1}, {50, 8, kRed, 1}}},
        {"mirror needs exactly TRUE or true", "Mirror", Input::Halves, {{1, "bx", u"True"}, {1, "by", u"0"}},
         {{8, 8, kRed, 1}}},
        // Edge band 0.25: column 0 is 0.5 / 64 from the edge, alpha sin(0.0078 / 0.25 * pi / 2) = 0.049,
        // blended: red 0.049 * 255 = 12.5, alpha 0.049^2 * 255 = 0.6. The centre is beyond the band: unchanged.
        {"feather fades the edges", "Feather", Input::Halves, {{0, "feather", u"0.5"}},
         {{32, 32, kBlue, 1}, {0, 32, {0, 0, 13, 1}, 2}}},
        // Bright 0.5 keeps red; saturation 0 turns it to its grey 0.2125 (contrast 0.5 keeps it): 0.2125 * 255 = 54.2.
        {"hsla saturation 0 is grey", "Hsla", Input::Halves,
         {{0, "alpha", u"1"}, {0, "bright", u"0.5"}, {0, "saturation", u"0"}, {0, "contrast", u"0.5"}},
         {{8, 8, {54, 54, 54, 255}, 2}}},
        // Left 0.25 cut away: t.x = 8.5 / 64 = 0.13 is transparent, 20.5 / 64 = 0.32 stays red.
        {"clip", "Clip", Input::Halves,
         {{1, "stretch", u"false"}, {0, "left", u"0.25"}, {0, "right", u"0"}, {0, "up", u"0"}, {0, "down", u"0"}},
         {{8, 8, kClear, 0}, {20, 8, kRed, 1}}},
        // The right half stretched over the picture: sampled at 0.5 + 0.5 * 8.5 / 64 = 0.57 (blue).
        {"clip stretched", "Clip", Input::Halves,
         {{1, "stretch", u"true"}, {0, "left", u"0.5"}, {0, "right", u"0"}, {0, "up", u"0"}, {0, "down", u"0"}},
         {{8, 8, kBlue, 1}}},
        // The picture and a shadow 10 pixels larger each side share the target: picture x = -10 + t.x * 84.
        // Columns 2 and 60 -> -6.7 and 69.4, in the shadow more than the 1-pixel gradient from its edge
        // (opaque black); 8 -> 1.2 (red) and 50 -> 56.3 (blue) lie in the picture.
        {"shadow around the picture", "Shadow", Input::Halves,
         {{0, "r", u"0"}, {0, "g", u"0"}, {0, "b", u"0"}, {0, "a", u"1"}, {2, "gram", u"1"}, {2, "angle", u"0"}, {2, "distance", u"0"}},
         {{2, 32, {0, 0, 0, 255}, 1}, {8, 32, kRed, 1}, {50, 32, kBlue, 1}, {60, 32, {0, 0, 0, 255}, 1}}},
        // Added to grey 64: mix(centre colour, edge colour, distance / half diagonal). At the centre
        // (32, 32) nearly all centre colour (0.5, 0, 0) * (1 - 0.0156): red 64 + 125.5. At (0, 0) the
        // top-left corner colour (0, 0.5, 0) at 44.55 / 45.25 = 0.984: green 64 + 125.5, red 64 + 2.
        {"rgb gradient", "Adjust_rgb2", Input::Grey,
         {{0, "p0_r", u"0.5"}, {0, "p1_g", u"0.5"}},
         {{32, 32, {64, 64, 190, 255}, 3}, {0, 0, {64, 190, 66, 255}, 3}}},
    };
    return list;
}

class EffectTest : public RenderTest {
protected:
    gpu::Texture* input(Input kind)
    {
        switch (kind) {
        case Input::Halves: return picture(64, 64, [](int x, int) { return x < 32 ? kRed : kBlue; });
        case Input::Ramp: return picture(64, 64, [](int x, int y) { return Bgra{0, 4 * y, 4 * x, 255}; });
        case Input::Grey: break;
        }
        return picture(64, 64, [](int, int) { return Bgra{64, 64, 64, 255}; });
    }

    void apply(const char* effect, const std::vector<Param>& params, gpu::Texture* source)
    {
        ASSERT_TRUE(render.SetRenderTarget(2, target.texture, nullptr));
        ASSERT_TRUE(render.Clear(0));
        ASSERT_TRUE(render.SetEffectTechnique(effect, "main"));
        for (const Param& p : params)
            EXPECT_TRUE(render.SetEffectParam(effect, p.kind, p.name, p.value)) << p.name;
        render.SetEffectParam(effect, 0, "g_Long", u"64");
        render.SetEffectParam(effect, 0, "g_Wide", u"64");
        const std::u16string handle = toUtf16(std::to_string(render.textureHandle(source)));
        ASSERT_TRUE(render.SetEffectParam(effect, 3, "g_Tex", handle.c_str()));
        const PointRect zero{};
        const PointRect dest = rect(0, 0, 64, 64);
        ASSERT_TRUE(render.DrawQuad(effect, &zero, 0, 0, &dest, 0xFFFFFFFF, true));
    }
};

TEST_F(EffectTest, EveryEffectChangesAKnownPictureAsDescribed)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.label);
        apply(c.effect, c.params, input(c.input));
        for (const Probe& p : c.probes)
            EXPECT_TRUE(near(pixel(p.x, p.y), p.want, p.tolerance)) << "at " << p.x << "," << p.y;
    }
}

TEST_F(EffectTest, EveryListedEffectLoadsAndUnknownNamesDoNot)
{
    const char* names[] = {"Emboss", "Invert", "Sharpen", "Denoise", "NightVision", "Mosaic", "Border", "Fisheye",
                           "Swirl", "Magnify", "Kaleidoscope", "Adjust_rgb", "Blur_zoom", "Blur_radial", "Blur",
                           "Offset", "Wave", "Screen_blink", "Scale_shake", "Matte", "Mirror", "Cover", "Feather",
                           "Hsla", "Clip", "Shadow", "Adjust_rgb2"};
    for (const char* name : names) {
        EXPECT_TRUE(render.SetEffectTechnique(name, "main")) << name;
        EXPECT_TRUE(render.SetEffectParam(name, 0, "g_Long", u"10")) << name;
    }
    EXPECT_FALSE(render.SetEffectTechnique("Invert", "other"));
    EXPECT_FALSE(render.SetEffectParam("invert", 0, "g_Long", u"1")); // names are case-sensitive
    EXPECT_FALSE(render.isEffectLoaded("invert"));
    EXPECT_FALSE(render.SetEffectParam("WaveEffect", 0, "x", u"1"));
    EXPECT_FALSE(render.isEffectLoaded("WaveEffect"));
    EXPECT_FALSE(render.SetEffectParam("Blur", 0, "radius", u"3"));
}

TEST_F(EffectTest, RadialBlurTurnsSamplesAcrossTheEdge)
{
    apply("Blur_radial", {{0, "centerx", u"0.5"}, {0, "centery", u"0.5"}, {0, "sampleSpeed", u"2"}}, input(Input::Halves));
    // Just left and right of the edge far from the centre: one side turns into the other colour.
    const Bgra left = pixel(31, 4), right = pixel(32, 4);
    EXPECT_TRUE(left.b > 128 || right.r > 128);
    EXPECT_EQ(left.a, 255);
}

// Textures reach effects as engine handles, never as addresses in text.
TEST_F(EffectTest, PictureParametersAreHandlesAndUnknownHandlesAreIgnored)
{
    gpu::Texture* source = input(Input::Halves);
    // Cover mask: opaque on the left half only.
    VideoTexture* mask = nullptr;
    ASSERT_TRUE(render.CreateVideoTexture(&mask, 64, 64));
    FramePtr f = makeFrame(AV_PIX_FMT_BGRA, 64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            std::uint8_t* p = f->data[0] + y * f->linesize[0] + 4 * x;
            p[0] = p[1] = p[2] = 255;
            p[3] = x < 32 ? 255 : 0;
        }
    ASSERT_EQ(render.PutFrameToVideoTexture(f.get(), mask, true), 0);
    const std::u16string maskHandle = toUtf16(std::to_string(render.videoTextureHandle(mask)));

    apply("Cover", {{4, "coverImage", maskHandle.c_str()}, {1, "reverse", u"false"}}, source);
    EXPECT_TRUE(near(pixel(8, 8), kRed, 1));
    EXPECT_TRUE(near(pixel(50, 8), kClear, 0));
    apply("Cover", {{4, "coverImage", maskHandle.c_str()}, {1, "reverse", u"true"}}, source);
    EXPECT_TRUE(near(pixel(8, 8), kClear, 0));
    EXPECT_TRUE(near(pixel(50, 8), kBlue, 1));

    // A raw address in text is not a handle: refused, the bound picture stays.
    const std::u16string address = toUtf16(std::to_string(reinterpret_cast<std::uintptr_t>(mask)));
    EXPECT_FALSE(render.SetEffectParam("Cover", 4, "coverImage", address.c_str()));
    EXPECT_FALSE(render.SetEffectParam("Cover", 3, "coverImage", address.c_str()));
    EXPECT_TRUE(render.SetEffectParam("Cover", 4, "coverImage", u"0"));
    // A texture handle is not a picture handle.
    const std::u16string textureHandle = toUtf16(std::to_string(render.textureHandle(source)));
    EXPECT_FALSE(render.SetEffectParam("Cover", 4, "coverImage", textureHandle.c_str()));
    // A number for a texture parameter is refused when it is not a texture kind.
    EXPECT_FALSE(render.SetEffectParam("Cover", 0, "coverImage", u"5"));
    apply("Cover", {{1, "reverse", u"true"}}, source);
    EXPECT_TRUE(near(pixel(50, 8), kBlue, 1));

    // A deleted picture's handle is no longer known.
    render.DeleteVideoTexture(mask);
    EXPECT_FALSE(render.SetEffectParam("Cover", 4, "coverImage", maskHandle.c_str()));
}

} // namespace
} // namespace pellumar::test

namespace pellumar::test {
namespace {

std::vector<std::string> g_logLines;
void captureLog(const char* line) { g_logLines.emplace_back(line); }

// A shader that does not compile is reported in the log and not kept; nothing waits on it.
TEST_F(RenderTest, ShaderCompileFailureIsALogLine)
{
    std::string messages;
    auto bad = Effect::compile(device(), "//! technique main none Bad\nvec4 Bad(vec4 c, vec2 t) { return nonsense; }\n",
                               &messages);
    EXPECT_EQ(bad, nullptr);
    EXPECT_NE(messages.find("main"), std::string::npos);
    EXPECT_EQ(Effect::compile(device(), "uniform float x;\n", &messages), nullptr); // no technique

    g_logLines.clear();
    setDebugOutput(captureLog);
    EXPECT_FALSE(render.SetEffectTechnique("Mirror", "none"));
    setDebugOutput(nullptr);
    EXPECT_TRUE(g_logLines.empty()); // a known effect that compiles logs nothing
}

} // namespace
} // namespace pellumar::test

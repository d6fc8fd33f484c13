// Output effects drawn as 3D scenes and the raw-frame broadcast sender, on the
// headless renderer and a loopback UDP socket.
#include "renderfixture.h"

#include "engine/render/effectchain.h"
#include "engine/render/imagefile.h"
#include "engine/render/outeffects.h"
#include "engine/render/udpframesender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace pellumar::test {
namespace {

// The members run blue, green, red, alpha, so the 255 in third place makes this red; the pixel
// checks below rely on the same byte order.
constexpr Bgra kRed{0, 0, 255, 255};
constexpr Bgra kBlue{255, 0, 0, 255};

// Effects are given only a source and draw into whatever target is bound, so a test calls
// outputTarget before Render and then reads that same texture back.
class OutEffects : public RenderTest {
protected:
    // Red left half, blue right half.
    gpu::Texture* halves(int w, int h)
    {
        return picture(w, h, [w](int x, int) { return x < w / 2 ? kRed : kBlue; });
    }
    // Clear takes no target of its own, so the new texture has to be bound first. Clearing to 0
    // leaves alpha at 0 everywhere, which lets the tests take any pixel with a non-zero alpha as
    // drawn by the effect. The handle goes into the fixture's list, so callers keep just the raw
    // texture pointer.
    gpu::Texture* outputTarget(int w, int h)
    {
        TargetHandle t;
        EXPECT_TRUE(render.CreateTargetTexture(w, h, &t, true));
        owned.push_back(t);
        EXPECT_TRUE(render.SetRenderTarget(2, t.texture, nullptr));
        EXPECT_TRUE(render.Clear(0));
        return t.texture;
    }
    // Rows come back tightly packed at width * 4 bytes, so the pixel at x, y starts at (y * width
    // + x) * 4.
    std::vector<std::uint8_t> pixels(gpu::Texture* t)
    {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(t->width()) * t->height() * 4);
        EXPECT_TRUE(device()->readTexture(t, gpu::Rect{0, 0, t->width(), t->height()}, out.data()));
        return out;
    }
    void screenshot(gpu::Texture* t, const std::string& name)
    {
        const auto px = pixels(t);
        writeImageFile(std::string(OST_TEST_OUTPUT_DIR) + "/" + name + ".png", ImageFileType::Png, px.data(),
                       t->width(), t->height(), t->width() * 4);
    }
    // Returns null for a name the renderer does not know and skips Init in that case; callers
    // dereference the result unchecked, so they must pass a known name.
    std::unique_ptr<IOutEffect> make(const char* name)
    {
        std::unique_ptr<IOutEffect> e(render.CreateOutEffect(name));
        if (e) {
            EXPECT_TRUE(e->Init());
        }
        return e;
    }
};

TEST_F(OutEffects, MadeByExactName)
{
    // Both known names appear again in lower case to pin down that the lookup is case-sensitive.
    const struct {
        const char* name;
        bool made;
    } cases[] = {{"WaveEffect", true}, {"Fragment", true}, {"waveeffect", false}, {"fragment", false},
                 {"Blur", false},      {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IOutEffect> e(render.CreateOutEffect(c.name));
        EXPECT_EQ(e != nullptr, c.made);
    }
    EXPECT_EQ(render.CreateOutEffect(nullptr), nullptr);
    for (const char* name : {"WaveEffect", "Fragment"}) {
        auto e = make(name);
        // Even an initialised effect reports failure for a missing source instead of drawing.
        EXPECT_FALSE(e->Render(nullptr)) << name;
    }
}

// The wave grid fills the middle three quarters of a 4:3 target, mirrored left to right,
// and leaves the margin transparent.
TEST_F(OutEffects, WaveDrawsTheMirroredPictureInsideItsGrid)
{
    // The source has red on the left and blue on the right, so a mirrored result must show blue on
    // the left and red on the right.
    gpu::Texture* source = halves(64, 64);
    gpu::Texture* out = outputTarget(160, 120);
    auto wave = make("WaveEffect");
    ASSERT_TRUE(wave->Render(source));
    screenshot(out, "wave-effect");
    const auto px = pixels(out);
    int inside = 0, redLeft = 0, blueLeft = 0, redRight = 0, blueRight = 0, outside = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * 160 + x) * 4];
            const bool drawn = p[3] != 0;
            // Grid: x in [20, 140), y in [15, 105) (a pixel of slack at the edges).
            const bool inGrid = x >= 19 && x <= 140 && y >= 14 && y <= 105;
            if (!inGrid) {
                outside += drawn;
                continue;
            }
            inside += drawn;
            // Both limits must hold, so a pixel blended from red and blue at the seam counts as
            // neither colour.
            const bool red = p[2] > 200 && p[0] < 50, blue = p[0] > 200 && p[2] < 50;
            // The columns from 70 to 89 around the middle at x = 80 are left out of the colour
            // counts, because the two halves meet there.
            if (x < 70) {
                redLeft += red;
                blueLeft += blue;
            } else if (x >= 90) {
                redRight += red;
                blueRight += blue;
            }
        }
    // For a grid of 120 x 90 = 10800 pixels the bounds are 8640 and 10260, with the expected 9720
    // between them.
    EXPECT_EQ(outside, 0);
    // One cell in ten is left out: about 90% of the grid is drawn.
    EXPECT_GT(inside, 120 * 90 * 80 / 100);
    EXPECT_LT(inside, 120 * 90 * 95 / 100);
    EXPECT_EQ(redLeft, 0);
    EXPECT_EQ(blueRight, 0);
    // Each counted side holds 50 columns of 90 rows, 4500 pixels; with a tenth missing about 4050
    // remain, so 3000 leaves room for where the gaps happen to fall.
    EXPECT_GT(blueLeft, 3000);
    EXPECT_GT(redRight, 3000);
}

TEST_F(OutEffects, WaveGapMovesEveryTenRenders)
{
    // In every row the triangles at p and p + 1 of each group of 20 collapse to x = 0.
    std::vector<float> grid(static_cast<std::size_t>(CWaveEffect::kVertices) * 5, 1.0f);
    CWaveEffect::collapseStripes(grid, 2);
    const int perRow = CWaveEffect::kColumns * 2;
    for (int row : {0, 45, 89})
        for (int t = 0; t < perRow; ++t) {
            // With phase 2 the collapsed triangles are 2, 3, 22, 23, 42, 43 and so on: two of
            // every twenty, which is the one cell in ten missing from the picture.
            const bool collapsed = t % 20 == 2 || t % 20 == 3;
            // A triangle is three vertices of five floats, hence the step of 15; its x values lie
            // at offsets 0, 5 and 10. With all three equal the triangle has no area and nothing is
            // drawn for it.
            const std::size_t at = (static_cast<std::size_t>(row) * perRow + t) * 15;
            EXPECT_EQ(grid[at] == 0 && grid[at + 5] == 0 && grid[at + 10] == 0, collapsed) << row << " " << t;
            EXPECT_EQ(grid[at + 1], 1.0f); // y untouched
        }

    gpu::Texture* source = halves(64, 64);
    // The returned texture is not needed here, but Render needs a bound target.
    outputTarget(160, 120);
    auto wave = make("WaveEffect");
    ASSERT_TRUE(wave->Render(source));
    // The phase belongs to the class and not to one effect, so renders in earlier tests may have
    // moved it. The test therefore accepts any of the five even phases and checks the later value
    // relative to this one.
    const int first = CWaveEffect::stripePhase();
    EXPECT_TRUE(first == 0 || first == 2 || first == 4 || first == 6 || first == 8) << first;
    // Ten further renders cross exactly one step wherever the count stood: phase 4 becomes 6, and
    // 8 wraps round to 0.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(wave->Render(source));
    EXPECT_EQ(CWaveEffect::stripePhase(), (first + 2) % 10);
}

TEST_F(OutEffects, FragmentRingOfCopies)
{
    gpu::Texture* source = halves(64, 48);
    // Parameters are passed as text, as SetParam takes them; drawn tells whether any pixel should
    // appear.
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, const char16_t*>> params;
        bool drawn;
    };
    const Case cases[] = {
        {"defaults", {}, true},
        {"four copies, flat", {{"fragments", u"4"}, {"frag_rotation_x", u"0"}}, true},
        {"no copies", {{"fragments", u"0"}}, false},
        {"negative count", {{"fragments", u"-3"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh target and a fresh effect for each case keep the pixels and parameters of one
        // case out of the next.
        gpu::Texture* out = outputTarget(128, 96);
        auto fragment = make("Fragment");
        for (const auto& [name, value] : c.params)
            EXPECT_TRUE(fragment->SetParam(0, name, value));
        // Rendering succeeds even when the count is zero or negative; such a count gives an empty
        // picture, not an error.
        ASSERT_TRUE(fragment->Render(source));
        const auto px = pixels(out);
        int drawn = 0, foreign = 0;
        for (std::size_t i = 0; i < px.size(); i += 4) {
            if (px[i + 3] == 0)
                continue;
            // A blend of pure red and pure blue keeps green near 0 and the sum of blue and red
            // near 255, for example 128 + 127, so high green or a low sum betrays a colour from
            // elsewhere.
            ++drawn;
            // Only the picture's colours (and their blend at the seam) appear.
            foreign += px[i + 1] > 40 || px[i] + px[i + 2] < 200;
        }
        EXPECT_EQ(drawn > 0, c.drawn);
        EXPECT_LT(drawn, 128 * 96); // never the plain picture over the whole target
        EXPECT_EQ(foreign, 0);
        if (std::string(c.label) == "four copies, flat")
            screenshot(out, "fragment-effect");
    }
}

TEST_F(OutEffects, FragmentDistanceIsTakenFromTheWidth)
{
    gpu::Texture* source = halves(64, 48);
    std::vector<std::uint8_t> shots[2];
    // Two very different texts are given for the same parameter; if either were used, the copies
    // would land in different places.
    const char16_t* distances[2] = {u"0", u"500"};
    for (int i = 0; i < 2; ++i) {
        gpu::Texture* out = outputTarget(128, 96);
        auto fragment = make("Fragment");
        fragment->SetParam(2, "frag_rotation_x", u"0");
        fragment->SetParam(2, "distance", distances[i]);
        ASSERT_TRUE(fragment->Render(source));
        // distance() is not reached through IOutEffect. The unchecked cast relies on the object
        // having been made under the name Fragment.
        EXPECT_EQ(static_cast<CFragment*>(fragment.get())->distance(), 16);
        shots[i] = pixels(out);
    }
    // The whole images are compared byte for byte, so even a shift of one pixel between the two
    // runs would show.
    EXPECT_EQ(shots[0], shots[1]);
}

// An effect instance naming an output effect runs it as its pass of the chain.
TEST_F(OutEffects, ChainRunsTheInstancesOutputEffect)
{
    VideoTexture* video = nullptr;
    ASSERT_TRUE(render.CreateVideoTexture(&video, 64, 64));
    FramePtr f = makeFrame(AV_PIX_FMT_BGRA, 64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Rows are stepped by linesize, which may be larger than 64 * 4 because frame rows can
            // be padded.
            std::uint8_t* p = f->data[0] + y * f->linesize[0] + x * 4;
            const Bgra c = x < 32 ? kRed : kBlue;
            p[0] = c.b; p[1] = c.g; p[2] = c.r; p[3] = 255;
        }
    ASSERT_EQ(render.PutFrameToVideoTexture(f.get(), video, true), 0);
    // The slot starts empty and is shared with the pass, so the effect made during the first run
    // can be seen here and found again by the second.
    auto slot = std::make_shared<OutEffectSlot>();
    std::vector<EffectPass> passes = {{"WaveEffect", true, {}, nullptr, slot}};
    EffectBuffers b;
    b.restart = true;
    RenderItemParams item;
    item.destQuad = rect(0, 0, 64, 64);
    ASSERT_TRUE(render.SetRenderTarget(2, target.texture, nullptr));
    ASSERT_TRUE(runEffectChain(render, b, video, item, passes, true, 0));
    // A hard assertion, since the next line dereferences the slot's effect.
    ASSERT_NE(slot->effect, nullptr);
    IOutEffect* kept = slot->effect.get();
    // The margin around the grid stays transparent; the middle is mirrored (blue on the left).
    EXPECT_TRUE(near(pixel(2, 2), Bgra{0, 0, 0, 0}, 0));
    int blueLeft = 0;
    // Column 20 is red in the source, so blue there proves the mirroring. More than 15 of the 24
    // rows must match, which leaves room for antialiased or missing parts.
    for (int y = 20; y < 44; ++y)
        blueLeft += pixel(20, y).b > 200;
    EXPECT_GT(blueLeft, 15);
    // The restart flag is raised again to show that restarting the chain does not replace the
    // effect.
    b.restart = true;
    ASSERT_TRUE(runEffectChain(render, b, video, item, passes, true, 0));
    EXPECT_EQ(slot->effect.get(), kept); // made once per instance
    b.release(render);
    render.DeleteVideoTexture(video);
}

// ---------------------------------------------------------------- raw-frame broadcast

TEST(FrameBroadcast, DatagramLayout)
{
    const struct {
        int width, height;
        // A row is split at 1920 pixels: 2000 gives 1920 + 80, and 3840 gives two full chunks.
        std::vector<int> chunkPixels; // per row
    } cases[] = {{4, 3, {4}}, {1920, 2, {1920}}, {2000, 2, {1920, 80}}, {3840, 1, {1920, 1920}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(c.width) * c.height * 3);
        // Multiplying by 7 gives a byte pattern that repeats only after 256 bytes, so a chunk
        // copied from a nearby wrong offset fails the comparison.
        for (std::size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = static_cast<std::uint8_t>(i * 7);
        const auto d = UdpFrameSender::datagrams(rgb.data(), c.width, c.height);
        // Two opening datagrams, the chunks of every row, then three closing ones: 2000 x 2 makes
        // 2 + 2 * 2 + 3 = 9.
        ASSERT_EQ(d.size(), 2 + c.chunkPixels.size() * c.height + 3);
        EXPECT_EQ(d[0].size(), 38u);
        EXPECT_EQ(d[0][0], 0x81);
        EXPECT_EQ(d[0][1], 0xFA);
        EXPECT_EQ(d[0][2], 0x01);
        EXPECT_EQ(d[0][11], 0x19);
        // The size is asserted because the checks below index up to byte 257.
        ASSERT_EQ(d[1].size(), 269u);
        EXPECT_EQ(d[1][1], 0xF0);
        EXPECT_EQ(d[1][7], 0xFF);
        EXPECT_EQ(d[1][12], 0x02);
        EXPECT_EQ(d[1][13], 0x10);
        EXPECT_EQ(d[1][16 + 16 * 15], 0x40);
        EXPECT_EQ(d[1][17 + 16 * 15], 0xFF);
        // k runs on through all rows, so after the loop it points at the first closing datagram.
        std::size_t k = 2;
        for (int r = 0; r < c.height; ++r) {
            int x = 0;
            for (int n : c.chunkPixels) {
                const auto& chunk = d[k++];
                // A header of 13 bytes precedes three bytes per pixel: 5773 bytes for 1920 pixels
                // and 253 for 80.
                ASSERT_EQ(chunk.size(), 13u + 3u * n);
                EXPECT_EQ(chunk[1], 0xF5);
                // The row number is stored low byte first in bytes 7 and 8.
                EXPECT_EQ(chunk[7] | (chunk[8] << 8), r);
                // x is where the chunk starts within its row. For row 1 and the second chunk at
                // width 2000 the source offset is (2000 + 1920) * 3 = 11760.
                EXPECT_EQ(0, std::memcmp(chunk.data() + 13, &rgb[(static_cast<std::size_t>(r) * c.width + x) * 3],
                                         3u * n));
                x += n;
            }
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(d[k + i].size(), 38u);
            EXPECT_EQ(d[k + i][1], 0xED);
        }
    }
}

// The renderer opens the sender at Init; SendTexture mode 0 sends a captured frame.
TEST(FrameBroadcast, CapturedFrameReachesALoopbackReceiver)
{
    const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(receiver, 0);
    const int on = 1;
    setsockopt(receiver, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Nothing is read until the whole frame has been sent, so a large receive buffer is requested
    // to hold the waiting datagrams; the system may grant less.
    const int big = 4 << 20;
    setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(UdpFrameSender::kPort);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is fixed, so another process may hold it; that skips the test instead of failing
    // it. Binding must come before sending, as UDP does not keep datagrams for a receiver that
    // appears later.
    if (::bind(receiver, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        ::close(receiver);
        GTEST_SKIP() << "UDP port " << UdpFrameSender::kPort << " is taken on this machine";
    }
    // The variable must be set before Init, which opens the sender, and is removed right after so
    // that later tests do not inherit it.
    setenv("PELLUMAR_FRAME_BROADCAST_ADDRESS", "127.0.0.1", 1);
    CD3DRenderEx render;
    ASSERT_TRUE(render.Init(0, 0));
    unsetenv("PELLUMAR_FRAME_BROADCAST_ADDRESS");
    EXPECT_EQ(render.frameSender().destination(), "127.0.0.1");
    ASSERT_TRUE(render.frameSender().isOpen());

    // A 40 x 30 target: green top half, red bottom half, read back and sent.
    TargetHandle t;
    ASSERT_TRUE(render.CreateTargetTexture(40, 30, &t, true));
    std::vector<std::uint8_t> bgra(40 * 30 * 4);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* p = &bgra[(y * 40 + x) * 4];
            // Written in blue, green, red order, while the datagrams are checked in red, green,
            // blue order, so a missing swap would show in the red half.
            p[0] = 0; p[1] = y < 15 ? 255 : 0; p[2] = y < 15 ? 0 : 255; p[3] = 255;
        }
    t.texture->uploadBgra(bgra.data(), 40 * 4);
    VideoTexture* v = nullptr;
    ASSERT_TRUE(render.CreateVideoTexture(&v, 40, 30));
    ASSERT_TRUE(render.CaptureToSurface(2, t.texture, v, false));
    ASSERT_TRUE(render.SendTexture(v, 0, 0));

    std::vector<std::vector<std::uint8_t>> got;
    // Larger than any UDP payload, so recv cannot cut a datagram short.
    std::uint8_t buffer[65536];
    pollfd pfd{receiver, POLLIN, 0};
    // Stops at 35 datagrams or after two seconds of silence, so a lost datagram ends in a failed
    // count instead of a hang.
    while (got.size() < 2 + 30 + 3 && ::poll(&pfd, 1, 2000) > 0) {
        const ssize_t n = ::recv(receiver, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.emplace_back(buffer, buffer + n);
    }
    ::close(receiver);
    ASSERT_EQ(got.size(), 35u);
    EXPECT_EQ(got[0][1], 0xFA);
    EXPECT_EQ(got[1][1], 0xF0);
    for (int r = 0; r < 30; ++r) {
        // The two opening datagrams come first, so row r is at index 2 + r; rows stay below 256,
        // so byte 7 alone holds the number.
        const auto& row = got[2 + r];
        ASSERT_EQ(row.size(), 13u + 40 * 3);
        EXPECT_EQ(row[7], r);
        // Pixels as red, green, blue.
        EXPECT_EQ(row[13], r < 15 ? 0 : 255) << r;
        EXPECT_EQ(row[14], r < 15 ? 255 : 0) << r;
        EXPECT_EQ(row[15], 0);
    }
    // The three closing datagrams are at 32 to 34; this is the last.
    EXPECT_EQ(got[34][1], 0xED);
    render.DeleteVideoTexture(v);
    render.ReleaseTargetTexture(t, true);
    render.Uninit();
}

} // namespace
} // namespace pellumar::test

// Decoded picture memory of a file player: the next file of the same size,
// format and codec decodes into the buffers the last one left, another size
// gets buffers of its own, a player left closed gives its memory back, and a
// picture the renderer still holds stays whole after the player is gone.
#include "playback_fixture.h"

#include "engine/render/videorender.h"

extern "C" {
#include <libavutil/buffer.h>
}

#include <cstdio>
#include <cstring>
#include <thread>

namespace pellumar::test {
namespace {

using mediatest::mediaPath;

class FrameMemoryTest : public PlaybackTest {
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        // Drawn a second time, small and turned, as a preview beside the
        // program: the pictures come at their own size, and the renderer
        // holds decoded ones.
        drawAlso = [this] {
            FileItemRecord turned = record;
            turned.draw.destQuad = PointRect{{15, 0}, {160, 15}, {0, 105}, {145, 120}};
            player->Draw(&item, programTime, &turned);
        };
    }

    // Opens the clip in place of whatever is open and plays it until 20
    // pictures of it were uploaded.
    bool playSome(const char* clip)
    {
        const bool wasOpen = player->IsOpened() == S_OK;
        if (player->OpenFile(toUtf16(mediaPath(clip)).c_str()) != S_OK)
            return false;
        // An open player takes the next file when asked to open; a closed one opens by itself.
        if (wasOpen && player->Open(1) != S_OK)
            return false;
        if (!openNow() || !tickUntil([&] { return player->loadState() == 1; }, 2000, 1))
            return false;
        if (player->Play(0) != S_OK)
            return false;
        const int before = player->videoRender().uploads();
        return tickUntil([&] { return player->videoRender().uploads() >= before + 20; }, 500);
    }

    const DecodedFramePool& pool() { return player->decodedFramePool(); }
};

TEST_F(FrameMemoryTest, TheNextFileOfTheSameSizeAndCodecDecodesIntoTheBuffersOfTheLast)
{
    ASSERT_TRUE(playSome("pattern720.mp4"));
    const int first = pool().allocations();
    EXPECT_EQ(pool().poolsMade(), 1);
    EXPECT_GE(first, 4) << "decoding holds a few pictures at once";

    ASSERT_TRUE(playSome("bars720.mp4"));
    EXPECT_EQ(pool().poolsMade(), 1) << "the same size, format and codec keep the buffers";
    EXPECT_LE(pool().allocations() - first, first / 2) << "the second file decoded into the first one's buffers";
    std::printf("first file: %d buffers made; second file of the same size: %d more\n", first,
                pool().allocations() - first);

    const int before = pool().allocations();
    ASSERT_TRUE(playSome("pattern576-444.mp4"));
    EXPECT_EQ(pool().poolsMade(), 2) << "another size and pixel format";
    EXPECT_GT(pool().allocations(), before);
}

TEST_F(FrameMemoryTest, APlayerLeftClosedGivesItsBuffersBack)
{
    ASSERT_TRUE(playSome("pattern720.mp4"));
    ASSERT_EQ(pool().poolsMade(), 1);
    ASSERT_EQ(player->Close(), S_OK);
    ASSERT_TRUE(tickUntil([&] { return player->IsOpened() != S_OK && player->openState() == 0; }, 2000, 1));
    // Opened again later, the same file decodes into buffers made anew.
    const int before = pool().allocations();
    ASSERT_TRUE(playSome("pattern720.mp4"));
    EXPECT_EQ(pool().poolsMade(), 2);
    EXPECT_GE(pool().allocations() - before, 4);
}

// The renderer keeps the last uploaded picture for a re-upload after a
// device reset. A player released off the render thread leaves that picture
// with the renderer: the player, its decoder and its buffer pool are gone, the
// picture's buffer must stay its own.
TEST_F(FrameMemoryTest, APictureTheRendererHoldsStaysWholeAfterThePlayerIsGone)
{
    ASSERT_TRUE(playSome("pattern720.mp4"));
    auto* texture = static_cast<VideoTexture*>(player->videoRender().currentTexture());
    ASSERT_NE(texture, nullptr);
    AVFrame* held = texture->heldFrame;
    ASSERT_TRUE(held && held->buf[0] && held->data[0]);
    ASSERT_EQ(held->width, 1280);
    const std::size_t lumaBytes = static_cast<std::size_t>(held->linesize[0]) * held->height;
    const std::vector<std::uint8_t> luma(held->data[0], held->data[0] + lumaBytes);
    const std::vector<std::uint8_t> chroma(held->data[1], held->data[1] + static_cast<std::size_t>(held->linesize[1])
                                                                           * (held->height / 2));

    // Released from a host thread: the worker closes the decoder and destroys the player.
    std::thread host([p = player] { p->Release(); });
    host.join();
    player = nullptr;
    waitForLiveObjects(liveBefore - 1);
    ASSERT_LE(CBaseObject::liveObjects(), liveBefore - 1) << "the player was not destroyed";

    // The buffer was neither freed nor handed to another picture.
    ASSERT_EQ(texture->heldFrame, held);
    EXPECT_EQ(std::memcmp(held->data[0], luma.data(), luma.size()), 0);
    EXPECT_EQ(std::memcmp(held->data[1], chroma.data(), chroma.size()), 0);
    // A device reset uploads it again from those planes.
    EXPECT_TRUE(render->ResetDevice());
    EXPECT_NE(texture->uploadSurface, nullptr);
}

} // namespace
} // namespace pellumar::test

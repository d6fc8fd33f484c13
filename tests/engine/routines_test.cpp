#include "engine/playrecords.h"
#include "engine/base/routines.h"
#include "engine/base/strings.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace pellumar;

TEST(FrameGrid, SnapsToTheGridOfTheRate)
{
    struct Case {
        int base;
        std::int64_t t;
        int fps;
        std::int64_t snapped;
        bool onGrid;
    } cases[] = {
        {0, 10067, 30, 10066, true},   // 1 ms from 66, tolerance 6
        {0, 10050, 30, 10066, false},  // 16 ms to 66 against 17 ms to 33
        {0, 10045, 30, 10033, false},
        {500, 10010, 60, 10016, false}, // grid points 1000 and 1016, tolerance 3
        {500, 10010, 30, 10000, false},
        {500, 10001, 60, 10000, true},
        {0, 10420, 25, 10416, true},    // the first 26 entries of the 60-table
        {0, 10500, 25, 10416, false},
        {0, 10017, 59, 10017, true},    // 59: rounded up
        {0, 10025, 59, 10017, false},   // 8 ms to 17 against 9 ms to 34: rounded up table, tolerance 3
        {0, 10000, 60, 10000, true},
        {0, 9999, 60, 10000, true},     // wraps into the next second
        {0, 10010, 0, 10016, false},    // rate 0 uses the 60-table instead of dividing by zero
        {0, 10016, -5, 10016, true},
    };
    for (const auto& c : cases) {
        std::int64_t out = -1;
        EXPECT_EQ(snapToFrameGrid(c.base, c.t, &out, c.fps), c.onGrid) << c.base << " " << c.t << " " << c.fps;
        EXPECT_EQ(out, c.snapped) << c.base << " " << c.t << " " << c.fps;
    }
    EXPECT_TRUE(snapToFrameGrid(0, 10067, nullptr, 30));
}

TEST(FrameGrid, TieGoesToTheLaterPoint)
{
    std::int64_t out = 0;
    // 60-table: points 0 and 16; phase 8 is 8 ms from both.
    EXPECT_FALSE(snapToFrameGrid(0, 20008, &out, 60));
    EXPECT_EQ(out, 20016);
}

TEST(PlayStatus, NamesByCode)
{
    const char* names[] = {"Ready",   "Opening", "Opened", "Open Failed",   "Buffering", "Seeking",
                           "Seek Complete", "Pausing", "Paused", "Playing", "Looped", "Play Complete",
                           "Stoping", "Stoped", "Closing", "Closed"};
    for (int code = 0; code < 16; ++code) {
        EXPECT_STREQ(playStatusNameA(code), names[code]);
        EXPECT_EQ(playStatusName(code), pellumar::toUtf16(names[code]));
    }
    for (int code : {-1, 16, 1000}) {
        EXPECT_STREQ(playStatusNameA(code), "Unknown");
        EXPECT_EQ(playStatusName(code), u"Unknown");
    }
}

TEST(Geometry, RectanglesInAnyRotation)
{
    const PointD centre{50, 30};
    PointRect square{{0, 0}, {100, 0}, {0, 100}, {100, 100}};
    PointRect turned{rotatePointAbout(square.topLeft, centre, 30), rotatePointAbout(square.topRight, centre, 30),
                     rotatePointAbout(square.bottomLeft, centre, 30), rotatePointAbout(square.bottomRight, centre, 30)};
    EXPECT_TRUE(isRectangular(square));
    EXPECT_TRUE(isRectangular(turned));
    PointRect kite{{0, 0}, {60, 10}, {10, 60}, {100, 100}};
    EXPECT_FALSE(isRectangular(kite));
    const PointD p = rotatePointAbout({10, 0}, {0, 0}, 90);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 10, 1e-6);
}

TEST(Frames, AllocationLayouts)
{
    AVFrame* yuv = allocYuvFrame(5, 5);
    ASSERT_NE(yuv, nullptr);
    EXPECT_EQ(yuv->linesize[0], 5);
    // Odd sizes: the chroma planes hold the half column and row a scaler writes.
    EXPECT_EQ(yuv->linesize[1], 3);
    EXPECT_EQ(yuv->linesize[2], 3);
    EXPECT_EQ(yuv->buf[1]->size, 9u);
    EXPECT_EQ(yuv->format, AV_PIX_FMT_YUV420P);
    av_frame_free(&yuv);

    AVFrame* bgra = allocVideoFrame(4, 3);
    ASSERT_NE(bgra, nullptr);
    EXPECT_EQ(bgra->linesize[0], 16);
    EXPECT_EQ(bgra->buf[0]->size, 48u);
    EXPECT_EQ(bgra->data[0][47], 0);
    EXPECT_EQ(bgra->format, AV_PIX_FMT_BGRA);
    av_frame_free(&bgra);

    AVFrame* raw = allocBufferFrame(100);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->linesize[0], 100);
    av_frame_free(&raw);
    EXPECT_EQ(allocBufferFrame(0), nullptr);

    std::vector<std::uint8_t> pixels(8 * 2 * 4);
    AVFrame* wrapped = wrapImageFrame(pixels.data(), 8, 2, AV_PIX_FMT_BGRA, 1234);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->data[0], pixels.data());
    EXPECT_EQ(wrapped->linesize[0], 32);
    EXPECT_EQ(wrapped->pts, 1234);
    EXPECT_EQ(wrapped->buf[0], nullptr); // the caller keeps the pixels
    av_frame_free(&wrapped);
    EXPECT_EQ(wrapImageFrame(nullptr, 8, 2, AV_PIX_FMT_BGRA, 0), nullptr);
    EXPECT_EQ(wrapImageFrame(pixels.data(), 8, 2, -5, 0), nullptr);
}

// The port comes from the system's dynamic (ephemeral) range, which Linux
// names in /proc/sys/net/ipv4/ip_local_port_range, and nothing holds it when
// the call returns: a listening socket on loopback can take it at once. Another
// process may take a port between the two steps, so a few ports are tried;
// every one must lie in the range.
TEST(Network, FreeTcpPortIsInTheDynamicRange)
{
    std::ifstream rangeFile("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0, high = 0;
    ASSERT_TRUE(rangeFile >> low >> high);
    ASSERT_LE(low, high);
    int taken = 0;
    for (int attempt = 0; attempt < 3 && taken == 0; ++attempt) {
        const int port = findFreeTcpPort();
        ASSERT_GE(port, low);
        ASSERT_LE(port, high);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0)
            ++taken;
        ::close(fd);
    }
    EXPECT_EQ(taken, 1) << "no port handed out could be bound on loopback";
}

TEST(PlayRecords, LayoutAndPlayLength)
{
    EXPECT_EQ(sizeof(PLAY_PROPERTY), 64u);
    PLAY_PROPERTY p;
    p.llStart = 1000;
    p.llPlayTime = 5000;
    p.iPlayMode = 1;
    EXPECT_EQ(playLength(p, 9000, 8000), 5000);
    p.iPlayMode = 2;
    p.llLoopCount = 3;
    EXPECT_EQ(playLength(p, 9000, 8000), 27000);
    EXPECT_EQ(playLength(p, 0, 8000), 24000);
    p.iUseRange = 1;
    p.llIn = 200;
    p.llOut = 1200;
    EXPECT_EQ(playLength(p, 9000, 8000), 3000);
    p.iPlayMode = 0;
    EXPECT_EQ(playLength(p, 9000, 8000), INT64_MAX - 1000);
}

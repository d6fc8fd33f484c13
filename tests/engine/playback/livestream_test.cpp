// Live network streams served over loopback TCP by an ffmpeg sending at the
// clip's own rate, shown by the file player on the headless renderer with the
// frame time following the wall clock, as on the render thread; also as a
// network video source ("NDI:" name "," address).
#include "playback_fixture.h"

#include "engine/base/routines.h"
#include "tcplistening.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace pellumar::test {
namespace {

using mediatest::mediaPath;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// An ffmpeg sending a clip (looped) at its own rate as MPEG-TS to the one
// client that connects; ended by its id.
class StreamServer {
public:
    explicit StreamServer(const std::string& clip)
    {
        port_ = findFreeTcpPort();
        if (port_ <= 0)
            return;
        const std::string url = "tcp://127.0.0.1:" + std::to_string(port_) + "?listen=1";
        pid_ = fork();
        if (pid_ == 0) {
            execlp("ffmpeg", "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "fatal", "-re", "-stream_loop", "-1",
                   "-i", clip.c_str(), "-c", "copy", "-f", "mpegts", url.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~StreamServer()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    // Waits (a loaded machine starts programs slowly) until the server listens.
    bool ready() const
    {
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (pid_ > 0 && Clock::now() < until) {
            if (TestNet::tcpListening(port_))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    std::u16string address() const { return toUtf16("tcp://127.0.0.1:" + std::to_string(port_)); }
    // The server as a network video source of that name.
    std::u16string sourceText(const std::string& name) const
    {
        return toUtf16("NDI:" + name + ",127.0.0.1:" + std::to_string(port_));
    }

private:
    int port_ = 0;
    pid_t pid_ = -1;
};

class LiveStreamTest : public PlaybackTest {
protected:
    // One render tick at the wall clock's time.
    void liveTick()
    {
        now = kStartTime + static_cast<std::int64_t>(secondsSince(wallStart) * 1000);
        frameNow();
    }
    // Ticks every period until pred holds or limit passes; pred's last answer.
    bool tickUntil(const std::function<bool()>& pred, double limit, std::chrono::milliseconds period)
    {
        const auto until = Clock::now() + std::chrono::duration<double>(limit);
        while (Clock::now() < until) {
            if (pred())
                return true;
            liveTick();
            std::this_thread::sleep_for(period);
        }
        return pred();
    }
    // Opens the served stream and plays it until a picture is shown; the
    // seconds the open took (negative when it failed).
    double openAndShow(const StreamServer& server, const std::u16string& text = {})
    {
        if (!server.ready())
            return -1;
        connected = Clock::now();
        if (player->OpenFile((text.empty() ? server.address() : text).c_str()) != S_OK)
            return -1;
        if (!tickUntil([&] { return player->IsOpened() == S_OK; }, 60, std::chrono::milliseconds(5)))
            return -1;
        const double took = secondsSince(connected);
        if (!tickUntil([&] { return player->loadState() != 0; }, 30, std::chrono::milliseconds(5)))
            return -1;
        player->Play(0);
        if (!tickUntil([&] { return player->videoRender().currentTexture() != nullptr; }, 30,
                       std::chrono::milliseconds(33)))
            return -1;
        return took;
    }
    // How far the picture shown is behind what the server sends now: the
    // server started sending the clip's first picture when the player connected.
    double lagSeconds()
    {
        return secondsSince(connected) - static_cast<double>(player->videoRender().currentPts()) / 1000.0;
    }
    // The drawn picture is the frame of the time shown: its burnt-in number
    // is first plus one for every 40 ms (modulo 256).
    void expectPictureOfTheTimeShown(int first = 0)
    {
        const std::int64_t pts = player->videoRender().currentPts();
        EXPECT_EQ(counter(), static_cast<int>((first + pts / 40) % 256)) << "picture at " << pts << " ms";
    }

    Clock::time_point wallStart = Clock::now();
    Clock::time_point connected;
};

// A live stream opens after a short probe, not after five seconds of stream;
// one joined seconds before its first key frame still finds its picture.
TEST_F(LiveStreamTest, OpensAfterAShortProbeAndShowsTheRightPicture)
{
    struct Case {
        const char* clip;
        double openLimit; // seconds
        bool firstFrameKnown;
    };
    // The default probe reads five seconds of a stream sent in real time.
    for (const Case c : {Case{"live.ts", 2.5, true}, Case{"midgop.ts", 20, false}}) {
        SCOPED_TRACE(c.clip);
        if (!player) {
            player = new CFileRender;
            player->setRenderThreadId(currentThreadId());
            player->SetRender(render);
            player->SetCallback(&recorder);
        }
        StreamServer server(mediaPath(c.clip));
        const double took = openAndShow(server);
        ASSERT_GE(took, 0) << "the stream did not open and show a picture";
        std::printf("%s opened in %.2f s\n", c.clip, took);
        EXPECT_LT(took, c.openLimit);
        std::int32_t w = 0, h = 0, third = 0;
        ASSERT_EQ(player->GetVideoInfo(&w, &h, &third), S_OK);
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        // The joined stream's first picture is not the clip's first: its number is taken from the first shown.
        liveTick();
        const int first = c.firstFrameKnown
                              ? 0
                              : ((counter() - static_cast<int>(player->videoRender().currentPts() / 40)) % 256 + 256) % 256;
        for (int i = 0; i < 10; ++i) {
            liveTick();
            expectPictureOfTheTimeShown(first);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        player->Release();
        waitForLiveObjects(liveBefore - 1);
        player = nullptr;
    }
}

// A network video source opens at its address as quickly as a stream and
// shows the picture of the time shown, every picture after it too.
TEST_F(LiveStreamTest, ANetworkVideoSourceShowsItsPicturesOnTheCanvas)
{
    StreamServer server(mediaPath("live.ts"));
    const double took = openAndShow(server, server.sourceText("STUDIO (Screen, 1)"));
    ASSERT_GE(took, 0) << "the source did not open and show a picture";
    std::printf("network source opened in %.2f s\n", took);
    EXPECT_LT(took, 4.0) << "a short probe, not the default five seconds of stream";
    std::int32_t w = 0, h = 0, third = 0;
    ASSERT_EQ(player->GetVideoInfo(&w, &h, &third), S_OK);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    for (int i = 0; i < 10; ++i) {
        liveTick();
        expectPictureOfTheTimeShown();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
}

// A live stream starts near live, and a render loop kept busy (slow ticks,
// then one long stall) does not leave it behind: stale pictures are dropped
// and the decoder catches up.
TEST_F(LiveStreamTest, StaysNearLiveWhileTheEngineIsBusy)
{
    StreamServer server(mediaPath("live.ts"));
    ASSERT_GE(openAndShow(server), 0) << "the stream did not open and show a picture";
    // What came while the stream was probed (half a second) is decoded but
    // not shown: the stream starts near live instead of that far behind.
    const std::int64_t firstShown = player->videoRender().currentPts();
    std::printf("first picture shown: %lld ms\n", static_cast<long long>(firstShown));
    EXPECT_GE(firstShown, 300) << "the stream was shown from its start";
    // Settled at the render thread's own rate. About 0.3 s behind here; on a
    // busy machine the reader and decoder are later and it is up to 0.66 s.
    tickUntil([] { return false; }, 2, std::chrono::milliseconds(33));
    const double openLag = lagSeconds();
    std::printf("lag after the open: %.2f s\n", openLag);
    EXPECT_LT(openLag, 0.75);

    // Slow ticks: a tick every 300 ms for 6 s. The clip sends 7.5 pictures a tick.
    double worst = 0;
    const auto slowUntil = Clock::now() + std::chrono::seconds(6);
    while (Clock::now() < slowUntil) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        liveTick();
        worst = std::max(worst, lagSeconds());
    }
    std::printf("most lag at slow ticks: %.2f s\n", worst);
    EXPECT_LT(worst, 2.0) << "the picture fell behind the stream at slow ticks";
    expectPictureOfTheTimeShown();

    // A stall of 3 s; then the picture must come back near live.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    liveTick();
    std::printf("lag just after a 3 s stall: %.2f s\n", lagSeconds());
    const auto stalled = Clock::now();
    // The presentation follows the pictures back after the stall; the decoder,
    // more than a second behind its newest packet, goes on at the first key
    // frame (one a second here) within a second of it. The pictures waiting to
    // be shown add a few frames, and a busy machine's reader a few more.
    EXPECT_TRUE(tickUntil([&] { return lagSeconds() < 1.5; }, 15, std::chrono::milliseconds(33)))
        << "still " << lagSeconds() << " s behind";
    std::printf("back within 1.5 s of live %.2f s after the stall\n", secondsSince(stalled));
    // And it stays there, every picture whole: none decoded from frames the
    // decoder left out.
    worst = 0;
    const auto steadyUntil = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < steadyUntil) {
        liveTick();
        worst = std::max(worst, lagSeconds());
        expectPictureOfTheTimeShown();
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    EXPECT_LT(worst, 1.8);
}

} // namespace
} // namespace pellumar::test

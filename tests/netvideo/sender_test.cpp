// The real runtime's sender, read by independent peers: ffprobe and ffmpeg
// over TCP, and bare sockets of the test.
#include "runtimetest.h"
#include "streampeers.h"

#include "netvideo/streamserver.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace streamtest;
namespace nv = netvideo;

namespace {

using SenderTest = RuntimeTest;

// The colour (b, g, r) of pixel x, y of a raw BGRX picture of the given width.
std::array<int, 3> colourAt(const QByteArray& raw, int width, int x, int y)
{
    // Takes the rows as packed, four bytes a pixel: at width 320, pixel (240, 60) starts at byte
    // (60 * 320 + 240) * 4 = 77760.
    const auto* p = reinterpret_cast<const std::uint8_t*>(raw.constData()) + (std::size_t(y) * width + x) * 4;
    return {p[0], p[1], p[2]};
}

// Each channel has to lie within the tolerance by itself; a difference equal to the tolerance
// still passes.
bool near(const std::array<int, 3>& got, const std::array<int, 3>& want, int tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > tolerance)
            return false;
    return true;
}

std::string text(const std::array<int, 3>& c)
{
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

// Checks a decoded picture of halves(): band left, top and bottom halves.
void expectHalves(const QByteArray& raw, int width, int height, int tolerance)
{
    const std::array<int, 3> band{30, 220, 30}, top{20, 40, 200}, bottom{200, 60, 20};
    // The three points lie well inside their areas, where lossy coding does not mix in the
    // neighbouring colour. At 640x360 they are (40, 180), (480, 90) and (480, 270). A picture
    // upside down swaps the last two and fails, and so does one with blue and red exchanged.
    const auto b = colourAt(raw, width, width / 16, height / 2);
    const auto t = colourAt(raw, width, width * 3 / 4, height / 4);
    const auto u = colourAt(raw, width, width * 3 / 4, height * 3 / 4);
    EXPECT_TRUE(near(b, band, tolerance)) << "band " << text(b);
    EXPECT_TRUE(near(t, top, tolerance)) << "top " << text(t);
    EXPECT_TRUE(near(u, bottom, tolerance)) << "bottom " << text(u);
}

}  // namespace

TEST_F(SenderTest, TheRuntimeStartsAndSaysNothingWentWrong)
{
    EXPECT_TRUE(nv::realRuntime().initialize());
    EXPECT_EQ(nv::lastError(), "");
}

// Sends each form live while ffprobe reads 20 packets, then compares size, pixel format, rate and
// timestamps with what the form expects.
TEST_F(SenderTest, FfprobeReadsTheStreamAtTheDeclaredRateAndSize)
{
    struct Form
    {
        const char* label;
        bool lossless;
        int width, height, rateN, rateD;
        const char* pixelFormat;
        int codedWidth, codedHeight;
        const char* rate;
        // Follows from the rate as 90000 * rateD / rateN: 90000 * 1001 / 30000 = 3003, and 90000 /
        // 25 = 3600.
        int ticks;  // 90 kHz ticks a frame
    };
    // In yuv420p one colour sample covers two by two pixels, so the odd size 321x241 is expected
    // to arrive as 320x240.
    const Form forms[] = {
        {"low latency", false, 640, 360, 30000, 1001, "yuv420p", 640, 360, "30000/1001", 3003},
        {"lossless", true, 320, 240, 30000, 1001, "gbrp", 320, 240, "30000/1001", 3003},
        {"low latency, odd size, 25 fps", false, 321, 241, 25, 1, "yuv420p", 320, 240, "25/1", 3600},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.label);
        nv::Sender* s = create("probe", form.lossless);
        ASSERT_NE(s, nullptr) << nv::lastError();
        Feeder feeder(s, halves(form.width, form.height), form.rateN, form.rateD);
        Peer probe("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                               "stream=codec_name,width,height,pix_fmt,r_frame_rate:packet=pts,flags",
                               "-read_intervals", "%+#20", "-of", "default=nw=1", url(nv::listeningPort(s))});
        // The probe ends by itself after its 20 packets, so the feeder has to keep sending until
        // then.
        ASSERT_TRUE(probe.finish()) << probe.err().toStdString();
        // Stopped before the sender is destroyed, so that no frame is sent through a handle that
        // is gone.
        feeder.stop();
        destroy(s);

        EXPECT_EQ(value(probe.out(), "codec_name"), "h264");
        EXPECT_EQ(value(probe.out(), "width"), std::to_string(form.codedWidth));
        EXPECT_EQ(value(probe.out(), "height"), std::to_string(form.codedHeight));
        EXPECT_EQ(value(probe.out(), "pix_fmt"), form.pixelFormat);
        EXPECT_EQ(value(probe.out(), "r_frame_rate"), form.rate);

        // The times the peer reads: on the frame grid, never faster than declared,
        // and from a key frame on.
        const std::vector<std::string> pts = values(probe.out(), "pts");
        const std::vector<std::string> flags = values(probe.out(), "flags");
        ASSERT_EQ(pts.size(), 20u);
        ASSERT_FALSE(flags.empty());
        // ffprobe marks the packet of a key frame with a leading K. A decoder can begin only
        // there.
        EXPECT_EQ(flags.front().front(), 'K');
        int onePeriod = 0;
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const long long step = std::stoll(pts[i]) - std::stoll(pts[i - 1]);
            EXPECT_GT(step, 0);
            // A late send may skip whole periods but not land between them: at 3003 ticks a step
            // of 6006 passes and one of 4000 fails.
            EXPECT_EQ(step % form.ticks, 0) << "step " << step;
            onePeriod += step == form.ticks;
        }
        // Twenty packets give 19 steps. Nine of them may be longer, which leaves room for a busy
        // machine.
        EXPECT_GE(onePeriod, 10) << "most frames follow one period after the other";
    }
}

TEST_F(SenderTest, SendVideoIsPacedToTheDeclaredRate)
{
    // create() asks for clockVideo by default, and that is what is timed here. No receiver
    // connects, so the pacing has to come from sendVideo itself.
    nv::Sender* s = create("paced");
    ASSERT_NE(s, nullptr) << nv::lastError();
    const Picture p = halves(64, 64);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 13; ++i)
        nv::realRuntime().sendVideo(s, p.frame(25, 1));
    // Twelve periods of 40 ms at least lie between the first and the last frame.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 480ms);
}

// Compares the decoded picture with the sent one byte by byte, without any tolerance.
TEST_F(SenderTest, LosslessColoursArriveExact)
{
    // The odd size has to arrive whole here, unlike in the low latency form, because gbrp keeps a
    // full sample of each colour for every pixel.
    for (const auto& [width, height] : {std::pair{320, 240}, std::pair{321, 241}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        nv::Sender* s = create("exact", true);
        ASSERT_NE(s, nullptr) << nv::lastError();
        const Picture sent = pattern(width, height);
        Feeder feeder(s, sent);
        Peer decode("ffmpeg", decodeArgs(url(nv::listeningPort(s)), 1));
        ASSERT_TRUE(decode.finish()) << decode.err().toStdString();
        feeder.stop();
        destroy(s);

        const QByteArray& raw = decode.out();
        ASSERT_EQ(raw.size(), width * height * 4);
        int wrong = 0;
        // Only blue, green and red are compared, since the fourth byte of a pixel does not travel
        // in a gbrp stream. QByteArray holds plain chars, which may be signed: without the cast a
        // byte of 200 could read as -56 and never match.
        for (int i = 0; i < width * height; ++i)
            for (int c = 0; c < 3; ++c)
                wrong += std::uint8_t(raw[i * 4 + c]) != sent.bytes[std::size_t(i) * 4 + c];
        EXPECT_EQ(wrong, 0) << "colour bytes differ";
        // A decoder can finish with success and still have complained about the stream, so its
        // messages count too.
        EXPECT_EQ(decode.err(), "");
    }
}

TEST_F(SenderTest, LowLatencyColoursArriveCloseAndTheRightWayUp)
{
    nv::Sender* s = create("close");
    ASSERT_NE(s, nullptr) << nv::lastError();
    Feeder feeder(s, halves(640, 360));
    Peer decode("ffmpeg", decodeArgs(url(nv::listeningPort(s)), 1));
    ASSERT_TRUE(decode.finish()) << decode.err().toStdString();
    ASSERT_EQ(decode.out().size(), 640 * 360 * 4);
    // The tolerance of 12 leaves room for the conversion to YUV, the shared colour samples and the
    // lossy coding, yet is far below the distance between the three colours.
    expectHalves(decode.out(), 640, 360, 12);
}

TEST_F(SenderTest, TwoReceiversAreServedAtOnce)
{
    nv::Sender* s = create("two");
    ASSERT_NE(s, nullptr) << nv::lastError();
    Feeder feeder(s, halves(320, 240));
    const int port = nv::listeningPort(s);
    Peer first("ffmpeg", decodeArgs(url(port), 30));
    Peer second("ffmpeg", decodeArgs(url(port), 30));
    // The count has to be exactly 2 at one moment, which shows that the peers overlap. Two peers
    // served one after the other would never give it.
    EXPECT_TRUE(waitForReceivers(s, 2));
    ASSERT_TRUE(first.finish()) << first.err().toStdString();
    ASSERT_TRUE(second.finish()) << second.err().toStdString();
    for (const Peer* peer : {&first, &second}) {
        // Thirty pictures of 320 * 240 * 4 = 307200 bytes make 9216000 bytes.
        ASSERT_EQ(peer->out().size(), 30 * 320 * 240 * 4);
        // The last picture is the one looked at, so that an error building up over the frames
        // after the first would show.
        expectHalves(peer->out().right(320 * 240 * 4), 320, 240, 12);
        EXPECT_EQ(peer->err(), "");
    }
}

// Joins in the middle of a running stream and checks that the first bytes come soon, that they
// begin with a key frame and that they decode without what was sent before.
TEST_F(SenderTest, ALateReceiverStartsAtAKeyFrameOfItsOwn)
{
    nv::Sender* s = create("late");
    ASSERT_NE(s, nullptr) << nv::lastError();
    Feeder feeder(s, halves(320, 240));
    // Past the key frame the stream makes by itself every 60 frames: the next
    // one would come 50 frames later at the soonest.
    ASSERT_TRUE(feeder.waitForSent(70));
    const int fd = keep(connectTo(nv::listeningPort(s)));
    ASSERT_GE(fd, 0);
    // Read once the connection stands, so that the time taken by connecting does not count against
    // the limit below.
    const std::uint64_t joined = feeder.sent();
    std::string data;
    ASSERT_TRUE(readSome(fd, data, 30s)) << "nothing arrived";
    // Twenty frames lie clearly below the 50 or so until the stream's own next key frame, so
    // passing means that one was made for this receiver.
    EXPECT_LT(feeder.sent() - joined, 20u) << "the first frame waited for the stream's own key frame";
    // Ten frames more, then the peers read what arrived.
    const std::uint64_t first = feeder.sent();
    // Reads on while it counts, so that this receiver does not fall behind the stream.
    while (feeder.sent() < first + 10)
        ASSERT_TRUE(readSome(fd, data, 30s)) << "the stream stopped";
    feeder.stop();
    const QString file = saveStream(m_dir.path(), "late.ts", data);
    // Only the first packet is asked for, as that is where this receiver's stream begins.
    Peer probe("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=flags", "-read_intervals",
                           "%+#1", "-of", "default=nw=1", file});
    ASSERT_TRUE(probe.finish()) << probe.err().toStdString();
    const std::vector<std::string> flags = values(probe.out(), "flags");
    ASSERT_FALSE(flags.empty());
    EXPECT_EQ(flags.front().front(), 'K');
    Peer decode("ffmpeg", decodeArgs(file, 1));
    ASSERT_TRUE(decode.finish()) << decode.err().toStdString();
    // Frames that refer to pictures from before the join would make the decoder complain here.
    EXPECT_EQ(decode.err(), "");
    ASSERT_EQ(decode.out().size(), 320 * 240 * 4);
    expectHalves(decode.out(), 320, 240, 12);
}

// Puts a receiver that never reads beside one that does, and checks that the first is dropped
// while the sender keeps going and the second misses nothing.
TEST_F(SenderTest, AStalledReceiverIsClosedAndHoldsNoOneUp)
{
    nv::Sender* s = create("stalled");
    ASSERT_NE(s, nullptr) << nv::lastError();
    const int port = nv::listeningPort(s);
    // One receiver never reads (with a small window); the other reads all.
    const int stalled = keep(connectTo(port, 4096));
    const int reading = keep(connectTo(port));
    ASSERT_GE(stalled, 0);
    ASSERT_GE(reading, 0);
    // Both have to be counted before the first frame is sent: the reading one is expected to hold
    // all 150 frames at the end.
    ASSERT_TRUE(waitForReceivers(s, 2));
    std::string received;
    bool ended = false;
    // Has to run while the frames are sent, or this receiver would stall as well. The string and
    // the flag belong to the thread until it is joined.
    std::thread reader([&] { ended = readToEnd(reading, received, 120s, 60s); });

    // Noise that does not compress fills the stalled receiver's window and backlog fast.
    constexpr std::uint64_t kFrames = 150;
    // Captured by reference and carried from picture to picture, so that the noise can differ each
    // time; a repeated picture would compress to almost nothing.
    std::uint32_t seed = 12345;
    Feeder feeder(s, Picture{640, 360, std::vector<std::uint8_t>(640 * 360 * 4)}, 30000, 1001,
                  [&seed](Picture& p) { fillNoise(p, seed); });
    feeder.setLimit(kFrames);
    ASSERT_TRUE(feeder.waitForSent(kFrames, 120s)) << "the sender was held up";
    feeder.stop();

    // With nothing more being sent, the stalled receiver finds its stream ended.
    std::string stalledData;
    // What reached the socket before the close is still there, so it has to be read through before
    // the end shows.
    EXPECT_TRUE(readToEnd(stalled, stalledData, 60s, 10s)) << "the stalled receiver was not closed";
    EXPECT_EQ(nv::realSender(s)->receivers(), 1);

    // Comes before the join, because the reader returns when its stream ends, and destroying the
    // sender is what ends it.
    destroy(s);
    reader.join();
    EXPECT_TRUE(ended);
    // The reading receiver got every frame, in a stream ffprobe reads to the end.
    const Counted counted = countFrames(saveStream(m_dir.path(), "reading.ts", received));
    ASSERT_TRUE(counted.ok) << counted.err.toStdString();
    // All 150 frames, so the stalled receiver cost the other one none.
    EXPECT_EQ(counted.frames, std::to_string(kFrames));
}

// Puts one stream through a receiver that sends data, one that resets its connection and a full
// house with one too many, then decodes what the talker got.
TEST_F(SenderTest, ReceiversThatTalkVanishOrCrowdInDoNotDisturbTheStream)
{
    nv::Sender* s = create("crowd");
    ASSERT_NE(s, nullptr) << nv::lastError();
    const int port = nv::listeningPort(s);
    Feeder feeder(s, halves(160, 120));

    // One talks, one goes away with a reset while bytes are on their way to it.
    const int talker = keep(connectTo(port));
    ASSERT_GE(talker, 0);
    const std::string noise(100000, 'x');
    // Any part of the bytes taken is enough. MSG_NOSIGNAL turns a closed connection into an error
    // return instead of a signal that would end the test program.
    ASSERT_GT(::send(talker, noise.data(), noise.size(), MSG_NOSIGNAL), 0);
    // Not handed to keep(), because the case closes it itself: a second close at the end could hit
    // another socket that has been given the same number.
    const int leaver = connectTo(port);
    ASSERT_GE(leaver, 0);
    std::string got;
    ASSERT_TRUE(readSome(leaver, got, 30s));
    // Lingering switched on with a time of zero makes close() drop the connection with a reset
    // instead of ending it in the normal way.
    const linger reset{1, 0};
    ::setsockopt(leaver, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(leaver);
    // Until the server has seen the reset, the leaver still holds a place:
    // the crowd below would find one place fewer.
    ASSERT_TRUE(waitForReceivers(s, 1));

    // The rest of the allowed receivers come; one more is turned away.
    std::vector<int> crowd;
    // The talker already holds one place, hence one fewer than the maximum.
    while (int(crowd.size()) < nv::StreamServer::kMaxReceivers - 1)
        crowd.push_back(keep(connectTo(port)));
    // Every place has to be counted as taken before the extra one connects, or it might still be
    // let in.
    ASSERT_TRUE(waitForReceivers(s, nv::StreamServer::kMaxReceivers));
    const int turnedAway = keep(connectTo(port));
    // Connecting succeeds even for the one too many. It is turned away by a stream that ends
    // without a single byte.
    ASSERT_GE(turnedAway, 0);
    std::string nothing;
    EXPECT_TRUE(readToEnd(turnedAway, nothing, 30s, 30s)) << "one receiver too many was served";
    EXPECT_EQ(nothing, "");

    // The talker's stream goes on, and decodes.
    std::string stream;
    const std::uint64_t from = feeder.sent();
    // Nothing was read from the talker until now, so the saved stream starts with the first bytes
    // sent to it.
    while (feeder.sent() < from + 10)
        ASSERT_TRUE(readSome(talker, stream, 30s)) << "the stream stopped";
    feeder.stop();
    Peer decode("ffmpeg", decodeArgs(saveStream(m_dir.path(), "talker.ts", stream), 1));
    ASSERT_TRUE(decode.finish()) << decode.err().toStdString();
    ASSERT_EQ(decode.out().size(), 160 * 120 * 4);
    expectHalves(decode.out(), 160, 120, 12);
}

// Mixes bad frames with seven good ones and expects the receiver to get exactly the seven, each
// with the right picture.
TEST_F(SenderTest, BadFramesAreDropped)
{
    // The last argument switches clockVideo off, so the sends are not held to a rate.
    nv::Sender* s = create("bad", false, false);
    ASSERT_NE(s, nullptr) << nv::lastError();
    const int fd = keep(connectTo(nv::listeningPort(s)));
    ASSERT_GE(fd, 0);
    // Frames sent before the receiver is counted could be missing from its stream, and the total
    // below has to be exact.
    ASSERT_TRUE(waitForReceivers(s, 1));

    const Picture good = halves(320, 240);
    const Picture other = halves(640, 360);
    // The same picture with rows of 1400 bytes: a padded stride is a good frame.
    Picture padded{320, 240, std::vector<std::uint8_t>(1400 * 240)};
    // A row holds 320 * 4 = 1280 bytes of picture and then 120 bytes of zeros, which would show as
    // shifted rows if the stride were ignored.
    for (int y = 0; y < 240; ++y)
        std::copy_n(good.bytes.data() + y * 1280, 1280, padded.bytes.data() + y * 1400);

    // Changes a copy of a good frame, so each entry differs from it only in the field named. The
    // pixels still belong to the good picture, which has to outlive the lists.
    auto bad = [&](auto change) {
        nv::VideoFrame f = good.frame();
        change(f);
        return f;
    };
    // Sent before any good frame, so that none of them may settle the size or format of the
    // stream.
    const std::vector<nv::VideoFrame> badFirst = {
        bad([](nv::VideoFrame& f) { f.data = nullptr; }),
        bad([](nv::VideoFrame& f) { f.fourCC = 0x30323449; }),  // "I420"
        bad([](nv::VideoFrame& f) { f.xres = 0; }),
        bad([](nv::VideoFrame& f) { f.yres = -240; }),
        bad([](nv::VideoFrame& f) { f.frameRateN = 0; }),
        bad([](nv::VideoFrame& f) { f.frameRateD = 0; }),
        bad([](nv::VideoFrame& f) { f.lineStrideBytes = 100; }),
        bad([](nv::VideoFrame& f) { f.xres = 9000; }),
    };
    // Sent once the stream runs at 320x240. The first entry is a proper frame by itself and is bad
    // only for its other size; the stride of 1279 is one byte short of a row.
    const std::vector<nv::VideoFrame> badLater = {
        other.frame(),
        bad([](nv::VideoFrame& f) { f.data = nullptr; }),
        bad([](nv::VideoFrame& f) { f.fourCC = 0; }),
        bad([](nv::VideoFrame& f) { f.lineStrideBytes = 1279; }),
    };
    nv::VideoFrame paddedFrame = padded.frame();
    paddedFrame.lineStrideBytes = 1400;

    int goodCount = 0;
    auto send = [&](const nv::VideoFrame& f) { nv::realRuntime().sendVideo(s, f); };
    for (const nv::VideoFrame& f : badFirst)
        send(f);
    for (int i = 0; i < 3; ++i, ++goodCount)
        send(good.frame());
    for (const nv::VideoFrame& f : badLater)
        send(f);
    // Placed between the good frames, so the stride changes in the middle of the stream while the
    // size does not.
    send(paddedFrame);
    ++goodCount;
    for (int i = 0; i < 3; ++i, ++goodCount)
        send(good.frame());
    // Ends the stream, so that the read below stops at a real end and not at its time limit.
    destroy(s);

    std::string data;
    ASSERT_TRUE(readToEnd(fd, data, 60s, 30s));
    const QString file = saveStream(m_dir.path(), "bad.ts", data);
    const Counted counted = countFrames(file);
    ASSERT_TRUE(counted.ok) << counted.err.toStdString();
    // Three, one padded and three more: 7.
    EXPECT_EQ(counted.frames, std::to_string(goodCount));
    EXPECT_EQ(counted.width, "320");
    EXPECT_EQ(counted.height, "240");
    // Every decoded picture once: a send that came late leaves a gap in the
    // timestamps, which ffmpeg's constant-rate output would fill with a copy.
    Peer decode("ffmpeg", {"-nostdin", "-v", "error", "-i", file, "-fps_mode", "passthrough", "-f", "rawvideo",
                           "-pix_fmt", "bgr0", "-"});
    ASSERT_TRUE(decode.finish()) << decode.err().toStdString();
    ASSERT_EQ(decode.out().size(), goodCount * 320 * 240 * 4);
    // Cuts the output into pictures of 307200 bytes and checks each, since the count alone would
    // not reveal a bad frame that took the place of a good one.
    for (int i = 0; i < goodCount; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        expectHalves(decode.out().mid(i * 320 * 240 * 4, 320 * 240 * 4), 320, 240, 12);
    }
}

// Follows the search for a port: past a taken one, back to one given up, and to failure when the
// range holds no free one.
TEST_F(SenderTest, ATakenPortMovesTheSenderUp)
{
    const nv::PortRange range = nv::portRange();
    const int held = occupy(range.first);
    nv::Sender* a = create("port a");
    nv::Sender* b = create("port b");
    ASSERT_NE(a, nullptr) << nv::lastError();
    ASSERT_NE(b, nullptr) << nv::lastError();
    const int portA = nv::listeningPort(a);
    const int portB = nv::listeningPort(b);
    // Without the socket of this case something else had the port and may have let go of it since,
    // so nothing is claimed about where the first sender landed.
    if (held >= 0) {
        EXPECT_GT(portA, range.first);
    }
    EXPECT_GT(portB, portA);
    // The upper end is exclusive: first 20000 with 16 tries allows 20000 to 20015.
    EXPECT_LT(portB, range.first + range.tries);

    // A destroyed sender's port is free again at once.
    destroy(a);
    nv::Sender* c = create("port c");
    ASSERT_NE(c, nullptr) << nv::lastError();
    // Getting the lower port back, while b still listens above it, shows that the search starts
    // from the bottom of the range each time.
    EXPECT_EQ(nv::listeningPort(c), portA);

    // No free port (b holds the only one): no sender, and the reason.
    nv::setPortRange({portB, 1});
    EXPECT_EQ(create("port d"), nullptr);
    // The range is left at this single port, as TearDown puts the saved one back.
    EXPECT_NE(nv::lastError().find("no free TCP port"), std::string::npos) << nv::lastError();
}

// Passes null and a pointer the runtime never gave out to each call that takes a handle, and
// expects the answer for nothing there.
TEST_F(SenderTest, HandlesOfAnotherRuntimeAreLeftAlone)
{
    nv::Runtime& real = nv::realRuntime();
    int notAHandle = 0;
    // Points at a plain int, so a runtime that used it as a sender or deleted it would crash or
    // overwrite the int. It has to be refused by its address alone.
    auto* foreignSender = reinterpret_cast<nv::Sender*>(&notAHandle);
    auto* foreignFinder = reinterpret_cast<nv::Finder*>(&notAHandle);
    const Picture p = halves(64, 64);
    // The cast gives both entries one type, without which the list could not be deduced.
    for (nv::Sender* s : {static_cast<nv::Sender*>(nullptr), foreignSender}) {
        EXPECT_EQ(nv::listeningPort(s), 0);
        real.sendVideo(s, p.frame());
        real.sendDestroy(s);
    }
    for (nv::Finder* f : {static_cast<nv::Finder*>(nullptr), foreignFinder}) {
        EXPECT_FALSE(real.findWaitForSources(f, 0));
        EXPECT_TRUE(real.findCurrentSources(f).empty());
        real.findDestroy(f);
    }
    // Still zero, so no call wrote through the pointer.
    EXPECT_EQ(notAHandle, 0);
}

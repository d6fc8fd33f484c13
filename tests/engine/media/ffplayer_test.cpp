#include "engine/base/strings.h"
#include "engine/media/ffplayer.h"
#include "engine/media/inputtext.h"
#include "engine/base/routines.h"
#include "hostileinputs.h"
#include "media_env.h"
#include "tcplistening.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pellumar;
using mediatest::mediaPath;
using Clock = std::chrono::steady_clock;

namespace {

// A copy of what a sample said, kept after the sample is freed.
struct Seen {
    bool frame = false;
    bool end = false;
    bool discontinuity = false;
    bool flush = false;
    int loop = 0;
    int endCode = 0;
    std::int64_t pts = 0;
    std::int64_t duration = 0;
    std::int64_t position = 0;
    int sampleRate = 0;
};

Seen describe(const Sample* s)
{
    Seen d;
    d.frame = s->isFrame;
    d.end = s->end;
    d.discontinuity = s->discontinuity;
    d.flush = s->flush;
    d.loop = s->loopRestart;
    d.endCode = s->endCode;
    d.pts = s->pts;
    d.duration = s->duration;
    d.position = s->position;
    if (s->isFrame && s->frame)
        d.sampleRate = s->frame->sample_rate;
    return d;
}

// Takes samples from the queue until stop says so or the time runs out.
std::vector<Seen> collect(Queue* queue, const std::function<bool(const std::vector<Seen>&)>& stop,
                          std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
    std::vector<Seen> seen;
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline && !stop(seen)) {
        Sample* s = nullptr;
        if (queue->TryGet(&s) && s) {
            seen.push_back(describe(s));
            delete s;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return seen;
}

int countIf(const std::vector<Seen>& v, const std::function<bool(const Seen&)>& f)
{
    int n = 0;
    for (const auto& s : v)
        n += f(s) ? 1 : 0;
    return n;
}

bool hasEnd(const std::vector<Seen>& v)
{
    return !v.empty() && v.back().end;
}

std::vector<Seen> framesOf(const std::vector<Seen>& v)
{
    std::vector<Seen> out;
    for (const auto& s : v)
        if (s.frame)
            out.push_back(s);
    return out;
}

class Player {
public:
    explicit Player(const std::string& input)
    {
        source = new FFPlayer;
        text = toUtf16(input);
    }
    ~Player()
    {
        source->Close();
        source->Release();
    }
    bool open() { return source->Open(text.c_str()); }

    FFPlayer* source;
    std::u16string text;
};

// A child process (an ffmpeg that serves a stream), ended by its id.
class Child {
public:
    explicit Child(const std::string& command)
    {
        pid_ = fork();
        if (pid_ == 0) {
            execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Child() { stop(); }
    void signal(int sig)
    {
        if (pid_ > 0)
            kill(pid_, sig);
    }
    void stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGCONT);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

const char* kServe = "ffmpeg -nostdin -hide_banner -loglevel error -re -stream_loop -1 -i ";

} // namespace

TEST(InputTextTest, SourceTypes)
{
    struct Case {
        const char* text;
        std::int64_t duration;
        int type;
    } cases[] = {
        {"rtsp://127.0.0.1/a", 0, 3},          {"udp://127.0.0.1:5000", 0, 3},
        {"tcp://127.0.0.1:5000", 0, 3},        {"http://h/live.m3u8", 0, 3},
        {"http://h/live.m3u8", 5000, 4},       {"https://h/a.mp4", 0, 4},
        {"NDI:Cam (1), 10.0.0.1", 0, 3},      {"DEVICE:cam,video_size=1x1", 0, 1},
        {"DECKLINK:card,format_code=Hp50", 0, 2}, {"/media/a.mp4", 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sourceTypeOf(c.text, c.duration), c.type) << c.text;
}

TEST(InputTextTest, ProtocolWhitelistByKind)
{
    struct Case {
        const char* text;
        const char* list;
    } cases[] = {
        {"/media/a.mp4", "file"},
        {"file:/media/a.mp4", "file"},
        {"relative/a:b.mp4", "file"},
        {"http://h/a.m3u8", "http,https,tcp,tls,crypto"},
        {"HTTPS://h/a.mp4", "http,https,tcp,tls,crypto"},
        {"rtmp://h/app/key", "rtmp,rtmps,tcp,tls"},
        {"udp://127.0.0.1:1", "udp"},
        {"tcp://127.0.0.1:1", "tcp"},
        {"rtp://127.0.0.1:1", "rtp,udp"},
        {"srt://127.0.0.1:9000?mode=caller", "srt"},
        {"ftp://h/a.mp4", ""},
        {"concat:a|b", ""},
        {"data:video/mp4;base64,AAAA", ""},
        {"pipe:0", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(protocolWhitelist(c.text), c.list) << c.text;
}

TEST(InputTextTest, RedactsCredentialsAndQueryValues)
{
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"rtsp://admin:secret@10.0.0.5:554/stream", "rtsp://***@10.0.0.5:554/stream"},
        {"rtmp://h/live?key=abc123&x=1", "rtmp://h/live?key=***&x=***"},
        {"https://u@h/p.m3u8?token=t", "https://***@h/p.m3u8?token=***"},
        {"http://h/path@x", "http://h/path@x"},
        {"/media/plain.mp4", "/media/plain.mp4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redactInput(c.text), c.shown) << c.text;
}

TEST(InputTextTest, DeviceAndNdiTexts)
{
    const DeviceText d = parseDeviceText("DEVICE:USB Camera,video_size=1280x720&pixel_format=&framerate=30", "DEVICE:");
    EXPECT_EQ(d.name, "USB Camera");
    EXPECT_EQ(d.videoSize, "1280x720");
    EXPECT_EQ(d.pixelFormat, "");
    EXPECT_EQ(d.frameRate, "30");
    const DeviceText k = parseDeviceText("DECKLINK:Card 1,format_code=Hp50&video_input=sdi&raw_format=uyvy422", "DECKLINK:");
    EXPECT_EQ(k.name, "Card 1");
    EXPECT_EQ(k.formatCode, "Hp50");
    EXPECT_EQ(k.videoInput, "sdi");
    EXPECT_EQ(k.rawFormat, "uyvy422");
    const NdiText n = parseNdiText("NDI: Studio (Cam 2) , 192.168.1.20 ");
    EXPECT_TRUE(n.hasAddress);
    EXPECT_EQ(n.name, "Studio (Cam 2)");
    EXPECT_EQ(n.address, "192.168.1.20");
    const NdiText bare = parseNdiText("NDI: Studio ");
    EXPECT_FALSE(bare.hasAddress);
    EXPECT_EQ(bare.name, "Studio");
    EXPECT_EQ(bare.rest, " Studio ");
    const NdiText commas = parseNdiText("NDI:HALL-PC (Stage, left),10.0.0.9:5961");
    EXPECT_EQ(commas.name, "HALL-PC (Stage, left)") << "the address follows the last comma";
    EXPECT_EQ(commas.address, "10.0.0.9:5961");
}

// Only a host and a port reach the demuxer from a network source's address:
// no other protocol, no options, no path, no second host.
TEST(InputTextTest, NdiAddressesBecomeTcpUrlsOnlyAsHostAndPort)
{
    const struct {
        const char* address;
        const char* url;
    } cases[] = {
        {"192.168.1.20:5960", "tcp://192.168.1.20:5960"},
        {"studio-pc.local:65535", "tcp://studio-pc.local:65535"},
        {"[fe80::1]:5960", "tcp://[fe80::1]:5960"},
        {"localhost:1", "tcp://localhost:1"},
        {"", ""},
        {"192.168.1.20", ""},
        {"192.168.1.20:", ""},
        {":5960", ""},
        {"192.168.1.20:0", ""},
        {"192.168.1.20:65536", ""},
        {"192.168.1.20:+80", ""},
        {"192.168.1.20:5960?listen=1", ""},
        {"192.168.1.20:5960/path", ""},
        {"tcp://192.168.1.20:5960", ""},
        {"user@192.168.1.20:5960", ""},
        {"192.168.1.20 :5960", ""},
        {"studio pc:5960", ""},
        {"-studio:5960", ""},
        {"studio..local:5960", ""},
        {"fe80::1:5960", ""},
        {"[fe80::1%eth0]:5960", ""},
        {"file:/etc/passwd:1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ndiStreamUrl(c.address), c.url) << "\"" << c.address << "\"";
}

TEST(FFPlayerTest, PlaysFileToTheEnd)
{
    Player p(mediaPath("av.mp4"));
    ASSERT_TRUE(p.open());
    EXPECT_EQ(p.source->GetSourceType(), 2);
    EXPECT_NEAR(p.source->GetDuration(), 3000, 100);
    int w = 0, h = 0;
    float aspect = 0;
    ASSERT_TRUE(p.source->GetVideoInfo(&w, &h, &aspect, nullptr));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_FLOAT_EQ(aspect, 1.0f);
    int layout = 0, channels = 0, rate = 0;
    ASSERT_TRUE(p.source->GetAudioInfo(&layout, &channels, &rate));
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 48000);
    ASSERT_NE(p.source->GetVideoOutput(), nullptr);
    ASSERT_NE(p.source->GetAudioOutput(), nullptr);
    p.source->Play();

    // The audio consumer runs alongside so that neither queue stalls the reader.
    std::vector<Seen> audio;
    std::thread audioThread([&] { audio = collect(p.source->GetAudioOutput(), hasEnd); });
    const auto video = collect(p.source->GetVideoOutput(), hasEnd);
    audioThread.join();

    ASSERT_TRUE(hasEnd(video));
    EXPECT_EQ(video.back().endCode, 0);
    const auto frames = framesOf(video);
    ASSERT_EQ(frames.size(), 75u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].pts, static_cast<std::int64_t>(i) * 40);
        EXPECT_EQ(frames[i].duration, 40);
    }
    ASSERT_TRUE(hasEnd(audio));
    const auto audioFrames = framesOf(audio);
    ASSERT_GT(audioFrames.size(), 100u);
    EXPECT_NEAR(audioFrames.back().pts + audioFrames.back().duration, 3000, 50);
    EXPECT_TRUE(p.source->IsEndOfStream());
    EXPECT_GT(p.source->GetCurrentPosition(), 2800);
}

TEST(FFPlayerTest, SeekDropsFramesBeforeTheTargetAndLatestWins)
{
    Player p(mediaPath("av.mp4"));
    ASSERT_TRUE(p.open());
    // Both requests come before the reader runs: the later one is carried out.
    p.source->Seek(500);
    p.source->Seek(2500);
    p.source->Play();
    std::thread audioThread([&] { collect(p.source->GetAudioOutput(), hasEnd); });
    const auto video = collect(p.source->GetVideoOutput(), hasEnd);
    audioThread.join();
    ASSERT_FALSE(video.empty());
    EXPECT_TRUE(video.front().discontinuity);
    EXPECT_TRUE(video.front().flush);
    const auto frames = framesOf(video);
    ASSERT_FALSE(frames.empty());
    // The demuxer lands on the key frame at 2000 ms; frames ending before 2500 ms are dropped.
    EXPECT_EQ(frames.front().pts, 2480);
    EXPECT_EQ(frames.size(), 13u);
}

TEST(FFPlayerTest, LoopCountGivesEndAndRestartMarkers)
{
    Player p(mediaPath("sine.wav"));
    ASSERT_TRUE(p.open());
    EXPECT_EQ(p.source->GetVideoOutput(), nullptr);
    p.source->SetLoopCount(3);
    p.source->Play();
    const auto audio = collect(p.source->GetAudioOutput(), [](const std::vector<Seen>& v) {
        return countIf(v, [](const Seen& s) { return s.end; }) == 3;
    });
    std::vector<std::string> markers;
    for (const auto& s : audio) {
        if (s.end)
            markers.push_back("end");
        else if (s.discontinuity)
            markers.push_back(s.loop ? "loop" : "seek");
    }
    EXPECT_EQ(markers, (std::vector<std::string>{"end", "loop", "end", "loop", "end"}));
    // Every pass starts again at 0.
    int restarts = 0;
    for (std::size_t i = 1; i < audio.size(); ++i)
        if (audio[i - 1].loop && audio[i].frame) {
            EXPECT_EQ(audio[i].pts, 0);
            ++restarts;
        }
    EXPECT_EQ(restarts, 2);
}

// Voluntary context switches of this process's thread tid (each time it
// waited); -1 when they cannot be read.
long waitsOf(unsigned tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::atol(line.c_str() + 24);
    return -1;
}

// A paused player's reader fills its packet queues and then sleeps until a
// packet is taken, instead of looking again every few milliseconds (or every
// second); taking a packet wakes it to read on.
TEST(FFPlayerTest, PausedReaderRestsUntilAPacketIsTaken)
{
    Player p(mediaPath("av.mp4"));
    ASSERT_TRUE(p.open());
    p.source->Pause();
    CReader& reader = p.source->reader();
    Queue* video = reader.videoPackets();
    ASSERT_NE(video, nullptr);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!reader.HasEnoughData() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(reader.HasEnoughData());
    ASSERT_FALSE(reader.IsEndOfInput());
    const unsigned tid = reader.threadId();
    ASSERT_NE(tid, 0u);
    const long before = waitsOf(tid);
    ASSERT_GE(before, 0);
    // A window to count its waits in: looking again every 10 ms it waited
    // about a hundred times here, every second once or twice; sleeping it
    // waits at most once (when it had just filled the queues).
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_LE(waitsOf(tid) - before, 1);

    const int full = video->Count();
    for (int i = 0; i < 5; ++i) {
        Sample* s = nullptr;
        ASSERT_TRUE(video->TryGet(&s));
        delete s;
    }
    while (video->Count() < full && Clock::now() < deadline + std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(video->Count(), full);
}

TEST(FFPlayerTest, ChoosesAndSwitchesAudioStreams)
{
    Player p(mediaPath("twotracks.mkv"));
    ASSERT_TRUE(p.open());
    int video = -1, audio = -1;
    p.source->GetStream(&video, &audio);
    EXPECT_EQ(audio, 2); // the track tagged "chi"
    EXPECT_EQ(p.source->SetStream(0, 0), 0); // not an audio stream: ignored
    p.source->GetStream(&video, &audio);
    EXPECT_EQ(audio, 2);
    p.source->Play();
    // Sound and pictures are taken only after the switch: the decoded sound
    // the test leaves waiting (a few seconds of the twelve) and the packets
    // behind it hold the reader back, so the switch lands well before the end
    // however slow the machine is.
    auto first = collect(p.source->GetAudioOutput(), [](const std::vector<Seen>& v) { return v.size() >= 3; });
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front().sampleRate, 44100);
    p.source->SetStream(0, 1);
    std::thread videoThread([&] { collect(p.source->GetVideoOutput(), hasEnd); });
    const auto rest = collect(p.source->GetAudioOutput(), hasEnd);
    videoThread.join();
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back().sampleRate == 0 ? rest[rest.size() - 2].sampleRate : rest.back().sampleRate, 48000);
    p.source->GetStream(&video, &audio);
    EXPECT_EQ(audio, 1);
}

TEST(FFPlayerTest, EnableStreamDetachesAudio)
{
    Player p(mediaPath("av.mp4"));
    ASSERT_TRUE(p.open());
    p.source->EnableStream(true, false);
    EXPECT_EQ(p.source->GetAudioOutput(), nullptr);
    ASSERT_NE(p.source->GetVideoOutput(), nullptr);
    p.source->Play();
    const auto video = collect(p.source->GetVideoOutput(), hasEnd);
    EXPECT_EQ(framesOf(video).size(), 75u);
}

TEST(FFPlayerTest, RefusedAndMissingInputs)
{
    for (const char* text : {"ftp://127.0.0.1:1/a.mp4", "concat:a.mp4|b.mp4", "NDI:Studio, 127.0.0.1",
                             "DECKLINK:Card,format_code=Hp50", "DEVICE:No Such Camera,video_size=1x1"}) {
        Player p(text);
        EXPECT_FALSE(p.open()) << text;
        EXPECT_FALSE(p.source->IsOpened());
        EXPECT_EQ(p.source->GetVideoOutput(), nullptr);
    }
    Player missing(mediaPath("missing.mp4"));
    EXPECT_FALSE(missing.open());
}

// Every kind of input opens within a deadline: a FIFO named as a file is
// refused at once instead of leaving the open blocked, a silent peer times out.
TEST(FFPlayerTest, OpenHasADeadlineForEveryInputKind)
{
    mediatest::ScratchDir dir;
    const std::string fifo = mediatest::makeFifo(dir.path());
    ASSERT_FALSE(fifo.empty());
    mediatest::SilentPeer peer;
    ASSERT_GT(peer.port(), 0);
    const std::string port = std::to_string(peer.port());
    for (const std::string& input : std::vector<std::string>{fifo, "file:" + fifo, std::string("/dev/zero"), "tcp://127.0.0.1:" + port,
                                                             "NDI:Silent (Screen),127.0.0.1:" + port}) {
        const auto opened = mediatest::returnsWithin<bool>(
            [input] {
                Player p(input);
                return p.open();
            },
            std::chrono::seconds(15));
        ASSERT_TRUE(opened.has_value()) << input << " still opening";
        EXPECT_FALSE(*opened) << input;
    }
}

// A path past the old 1,023-byte cut opens the file it names; a text past the
// system's path limit is refused, never cut to a prefix that names another file.
TEST(FFPlayerTest, LongPathsOpenAsTheyStandOrAreRefused)
{
    mediatest::ScratchDir dir;
    const std::string path = mediatest::copyToLongPath(mediaPath("av.mp4"), dir.path(), 1100);
    {
        Player p(path);
        ASSERT_TRUE(p.open());
        EXPECT_NEAR(p.source->GetDuration(), 3000, 100);
    }
    // The prefix of the long text is itself a playable file: it must not be what opens.
    const std::string prefix = dir.path() + "/" + std::string(200, 'p') + ".mp4";
    std::filesystem::copy_file(mediaPath("av.mp4"), prefix);
    Player tooLong(prefix + std::string(PATH_MAX, 'x'));
    EXPECT_FALSE(tooLong.open());
}

TEST(FFPlayerTest, DeviceInputMappedToTestSource)
{
    setDeviceInputMapping(DeviceInputMapping::LavfiTestSource);
    Player p("DEVICE:testsrc=size=160x120:rate=25,video_size=160x120&pixel_format=&framerate=25");
    const bool opened = p.open();
    setDeviceInputMapping(DeviceInputMapping::V4l2);
    ASSERT_TRUE(opened);
    EXPECT_EQ(p.source->GetSourceType(), 1);
    p.source->Play();
    const auto video = collect(p.source->GetVideoOutput(), [](const std::vector<Seen>& v) { return v.size() >= 5; });
    ASSERT_EQ(framesOf(video).size(), 5u);
}

// A player opened on an address a freshly started ffmpeg serves: on a loaded machine the server
// may take many seconds to listen, so the open is tried again until it succeeds or the guard ends.
std::unique_ptr<Player> openServed(const std::string& address, std::chrono::seconds guard = std::chrono::seconds(90))
{
    const auto until = Clock::now() + guard;
    for (;;) {
        auto p = std::make_unique<Player>(address);
        if (p->open())
            return p;
        p.reset();
        if (Clock::now() > until)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

class ServedInputTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ServedInputTest, Plays)
{
    const int port = findFreeTcpPort();
    ASSERT_GT(port, 0);
    const std::string scheme = GetParam();
    const std::string address = scheme + "://127.0.0.1:" + std::to_string(port);
    const std::string serveUrl = scheme == "tcp" ? address + "?listen=1" : address + "?pkt_size=1316";
    Child server(std::string(kServe) + mediaPath("av.ts") + " -c copy -f mpegts '" + serveUrl + "'");
    const std::unique_ptr<Player> p = openServed(address);
    ASSERT_TRUE(p) << address << " did not open";
    EXPECT_EQ(p->source->GetSourceType(), 3);
    p->source->Play();
    std::thread audioThread([&] {
        collect(p->source->GetAudioOutput(), [](const std::vector<Seen>& v) { return v.size() >= 20; });
    });
    const auto video = collect(p->source->GetVideoOutput(), [](const std::vector<Seen>& v) {
        return framesOf(v).size() >= 10;
    });
    audioThread.join();
    EXPECT_GE(framesOf(video).size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Loopback, ServedInputTest, ::testing::Values("udp", "tcp"));

// A network video source plays from the address its text names. Texts whose
// address is more than a host and a port never reach the server: it serves one
// connection only, and the source that follows them still gets it.
TEST(FFPlayerTest, NetworkSourcePlaysFromItsAddressAndNothingElseReachesTheServer)
{
    const int port = findFreeTcpPort();
    ASSERT_GT(port, 0);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    Child server(std::string(kServe) + mediaPath("av.ts") + " -c copy -f mpegts 'tcp://" + address + "?listen=1'");
    const auto until = Clock::now() + std::chrono::seconds(90);
    while (!TestNet::tcpListening(port) && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(TestNet::tcpListening(port)) << "the server did not start";
    for (const std::string& hostile : {"NDI:x,tcp://" + address, "NDI:x," + address + "?listen=1",
                                       "NDI:x," + address + "/live", "NDI:x,user@" + address}) {
        Player p(hostile);
        EXPECT_FALSE(p.open()) << hostile;
    }
    const std::unique_ptr<Player> p = openServed("NDI:STUDIO (Screen, 1)," + address);
    ASSERT_TRUE(p) << address << " did not open";
    EXPECT_EQ(p->source->GetSourceType(), 3);
    EXPECT_EQ(p->source->GetDuration(), 0) << "a live source has no length";
    p->source->Play();
    std::thread audioThread([&] {
        collect(p->source->GetAudioOutput(), [](const std::vector<Seen>& v) { return v.size() >= 20; });
    });
    const auto video = collect(p->source->GetVideoOutput(), [](const std::vector<Seen>& v) {
        return framesOf(v).size() >= 10;
    });
    audioThread.join();
    EXPECT_GE(framesOf(video).size(), 10u);
}

TEST(FFPlayerStallTest, StalledNetworkInputEndsWithAnError)
{
    const int port = findFreeTcpPort();
    ASSERT_GT(port, 0);
    const std::string address = "tcp://127.0.0.1:" + std::to_string(port);
    Child server(std::string(kServe) + mediaPath("av.ts") + " -c copy -f mpegts '" + address + "?listen=1'");
    const std::unique_ptr<Player> p = openServed(address);
    ASSERT_TRUE(p) << address << " did not open";
    p->source->Play();
    std::thread audioThread([&] { collect(p->source->GetAudioOutput(), hasEnd, std::chrono::seconds(45)); });
    auto first = collect(p->source->GetVideoOutput(), [](const std::vector<Seen>& v) { return v.size() >= 5; });
    ASSERT_GE(first.size(), 5u);
    server.signal(SIGSTOP); // the server stops sending but keeps the connection
    const auto start = Clock::now();
    const auto rest = collect(p->source->GetVideoOutput(), hasEnd, std::chrono::seconds(45));
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
    audioThread.join();
    ASSERT_TRUE(hasEnd(rest));
    EXPECT_NE(rest.back().endCode, 0);
    EXPECT_GE(waited, 8) << "ended after " << waited << " s";
    // One time-out, not two: the end is not held back by a second blocking read.
    EXPECT_LE(waited, 14) << "ended after " << waited << " s";
    std::printf("stalled input ended after %lld s\n", static_cast<long long>(waited));
    EXPECT_TRUE(p->source->IsEndOfStream());
}

namespace {
int threadsOfProcess()
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++n;
    }
    return n;
}
} // namespace

// The decoders take the configured number of threads each, not one per core.
TEST(FFPlayerTest, DecoderThreadCountComesFromTheSetting)
{
    const int saved = decoderThreadCount();
    setDecoderThreadCount(0);
    EXPECT_EQ(decoderThreadCount(), 1);
    setDecoderThreadCount(1000);
    EXPECT_EQ(decoderThreadCount(), 16);

    auto threadsWhileOpen = [](int count) {
        setDecoderThreadCount(count);
        Player p(mediaPath("av.mp4"));
        EXPECT_TRUE(p.open());
        const int n = threadsOfProcess();
        // Frames still come out in order with any count.
        p.source->Play();
        std::vector<Seen> audio;
        std::thread audioThread([&] { audio = collect(p.source->GetAudioOutput(), hasEnd); });
        const auto video = collect(p.source->GetVideoOutput(), hasEnd);
        audioThread.join();
        const auto frames = framesOf(video);
        EXPECT_EQ(frames.size(), 75u) << count << " threads";
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(frames[i].pts, static_cast<std::int64_t>(i) * 40) << count << " threads";
        return n;
    };
    const int one = threadsWhileOpen(1);
    const int six = threadsWhileOpen(6);
    setDecoderThreadCount(saved);
    // The video codec starts its worker threads at open; the audio codec takes none.
    EXPECT_GE(six - one, 5);
}

// With as many video sources open as cores, one more video decoder takes one
// thread whatever the setting: it adds the threads a player adds with the
// setting at one.
TEST(FFPlayerTest, ManyVideoSourcesShareTheCoresOut)
{
    const int saved = decoderThreadCount();
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Threads the last of players opened adds.
    auto threadsOfTheLast = [](int setting, int players) {
        setDecoderThreadCount(setting);
        std::vector<std::unique_ptr<Player>> open;
        for (int i = 0; i + 1 < players; ++i) {
            open.push_back(std::make_unique<Player>(mediaPath("av.mp4")));
            EXPECT_TRUE(open.back()->open());
        }
        const int before = threadsOfProcess();
        Player last(mediaPath("av.mp4"));
        EXPECT_TRUE(last.open());
        return threadsOfProcess() - before;
    };
    const int single = threadsOfTheLast(1, 1);
    const int many = threadsOfTheLast(4, cores + 1);
    const int alone = threadsOfTheLast(4, 1);
    setDecoderThreadCount(saved);
    EXPECT_EQ(many, single);
    if (cores >= 2)
        EXPECT_GT(alone, single) << "one source alone takes more than one thread";
    EXPECT_EQ(videoDecoderThreadCount(2 * cores), 1);
}

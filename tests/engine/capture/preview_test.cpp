// The live preview stream: H.264 in MPEG-TS on listening loopback TCP ports,
// read by ffprobe, alone and through the running engine.
#include "tests/engine/enginefixture.h"

#include "engine/output/liveoutputstream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <regex>

namespace outputtest {
namespace {

std::string trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// The stream's video entries as ffprobe reports them after connecting to url (a
// listening address): tries again while nothing listens yet.
std::string probeStream(const std::string& url, std::chrono::seconds guard = 40s)
{
    const std::string address = std::regex_replace(url, std::regex("\\?listen=1$"), "");
    const auto until = std::chrono::steady_clock::now() + guard;
    while (std::chrono::steady_clock::now() < until) {
        std::string got = trim(mediatest::capture(
            "timeout 30 ffprobe -v error -analyzeduration 2000000 -select_streams v:0 -show_entries "
            "stream=codec_name,profile,width,height,r_frame_rate -of default=nw=1 '" + address + "' 2>/dev/null"));
        // MPEG-TS lists the stream once more under its program: the first listing counts.
        if (const auto again = got.find("\ncodec_name=", 1); again != std::string::npos)
            got.resize(again);
        if (!got.empty())
            return got;
        std::this_thread::sleep_for(100ms);
    }
    return "";
}

constexpr const char* kPreviewParameters = "codec_name=h264\nprofile=Main\nwidth=640\nheight=360\nr_frame_rate=15/1";

int portOf(const std::string& url)
{
    std::smatch m;
    return std::regex_search(url, m, std::regex(":(\\d+)\\?listen=1$")) ? std::stoi(m[1]) : -1;
}

// A moving picture: a bar that walks across a grey field.
std::vector<std::uint8_t> rgbPicture(int n)
{
    std::vector<std::uint8_t> rgb(640 * 360 * 3, 90);
    for (int y = 0; y < 360; ++y)
        for (int x = (n * 16) % 640; x < std::min(640, (n * 16) % 640 + 40); ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * 640 + x) * 3];
            p[0] = 250;
            p[1] = 40;
            p[2] = 40;
        }
    return rgb;
}

// Sends pictures at 15 per second until stopped.
class Feeder {
public:
    explicit Feeder(IOutputManager& stream)
        : thread_([this, &stream] {
            for (int n = 0; !stop_.load(); ++n) {
                const auto rgb = rgbPicture(n);
                results_.push_back(stream.SendFrame(rgb.data(), 640, 360, n * 1000 / 15));
                sent_.fetch_add(1);
                std::this_thread::sleep_for(66ms);
            }
        })
    {
    }
    ~Feeder() { stop(); }
    std::vector<int> stop()
    {
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
        return results_;
    }
    int sent() const { return sent_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::vector<int> results_;
    std::thread thread_;
};

TEST(LivePreviewStream, StreamsOnLoopbackReadByAReceiver)
{
    VLiveOutputStream live;
    ASSERT_EQ(live.Init(640, 360, 12), 0);
    // Nothing is encoded while no stream is open.
    const auto first = rgbPicture(0);
    EXPECT_EQ(live.SendFrame(first.data(), 640, 360, 0), 0);
    EXPECT_EQ(live.framesEncoded(), 0);

    std::string a, b;
    ASSERT_EQ(live.OpenStream("127.0.0.1", &a), 0);
    ASSERT_EQ(live.OpenStream("127.0.0.1", &b), 0);
    EXPECT_TRUE(std::regex_match(a, std::regex("tcp://127\\.0\\.0\\.1:\\d+\\?listen=1"))) << a;
    EXPECT_NE(portOf(a), portOf(b));
    EXPECT_EQ(live.GetStreamCount(), 2);
    // A picture of another size is refused.
    EXPECT_EQ(live.SendFrame(first.data(), 320, 180, 0), -1);

    {
        Feeder feeder(live);
        // Streams that wait for their receivers get nothing encoded: no encoder runs.
        ASSERT_TRUE(eventually([&] { return feeder.sent() >= 5; }));
        EXPECT_EQ(live.framesEncoded(), 0);
        EXPECT_FALSE(live.encoding());
        EXPECT_FALSE(live.hasReceiver());
        EXPECT_EQ(probeStream(a), kPreviewParameters);
        // The receiver went away: the stream listens again on the same port, and the other stream
        // was served all along.
        EXPECT_EQ(probeStream(b), kPreviewParameters);
        EXPECT_EQ(probeStream(a), kPreviewParameters);
        // Once the last receiver has gone the encoder closes again.
        EXPECT_TRUE(eventually([&] { return !live.hasReceiver() && !live.encoding(); }));
        const int encoded = live.framesEncoded();
        const int sent = feeder.sent();
        ASSERT_TRUE(eventually([&] { return feeder.sent() >= sent + 5; }));
        EXPECT_EQ(live.framesEncoded(), encoded);
        const auto results = feeder.stop();
        EXPECT_EQ(std::count(results.begin(), results.end(), -1), 0);
    }
    EXPECT_GT(live.framesEncoded(), 10);

    // Closing a stream whose receiver never came returns at once; unknown addresses change nothing.
    std::string lonely;
    ASSERT_EQ(live.OpenStream("127.0.0.1", &lonely), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(live.CloseStream(lonely), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(live.CloseStream("tcp://127.0.0.1:1?listen=1"), 0);
    EXPECT_EQ(live.GetStreamCount(), 2);
}

TEST(LivePreviewStream, HostTextThatIsNoHostIsRefused)
{
    VLiveOutputStream live;
    ASSERT_EQ(live.Init(640, 360, 12), 0);
    for (const char* host : {"", "127.0.0.1?listen=0", "127.0.0.1:80/x", "a b", "host&timeout=1", "x\ny"}) {
        std::string url = "unchanged";
        EXPECT_EQ(live.OpenStream(host, &url), -1) << host;
        EXPECT_EQ(url, "unchanged");
    }
    EXPECT_EQ(live.GetStreamCount(), 0);
    std::string url;
    EXPECT_EQ(live.OpenStream(nullptr, &url), -1);
    // Sizes the encoder cannot take are refused before anything is made.
    VLiveOutputStream odd;
    EXPECT_EQ(odd.Init(641, 360, 12), -1);
    VLiveOutputStream none;
    EXPECT_EQ(none.Init(0, 0, 12), -1);
}

// A connection made from one loopback address to the stream's port, read on
// a thread of its own: how many bytes came and whether the stream ended it.
class Connection {
public:
    Connection(const char* from, int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(std::uint16_t(port));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        connected_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                     ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        if (connected_)
            reader_ = std::thread([this] {
                char buffer[65536];
                while (!stop_.load()) {
                    pollfd in{fd_, POLLIN, 0};
                    if (::poll(&in, 1, 100) <= 0)
                        continue;
                    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
                    if (n <= 0) {
                        ended_.store(true);
                        return;
                    }
                    bytes_.fetch_add(n);
                }
            });
    }
    ~Connection()
    {
        stop_.store(true);
        if (reader_.joinable())
            reader_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool connected() const { return connected_; }
    long bytes() const { return bytes_.load(); }
    bool ended() const { return ended_.load(); }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::atomic<long> bytes_{0};
    std::thread reader_;
};

TEST(LivePreviewStream, AStreamForOneReceiverServesItAloneAndClosesEveryoneElseAtOnce)
{
    VLiveOutputStream live;
    ASSERT_EQ(live.Init(640, 360, 12), 0);
    std::string url = "unchanged";
    for (const char* receiver : {"", "tablet", "127.0.0.1:80", "127.1"}) {
        EXPECT_EQ(live.OpenStreamFor("127.0.0.1", receiver, &url), -1) << receiver;
        EXPECT_EQ(url, "unchanged");
    }
    ASSERT_EQ(live.OpenStreamFor("127.0.0.1", "127.0.0.5", &url), 0);
    const int port = portOf(url);
    ASSERT_GT(port, 0);
    Feeder feeder(live);

    // The receiver gets the stream.
    auto receiver = std::make_unique<Connection>("127.0.0.5", port);
    ASSERT_TRUE(receiver->connected());
    ASSERT_TRUE(eventually([&] { return receiver->bytes() > 10000; })) << receiver->bytes();
    EXPECT_TRUE(live.hasReceiver());

    // Strangers are closed at once and get nothing; the receiver goes on.
    for (const char* from : {"127.0.0.1", "127.0.0.9", "127.0.0.6"}) {
        Connection stranger(from, port);
        ASSERT_TRUE(stranger.connected()) << from;
        EXPECT_TRUE(eventually([&] { return stranger.ended(); })) << from;
        EXPECT_EQ(stranger.bytes(), 0) << from;
    }
    const long before = receiver->bytes();
    EXPECT_TRUE(eventually([&] { return receiver->bytes() > before + 10000; }));
    EXPECT_FALSE(receiver->ended());

    // The receiver connecting again (its player restarted) takes the place
    // of its older connection.
    Connection again("127.0.0.5", port);
    ASSERT_TRUE(again.connected());
    EXPECT_TRUE(eventually([&] { return receiver->ended(); }));
    EXPECT_TRUE(eventually([&] { return again.bytes() > 10000; }));
    receiver.reset();
    feeder.stop();
    EXPECT_EQ(live.CloseStream(url), 0);
    EXPECT_TRUE(eventually([&] { return again.ended(); }));
}

class EnginePreview : public EngineScene {
protected:
    static int threadsNamed(const std::string& name)
    {
        int n = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string line;
            if (std::getline(comm, line) && line == name)
                ++n;
        }
        return n;
    }
    std::string create(const char16_t* host)
    {
        BSTR name = PellumarAllocString(host);
        BSTR url = nullptr;
        const HRESULT hr = p->CreateOutput(&name, &url);
        PellumarFreeString(name);
        std::string text = url ? toUtf8(url) : std::string();
        PellumarFreeString(url);
        return hr == S_OK ? text : std::string();
    }
    HRESULT remove(const std::string& url)
    {
        BSTR name = PellumarAllocStringLen(nullptr, 0);
        PellumarFreeString(name);
        name = PellumarAllocString(wide(url).c_str());
        const HRESULT hr = p->RemoveOutput(&name);
        PellumarFreeString(name);
        return hr;
    }
};

TEST_F(EnginePreview, WindowOfACanvasIsStreamedToAReceiver)
{
    // A 1280 x 720 window shows a canvas with the quadrant picture; its preview is 640 x 360.
    IOstrevaneRenderTarget* screen = window(1280, 720);
    IOstrevaneRenderTarget* wall = canvas(320, 180);
    item(wall, rect(0, 0, 320, 180), screen, rect(0, 0, 1280, 720));
    IOstrevaneFile* still = file("quads.png");
    item(still, rect(0, 0, 320, 180), wall, rect(0, 0, 320, 180));
    ASSERT_TRUE(eventually([&] { return status(still) >= kStatusOpened; }));
    ASSERT_EQ(still->Play(0), S_OK);
    ASSERT_EQ(screen->SetCaptureToMobile(1), S_OK);
    p->SetContinuousRender(1);

    const std::string url = create(u"127.0.0.1");
    ASSERT_TRUE(std::regex_match(url, std::regex("tcp://127\\.0\\.0\\.1:\\d+\\?listen=1"))) << url;
    EXPECT_TRUE(eventually([] { return threadsNamed("PreviewOutput") == 1; }));
    EXPECT_EQ(probeStream(url), kPreviewParameters);

    // A decoded preview picture shows the quadrants.
    const std::string address = std::regex_replace(url, std::regex("\\?listen=1$"), "");
    Image picture;
    ASSERT_TRUE(eventually([&] {
        picture = decodePicture(address, 640, 360, "-ss 0.5");
        return picture.width == 640;
    }, 40s));
    EXPECT_TRUE(near(picture.at(160, 90), 255, 0, 0, 60));
    EXPECT_TRUE(near(picture.at(480, 270), 255, 255, 255, 60));

    // The last output removed stops the thread; a new one starts it again.
    EXPECT_EQ(remove(url), S_OK);
    EXPECT_EQ(threadsNamed("PreviewOutput"), 0);
    const std::string again = create(u"127.0.0.1");
    EXPECT_FALSE(again.empty());
    EXPECT_TRUE(eventually([] { return threadsNamed("PreviewOutput") == 1; }));
    EXPECT_EQ(remove(again), S_OK);
    // A host text that is no host is refused with 1 and no address.
    BSTR bad = PellumarAllocString(u"127.0.0.1?listen=0&x=1");
    BSTR none = nullptr;
    EXPECT_EQ(p->CreateOutput(&bad, &none), S_FALSE);
    EXPECT_EQ(none, nullptr);
    PellumarFreeString(bad);
    p->SetContinuousRender(0);
}

} // namespace
} // namespace outputtest

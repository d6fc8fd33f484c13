// Encoding the canvas of a running program to an MP4 file through the
// engine's encode control, read back with ffprobe and ffmpeg.
#include "tests/engine/enginefixture.h"

#include "engine/base/callback.h"
#include "engine/base/notify.h"

#include <mutex>

namespace outputtest {
namespace {

// Notifications of the encoding category as the host receives them.
class EncodeRecorder final : public IVideoPlayerCallback {
public:
    bool OnRenderEffectEvent(IOstrevaneRenderItem*, std::int64_t, void*) override { return true; }
    void OnNotify(EngineNotification* n) override
    {
        if (n->category != kNotifyEncoding)
            return;
        std::lock_guard lock(mutex);
        if (n->code == kNotifyEncodeProgress)
            progress.push_back(n->number);
        else if (n->code == kNotifyEncodeFinished)
            ++finished;
    }
    void OnMemoryImageRequest(void*, MemoryImageRequest*, int) override {}
    void OnMessage(int, const char16_t*) override {}

    int finishedCount()
    {
        std::lock_guard lock(mutex);
        return finished;
    }
    void reset()
    {
        std::lock_guard lock(mutex);
        progress.clear();
        finished = 0;
    }
    std::vector<std::int64_t> progressSeen()
    {
        std::lock_guard lock(mutex);
        return progress;
    }

private:
    std::mutex mutex;
    std::vector<std::int64_t> progress;
    int finished = 0;
};

class Encoding : public EngineScene {
protected:
    void SetUp() override
    {
        EngineScene::SetUp();
        recorder.reset();
        IVideoPlayerEx* ex = nullptr;
        ASSERT_EQ(p->QueryInterface(IID_IVideoPlayerEx, reinterpret_cast<void**>(&ex)), S_OK);
        ex->SetCallback(&recorder);
        ex->Release();
    }
    void TearDown() override
    {
        for (IOstrevaneOutput*& o : outputs) {
            p->RemoveOutput2(o);
            release(o);
        }
        EngineScene::TearDown();
        IVideoPlayerEx* ex = nullptr;
        if (p->QueryInterface(IID_IVideoPlayerEx, reinterpret_cast<void**>(&ex)) == S_OK) {
            ex->SetCallback(nullptr);
            ex->Release();
        }
    }
    IOstrevaneOutput* output()
    {
        IOstrevaneOutput* o = nullptr;
        EXPECT_EQ(p->CreateOutput2(&o), S_OK);
        outputs.push_back(o);
        return o;
    }

    // The engine's notification worker may still be delivering when a case ends: the recorder
    // lives as long as the process.
    static inline EncodeRecorder& recorder = *new EncodeRecorder;
    std::vector<IOstrevaneOutput*> outputs;
};

double probeNumber(const std::string& path, const std::string& entry)
{
    const std::string s = mediatest::capture("ffprobe -v error -select_streams v:0 -show_entries " + entry
                                             + " -of csv=p=0 '" + path + "'");
    return std::atof(s.c_str());
}

TEST_F(Encoding, OfflineEncodeOfAProgramWritesTheCanvasToMp4)
{
    // Colour bars on the left half of the canvas, the moving test pattern on the right.
    IOstrevaneRenderTarget* wall = canvas(320, 180);
    IOstrevaneRenderItem* left = item(file("bars.mp4"), rect(0, 0, 320, 180), wall, rect(0, 0, 160, 180));
    IOstrevaneRenderItem* right = item(file("pattern.mp4"), rect(0, 0, 320, 180), wall, rect(160, 0, 320, 180));
    IOstrevaneProgram* show = program();
    ASSERT_EQ(show->AddRenderItem(left), S_OK);
    ASSERT_EQ(show->AddRenderItem(right), S_OK);
    std::int32_t loaded = 0;
    ASSERT_TRUE(eventually([&] { return show->IsLoaded(&loaded) == S_OK && loaded == 1; }));

    IOstrevaneOutput* out = output();
    const PointRect whole = rect(0, 0, 320, 180);
    ASSERT_EQ(out->SetVideoInput(wall, &whole), S_OK);
    ASSERT_EQ(out->SetVideoEncodeParam(0, 320, 180, 25.0, 2000), S_OK);
    const std::string path = this->out("program.mp4");
    ASSERT_EQ(out->SetOutputUrl(wide(path).c_str()), S_OK);
    ASSERT_EQ(out->SetEncodeDuration(2000), S_OK);

    ASSERT_EQ(p->StartEncode(1), S_OK);
    ASSERT_EQ(show->Play(0), S_OK);
    ASSERT_TRUE(eventually([&] { return recorder.finishedCount() == 1; }, 120s)) << "the encode ends by itself";
    // A second start while one runs is refused; after the end a cancel changes nothing.
    EXPECT_EQ(p->CancelEncode(), S_OK);

    const auto progress = recorder.progressSeen();
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LE(progress.back(), 100);

    // H.264 at the output's size; 2 s within one frame (40 ms).
    EXPECT_EQ(mediatest::capture("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 '"
                                 + path + "'"),
              "h264\n");
    EXPECT_EQ(probeSize(path), "320x180");
    const double duration = probeNumber(path, "format=duration");
    EXPECT_NEAR(duration, 2.0, 0.04);
    // 2000 ms at 25 frames per second are 50 pictures: the encode ends once its duration is done.
    EXPECT_EQ(mediatest::capture("ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                                 "stream=nb_read_packets -of csv=p=0 '" + path + "'"),
              "50\n");

    // A decoded picture matches the canvas: bars on the left (read back from the canvas by a
    // capture), and the pattern on the right differs from them.
    ASSERT_EQ(p->Capture(wall, whole, 0, 0, wide(this->out("canvas.png")).c_str()), S_OK);
    const Image canvasShot = decodePicture(this->out("canvas.png"), 320, 180);
    const Image frame = decodePicture(path, 320, 180, "-ss 1");
    ASSERT_EQ(canvasShot.width, 320);
    ASSERT_EQ(frame.width, 320);
    double sum = 0;
    int count = 0;
    for (int y = 10; y < 170; y += 4)
        for (int x = 10; x < 150; x += 4) {
            for (int c = 0; c < 3; ++c)
                sum += std::abs(frame.at(x, y)[c] - canvasShot.at(x, y)[c]);
            count += 3;
        }
    EXPECT_LT(sum / count, 12.0) << "the bars half of a decoded frame matches the canvas";
}

// Mean level (dB) of a file's sound within a band around hertz, over length seconds from start.
double bandLevel(const std::string& path, int hertz, double start, double length)
{
    const std::string text = mediatest::capture(
        "ffmpeg -nostdin -hide_banner -ss " + std::to_string(start) + " -t " + std::to_string(length) + " -i '" + path
        + "' -vn -af 'bandpass=f=" + std::to_string(hertz) + ":width_type=q:w=8,volumedetect' -f null - 2>&1");
    const auto at = text.find("mean_volume:");
    if (at == std::string::npos) {
        ADD_FAILURE() << "ffmpeg measured no level in " << path << ":\n" << text;
        return -200.0;
    }
    return std::atof(text.c_str() + at + 12);
}

TEST_F(Encoding, SoundOfEverySoundingFileIsEncodedWithoutASoundCard)
{
    // Two clips with tones of 440 Hz and 1000 Hz side by side; the process has no sound device.
    IOstrevaneRenderTarget* wall = canvas(320, 180);
    IOstrevaneFile* low = file("tone440.mp4");
    IOstrevaneFile* high = file("tone1000.mp4");
    IOstrevaneProgram* show = program();
    ASSERT_EQ(show->AddRenderItem(item(low, rect(0, 0, 320, 180), wall, rect(0, 0, 160, 180))), S_OK);
    ASSERT_EQ(show->AddRenderItem(item(high, rect(0, 0, 320, 180), wall, rect(160, 0, 320, 180))), S_OK);
    std::int32_t loaded = 0;
    ASSERT_TRUE(eventually([&] { return show->IsLoaded(&loaded) == S_OK && loaded == 1; }));

    IOstrevaneOutput* out = output();
    const PointRect whole = rect(0, 0, 320, 180);
    ASSERT_EQ(out->SetVideoInput(wall, &whole), S_OK);
    ASSERT_EQ(out->SetVideoEncodeParam(0, 320, 180, 25.0, 1000), S_OK);
    ASSERT_EQ(out->SetAudioInput(low), S_OK);
    ASSERT_EQ(out->SetAudioEncodeParam(1, 2, 16, 44100, 128), S_OK);
    const std::string path = this->out("sound.mp4");
    ASSERT_EQ(out->SetOutputUrl(wide(path).c_str()), S_OK);
    ASSERT_EQ(out->SetEncodeDuration(2000), S_OK);

    ASSERT_EQ(p->StartEncode(1), S_OK);
    ASSERT_EQ(show->Play(0), S_OK);
    ASSERT_TRUE(eventually([&] { return recorder.finishedCount() == 1; }, 120s)) << "the encode ends by itself";

    const std::string audio = mediatest::capture("ffprobe -v error -select_streams a:0 -show_entries "
                                                 "stream=codec_name,duration -of csv=p=0 '" + path + "'");
    ASSERT_EQ(audio.rfind("mp3,", 0), 0u) << "an MP3 sound track: " << audio;
    EXPECT_NEAR(std::atof(audio.c_str() + 4), 2.0, 0.15) << audio;

    // Both tones sound over the whole encode, far above a band where neither is.
    const struct {
        double start, length;
    } spans[] = {{0.0, 2.0}, {0.2, 0.6}, {1.2, 0.6}};
    for (const auto& span : spans) {
        SCOPED_TRACE(testing::Message() << span.length << " s from " << span.start << " s");
        const double quiet = bandLevel(path, 3000, span.start, span.length);
        for (int hertz : {440, 1000})
            EXPECT_GT(bandLevel(path, hertz, span.start, span.length), std::max(quiet, -90.0) + 20.0)
                << hertz << " Hz against " << quiet << " dB at 3000 Hz";
    }
}

TEST_F(Encoding, StartIsRefusedWithoutExactlyOneUsableOutput)
{
    IOstrevaneRenderTarget* wall = canvas(320, 180);
    const PointRect whole = rect(0, 0, 320, 180);
    // No output at all.
    EXPECT_EQ(p->StartEncode(1), E_FAIL);
    // One output without reference file and without duration.
    IOstrevaneOutput* first = output();
    first->SetVideoInput(wall, &whole);
    first->SetVideoEncodeParam(0, 320, 180, 25.0, 1000);
    first->SetOutputUrl(wide(out("a.mp4")).c_str());
    EXPECT_EQ(p->StartEncode(1), E_FAIL);
    // Sizes and rates outside what the encoder takes are refused before anything is kept.
    const struct {
        int w, h;
        double rate;
    } bad[] = {{0, 180, 25}, {320, -2, 25}, {5000, 180, 25}, {320, 180, 0}, {320, 180, 1e9}, {320, 180, -25}};
    for (const auto& b : bad)
        EXPECT_EQ(first->SetVideoEncodeParam(0, b.w, b.h, b.rate, 1000), E_FAIL) << b.w << "x" << b.h << "@" << b.rate;
    // Two outputs.
    first->SetEncodeDuration(1000);
    IOstrevaneOutput* second = output();
    second->SetEncodeDuration(1000);
    EXPECT_EQ(p->StartEncode(1), E_FAIL);
    EXPECT_EQ(p->CancelEncode(), S_OK);
    EXPECT_EQ(recorder.finishedCount(), 0);
}

} // namespace
} // namespace outputtest

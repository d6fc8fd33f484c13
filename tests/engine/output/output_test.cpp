// The encoder output end to end: generated pictures and sound go through the
// real encoders and muxers; ffprobe and ffmpeg read back what was written.
#include "engine/base/notify.h"
#include "engine/output/output.h"
#include "engine/player/filerender.h"
#include "engine/scene/sceneobjects.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

using namespace pellumar;

namespace {

// Returns what the command prints on stdout. The exit status is dropped, so a command that fails
// shows up as empty or short text, and the checks on that text must catch it. The command goes
// through a shell, so callers put paths in single quotes.
std::string run(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

// "key=value" lines of ffprobe's flat output for one stream or the format.
std::string probe(const std::string& url, const std::string& what)
{
    // nw=1 leaves out the section wrappers, so stream and format entries come as bare lines that
    // has() and value() can search. With stderr thrown away, a failed probe gives an empty string.
    return run("ffprobe -v error " + what + " -of default=nw=1 '" + url + "' 2>/dev/null");
}

// The newline added to the line ties the match to the end of the value: "width=320" is not found
// in "width=3200". The start is not tied, so a longer key ending in the same word would match as
// well.
bool has(const std::string& text, const std::string& line)
{
    return text.find(line + "\n") != std::string::npos;
}

// A missing key gives -1, so a lower bound of 0 or more in a test also catches a probe that
// printed nothing. The number ends at the first character that cannot belong to it, here the line
// break.
double value(const std::string& text, const std::string& key)
{
    const auto at = text.find(key + "=");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + key.size() + 1);
}

// A picture with smooth gradients and a block that moves with the frame number.
std::vector<std::uint8_t> picture(int width, int height, int n)
{
    std::vector<std::uint8_t> p(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* d = &p[(static_cast<std::size_t>(y) * width + x) * 4];
            // The block is 16 pixels wide, fills the upper half and steps one column per frame,
            // starting over after width / 16 frames. At width 320 there are 20 columns, so frame
            // 30 has it in column 10, at x 160 to 175. The width must be at least 16, or the
            // modulo divides by zero.
            const bool block = x / 16 == n % (width / 16) && y < height / 2;
            d[0] = block ? 255 : static_cast<std::uint8_t>(x * 255 / width);
            d[1] = block ? 255 : static_cast<std::uint8_t>(y * 255 / height);
            // This channel shifts by 4 levels per frame and wraps at 256, so it repeats after 64
            // frames. It tells apart frames whose block stands in the same column.
            d[2] = static_cast<std::uint8_t>((x + y + n * 4) & 0xFF);
            d[3] = 255;
        }
    return p;
}

// Signed 16-bit stereo sine of samples at rate.
AVFrame* sound(int samples, int rate, AVSampleFormat format = AV_SAMPLE_FMT_S16, int channels = 2)
{
    // The caller owns the returned frame and frees it with av_frame_free. Format, sample count and
    // channel layout have to be set before av_frame_get_buffer, which works out the buffer size
    // from them.
    AVFrame* f = av_frame_alloc();
    f->format = format;
    f->sample_rate = rate;
    f->nb_samples = samples;
    av_channel_layout_default(&f->ch_layout, channels);
    av_frame_get_buffer(f, 0);
    for (int i = 0; i < samples; ++i) {
        // The phase starts at zero in every frame, so frames sent one after another do not join
        // into one unbroken tone. The factor 0.3 keeps the samples well inside the 16-bit range.
        const double v = std::sin(i * 2 * M_PI * 440 / rate) * 0.3;
        for (int c = 0; c < channels; ++c) {
            // S16 is interleaved, with all channels in one plane at i * channels + c; FLTP has a
            // plane for each channel. These are the two formats that get samples written.
            if (format == AV_SAMPLE_FMT_S16)
                reinterpret_cast<std::int16_t*>(f->data[0])[i * channels + c] = static_cast<std::int16_t>(v * 32767);
            else if (format == AV_SAMPLE_FMT_FLTP)
                reinterpret_cast<float*>(f->extended_data[c])[i] = static_cast<float>(v);
        }
    }
    return f;
}

// Keeps a copy of each notification for the test to look through later. Notifications arrive on
// the queue's worker thread while the test thread reads, so both sides take the mutex around
// records.
struct Notes final : IVideoPlayerCallback {
    void OnNotify(EngineNotification* n) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        records.push_back(*n);
    }
    bool OnRenderEffectEvent(IOstrevaneRenderItem*, std::int64_t, void*) override { return true; }
    void OnMemoryImageRequest(void*, MemoryImageRequest*, int) override {}
    void OnMessage(int, const char16_t*) override {}
    std::mutex mutex;
    std::vector<EngineNotification> records;
};

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the name it chose over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/ost-output-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        output = new COutput(nullptr);
        source = new CVirtualSource();
        file = new CFileRender();
    }
    void TearDown() override
    {
        // Stop also runs after tests that have already stopped the output, or whose start failed,
        // so it has to accept both. The output is released before the source and file it may have
        // been given as inputs, and the directory goes last, once nothing writes to it.
        output->Stop();
        output->Release();
        source->Release();
        file->Release();
        std::filesystem::remove_all(dir);
    }

    // Video of width x height at fps and, with sound, MP3 at 44100 Hz.
    void configure(const std::string& url, int width, int height, double fps, bool withSound, int durationMs = 0)
    {
        // The corners go top left, top right, bottom left, bottom right.
        PointRect region{{0, 0}, {double(width), 0}, {0, double(height)}, {double(width), double(height)}};
        ASSERT_EQ(output->SetVideoInput(source, &region), S_OK);
        ASSERT_EQ(output->SetVideoEncodeParam(0, width, height, fps, 4000), S_OK);
        if (withSound) {
            ASSERT_EQ(output->SetAudioInput(file), S_OK);
            // A channel count of -1 leaves the choice to the output, which stores 2, as the audio
            // cases of the parameter test show.
            ASSERT_EQ(output->SetAudioEncodeParam(1, -1, -1, 44100, 128), S_OK);
            // The duration decides whether sound is accepted: with the default of 0, SendAudio
            // refuses every frame. A test that wants sound in its file must pass a length beyond
            // its last sound.
            ASSERT_EQ(output->SetEncodeDuration(durationMs), S_OK);
        }
        ASSERT_EQ(output->SetOutputUrl(toUtf16(url).c_str()), S_OK);
    }

    void feed(int width, int height, double fps, int frames, int first = 0)
    {
        // Each stamp is worked out from the frame index and not by adding up a rounded step, so
        // rounding errors do not pile up. At 25 fps the stamps are 0, 40, 80 ms; at 30 fps they
        // would be 0, 33, 67, 100.
        for (int i = first; i < first + frames; ++i) {
            const auto p = picture(width, height, i);
            ASSERT_EQ(output->EncodePixels(p.data(), width, height, std::llround(i * 1000.0 / fps)), 0);
        }
    }

    std::string dir;
    COutput* output = nullptr;
    CVirtualSource* source = nullptr;
    CFileRender* file = nullptr;
};

} // namespace

TEST(OutputParams, SettersStoreWhatTheEncoderCanTakeAndRefuseTheRest)
{
    struct Case {
        int width, height;
        double fps;
        int kbps;
        HRESULT result;
        int storedWidth, storedHeight;
    };
    // Odd sizes are rounded down to even ones: 1921x1081 is stored as 1920x1080. The upper limit
    // applies to the size as given, so 4097 is refused although rounding would bring it to 4096. A
    // width of 1 would round to 0. NAN has its own row because every ordered comparison with it is
    // false, so a plain "fps <= 0" test would let it through.
    const Case cases[] = {
        {1921, 1081, 25.0, 2500, S_OK, 1920, 1080},
        {4096, 4096, 60.0, 2500, S_OK, 4096, 4096},
        {4097, 1080, 25.0, 2500, E_FAIL, 0, 0},
        {1920, 4098, 25.0, 2500, E_FAIL, 0, 0},
        {1, 1080, 25.0, 2500, E_FAIL, 0, 0},
        {-640, 480, 25.0, 2500, E_FAIL, 0, 0},
        {640, 480, 0.0, 2500, E_FAIL, 0, 0},
        {640, 480, -25.0, 2500, E_FAIL, 0, 0},
        {640, 480, NAN, 2500, E_FAIL, 0, 0},
        {640, 480, 1000.0, 2500, E_FAIL, 0, 0},
        {640, 480, 25.0, -1, E_FAIL, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.fps);
        // A new output for each case, so a refused setting reads back as the initial 0 and not as
        // a value left by the case before.
        auto* o = new COutput(nullptr);
        EXPECT_EQ(o->SetVideoEncodeParam(0, c.width, c.height, c.fps, c.kbps), c.result);
        // Setters fill pending parameters; activeParams() is read after ApplyChanges has taken
        // them over.
        o->ApplyChanges();
        EXPECT_EQ(o->activeParams().width, c.storedWidth);
        EXPECT_EQ(o->activeParams().height, c.storedHeight);
        o->Release();
    }

    struct AudioCase {
        int channels, rate, kbps;
        HRESULT result;
        int storedChannels;
    };
    // -1 and 0 channels both become stereo, while 6 is kept as given. A rate of 0 has no such
    // default and is refused.
    const AudioCase audio[] = {
        {-1, 44100, 128, S_OK, 2}, {0, 48000, 128, S_OK, 2}, {6, 48000, 128, S_OK, 6},
        {2, 0, 128, E_FAIL, 0},    {2, -44100, 128, E_FAIL, 0}, {2, 1000000, 128, E_FAIL, 0},
        {64, 44100, 128, E_FAIL, 0}, {2, 44100, -5, E_FAIL, 0},
    };
    for (const AudioCase& c : audio) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.rate);
        auto* o = new COutput(nullptr);
        EXPECT_EQ(o->SetAudioEncodeParam(1, c.channels, -1, c.rate, c.kbps), c.result);
        o->ApplyChanges();
        EXPECT_EQ(o->activeParams().channels, c.storedChannels);
        o->Release();
    }
}

TEST(OutputParams, StreamUrlIsMadeOnceAndStartNeedsAnInput)
{
    auto* o = new COutput(nullptr);
    BSTR first = nullptr, second = nullptr;
    ASSERT_EQ(o->GetStreamUrl(u"127.0.0.1", &first), S_OK);
    ASSERT_EQ(o->GetStreamUrl(u"127.0.0.1", &second), S_OK);
    const std::string a = toUtf8(first);
    EXPECT_EQ(a, toUtf8(second));
    EXPECT_EQ(a.rfind("tcp://127.0.0.1:", 0), 0u) << a;
    EXPECT_GT(std::atoi(a.c_str() + 16), 0);
    PellumarFreeString(first);
    PellumarFreeString(second);
    // Neither a video nor an audio input.
    EXPECT_EQ(o->Start(), 1);
    // The refused start returned 1, which is positive: callers have to compare with S_OK, since a
    // test for negative values would miss it.
    EXPECT_FALSE(o->IsRunning());
    o->Release();
}

TEST_F(OutputTest, Mp4FileCarriesH264AndMp3WithTheFedPicturesAndLength)
{
    const int w = 320, h = 240, frames = 50;
    const double fps = 25;
    const std::string path = dir + "/out.mp4";
    // 60 seconds is far beyond the two seconds of sound sent below, so no frame is refused for its
    // time.
    configure(path, w, h, fps, true, 60000);
    ASSERT_EQ(output->Start(), S_OK);
    ASSERT_TRUE(output->IsRunning());
    // Two seconds of sound in 1024-sample frames alongside the pictures.
    for (int i = 0, at = 0; at < 2000; ++i) {
        AVFrame* s = sound(1024, 44100);
        EXPECT_GE(output->SendAudio(output->audioTrack(), s, at), 0);
        // The frame stays the caller's after SendAudio, so it is freed here whatever the call
        // returned.
        av_frame_free(&s);
        // The time comes from the total sample count, so cutting to whole milliseconds does not
        // add up: 23, 46, 69 and so on. The frame at 1996 ms is the last one sent, which makes 87
        // frames.
        at = static_cast<int>((i + 1) * 1024 * 1000LL / 44100);
    }
    feed(w, h, fps, frames);
    ASSERT_EQ(output->Stop(), S_OK);

    const std::string video = probe(path, "-select_streams v:0 -show_entries stream=codec_name,width,height,duration");
    EXPECT_TRUE(has(video, "codec_name=h264")) << video;
    EXPECT_TRUE(has(video, "width=320")) << video;
    EXPECT_TRUE(has(video, "height=240")) << video;
    // 50 frames at 25 fps last 2 seconds; one frame, 0.04 s, is allowed either way.
    EXPECT_NEAR(value(video, "duration"), frames / fps, 1 / fps) << video;
    const std::string audio = probe(path, "-select_streams a:0 -show_entries stream=codec_name");
    EXPECT_TRUE(has(audio, "codec_name=mp3")) << audio;
    // -count_frames decodes the stream, so this counts pictures that can really be decoded and not
    // a figure from the file's header.
    const std::string count = probe(path, "-select_streams v:0 -count_frames -show_entries stream=nb_read_frames");
    EXPECT_TRUE(has(count, "nb_read_frames=50")) << count;

    // Frame 30 decoded back matches the picture fed for it.
    const std::string raw = dir + "/frame.raw";
    // The filter counts frames from 0, as feed() does, so n = 30 is picture(w, h, 30). The comma
    // is escaped because a bare one would end the filter.
    run("ffmpeg -v error -y -i '" + path + "' -vf 'select=eq(n\\,30)' -frames:v 1 -f rawvideo -pix_fmt bgra '" + raw +
        "'");
    std::FILE* f = std::fopen(raw.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<std::uint8_t> decoded(static_cast<std::size_t>(w) * h * 4);
    ASSERT_EQ(std::fread(decoded.data(), 1, decoded.size(), f), decoded.size());
    std::fclose(f);
    const auto fed = picture(w, h, 30);
    double squares = 0;
    // Alpha is 255 in every fed pixel and would only water down the error, so it is skipped; the
    // mean is then taken over three bytes of every four.
    for (std::size_t i = 0; i < fed.size(); ++i)
        if (i % 4 != 3)
            squares += (double(fed[i]) - decoded[i]) * (double(fed[i]) - decoded[i]);
    const double mse = squares / (fed.size() / 4 * 3);
    // The floor of 1e-9 avoids dividing by zero when the pictures are identical. The limit of 28
    // dB corresponds to a mean squared error of about 103, or roughly 10 levels per channel value.
    const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
    EXPECT_GT(psnr, 28.0) << "mse " << mse;
    // A different picture is far off: the check tells frames apart.
    const auto other = picture(w, h, 10);
    // Frames 10 and 30 have the block in the same column, since both leave 10 when divided by 20.
    // What separates them is the third channel, shifted by 20 * 4 = 80 levels.
    double otherSquares = 0;
    for (std::size_t i = 0; i < other.size(); ++i)
        if (i % 4 != 3)
            otherSquares += (double(other[i]) - decoded[i]) * (double(other[i]) - decoded[i]);
    EXPECT_GT(otherSquares, squares * 4);
}

// The pictures the output encodes are the ones the ffmpeg program encodes
// from the same BGRA pictures with the same encoder settings: every video
// packet is the same, so the conversion to YUV 4:2:0 gives the scaler's
// values (a colour or chroma row off by one level changes the packets).
TEST_F(OutputTest, EncodedPacketsAreThoseOfTheFfmpegProgramFromTheSamePictures)
{
    const int frames = 30;
    const double fps = 25;
    struct Size {
        int width, height;
    };
    for (const Size s : {Size{320, 240}, Size{1280, 720}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        auto* o = new COutput(nullptr);
        const std::string tag = std::to_string(s.width);
        const std::string ours = dir + "/ours" + tag + ".mp4", theirs = dir + "/theirs" + tag + ".mp4";
        const std::string raw = dir + "/pictures" + tag + ".bgra";
        PointRect region{{0, 0}, {double(s.width), 0}, {0, double(s.height)}, {double(s.width), double(s.height)}};
        o->SetVideoInput(source, &region);
        ASSERT_EQ(o->SetVideoEncodeParam(0, s.width, s.height, fps, 4000), S_OK);
        o->SetOutputUrl(toUtf16(ours).c_str());
        ASSERT_EQ(o->Start(), S_OK);
        // The same bytes go to the encoder and into this file, so both encodes start from
        // identical pictures.
        std::FILE* f = std::fopen(raw.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < frames; ++i) {
            const auto p = picture(s.width, s.height, i);
            ASSERT_EQ(o->EncodePixels(p.data(), s.width, s.height, std::llround(i * 1000.0 / fps)), 0);
            ASSERT_EQ(std::fwrite(p.data(), 1, p.size(), f), p.size());
        }
        // Closed before ffmpeg reads it, so that no picture is left in the stdio buffer.
        std::fclose(f);
        o->Stop();
        o->Release();
        // These options have to follow the engine's encoder settings: a change there needs the
        // same change here, or the packets differ. The bit rate is the 4000 given above times
        // 1024, and -r 25 matches the 40 ms stamps.
        run("ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt bgra -s " + std::to_string(s.width) + "x" +
            std::to_string(s.height) + " -r 25 -i '" + raw +
            "' -sws_flags neighbor -pix_fmt yuv420p -c:v libx264 -preset superfast -tune zerolatency -profile:v main "
            "-bf 0 -g 100 -b:v 4096000 '" + theirs + "'");
        // The checksum of each video packet, its last field.
        const std::string sums = " -map 0:v -c copy -f framemd5 - 2>/dev/null | grep -v '^#' | sed 's/.*, *//'";
        // With -c copy the packets are hashed as stored, without decoding. The sed keeps what
        // follows the last comma, so time stamps and sizes are not compared.
        const std::string a = run("ffmpeg -nostdin -v error -i '" + ours + "'" + sums);
        const std::string b = run("ffmpeg -nostdin -v error -i '" + theirs + "'" + sums);
        // The count guards the comparison below: if both commands failed, two empty strings would
        // be equal.
        EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), frames) << a;
        EXPECT_EQ(a, b);
    }
}

TEST_F(OutputTest, CaptureStampsThatDoNotAdvanceAreDroppedAndJumpsBackContinueTheTimeLine)
{
    struct Case {
        const char* name;
        std::vector<std::int64_t> stamps;
        std::string packetTimes; // pts_time of the packets written
    };
    // Times count from the first stamp. In the first case the second 1040 and the step back of 40
    // ms to 1000 are dropped, and 2000 lands at 1.0 s. In the second, falling from 5040 to 1000 is
    // taken as a jump, so the picture is kept and placed one frame interval, 40 ms, after the last
    // one.
    const Case cases[] = {
        {"repeat-and-step-back", {1000, 1040, 1040, 1000, 2000}, "0.000000,0.040000,1.000000,"},
        {"loop", {5000, 5040, 1000}, "0.000000,0.040000,0.080000,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* o = new COutput(nullptr);
        const std::string path = dir + "/" + c.name + ".mp4";
        PointRect region{};
        o->SetVideoInput(source, &region);
        o->SetVideoEncodeParam(0, 64, 64, 25.0, 500);
        o->SetOutputUrl(toUtf16(path).c_str());
        ASSERT_EQ(o->Start(), S_OK);
        int n = 0;
        for (std::int64_t t : c.stamps) {
            const auto p = picture(64, 64, n++);
            // A dropped picture also returns 0, so drops can be seen only in the packet times read
            // back below.
            ASSERT_EQ(o->EncodePixels(p.data(), 64, 64, t), 0);
        }
        o->Stop();
        o->Release();
        // ffprobe prints one time per line and tr turns every line break into a comma, which is
        // why the expected strings end in one.
        std::string times = run("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 '" +
                                path + "' | tr '\\n' ','");
        EXPECT_EQ(times, c.packetTimes);
    }
}

TEST_F(OutputTest, SoundGapsAboveOneSecondAreFilledWithSilenceAndSoundPastTheDurationIsRefused)
{
    struct Case {
        int gapMs;
        bool filled;
    };
    // The limit is strict: a gap of exactly 1000 ms is left alone and 1001 ms is filled. The
    // filled case comes first, as the packet counts are compared by index at the end.
    const Case cases[] = {{1001, true}, {1000, false}};
    int packets[2] = {};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(cases[k].gapMs);
        auto* o = new COutput(nullptr);
        const std::string path = dir + "/gap" + std::to_string(k) + ".mp4";
        o->SetAudioInput(file);
        o->SetAudioEncodeParam(1, 2, 16, 44100, 128);
        o->SetEncodeDuration(10000);
        o->SetOutputUrl(toUtf16(path).c_str());
        ASSERT_EQ(o->Start(), S_OK);
        // 4410 samples at 44100 Hz. After the frame at 0 the next is due at 100 ms, so the second
        // call arrives at 1101 or 1100 ms.
        AVFrame* s = sound(4410, 44100); // 100 ms
        EXPECT_EQ(o->SendAudio(o->audioTrack(), s, 0), 0);
        // Expected next at 100 ms; this one comes gap ms later.
        EXPECT_EQ(o->SendAudio(o->audioTrack(), s, 100 + cases[k].gapMs), 0);
        // At or past the encode duration nothing is sent.
        EXPECT_EQ(o->SendAudio(o->audioTrack(), s, 10000), AVERROR_EOF);
        av_frame_free(&s);
        o->Stop();
        o->Release();
        packets[k] = static_cast<int>(
            value(probe(path, "-select_streams a:0 -count_packets -show_entries stream=nb_read_packets"),
                  "nb_read_packets"));
    }
    // A second of silence is about 38 MP3 frames of 1152 samples.
    EXPECT_GT(packets[0] - packets[1], 30) << packets[0] << " " << packets[1];
    // Also catches a failed probe, whose -1 would otherwise make the difference above look larger.
    EXPECT_GT(packets[1], 0);
}

TEST_F(OutputTest, WithoutEncodeDurationEverySoundIsRefused)
{
    configure(dir + "/silent.mp4", 64, 64, 25, true, 0);
    ASSERT_EQ(output->Start(), S_OK);
    AVFrame* s = sound(1024, 44100);
    // A duration of 0 does not mean unlimited: time 0 is already at the end, so even the first
    // frame gets AVERROR_EOF.
    EXPECT_EQ(output->SendAudio(output->audioTrack(), s, 0), AVERROR_EOF);
    EXPECT_EQ(output->SendAudio(output->audioTrack(), s, 500), AVERROR_EOF);
    av_frame_free(&s);
}

TEST_F(OutputTest, TcpStreamIsServedToOneReceiverAtATimeAsMpegTs)
{
    BSTR url = nullptr;
    ASSERT_EQ(output->GetStreamUrl(u"127.0.0.1", &url), S_OK);
    const std::string address = toUtf8(url);
    PellumarFreeString(url);
    configure(address, 320, 240, 25, false);
    ASSERT_EQ(output->Start(), S_OK);
    // Pictures keep coming; without a receiver the feeder waits, as the render thread's captures would.
    std::atomic<bool> done{false};
    // Runs on its own thread because EncodePixels may block while no receiver is connected, and
    // the test thread has to act as the receiver meanwhile. A negative result ends the loop, which
    // lets Stop free a feeder that is still waiting inside the call.
    auto feeder = std::async(std::launch::async, [&] {
        for (int n = 0; !done.load(); ++n) {
            const auto p = picture(320, 240, n);
            if (output->EncodePixels(p.data(), 320, 240, n * 40) < 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // A receiver reads and goes away; the output waits for the next one by itself.
    // Like a player, a receiver tries again while the output is between two listens.
    for (int receiver = 0; receiver < 2; ++receiver) {
        SCOPED_TRACE(receiver);
        std::string info;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!has(info, "codec_name=h264") && std::chrono::steady_clock::now() < until) {
            // Each probe is one receiver: it connects, reads enough to identify the stream and
            // disconnects. The timeout is in microseconds, so 10 seconds.
            info = probe(address + "?timeout=10000000",
                         "-select_streams v:0 -show_entries stream=codec_name,width,height:format=format_name");
            if (!has(info, "codec_name=h264"))
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        EXPECT_TRUE(has(info, "codec_name=h264")) << info;
        EXPECT_TRUE(has(info, "width=320")) << info;
        EXPECT_TRUE(has(info, "format_name=mpegts")) << info;
        // A receiver that leaves must not end the output, or the second round would have nothing
        // to connect to.
        EXPECT_TRUE(output->IsRunning());
    }
    done.store(true);
    // Stop ends the feeder's wait for a receiver too.
    EXPECT_EQ(output->Stop(), S_OK);
    // The feeder uses the output, so it must have finished before TearDown releases it.
    ASSERT_EQ(feeder.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST_F(OutputTest, StopReturnsWhileTheTcpStreamStillWaitsForItsReceiver)
{
    BSTR url = nullptr;
    ASSERT_EQ(output->GetStreamUrl(u"127.0.0.1", &url), S_OK);
    const std::string address = toUtf8(url);
    PellumarFreeString(url);
    configure(address, 320, 240, 25, false);
    ASSERT_EQ(output->Start(), S_OK);
    // Enough pictures to fill every queue on the way; the feeder blocks then.
    auto feeder = std::async(std::launch::async, [&] {
        for (int n = 0; n < 40; ++n) {
            const auto p = picture(320, 240, n);
            if (output->EncodePixels(p.data(), 320, 240, n * 40) < 0)
                break;
        }
    });
    // Gives the feeder time to fill the queues and block, so that Stop meets a waiting output and
    // not one that has just started.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Stop runs on another thread so that the time it takes can be limited from here.
    auto stop = std::async(std::launch::async, [&] { return output->Stop(); });
    ASSERT_EQ(stop.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(stop.get(), S_OK);
    ASSERT_EQ(feeder.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST_F(OutputTest, RtmpOutputFailsToStartWhenTheServerRefuses)
{
    // A port nobody listens on: the connection fails and so does the start.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Port 0 in the zeroed address let the system pick a free port; getsockname tells which one.
    // After the close nothing listens there, so a connection is refused.
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const int closedPort = ntohs(a.sin_port);
    close(fd);
    configure("rtmp://127.0.0.1:" + std::to_string(closedPort) + "/live/test", 64, 64, 25, false);
    // An RTMP output connects within Start, so a refusal shows in its result. The TCP output, by
    // contrast, starts with S_OK before any receiver is there.
    EXPECT_EQ(output->Start(), 1);
    EXPECT_FALSE(output->IsRunning());
}

TEST_F(OutputTest, RtmpOutputPublishesToALocalServer)
{
    // A local RTMP server on the standard port, when one runs.
    const int probeFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(1935);
    // A trial connection decides whether the test runs or is skipped.
    const bool serverRuns = connect(probeFd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    close(probeFd);
    if (!serverRuns)
        GTEST_SKIP() << "no RTMP server listens on 127.0.0.1:1935; publishing is not exercised";
    configure("rtmp://127.0.0.1/live/ostrevane-test", 64, 64, 25, false);
    ASSERT_EQ(output->Start(), S_OK);
    feed(64, 64, 25, 50);
    EXPECT_TRUE(output->IsRunning());
}

TEST_F(OutputTest, FileThatCannotGrowEndsTheOutputWithAnErrorAndStaysPlayable)
{
    Notes notes;
    NotifyQueue::instance().setCallback(&notes);
    const std::string path = dir + "/full.mp4";
    configure(path, 320, 240, 25, false);
    // The file system is "full" for this process beyond 600 kB.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so the process may raise it again afterwards. With SIGXFSZ
    // ignored, a write beyond 614400 bytes fails with an error the output can report; by default
    // the signal would end the process.
    small.rlim_cur = 600 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ASSERT_EQ(output->Start(), S_OK);
    // Pictures with some noise: their packets reach the limit within a few seconds of video.
    int n = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (output->IsRunning() && std::chrono::steady_clock::now() < deadline) {
        auto p = picture(320, 240, n);
        // The mask 0x1F flips at most the low five bits, so a value moves by no more than 31
        // levels. The frame number enters the hash, so the noise changes from picture to picture
        // and is costly to encode.
        for (std::size_t i = 0; i < p.size(); ++i)
            p[i] ^= static_cast<std::uint8_t>(((i * 2654435761u + n * 40503u) >> 13) & 0x1F);
        // The result is not looked at: the loop ends when the output itself stops running, or at
        // the deadline.
        output->EncodePixels(p.data(), 320, 240, n * 40);
        ++n;
    }
    // The limit covers every file this process writes, so it is lifted as soon as the loop ends.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(output->IsRunning());
    EXPECT_LT(output->failure(), 0);
    output->Stop();
    // The notification is delivered on the queue's worker.
    bool ended = false;
    // Waits up to 500 * 10 ms = 5 seconds. The inner block gives up the lock before sleeping, so
    // the worker can add its record in the meantime.
    for (int i = 0; i < 500 && !ended; ++i) {
        {
            std::lock_guard<std::mutex> lock(notes.mutex);
            for (const auto& r : notes.records)
                ended |= r.category == kNotifyEncoding && r.code == kNotifyEncodeFinished && r.value < 0;
        }
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The callback is a local object, so it is taken off the queue before it goes out of scope.
    NotifyQueue::instance().setCallback(nullptr);
    // The queue's worker is joined before the process ends.
    NotifyQueue::shutdown();
    EXPECT_TRUE(ended);
    // What was written up to the failure plays.
    const std::string count = probe(path, "-select_streams v:0 -count_frames -show_entries stream=codec_name,nb_read_frames");
    EXPECT_TRUE(has(count, "codec_name=h264")) << count;
    // A missing count reads as -1 and fails here too.
    EXPECT_GT(value(count, "nb_read_frames"), 10) << count;
}

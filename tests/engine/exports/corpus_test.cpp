// A corpus of common media, made by the ffmpeg program at test time, played
// one file at a time by a host that links only the engine library: every file
// reaches its play state and shows its colour patch (or, when broken, fails
// with the open-failed notification), and the engine closes cleanly. The
// clips of every colour range and matrix are also drawn smaller, at their own
// size, larger and at half their size, each against ffmpeg's own decode.
#include "engine/include/pellumar.h"
#include "tests/engine/exports/exportskit.h"
#include "media_env.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace pellumar;
using namespace std::chrono_literals;

namespace {

// The colour every picture of the corpus shows. It survives an 8-bit round
// trip through BT.601 and BT.709 at studio and full range exactly, and comes
// out far off (more than 12 levels) through the wrong matrix or range.
constexpr int kRed = 216, kGreen = 44, kBlue = 104;
constexpr int kTolerance = 4;

enum class Kind { Video, Picture, Audio, Broken };

struct Case {
    const char* name; // file name in the media folder; also names the test case
    Kind kind;
    int width, height; // source picture size (0 for audio and broken files)
    std::string args;  // ffmpeg arguments (or a shell command when shell is set)
    bool shell = false;
};

const std::string kFF = "ffmpeg -nostdin -hide_banner -loglevel error -y ";

std::string colour(int w, int h, double seconds = 2, int rate = 25)
{
    std::ostringstream s;
    s << "-f lavfi -i color=c=0xD82C68:size=" << w << "x" << h << ":rate=" << rate << ":duration=" << seconds << " ";
    return s.str();
}

std::string clip(const std::string& codec) { return colour(160, 120) + "-vf format=rgb24 " + codec; }

std::string tone(double seconds, int frequency = 440)
{
    std::ostringstream s;
    s << "-f lavfi -i sine=frequency=" << frequency << ":duration=" << seconds << " ";
    return s.str();
}

const std::string kX264 = "-c:v libx264 -qp 0 -pix_fmt yuv420p ";

std::vector<Case> corpus()
{
    std::vector<Case> c = {
        {"h264_yuv420p.mp4", Kind::Video, 160, 120, clip(kX264)},
        {"h264_yuvj420p.mp4", Kind::Video, 160, 120, clip("-c:v libx264 -qp 0 -pix_fmt yuvj420p")},
        {"h264_bt709.mp4", Kind::Video, 160, 120,
         colour(160, 120) + "-vf format=rgb24,scale=out_color_matrix=bt709:out_range=tv " + kX264
             + "-colorspace bt709 -color_primaries bt709 -color_trc bt709"},
        {"hevc_8bit.mp4", Kind::Video, 160, 120,
         clip("-c:v libx265 -x265-params log-level=error:lossless=1 -pix_fmt yuv420p -tag:v hvc1")},
        {"hevc_10bit.mkv", Kind::Video, 160, 120,
         clip("-c:v libx265 -x265-params log-level=error:lossless=1 -pix_fmt yuv420p10le")},
        {"vp9.webm", Kind::Video, 160, 120,
         clip("-c:v libvpx-vp9 -lossless 1 -deadline realtime -cpu-used 8 -pix_fmt yuv420p")},
        {"av1.mkv", Kind::Video, 160, 120, clip("-c:v libaom-av1 -cpu-used 8 -crf 0 -pix_fmt yuv420p")},
        {"mpeg2.ts", Kind::Video, 160, 120, clip("-c:v mpeg2video -q:v 1 -qmin 1 -f mpegts")},
        {"prores.mov", Kind::Video, 160, 120, clip("-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le")},
        {"prores4444.mov", Kind::Video, 160, 120,
         colour(160, 120) + "-vf format=rgba -c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le"},
        {"mjpeg.avi", Kind::Video, 160, 120, clip("-c:v mjpeg -q:v 1 -qmin 1 -pix_fmt yuvj422p")},
        {"dnxhr.mov", Kind::Video, 256, 144,
         colour(256, 144) + "-vf format=rgb24,scale=out_color_matrix=bt709 -c:v dnxhd -profile:v dnxhr_hq "
                            "-pix_fmt yuv422p"},
        {"odd_161x121.webm", Kind::Video, 161, 121,
         colour(160, 120) + "-vf format=rgb24,scale=161:121 -c:v libvpx-vp9 -lossless 1 -deadline realtime "
                            "-cpu-used 8 -pix_fmt yuv420p"},
        {"animated.gif", Kind::Video, 96, 72,
         colour(96, 72, 1, 10) + "-f lavfi -i color=c=white:size=8x8:rate=10:duration=1 -filter_complex "
                                 "\"[0][1]overlay=x=n*8:y=0,split[a][b];[a]palettegen[p];[b][p]paletteuse\""},
        {"two_audio_tracks.mkv", Kind::Video, 160, 120,
         colour(160, 120) + tone(2) + tone(2, 880) + "-map 0 -map 1 -map 2 -vf format=rgb24 " + kX264 + "-c:a aac"},
        {"no_duration.mkv", Kind::Video, 160, 120,
         kFF + clip(kX264) + "-f matroska pipe:1 > {out}", true},
        {"raw_stream.h264", Kind::Video, 160, 120, clip(kX264) + "-f h264"},
        {"truncated.mp4", Kind::Video, 160, 120,
         kFF + colour(160, 120, 4) + "-vf format=rgb24 " + kX264
             + "-movflags +faststart {out}.whole.mp4 && head -c $(( $(stat -c %s {out}.whole.mp4) * 2 / 3 )) "
               "{out}.whole.mp4 > {out} && rm {out}.whole.mp4",
         true},
        {"alpha.png", Kind::Picture, 96, 72,
         colour(64, 48, 1) + "-vf format=rgba,pad=96:72:16:12:color=black@0 -frames:v 1"},
        {"opaque.png", Kind::Picture, 64, 48, colour(64, 48, 1) + "-vf format=rgb24 -frames:v 1"},
        {"picture.jpg", Kind::Picture, 64, 48, colour(64, 48, 1) + "-vf format=rgb24 -q:v 1 -frames:v 1"},
        {"picture.bmp", Kind::Picture, 64, 48, colour(64, 48, 1) + "-vf format=bgr24 -frames:v 1"},
        {"picture.tiff", Kind::Picture, 64, 48, colour(64, 48, 1) + "-vf format=rgb24 -frames:v 1"},
        {"picture.webp", Kind::Picture, 64, 48,
         colour(64, 48, 1) + "-vf format=rgb24 -c:v libwebp -lossless 1 -frames:v 1"},
        {"tone.mp3", Kind::Audio, 0, 0, tone(2) + "-c:a libmp3lame -b:a 64k"},
        {"tone.wav", Kind::Audio, 0, 0, tone(2) + "-c:a pcm_s16le"},
        {"tone.flac", Kind::Audio, 0, 0, tone(2) + "-c:a flac"},
        {"tone.opus", Kind::Audio, 0, 0, tone(2) + "-c:a libopus -b:a 32k"},
        {"zero_bytes.mp4", Kind::Broken, 0, 0, ": > {out}", true},
        {"text.mp4", Kind::Broken, 0, 0, "echo 'This is a note, not a video.' > {out}", true},
    };
    return c;
}

// Test names and failure messages name the file.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Host final : public IVideoPlayerCallback {
public:
    bool OnRenderEffectEvent(IOstrevaneRenderItem*, std::int64_t, void*) override { return true; }
    void OnNotify(EngineNotification* n) override
    {
        std::lock_guard lock(mutex_);
        if (n && n->category == kNotifyFile)
            fileCodes_.push_back(static_cast<int>(n->code));
    }
    void OnMemoryImageRequest(void*, MemoryImageRequest*, int) override {}
    void OnMessage(int, const char16_t*) override {}

    // Notifications of an earlier case's files are not this case's.
    void forget()
    {
        std::lock_guard lock(mutex_);
        fileCodes_.clear();
    }
    bool sawFileCode(int code)
    {
        std::lock_guard lock(mutex_);
        for (int c : fileCodes_)
            if (c == code)
                return true;
        return false;
    }
    std::string fileCodes()
    {
        std::lock_guard lock(mutex_);
        std::string s;
        for (int c : fileCodes_)
            s += std::to_string(c) + " ";
        return s;
    }

private:
    std::mutex mutex_;
    std::vector<int> fileCodes_;
};

struct Rgb {
    int r = -1, g = -1, b = -1;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

bool near(const Rgb& c, int r, int g, int b)
{
    return std::abs(c.r - r) <= kTolerance && std::abs(c.g - g) <= kTolerance && std::abs(c.b - b) <= kTolerance;
}

constexpr int kWidth = 320, kHeight = 240;

// The window's last presented picture at three points: the centre, a point
// inside the patch off the centre, and the top-left corner.
struct Sampled {
    Rgb centre, inner, corner;
    bool present = false;
};

Sampled sample(HWND window)
{
    Sampled s;
    std::int32_t w = 0, h = 0;
    const std::int32_t needed = PellumarReadWindowPixels(window, nullptr, 0, &w, &h);
    if (needed <= 0)
        return s;
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(needed));
    if (PellumarReadWindowPixels(window, bgra.data(), needed, &w, &h) <= 0 || w != kWidth || h != kHeight)
        return s;
    auto at = [&](int x, int y) {
        const std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * w + x) * 4];
        return Rgb{p[2], p[1], p[0]};
    };
    s.centre = at(kWidth / 2, kHeight / 2);
    s.inner = at(kWidth * 3 / 8, kHeight * 5 / 8);
    s.corner = at(4, kHeight - 4);
    s.present = true;
    return s;
}

template <class F> bool waitFor(F&& done, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// A window of kWidth x kHeight showing a canvas of that size; one file
// placed on the canvas in a program. The engine lives as long as the process
// and may notify until it ends: so does the host.
class Scene {
public:
    Host& host = *hostObject();
    IVideoPlayerCOM* p = nullptr;
    HWND window = 0;
    IOstrevaneRenderTarget* screen = nullptr;
    IOstrevaneRenderTarget* canvas = nullptr;
    IOstrevaneRenderItem* show = nullptr;
    IOstrevaneFile* file = nullptr;
    IOstrevaneRenderItem* item = nullptr;
    IOstrevaneProgram* program = nullptr;

    static Host* hostObject()
    {
        static Host* const host = new Host;
        return host;
    }

    // Opens the file and places its source picture (sw x sh) on dest of the canvas.
    void open(const std::string& name, double sw, double sh, const PointRect& dest)
    {
        host.forget();
        p = GetVideoPlayerInstance();
        ASSERT_NE(p, nullptr);
        IVideoPlayerEx* ex = nullptr;
        ASSERT_EQ(p->QueryInterface(IID_IVideoPlayerEx, reinterpret_cast<void**>(&ex)), S_OK);
        ex->SetCallback(&host);
        ex->Release();
        ASSERT_EQ(p->SetFPS(25), S_OK);
        ASSERT_EQ(p->SetAdapter(0), S_OK);

        window = PellumarCreateOffscreenWindow(kWidth, kHeight);
        ASSERT_EQ(p->CreateRenderTarget(&screen), S_OK);
        screen->BindWindow(window);
        screen->SetBackColor(0xFF000000);
        ASSERT_EQ(p->CreateRenderTarget(&canvas), S_OK);
        canvas->BindCanvas();
        canvas->SetCanvasSize(kWidth, kHeight);
        canvas->SetBackColor(0xFF000000);
        ASSERT_EQ(p->CreateRenderItem(&show), S_OK);
        show->SetPlacement(canvas, rect(0, 0, kWidth, kHeight), screen, rect(0, 0, kWidth, kHeight));

        ASSERT_EQ(p->CreateFileW(&file), S_OK);
        ASSERT_EQ(file->OpenFile(wide(mediatest::mediaPath(name)).c_str()), S_OK);
        ASSERT_EQ(p->CreateRenderItem(&item), S_OK);
        item->SetPlacement(file, rect(0, 0, sw, sh), canvas, dest);
        ASSERT_EQ(p->CreateProgram(&program), S_OK);
        ASSERT_EQ(program->AddRenderItem(item), S_OK);
    }

    // Waits for the program to load and plays it; false when it did not load.
    bool play()
    {
        std::int32_t loaded = 0;
        const bool ready = waitFor([&] { return program->IsLoaded(&loaded) == S_OK && loaded == 1; }, 20s);
        std::int64_t at = 0;
        if (!ready || p->GetAlignedTime(10, &at) != S_OK || program->Play(at) != S_OK)
            return false;
        return true;
    }

    bool playing()
    {
        std::int32_t status = 0;
        file->GetPlayStatus(&status);
        return status == kStatusPlaying || host.sawFileCode(kStatusPlaying);
    }

    ~Scene()
    {
        if (!p)
            return;
        if (program)
            p->RemoveProgram(program);
        if (item)
            p->RemoveRenderItem(item);
        if (show)
            p->RemoveRenderItem(show);
        if (file)
            p->RemoveFile(file);
        if (canvas)
            p->RemoveRenderTarget(canvas);
        if (screen)
            p->RemoveRenderTarget(screen);
        release(program);
        release(item);
        release(show);
        release(file);
        release(canvas);
        release(screen);
        EXPECT_EQ(p->Close(), S_OK);
        p->Release();
        if (window)
            PellumarDestroyOffscreenWindow(window);
    }
};

class Corpus : public ::testing::TestWithParam<Case> {};

TEST_P(Corpus, PlaysThroughTheExports)
{
    const Case& c = GetParam();
    Scene scene;
    const double sw = c.width > 0 ? c.width : kWidth, sh = c.height > 0 ? c.height : kHeight;
    scene.open(c.name, sw, sh, rect(0, 0, kWidth, kHeight));
    if (HasFatalFailure())
        return;
    Host& host = scene.host;
    IOstrevaneFile* file = scene.file;

    if (c.kind == Kind::Broken) {
        EXPECT_TRUE(waitFor([&] { return host.sawFileCode(kStatusOpenFailed); }, 20s))
            << "the open-failed notification; file notifications: " << host.fileCodes();
        std::int32_t status = 0;
        file->GetPlayStatus(&status);
        EXPECT_EQ(status, kStatusOpenFailed);
    } else {
        std::int32_t loaded = 0;
        EXPECT_TRUE(waitFor([&] { return scene.program->IsLoaded(&loaded) == S_OK && loaded == 1; }, 20s))
            << "file notifications: " << host.fileCodes();
        std::int64_t at = 0;
        ASSERT_EQ(scene.p->GetAlignedTime(10, &at), S_OK);
        ASSERT_EQ(scene.program->Play(at), S_OK);

        bool playing = false;
        Sampled last;
        auto done = [&] {
            playing = playing || scene.playing();
            if (c.kind == Kind::Audio)
                return playing;
            const Sampled s = sample(scene.window);
            if (s.present)
                last = s;
            return playing && s.present && near(s.centre, kRed, kGreen, kBlue) && near(s.inner, kRed, kGreen, kBlue);
        };
        EXPECT_TRUE(waitFor(done, 20s)) << "file notifications: " << host.fileCodes();
        EXPECT_TRUE(playing) << "the file reaches its play state";
        if (c.kind != Kind::Audio) {
            ASSERT_TRUE(last.present) << "a picture was presented";
            EXPECT_TRUE(near(last.centre, kRed, kGreen, kBlue)) << "centre " << last.centre;
            EXPECT_TRUE(near(last.inner, kRed, kGreen, kBlue)) << "inside the patch " << last.inner;
            // Only the transparent border of the picture with alpha lets the black canvas through.
            if (std::string(c.name) == "alpha.png") {
                EXPECT_TRUE(near(last.corner, 0, 0, 0)) << "transparent corner " << last.corner;
            }
        }
    }
}

// ---------------------------------------------------------------- colour range x matrix x drawn size

// Clips of four patches, one colour each: the corpus colour, a blue, a light
// and a dark grey (the ends of the range show a wrong range most). Through a
// wrong matrix or range one of them comes out well over four levels off.
constexpr int kClipWidth = 160, kClipHeight = 120;

std::string patches()
{
    std::ostringstream s;
    s << "-f lavfi -i color=c=0xD82C68:size=80x60:rate=25:duration=2 "
      << "-f lavfi -i color=c=0x3266CB:size=80x60:rate=25:duration=2 "
      << "-f lavfi -i color=c=0xC8C8C8:size=80x60:rate=25:duration=2 "
      << "-f lavfi -i color=c=0x282828:size=80x60:rate=25:duration=2 "
      << "-filter_complex \"[0][1]hstack[t];[2][3]hstack[b];[t][b]vstack,format=rgb24";
    return s.str();
}

struct RangeClip {
    const char* name;
    const char* what;
    std::string args;
};

std::vector<RangeClip> rangeClips()
{
    const std::string lossless = "-c:v libx264 -qp 0 ";
    return {
        {"patches_bt601_studio.mp4", "BT.601 studio range",
         patches() + ",scale=out_color_matrix=bt601:out_range=tv\" " + lossless
             + "-pix_fmt yuv420p -colorspace smpte170m -color_range tv"},
        {"patches_bt601_full.mp4", "BT.601 full range (yuvj420p)",
         patches() + ",scale=out_color_matrix=bt601:out_range=pc\" " + lossless
             + "-pix_fmt yuvj420p -colorspace smpte170m -color_range pc"},
        {"patches_bt709_studio.mp4", "BT.709 studio range",
         patches() + ",scale=out_color_matrix=bt709:out_range=tv\" " + lossless
             + "-pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv"},
        {"patches_bt709_full.mp4", "BT.709 full range (yuvj420p)",
         patches() + ",scale=out_color_matrix=bt709:out_range=pc\" " + lossless
             + "-pix_fmt yuvj420p -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range pc"},
        {"patches_mjpeg_full.avi", "MJPEG 4:2:2 full range",
         patches() + ",scale=out_color_matrix=bt601:out_range=pc\" -c:v mjpeg -q:v 1 -qmin 1 -pix_fmt yuvj422p"},
    };
}

struct DrawnSizeCase {
    RangeClip clip;
    const char* size;   // smaller, same, larger, halved
    int width, height;  // drawn size on the canvas
};

void PrintTo(const DrawnSizeCase& c, std::ostream* os) { *os << c.clip.name << " drawn " << c.size; }

std::vector<DrawnSizeCase> drawnSizeCases()
{
    const struct {
        const char* name;
        int width, height;
    } sizes[] = {{"smaller", 120, 90}, {"same", kClipWidth, kClipHeight}, {"larger", 240, 180},
                 {"halved", kClipWidth / 2, kClipHeight / 2}};
    std::vector<DrawnSizeCase> cases;
    for (const RangeClip& clip : rangeClips())
        for (const auto& size : sizes)
            cases.push_back({clip, size.name, size.width, size.height});
    return cases;
}

// ffmpeg's own decode of the clip's first picture: the colour at the centre of each patch.
std::vector<Rgb> ffmpegPatches(const std::string& name)
{
    const std::string rgb = mediatest::capture("ffmpeg -nostdin -hide_banner -loglevel error -i '"
                                               + mediatest::mediaPath(name)
                                               + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    std::vector<Rgb> out;
    if (rgb.size() != static_cast<std::size_t>(kClipWidth) * kClipHeight * 3)
        return out;
    for (const auto& [px, py] : {std::pair{40, 30}, {120, 30}, {40, 90}, {120, 90}}) {
        const auto* c = reinterpret_cast<const std::uint8_t*>(&rgb[(static_cast<std::size_t>(py) * kClipWidth + px) * 3]);
        out.push_back(Rgb{c[0], c[1], c[2]});
    }
    return out;
}

// The window's colours at the centres of the four patches of a clip drawn at
// (x, y) with the size given; empty before a picture of the window's size.
std::vector<Rgb> windowPatches(HWND window, int x, int y, int width, int height)
{
    std::int32_t w = 0, h = 0;
    const std::int32_t needed = PellumarReadWindowPixels(window, nullptr, 0, &w, &h);
    if (needed <= 0)
        return {};
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(needed));
    if (PellumarReadWindowPixels(window, bgra.data(), needed, &w, &h) <= 0 || w != kWidth || h != kHeight)
        return {};
    std::vector<Rgb> out;
    for (const auto& [fx, fy] : {std::pair{1, 1}, {3, 1}, {1, 3}, {3, 3}}) {
        const int px = x + width * fx / 4, py = y + height * fy / 4;
        const std::uint8_t* c = &bgra[(static_cast<std::size_t>(py) * w + px) * 4];
        out.push_back(Rgb{c[2], c[1], c[0]});
    }
    return out;
}

class DrawnSizes : public ::testing::TestWithParam<DrawnSizeCase> {};

TEST_P(DrawnSizes, MatchFfmpegsOwnDecode)
{
    const DrawnSizeCase& c = GetParam();
    SCOPED_TRACE(c.clip.what);
    const std::vector<Rgb> want = ffmpegPatches(c.clip.name);
    ASSERT_EQ(want.size(), 4u) << "ffmpeg decodes the clip";
    // Placed at odd canvas pixels: nothing about the picture is on an even grid.
    const int x = 17, y = 11;
    Scene scene;
    scene.open(c.clip.name, kClipWidth, kClipHeight, rect(x, y, x + c.width, y + c.height));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(scene.play()) << "file notifications: " << scene.host.fileCodes();
    std::vector<Rgb> got;
    auto matches = [&] {
        got = windowPatches(scene.window, x, y, c.width, c.height);
        if (got.size() != want.size())
            return false;
        for (std::size_t i = 0; i < got.size(); ++i)
            if (!near(got[i], want[i].r, want[i].g, want[i].b))
                return false;
        return true;
    };
    EXPECT_TRUE(waitFor([&] { return scene.playing() && matches(); }, 20s));
    // A plainly drawn picture comes scaled from the decoder once the first
    // draws told it the size: the pictures a second in are checked too.
    std::int64_t position = 0;
    EXPECT_TRUE(waitFor([&] { return scene.file->GetCurrentPosition(&position) == S_OK && position >= 1000; }, 20s))
        << "position " << position;
    matches();
    ASSERT_EQ(got.size(), want.size()) << "a picture was presented";
    const char* patch[] = {"corpus red", "blue", "light grey", "dark grey"};
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(near(got[i], want[i].r, want[i].g, want[i].b))
            << patch[i] << ": " << got[i] << ", ffmpeg decodes " << want[i];
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Media, Corpus, ::testing::ValuesIn(corpus()), caseName);

std::string drawnSizeName(const ::testing::TestParamInfo<DrawnSizeCase>& info)
{
    std::string name = std::string(info.param.clip.name) + "_" + info.param.size;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(RangeAndMatrix, DrawnSizes, ::testing::ValuesIn(drawnSizeCases()), drawnSizeName);

} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The GL driver is unloaded when the engine closes its display. Kept loaded,
    // the leak checker can name it in its reports (its own caches are suppressed).
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
    ::testing::InitGoogleTest(&argc, argv);
    std::vector<mediatest::MediaFile> files;
    for (const Case& c : corpus())
        files.push_back({c.name, c.args, c.shell});
    for (const RangeClip& c : rangeClips())
        files.push_back({c.name, c.args, false});
    ::testing::AddGlobalTestEnvironment(mediatest::makeMediaEnvironment(std::move(files)));
    return RUN_ALL_TESTS();
}

// A host that links only the engine library plays a program of a video file
// and a picture on a headless canvas and reads back the composed frames.
#include "engine/include/pellumar.h"
#include "media_env.h"
#include "windowpicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace pellumar;
using namespace std::chrono_literals;

namespace {

// Keeps the code of each program notification, so that the test can check afterwards what the
// engine reported. The mutex lets OnNotify and codes() run on different threads.
class Host final : public IVideoPlayerCallback {
public:
    bool OnRenderEffectEvent(IOstrevaneRenderItem*, std::int64_t, void*) override { return true; }
    void OnNotify(EngineNotification* n) override
    {
        std::lock_guard lock(mutex);
        if (n && n->category == kNotifyProgram)
            programCodes.push_back(static_cast<int>(n->code));
    }
    void OnMemoryImageRequest(void*, MemoryImageRequest*, int) override {}
    void OnMessage(int, const char16_t*) override {}

    // Returns a copy made under the lock, so the caller can search it while later notifications
    // still append to the original.
    std::vector<int> codes()
    {
        std::lock_guard lock(mutex);
        return programCodes;
    }

    std::mutex mutex;
    std::vector<int> programCodes;
};

// The corners go row by row, not round the outline: rect(320, 0, 640, 240) gives (320,0), (640,0),
// (320,240), (640,240).
PointRect rect(double x0, double y0, double x1, double y1) { return PointRect{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}; }

// Turns each byte into one UTF-16 unit without decoding UTF-8, so the paths passed in must be
// ASCII.
std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

using mediatest::counterOf;
using Picture = mediatest::WindowPicture;

Picture read(HWND window) { return mediatest::readWindow(window); }

// Takes the pointer by reference to null it, so a second call on the same variable does nothing.
template <class T> void release(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

TEST(PlaybackHost, ProgramOfAVideoAndAPicturePlaysAtAnAlignedTime)
{
    Host host;
    IVideoPlayerCOM* p = GetVideoPlayerInstance();
    ASSERT_NE(p, nullptr);
    IVideoPlayerEx* ex = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IVideoPlayerEx, reinterpret_cast<void**>(&ex)), S_OK);
    ex->SetCallback(&host);
    // Gives back only the reference that QueryInterface added; p still holds its own.
    ex->Release();
    ASSERT_EQ(p->SetFPS(25), S_OK);
    ASSERT_EQ(p->SetAdapter(0), S_OK);

    // A window showing a 640 x 240 canvas: the video on its left half, the picture on its right.
    HWND window = PellumarCreateOffscreenWindow(640, 240);
    IOstrevaneRenderTarget* screen = nullptr;
    IOstrevaneRenderTarget* canvas = nullptr;
    ASSERT_EQ(p->CreateRenderTarget(&screen), S_OK);
    screen->BindWindow(window);
    screen->SetBackColor(0xFF000000);
    ASSERT_EQ(p->CreateRenderTarget(&canvas), S_OK);
    canvas->BindCanvas();
    canvas->SetCanvasSize(640, 240);
    canvas->SetBackColor(0xFF000000);
    IOstrevaneRenderItem* show = nullptr;
    ASSERT_EQ(p->CreateRenderItem(&show), S_OK);
    // Shows the canvas at its own size, so a pixel position in the window is the same position on
    // the canvas.
    show->SetPlacement(canvas, rect(0, 0, 640, 240), screen, rect(0, 0, 640, 240));

    IOstrevaneFile* video = nullptr;
    IOstrevaneFile* picture = nullptr;
    ASSERT_EQ(p->CreateFileW(&video), S_OK);
    ASSERT_EQ(p->CreateFileW(&picture), S_OK);
    ASSERT_EQ(video->OpenFile(wide(mediatest::mediaPath("counter.mp4")).c_str()), S_OK);
    ASSERT_EQ(picture->OpenFile(wide(mediatest::mediaPath("red.png")).c_str()), S_OK);
    EXPECT_EQ(picture->OpenFile(u"/no/such/picture.png"), E_FAIL) << "a missing local file fails at once";
    // Opened again after the failed attempt, so that the item below shows red.png whatever that
    // attempt left behind.
    ASSERT_EQ(picture->OpenFile(wide(mediatest::mediaPath("red.png")).c_str()), S_OK);

    IOstrevaneRenderItem* left = nullptr;
    IOstrevaneRenderItem* right = nullptr;
    ASSERT_EQ(p->CreateRenderItem(&left), S_OK);
    ASSERT_EQ(p->CreateRenderItem(&right), S_OK);
    left->SetPlacement(video, rect(0, 0, 320, 240), canvas, rect(0, 0, 320, 240));
    // Stretches the 64 x 48 picture fivefold to 320 x 240. Its centre lands at (480, 120), the
    // point sampled for red below.
    right->SetPlacement(picture, rect(0, 0, 64, 48), canvas, rect(320, 0, 640, 240));
    IOstrevaneProgram* program = nullptr;
    ASSERT_EQ(p->CreateProgram(&program), S_OK);
    ASSERT_EQ(program->AddRenderItem(left), S_OK);
    ASSERT_EQ(program->AddRenderItem(right), S_OK);

    // Both files open as soon as the program shows them.
    std::int32_t loaded = 0;
    // Waits at most 500 times 10 ms, about five seconds. The check after the loop tells loading
    // from running out of tries.
    for (int i = 0; i < 500 && loaded != 1; ++i) {
        std::this_thread::sleep_for(10ms);
        ASSERT_EQ(program->IsLoaded(&loaded), S_OK);
    }
    ASSERT_EQ(loaded, 1);

    std::int64_t at = 0;
    ASSERT_EQ(p->GetAlignedTime(10, &at), S_OK);
    ASSERT_EQ(program->Play(at), S_OK);

    // The composed frames: the counter advances with the video, the picture stays.
    std::vector<int> seen;
    bool red = false;
    // A generous limit: at 25 frames a second the counter reaches 40 after 1.6 seconds of video,
    // well inside its 100 frames.
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until && (seen.empty() || seen.back() < 40)) {
        const Picture pic = read(window);
        const int n = counterOf(pic, 640, 240);
        // A negative count is skipped as no reading. Red is therefore sampled only from pictures
        // that also show the counter, which proves both items are in one composed frame.
        if (n >= 0) {
            // Reading about every 20 ms can meet the same 40 ms frame twice, so a repeated number
            // is stored once.
            if (seen.empty() || n != seen.back())
                seen.push_back(n);
            const std::uint8_t* px = pic.at(480, 120);
            // The bytes lie in the order blue, green, red. The margins allow for colours that are
            // not exact, and one red sample is enough.
            red = red || (px[2] > 200 && px[1] < 40 && px[0] < 40);
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_GE(seen.back(), 40) << "the video plays on";
    EXPECT_GE(seen.size(), 10u) << "the picture changes with the video";
    // Numbers may be skipped when reading is slow, but must not go back. With repeats dropped
    // above, sorted here means strictly rising.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(red) << "the picture item is composed beside the video";
    std::int32_t status = 0;
    video->GetPlayStatus(&status);
    EXPECT_EQ(status, kStatusPlaying);
    const std::vector<int> codes = host.codes();
    // The playing status must also have arrived through the callback, not just be there when asked
    // for.
    EXPECT_NE(std::find(codes.begin(), codes.end(), static_cast<int>(kStatusPlaying)), codes.end());

    // Users go before what they use: the program, then its items, then the files and targets. The
    // Remove calls take the objects from the player; release() then drops the test's own
    // references.
    p->RemoveProgram(program);
    for (IOstrevaneRenderItem* i : {left, right, show})
        p->RemoveRenderItem(i);
    p->RemoveFile(video);
    p->RemoveFile(picture);
    p->RemoveRenderTarget(canvas);
    p->RemoveRenderTarget(screen);
    release(program);
    release(left);
    release(right);
    release(show);
    release(video);
    release(picture);
    release(canvas);
    release(screen);
    p->Close();
    p->Release();
    // Destroyed last, because the screen target was bound to this window.
    PellumarDestroyOffscreenWindow(window);
}

} // namespace

int main(int argc, char** argv)
{
    // Set before a test can start the engine, so that SDL opens its dummy audio driver and no
    // sound device is needed; the 1 replaces a value already set.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // Draws the frame number in binary as eight columns 40 pixels wide, lowest bit on the left,
    // bright for 1 and dark for 0. Frame 5 (binary 101) lights columns 0 and 2. Four seconds at 25
    // frames a second give 0 to 99, which fits in eight bits. The commas are escaped because a
    // bare one would end the filter.
    const std::string counter = "-f lavfi -i color=c=black:size=320x240:rate=25:duration=4"
                                " -vf 'geq=lum=if(bitand(N\\,pow(2\\,floor(X/40)))\\,235\\,16):cb=128:cr=128'"
                                " -c:v libx264 -g 25 -pix_fmt yuv420p";
    ::testing::AddGlobalTestEnvironment(mediatest::makeMediaEnvironment({
        {"counter.mp4", counter},
        {"red.png", "-f lavfi -i color=c=red:size=64x48 -frames:v 1"},
    }));
    return RUN_ALL_TESTS();
}

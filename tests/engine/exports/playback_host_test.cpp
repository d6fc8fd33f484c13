// A host that links only the engine library plays a program of a video file
// and a picture on a headless canvas and reads back the composed frames.
#include "engine/include/pellumar.h"
#include "tests/engine/exports/exportskit.h"
#include "media_env.h"
#include "windowpicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace pellumar;
using namespace std::chrono_literals;

namespace {

// Collects the codes of program notifications so that a test can check them after playback. The
// other callbacks do nothing, and the render effect event is simply answered with true. The test
// hands the engine a plain pointer to a Host on its stack, so the object has to live until the
// player is closed.
class Host final : public IVideoPlayerCallback {
public:
    bool OnRenderEffectEvent(IOstrevaneRenderItem*, std::int64_t, void*) override { return true; }
    void OnNotify(EngineNotification* n) override
    {
        // The mutex guards programCodes, which is appended to here and read in codes(), so a
        // notification may come from another thread than the test's.
        std::lock_guard lock(mutex);
        // A null notification is ignored, as is one of another category, so the list holds program
        // codes in order of arrival.
        if (n && n->category == kNotifyProgram)
            programCodes.push_back(static_cast<int>(n->code));
    }
    void OnMemoryImageRequest(void*, MemoryImageRequest*, int) override {}
    void OnMessage(int, const char16_t*) override {}

    // Returns a copy made under the lock, so the caller can search it while further notifications
    // arrive.
    std::vector<int> codes()
    {
        std::lock_guard lock(mutex);
        return programCodes;
    }

    std::mutex mutex;
    std::vector<int> programCodes;
};

using mediatest::counterOf;
using Picture = mediatest::WindowPicture;

Picture read(HWND window) { return mediatest::readWindow(window); }

TEST(PlaybackHost, ProgramOfAVideoAndAPicturePlaysAtAnAlignedTime)
{
    Host host;
    IVideoPlayerCOM* p = GetVideoPlayerInstance();
    ASSERT_NE(p, nullptr);
    IVideoPlayerEx* ex = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IVideoPlayerEx, reinterpret_cast<void**>(&ex)), S_OK);
    ex->SetCallback(&host);
    // The reference gained from QueryInterface is given back at once; p keeps its own until the
    // end of the test.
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
    // The canvas is copied to the window at its own size, so canvas coordinates are also window
    // coordinates when the frames are read back.
    show->SetPlacement(canvas, rect(0, 0, 640, 240), screen, rect(0, 0, 640, 240));

    IOstrevaneFile* video = nullptr;
    IOstrevaneFile* picture = nullptr;
    ASSERT_EQ(p->CreateFileW(&video), S_OK);
    ASSERT_EQ(p->CreateFileW(&picture), S_OK);
    ASSERT_EQ(video->OpenFile(wide(mediatest::mediaPath("counter.mp4")).c_str()), S_OK);
    ASSERT_EQ(picture->OpenFile(wide(mediatest::mediaPath("red.png")).c_str()), S_OK);
    EXPECT_EQ(picture->OpenFile(u"/no/such/picture.png"), E_FAIL) << "a missing local file fails at once";
    // The failed open above used the same file object, so the picture is named again before an
    // item shows it.
    ASSERT_EQ(picture->OpenFile(wide(mediatest::mediaPath("red.png")).c_str()), S_OK);

    IOstrevaneRenderItem* left = nullptr;
    IOstrevaneRenderItem* right = nullptr;
    ASSERT_EQ(p->CreateRenderItem(&left), S_OK);
    ASSERT_EQ(p->CreateRenderItem(&right), S_OK);
    left->SetPlacement(video, rect(0, 0, 320, 240), canvas, rect(0, 0, 320, 240));
    // The 64 x 48 picture is stretched five times each way to fill the 320 x 240 right half, x 320
    // to 640.
    right->SetPlacement(picture, rect(0, 0, 64, 48), canvas, rect(320, 0, 640, 240));
    IOstrevaneProgram* program = nullptr;
    ASSERT_EQ(p->CreateProgram(&program), S_OK);
    ASSERT_EQ(program->AddRenderItem(left), S_OK);
    ASSERT_EQ(program->AddRenderItem(right), S_OK);

    // Both files open as soon as the program shows them.
    std::int32_t loaded = 0;
    // Polls for at most 500 x 10 ms, about 5 s, and stops as soon as the program reports 1.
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
    const auto until = std::chrono::steady_clock::now() + 20s;
    // Ends once frame 40 has been seen, 1.6 s into the 4 s video at 25 fps; the 20 s limit only
    // bounds a run that never gets there.
    while (std::chrono::steady_clock::now() < until && (seen.empty() || seen.back() < 40)) {
        const Picture pic = read(window);
        const int n = counterOf(pic, 640, 240);
        // A negative number means that no counter could be read from this image, so neither the
        // counter nor the colour is taken from it.
        if (n >= 0) {
            // Only changes are stored. Sampling every 20 ms meets a 40 ms frame about twice, so 7,
            // 7, 8, 8 is kept as 7, 8.
            if (seen.empty() || n != seen.back())
                seen.push_back(n);
            // The point (480, 120) is the centre of the right half. Bytes 0 to 2 are blue, green
            // and red, so a high px[2] with low px[1] and px[0] means red.
            const std::uint8_t* px = pic.at(480, 120);
            red = red || (px[2] > 200 && px[1] < 40 && px[0] < 40);
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_GE(seen.back(), 40) << "the video plays on";
    // Ten different values are enough, because slow sampling may miss frames on the way to 40.
    EXPECT_GE(seen.size(), 10u) << "the picture changes with the video";
    // A frame shown out of order, such as 12 after 13, would break the sorting.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(red) << "the picture item is composed beside the video";
    std::int32_t status = 0;
    video->GetPlayStatus(&status);
    EXPECT_EQ(status, kStatusPlaying);
    const std::vector<int> codes = host.codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), static_cast<int>(kStatusPlaying)), codes.end());

    // Taken down from the user to the used: the program, its items, the files, then the targets.
    // Then the references are released and the player closed, and the window goes last because the
    // screen target is bound to it.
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
    PellumarDestroyOffscreenWindow(window);
}

// The engine with one 640 x 240 window showing a video file through a program.
struct OneFileScene {
    IVideoPlayerCOM* p = nullptr;
    HWND window = 0;
    IOstrevaneRenderTarget* screen = nullptr;
    IOstrevaneRenderItem* item = nullptr;
    IOstrevaneProgram* program = nullptr;
    IOstrevaneFile* file = nullptr;

    // Results are not checked here, since ASSERT macros cannot be used in a constructor; a test
    // calls loaded() first to learn whether the scene came up.
    explicit OneFileScene(const std::string& media)
    {
        p = GetVideoPlayerInstance();
        p->SetFPS(25);
        p->SetAdapter(0);
        window = PellumarCreateOffscreenWindow(640, 240);
        p->CreateRenderTarget(&screen);
        screen->BindWindow(window);
        p->CreateFileW(&file);
        file->OpenFile(wide(mediatest::mediaPath(media)).c_str());
        p->CreateRenderItem(&item);
        // The 320 x 240 video is stretched to twice its width to fill the window.
        item->SetPlacement(file, rect(0, 0, 320, 240), screen, rect(0, 0, 640, 240));
        p->CreateProgram(&program);
        program->AddRenderItem(item);
    }
    ~OneFileScene()
    {
        // A test may already have removed and released the program, item or file, so each is
        // removed only if its pointer is still set. The screen stays with the scene throughout.
        if (program)
            p->RemoveProgram(program);
        if (item)
            p->RemoveRenderItem(item);
        if (file)
            p->RemoveFile(file);
        p->RemoveRenderTarget(screen);
        release(program);
        release(item);
        release(file);
        release(screen);
        p->Close();
        p->Release();
        PellumarDestroyOffscreenWindow(window);
    }
    // Waits up to about 5 s for the program to report itself loaded and returns false if it does
    // not.
    bool loaded()
    {
        std::int32_t done = 0;
        for (int i = 0; i < 500 && done != 1; ++i) {
            std::this_thread::sleep_for(10ms);
            program->IsLoaded(&done);
        }
        return done == 1;
    }
};

// The threads of this process by name.
std::map<std::string, int> threadsByName()
{
    std::map<std::string, int> names;
    std::error_code ec;
    // Each entry of this directory is one thread. With the error code passed, a directory that
    // cannot be opened gives an empty map instead of an exception.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread can end between the listing and this read; it then yields no name and is not
        // counted.
        if (std::getline(comm, name))
            ++names[name];
    }
    return names;
}

// Waits until the demuxing threads are one of each (or 5 s passed); the last count.
std::map<std::string, int> settledSourceThreads()
{
    std::map<std::string, int> mine;
    for (int i = 0; i < 250; ++i) {
        const auto all = threadsByName();
        mine.clear();
        // A name without threads is stored as 0, so the map has the same three keys every time and
        // can be compared whole with the expected one.
        for (const char* name : {"Reader", "CVideoDecoder", "CAudioDecoder"})
            mine[name] = all.count(name) ? all.at(name) : 0;
        // Returns on the first match, so a surplus thread that starts later goes unnoticed;
        // callers that expect one pause before calling.
        if (mine["Reader"] == 1 && mine["CVideoDecoder"] == 1 && mine["CAudioDecoder"] == 1)
            break;
        std::this_thread::sleep_for(20ms);
    }
    return mine;
}

TEST(PlaybackHost, OpeningAgainLeavesOneReaderAndOneDecoderPerStream)
{
    OneFileScene scene("counter-sound.mp4");
    ASSERT_TRUE(scene.loaded());
    const std::map<std::string, int> one{{"CAudioDecoder", 1}, {"CVideoDecoder", 1}, {"Reader", 1}};
    EXPECT_EQ(settledSourceThreads(), one);

    // Open on an open file: it stays open on what it has.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(scene.file->Open(0), S_OK) << "call " << i;
    // Gives a wrongly started second reader or decoder time to appear, as the count below would
    // otherwise match at once.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(settledSourceThreads(), one);
    EXPECT_EQ(scene.file->IsOpened(), S_OK);

    // Another file named: the open source is closed before the new one opens.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(scene.file->OpenFile(wide(mediatest::mediaPath("counter-sound.mp4")).c_str()), S_OK);
        EXPECT_EQ(scene.file->Open(0), S_OK) << "call " << i;
    }
    ASSERT_TRUE(scene.loaded());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(settledSourceThreads(), one);
}

TEST(PlaybackHost, RemovedFileReleasesItsWaitingCallers)
{
    OneFileScene scene("counter.mp4");
    ASSERT_TRUE(scene.loaded());
    // Nothing shows the file any more: only the engine's list of files serves its calls.
    scene.p->RemoveProgram(scene.program);
    scene.p->RemoveRenderItem(scene.item);
    release(scene.program);
    release(scene.item);
    std::int32_t loaded = -1;
    ASSERT_EQ(scene.file->IsLoaded(&loaded), S_OK) << "a listed file answers";

    // A host thread keeps asking while the file is removed.
    std::atomic<bool> removed{false};
    // The loop ends only on a failed call with the flag set; a failure before the removal does not
    // end it.
    auto asking = std::async(std::launch::async, [&] {
        for (;;) {
            std::int32_t answer = 0;
            if (scene.file->IsLoaded(&answer) != S_OK && removed.load())
                return;
        }
    });
    std::this_thread::sleep_for(100ms);
    // Set before RemoveFile, so that a call failing during the removal already ends the loop.
    removed.store(true);
    ASSERT_EQ(scene.p->RemoveFile(scene.file), S_OK);
    // 120 ms is three frame periods at the scene's 25 fps.
    EXPECT_EQ(asking.wait_for(120ms), std::future_status::ready) << "the waiting call returns within a tick";

    const auto before = std::chrono::steady_clock::now();
    EXPECT_NE(scene.file->IsLoaded(&loaded), S_OK);
    // 40 ms is one frame period at 25 fps, so a call that waited for a whole frame would fail
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 40ms) << "later waiting calls return at once";
    EXPECT_EQ(scene.file->Play(0), S_FALSE) << "a removed file takes no calls";
    release(scene.file);
    // The future of std::async blocks in its destructor until the thread ends, so returning with a
    // stuck caller would hang the run. _Exit leaves without running destructors.
    if (asking.wait_for(5s) != std::future_status::ready)
        std::_Exit(1); // a caller hangs for good: the process cannot end normally
}

} // namespace

int main(int argc, char** argv)
{
    // Set before any test starts the engine, so that SDL plays sound without an audio device; the
    // 1 replaces a value already in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // Draws the frame number N as eight bars of 40 pixels, bar k white when bit k of N is set.
    // Frame 40 is 32 + 8, so bars 3 and 5 are white. The 100 frames fit in eight bits. The
    // backslashes keep ffmpeg from taking the commas as filter separators. The sound file puts its
    // sine input before this text, because both inputs must precede the output options.
    const std::string counter = "-f lavfi -i color=c=black:size=320x240:rate=25:duration=4"
                                " -vf 'geq=lum=if(bitand(N\\,pow(2\\,floor(X/40)))\\,235\\,16):cb=128:cr=128'"
                                " -c:v libx264 -g 25 -pix_fmt yuv420p";
    ::testing::AddGlobalTestEnvironment(mediatest::makeMediaEnvironment({
        {"counter.mp4", counter},
        {"red.png", "-f lavfi -i color=c=red:size=64x48 -frames:v 1"},
        {"counter-sound.mp4", "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=4 " + counter
                                  + " -c:a aac -ac 2 -shortest"},
    }));
    // The media environment is set up in here, before the first test runs.
    return RUN_ALL_TESTS();
}

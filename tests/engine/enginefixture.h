// The running engine driven through its player object as the main program
// drives it: targets on off-screen windows, canvases, render items, files.
#pragma once

#include "engine/include/pellumar.h"
#include "engine/base/thread.h"
#include "tests/engine/exports/exportskit.h"
#include "engine/playrecords.h"
#include "tests/engine/media/media_env.h"
#include "tests/engine/media/windowpicture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace outputtest {

using namespace pellumar;
using namespace std::chrono_literals;

// Waits (with a hang guard only) until the condition holds.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds guard = 60s)
{
    // The deadline is on the steady clock, so a change of the system time neither shortens nor
    // stretches the wait.
    const auto until = std::chrono::steady_clock::now() + guard;
    while (!condition()) {
        // The deadline is looked at only after the condition has failed: one that already holds
        // returns without sleeping, and it gets a last try after the final sleep. A condition that
        // itself takes long can overrun the guard.
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A picture as BGRA rows.
struct Image {
    int width = 0, height = 0;
    std::string bgra;
    // Four bytes a pixel without row padding: in a picture 320 wide, (2, 1) starts at byte (320 +
    // 2) * 4 = 1288. The caller keeps x and y inside the picture.
    const std::uint8_t* at(int x, int y) const
    {
        return reinterpret_cast<const std::uint8_t*>(bgra.data()) + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

// Decodes the first (or the given) picture of a file with ffmpeg.
inline Image decodePicture(const std::string& path, int width, int height, const std::string& select = "")
{
    Image img;
    img.width = width;
    img.height = height;
    // select comes after the input, so ffmpeg reads it as output options. Nothing scales here, so
    // width and height must be the picture's own size.
    img.bgra = mediatest::capture("ffmpeg -nostdin -hide_banner -loglevel error -i '" + path + "' " + select
                                  + " -frames:v 1 -f rawvideo -pix_fmt bgra -");
    // A failed decode or another size gives a different byte count (320 x 180 needs 230400) and is
    // reported as a 0 x 0 picture.
    if (img.bgra.size() != static_cast<std::size_t>(width) * height * 4)
        img.width = img.height = 0;
    return img;
}

// "WxH" of the first video stream as ffprobe reads it.
inline std::string probeSize(const std::string& path)
{
    std::string s = mediatest::capture("ffprobe -v error -select_streams v:0 -show_entries stream=width,height "
                                       "-of csv=s=x:p=0 '" + path + "'");
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// p points at blue, green, red in that order; alpha is not compared, and a difference equal to the
// tolerance still passes.
inline bool near(const std::uint8_t* p, int r, int g, int b, int tolerance)
{
    return std::abs(p[2] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[0] - b) <= tolerance;
}

// Kept apart from engine() so that ReleaseEngine can ask whether the engine runs without starting
// it.
inline bool& engineStarted()
{
    static bool started = false;
    return started;
}

// The engine runs once per process.
inline IVideoPlayerCOM* engine()
{
    static IVideoPlayerCOM* p = [] {
        engineStarted() = true;
        IVideoPlayerCOM* object = GetVideoPlayerInstance();
        EXPECT_NE(object, nullptr);
        // 25 frames a second make a tick of 40 ms, which the cases' timing limits count on.
        object->SetFPS(25);
        EXPECT_EQ(object->SetAdapter(0), S_OK);
        return object;
    }();
    return p;
}

// Stops and releases the engine at the end of the run when a case started it.
class ReleaseEngine final : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (engineStarted()) {
            engine()->Close();
            engine()->Release();
        }
    }
};

// Cases share the one engine, so each must leave it empty. The makers below record what they
// create, and TearDown removes and releases it; a case uses the pointers without releasing them.
// Frames have no maker: a case that creates one adds it to frames itself.
class EngineScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        p = engine();
        p->Close();
        // Counted after Close, so objects that Close lets go of do not raise the baseline TearDown
        // compares with.
        liveBefore = CBaseObject::liveObjects();
        // mkdtemp writes the final name into this array, so it must be writable; folder then keeps
        // a copy beyond SetUp.
        char pattern[] = "/tmp/ost-output-XXXXXX";
        const char* dir = mkdtemp(pattern);
        ASSERT_NE(dir, nullptr);
        folder = dir;
    }

    IOstrevaneRenderTarget* window(int w, int h)
    {
        HWND hwnd = PellumarCreateOffscreenWindow(w, h);
        // Only windows made here are listed, while targets also holds canvases, so the two indexes
        // can differ.
        windows.push_back(hwnd);
        IOstrevaneRenderTarget* t = target();
        t->BindWindow(hwnd);
        t->SetBackColor(0xFF000000);
        return t;
    }
    IOstrevaneRenderTarget* canvas(int w, int h)
    {
        IOstrevaneRenderTarget* t = target();
        t->BindCanvas();
        t->SetCanvasSize(w, h);
        t->SetBackColor(0xFF000000);
        return t;
    }
    IOstrevaneRenderTarget* target()
    {
        IOstrevaneRenderTarget* t = nullptr;
        EXPECT_EQ(p->CreateRenderTarget(&t), S_OK);
        targets.push_back(t);
        return t;
    }
    // source is measured on object and dest on the target, both as corners: dest rect(80, 60, 160,
    // 120) fills the lower right quarter of a 160 x 120 window.
    IOstrevaneRenderItem* item(IOstrevaneRenderObject* object, PointRect source, IOstrevaneRenderObject* on,
                               PointRect dest)
    {
        IOstrevaneRenderItem* i = nullptr;
        EXPECT_EQ(p->CreateRenderItem(&i), S_OK);
        i->SetPlacement(object, source, on, dest);
        items.push_back(i);
        return i;
    }
    IOstrevaneFile* file(const std::string& name)
    {
        IOstrevaneFile* f = nullptr;
        EXPECT_EQ(p->CreateFileW(&f), S_OK);
        // S_OK does not mean the file is open yet; cases wait for kStatusOpened.
        EXPECT_EQ(f->OpenFile(wide(mediatest::mediaPath(name)).c_str()), S_OK);
        files.push_back(f);
        return f;
    }
    IOstrevaneProgram* program()
    {
        IOstrevaneProgram* g = nullptr;
        EXPECT_EQ(p->CreateProgram(&g), S_OK);
        programs.push_back(g);
        return g;
    }
    // The picture of 320 x 180 playing on a 320 x 180 canvas shown in a window of that size.
    void showStill(const std::string& name)
    {
        screen = window(320, 180);
        wall = canvas(320, 180);
        item(wall, rect(0, 0, 320, 180), screen, rect(0, 0, 320, 180));
        still = file(name);
        item(still, rect(0, 0, 320, 180), wall, rect(0, 0, 320, 180));
        // A failed ASSERT leaves only showStill, and the calling case runs on.
        ASSERT_TRUE(eventually([&] { return status(still) >= kStatusOpened; }));
        ASSERT_EQ(still->Play(0), S_OK);
    }
    template <class M> static int status(M* m)
    {
        // The result code is dropped, so -1 remains when the call writes nothing.
        std::int32_t s = -1;
        m->GetPlayStatus(&s);
        return s;
    }
    template <class M> static std::int64_t position(M* m)
    {
        std::int64_t at = -1;
        m->GetCurrentPosition(&at);
        return at;
    }

    void TearDown() override
    {
        // Programs go before their items, and items before the files, targets and frames they
        // join.
        for (IOstrevaneProgram*& g : programs) {
            p->RemoveProgram(g);
            release(g);
        }
        for (IOstrevaneRenderItem*& i : items) {
            p->RemoveRenderItem(i);
            release(i);
        }
        for (IOstrevaneFile*& f : files) {
            p->RemoveFile(f);
            release(f);
        }
        for (IOstrevaneRenderTarget*& t : targets) {
            p->RemoveRenderTarget(t);
            release(t);
        }
        for (IOstrevaneFrame*& f : frames) {
            p->RemoveFrame(f);
            release(f);
        }
        p->Close();
        // Windows go last, after the targets bound to them are released and the engine is closed.
        for (HWND w : windows)
            PellumarDestroyOffscreenWindow(w);
        // Files are destroyed on their own worker threads, so the count may fall late and is
        // waited for.
        EXPECT_TRUE(eventually([&] { return CBaseObject::liveObjects() <= liveBefore; }));
        // With an error code, a folder that cannot be removed does not throw.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::string out(const std::string& name) const { return folder + "/" + name; }

    IVideoPlayerCOM* p = nullptr;
    std::int32_t liveBefore = 0;
    std::string folder;
    std::vector<HWND> windows;
    std::vector<IOstrevaneRenderTarget*> targets;
    std::vector<IOstrevaneRenderItem*> items;
    std::vector<IOstrevaneFile*> files;
    std::vector<IOstrevaneProgram*> programs;
    std::vector<IOstrevaneFrame*> frames;
    // What showStill made.
    IOstrevaneRenderTarget* screen = nullptr;
    IOstrevaneRenderTarget* wall = nullptr;
    IOstrevaneFile* still = nullptr;
};

} // namespace outputtest

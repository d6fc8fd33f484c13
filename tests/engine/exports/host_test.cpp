// A host of the engine library: it links only the shared library and drives
// the engine through the player object, the way the main program does.
#include "engine/include/pellumar.h"
#include "tests/engine/exports/exportskit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace pellumar;
using namespace std::chrono_literals;

namespace {

// Code units from 0x80 up become '?', so a surrogate pair gives two of them. A null pointer gives
// an empty string.
std::string narrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

// Records what the engine reports. The callbacks run on engine threads while a test reads from its
// own, so the fields below are touched only with the mutex held.
class Host final : public IVideoPlayerCallback {
public:
    bool OnRenderEffectEvent(IOstrevaneRenderItem* item, std::int64_t time, void* block) override
    {
        // The hook is copied under the lock and called after it is let go. A hook may block, as
        // the anti-aliasing test's does, and with the mutex held it would stall the other
        // callbacks and the test thread too.
        std::function<void(IOstrevaneRenderItem*, RenderEffectState*)> hook;
        {
            std::lock_guard lock(mutex);
            ++effectEvents[item];
            EXPECT_EQ(time, -1);
            // Copied before the hook runs, so lastState holds what the engine passed in and not
            // what a hook made of it.
            std::memcpy(&lastState[item], block, sizeof(RenderEffectState));
            hook = effectHook;
        }
        if (hook)
            hook(item, static_cast<RenderEffectState*>(block));
        return true;
    }
    void OnNotify(EngineNotification* n) override
    {
        std::lock_guard lock(mutex);
        // The notification is stored by value, so nothing here depends on the engine's object
        // after the callback returns.
        if (n)
            notifications.push_back(*n);
    }
    void OnMemoryImageRequest(void*, MemoryImageRequest*, int) override {}
    void OnMessage(int code, const char16_t* text) override
    {
        std::lock_guard lock(mutex);
        // Stored as code, colon, text: a line of code 2 begins with "2:", which the trace test
        // looks for.
        messages.push_back(std::to_string(code) + ":" + narrow(text));
    }

    // The number of effect events seen so far for the item. An item without events gets a fresh
    // entry of 0, so the first call for a new item is valid too.
    int events(IOstrevaneRenderItem* item)
    {
        std::lock_guard lock(mutex);
        return effectEvents[item];
    }

    std::mutex mutex;
    // Keyed by address and not cleared between tests. A later item at a reused address would carry
    // on the old count, so callers compare two readings instead of relying on an absolute value.
    std::map<IOstrevaneRenderItem*, int> effectEvents;
    std::map<IOstrevaneRenderItem*, RenderEffectState> lastState;
    // Set and cleared under the mutex. Clearing it does not stop a copy that OnRenderEffectEvent
    // has already taken, so one more call may still be under way afterwards.
    std::function<void(IOstrevaneRenderItem*, RenderEffectState*)> effectHook;
    std::vector<EngineNotification> notifications;
    std::vector<std::string> messages;
};

// Created on first use and not deleted, so the callback object outlives the static destructors and
// the engine can still call it late in the process.
Host& host()
{
    static Host* h = new Host;
    return *h;
}

// The player object with the host's callback registered (the engine is not started yet).
IVideoPlayerCOM* player()
{
    // The initialiser runs once, so the whole process shares one player reference and one callback
    // registration.
    static IVideoPlayerCOM* p = [] {
        IVideoPlayerCOM* object = GetVideoPlayerInstance();
        IVideoPlayerEx* ex = nullptr;
        if (object && object->QueryInterface(IID_IVideoPlayerEx, reinterpret_cast<void**>(&ex)) == S_OK) {
            ex->SetCallback(&host());
            // Gives back only the reference QueryInterface added. The one from
            // GetVideoPlayerInstance stays in p until ReleasePlayer drops it.
            ex->Release();
        }
        return object;
    }();
    return p;
}

// Set once SetAdapter has been called. It keeps started() from calling it a second time, which
// fails, and tells ReleasePlayer whether there is an engine to shut down.
bool g_started = false;

// The player with its engine running. Tests that need frames or answers from the render thread
// begin here; the first of them starts the engine for the rest of the process.
IVideoPlayerCOM* started()
{
    IVideoPlayerCOM* p = player();
    if (!g_started) {
        EXPECT_EQ(p->SetAdapter(0), S_OK);
        g_started = true;
    }
    return p;
}

// Lets the render thread run the queued calls and present the frame that follows them: the
// item's effect event comes once per tick after the scene update, so three more events after
// a Close mean that the ticks which registered objects and took their changes over have presented.
void settle(IVideoPlayerCOM* p, IOstrevaneRenderItem* ticker = nullptr)
{
    // Close serves here as a waiting call: it returns once the render thread has got to it, and
    // the engine goes on running afterwards, so it can be called again and again.
    p->Close();
    if (!ticker) {
        // With no item to count events on, a fixed pause stands in for the ticks, and the second
        // Close waits for the render thread once more.
        std::this_thread::sleep_for(300ms);
        p->Close();
        return;
    }
    // A loaded machine (several sanitizer runs side by side) may take seconds per tick.
    const int start = host().events(ticker);
    // The start count is read after Close, so only later ticks are counted: from a count of 7 the
    // loop waits for 10. The deadline turns a stalled render thread into a failed expectation
    // instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (host().events(ticker) < start + 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    EXPECT_GE(host().events(ticker), start + 3) << "the render thread presented no frame in 30 s";
}

struct Picture {
    std::vector<std::uint8_t> bgra;
    int width = 0, height = 0;

    // ARGB of a pixel; 0 outside the picture (or when nothing was presented).
    std::uint32_t at(int x, int y) const
    {
        // The size check covers dimensions that were reported without enough pixels behind them.
        // In a picture 160 wide, pixel (5, 5) starts at byte (5 * 160 + 5) * 4 = 3220, so at least
        // 3224 bytes are needed.
        if (x < 0 || y < 0 || x >= width || y >= height ||
            bgra.size() < (static_cast<std::size_t>(y) * width + x + 1) * 4)
            return 0;
        const std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
        // The bytes lie in the order blue, green, red, alpha and are packed into 0xAARRGGBB, the
        // form in which the tests write their colours.
        return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    }
};

// Reads the window in two steps: the call without a buffer tells the byte count and the size, the
// second one fills the buffer.
Picture read(HWND window)
{
    Picture pic;
    const std::int32_t needed = PellumarReadWindowPixels(window, nullptr, 0, &pic.width, &pic.height);
    pic.bgra.resize(static_cast<std::size_t>(needed));
    PellumarReadWindowPixels(window, pic.bgra.data(), needed, &pic.width, &pic.height);
    return pic;
}

// The colour's channels each within 24 of the expected ones (alpha ignored).
::testing::AssertionResult near(std::uint32_t actual, std::uint32_t expected)
{
    // Shifts 0, 8 and 16 pick blue, green and red; 24, the alpha, is left out. Against 0xFF000080
    // a blue from 104 to 152 passes, since 0x80 is 128.
    for (int shift : {0, 8, 16}) {
        const int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        if (std::abs(a - e) > 24)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

// A canvas of one colour cut into a virtual source of the whole canvas.
struct ColourSource {
    // Both pointers are references owned by this struct. There is no destructor: a test has to
    // call remove() itself, with the player, once it is done with the colour.
    IOstrevaneRenderTarget* canvas = nullptr;
    IOstrevaneVirtualSource* source = nullptr;

    ColourSource(IVideoPlayerCOM* p, std::uint32_t argb)
    {
        p->CreateRenderTarget(&canvas);
        canvas->BindCanvas();
        canvas->SetCanvasSize(16, 16);
        canvas->SetBackColor(argb);
        p->CreateVirtualSource(&source);
        source->SetSource(canvas, rect(0, 0, 16, 16));
    }
    void remove(IVideoPlayerCOM* p)
    {
        // The source goes before the canvas it cuts from. Both are taken out of the engine first,
        // and only then are the test's own references dropped.
        p->RemoveVirtualSource(source);
        p->RemoveRenderTarget(canvas);
        release(source);
        release(canvas);
    }
};

// A window of w x h showing a canvas of the same size, straight or through the window's texture.
struct Stage {
    IVideoPlayerCOM* p;
    HWND window = 0;
    IOstrevaneRenderTarget* screen = nullptr;
    IOstrevaneRenderTarget* canvas = nullptr;
    IOstrevaneRenderItem* show = nullptr;
    // Holds the reference to each item made through item(), show included. Tests use the returned
    // pointers but must not release them, because the destructor does.
    std::vector<IOstrevaneRenderItem*> items;

    Stage(IVideoPlayerCOM* player, int w, int h)
        : p(player)
    {
        window = PellumarCreateOffscreenWindow(w, h);
        p->CreateRenderTarget(&screen);
        screen->BindWindow(window);
        // Only the window gets a back colour. The canvas is left without one, so where nothing is
        // drawn on it the window's colour shows through; the update test relies on that.
        screen->SetBackColor(0xFF000000);
        p->CreateRenderTarget(&canvas);
        canvas->BindCanvas();
        canvas->SetCanvasSize(w, h);
        // Made through item(), so it is the first entry of items. Its events also serve as the
        // ticker that tests hand to settle().
        show = item(canvas, rect(0, 0, w, h), screen, rect(0, 0, w, h));
    }
    // Creates an item, places it and keeps it for clean-up. Frames are placed with an empty source
    // rectangle, since they have no picture to cut from.
    IOstrevaneRenderItem* item(IOstrevaneRenderObject* object, PointRect source, IOstrevaneRenderObject* target,
                               PointRect dest)
    {
        IOstrevaneRenderItem* i = nullptr;
        EXPECT_EQ(p->CreateRenderItem(&i), S_OK);
        i->SetPlacement(object, source, target, dest);
        items.push_back(i);
        return i;
    }
    ~Stage()
    {
        // Items go first because they point at the targets removed below. The loop variable is a
        // reference, so release() clears the vector's own pointer.
        for (IOstrevaneRenderItem*& i : items) {
            p->RemoveRenderItem(i);
            release(i);
        }
        p->RemoveRenderTarget(canvas);
        p->RemoveRenderTarget(screen);
        release(canvas);
        release(screen);
        // The removals are only queued for the render thread. Waiting here lets it take them over
        // before the window it was drawing to is destroyed. The show item is gone by now, so the
        // wait is the one without a ticker.
        settle(p);
        PellumarDestroyOffscreenWindow(window);
    }
};

// The host releases its one reference at the end, which stops the engine's threads.
class ReleasePlayer final : public ::testing::Environment {
public:
    void TearDown() override
    {
        // Runs after the last test. If no test started the engine, there are no threads to stop
        // and the player is left alone.
        if (g_started) {
            player()->Close();
            player()->Release();
        }
    }
};
// Registered while the globals are initialised, before the tests run. GoogleTest takes ownership
// of the environment, so it is not deleted here.
const auto* const g_release = ::testing::AddGlobalTestEnvironment(new ReleasePlayer);

} // namespace

TEST(PlayerObject, OneObjectWithItsInterfaces)
{
    IVideoPlayerCOM* p = player();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetVideoPlayerInstance(), p);

    void* face = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IVideoPlayerEx, &face), S_OK);
    // A successful QueryInterface adds a reference. It is given back at once, so that the single
    // release at the end of the process is really the last.
    static_cast<IVideoPlayerEx*>(face)->Release();
    ASSERT_EQ(p->QueryInterface(IID_IDispatch, &face), S_OK);
    EXPECT_EQ(face, static_cast<void*>(p));
    static_cast<IUnknown*>(face)->Release();
    // The relay face is not reachable, nor anything unknown.
    const IID other = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    EXPECT_EQ(p->QueryInterface(other, &face), E_NOINTERFACE);
    // Face still held the previous pointer, so this shows that a failed query clears the output.
    EXPECT_EQ(face, nullptr);

    EXPECT_EQ(p->RemoveFrame(nullptr), E_NOTIMPL);
    EXPECT_EQ(p->CreateFrame(nullptr), E_FAIL);
    EXPECT_EQ(p->CreateRenderItem(nullptr), E_FAIL);
    EXPECT_EQ(p->RemoveProgram(nullptr), E_FAIL);
    std::int32_t index = 0;
    EXPECT_EQ(p->GetAdapter(nullptr), E_FAIL);
    std::int32_t count = 0;
    EXPECT_EQ(p->GetAdapterCount(&count), S_OK);
    ASSERT_GE(count, 1);
    AdapterInfo info{};
    // Valid indices run from 0 to count - 1; the two calls try the values just outside either end.
    EXPECT_EQ(p->GetAdapterInfo(-1, &info), E_FAIL);
    EXPECT_EQ(p->GetAdapterInfo(count, &info), E_FAIL);
    ASSERT_EQ(p->GetAdapterInfo(0, &info), S_OK);
    EXPECT_GT(info.maxTextureWidth, 0);
    // The strings in the adapter block belong to the caller and go back through the library's own
    // free function.
    PellumarFreeString(info.description);
    PellumarFreeString(info.deviceId);
    (void)index;
}

TEST(PlayerObject, CallsBeforeTheRenderThreadRunsReturnAtOnce)
{
    // Works only while no test has started the engine. It has to stay ahead of the tests that call
    // started(), or it is skipped.
    if (g_started)
        GTEST_SKIP() << "the engine runs already in this process";
    IVideoPlayerCOM* p = player();
    std::int32_t level = 0;
    EXPECT_EQ(p->GetAntiAlias(&level), E_FAIL);
    EXPECT_EQ(p->SetAntiAlias(2), E_FAIL);

    HWND window = PellumarCreateOffscreenWindow(32, 32);
    IOstrevaneRenderTarget* screen = nullptr;
    IOstrevaneProgram* program = nullptr;
    ASSERT_EQ(p->CreateRenderTarget(&screen), S_OK);
    ASSERT_EQ(p->CreateProgram(&program), S_OK);
    screen->BindWindow(window);
    screen->SetBackColor(0xFF0000FF);

    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(p->Close(), S_OK);
    // 77 is a marker: still finding it after the failed call shows that the output is left
    // untouched when nobody answers.
    std::int32_t layer = 77;
    EXPECT_EQ(p->ProgramGetLayer(program, &layer), E_FAIL); // nobody to answer yet
    EXPECT_EQ(layer, 77);
    std::int32_t itemLayer = 0;
    IOstrevaneRenderItem* item = nullptr;
    ASSERT_EQ(p->CreateRenderItem(&item), S_OK);
    EXPECT_EQ(program->GetRenderItemLayer(item, &itemLayer), E_FAIL);
    // The whole stretch since t0 must take under two seconds, so none of the calls in it may sit
    // waiting for a thread that does not run.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);

    // What was queued before the start lands once the render thread runs.
    started();
    settle(p);
    ASSERT_EQ(p->ProgramGetLayer(program, &layer), S_OK);
    EXPECT_EQ(layer, 0);
    bool shown = false;
    // The settle above had no ticker, so the first frame may come later than its pause. Up to 250
    // tries 20 ms apart give it about five seconds more.
    for (int i = 0; i < 250 && !shown; ++i) {
        const Picture pic = read(window);
        shown = pic.width == 32 && near(pic.at(5, 5), 0xFF0000FF);
        if (!shown)
            std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(shown);

    p->RemoveRenderItem(item);
    p->RemoveProgram(program);
    p->RemoveRenderTarget(screen);
    release(item);
    release(program);
    release(screen);
    PellumarDestroyOffscreenWindow(window);
}

TEST(PlayerObject, StartsOnceWithTheRenderThreadNamed)
{
    IVideoPlayerCOM* p = started();
    EXPECT_EQ(p->SetAdapter(0), E_FAIL); // only one start per process
    std::int32_t adapter = -1;
    EXPECT_EQ(p->GetAdapter(&adapter), S_OK);
    EXPECT_EQ(adapter, 0);

    // Looks through the names of this process's threads as Linux lists them. The name has 14
    // characters and so fits the system's limit of 15; a longer one would be cut and not match.
    // Entries without a readable comm file are passed over.
    auto renderThreadListed = [] {
        bool found = false;
        DIR* tasks = opendir("/proc/self/task");
        if (!tasks)
            return false;
        while (dirent* e = readdir(tasks)) {
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == "MainLoopRender")
                found = true;
        }
        closedir(tasks);
        return found;
    };
    // Waiting calls return once the render thread runs them.
    p->Close();
    EXPECT_TRUE(renderThreadListed());

    std::int32_t level = 0;
    EXPECT_EQ(p->GetAntiAlias(&level), S_OK);
    EXPECT_EQ(level, 1);
}

TEST(PlayerObject, AntiAliasingSetWhileTheRenderThreadIsBusyReturnsAtOnceAndIsTakenLater)
{
    // At start the render thread is busy building its device while the host sets the level:
    // the host goes on, and the render thread takes the level when it gets to it.
    IVideoPlayerCOM* p = started();
    Stage stage(p, 32, 32);
    settle(p, stage.show);
    std::int32_t max = 0;
    ASSERT_EQ(p->GetAntiAliasMax(&max), S_OK);
    if (max < 2)
        GTEST_SKIP() << "the device has no multisampling";

    // The render thread is held inside the item's effect event until released.
    std::promise<void> held;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // A promise can be set only once, but the hook runs on each tick. The exchange lets just the
    // first event of the item through, and the shared pointer keeps the flag alive for copies of
    // the hook.
    auto first = std::make_shared<std::atomic<bool>>(true);
    IOstrevaneRenderItem* show = stage.show;
    {
        std::lock_guard lock(host().mutex);
        host().effectHook = [&held, released, first, show](IOstrevaneRenderItem* item, RenderEffectState*) {
            if (item == show && first->exchange(false)) {
                held.set_value();
                released.wait();
            }
        };
    }
    const bool renderThreadHeld = held.get_future().wait_for(30s) == std::future_status::ready;
    std::future<HRESULT> call;
    bool returned = false;
    if (renderThreadHeld) {
        // Called from a thread of its own: if SetAntiAlias did block, the test could still time
        // out after 20 seconds and free the render thread.
        call = std::async(std::launch::async, [p] { return p->SetAntiAlias(2); });
        returned = call.wait_for(20s) == std::future_status::ready;
    }
    // Comes before any assertion that can leave the test. Returning early with the render thread
    // still held would make the Stage destructor wait for it in Close.
    release.set_value();
    {
        std::lock_guard lock(host().mutex);
        host().effectHook = nullptr;
    }
    ASSERT_TRUE(renderThreadHeld) << "the render thread presented no frame in 30 s";
    EXPECT_TRUE(returned) << "SetAntiAlias waited for the busy render thread";
    EXPECT_EQ(call.get(), S_OK);

    // S_OK only says the level was accepted. After these ticks the render thread has taken it, and
    // reading it back gives the new value.
    settle(p, stage.show);
    std::int32_t level = 0;
    EXPECT_EQ(p->GetAntiAlias(&level), S_OK);
    EXPECT_EQ(level, 2);
    // Puts the level back to 1, because the tests share one engine.
    EXPECT_EQ(p->SetAntiAlias(1), S_OK);
    settle(p, stage.show);
    EXPECT_EQ(p->GetAntiAlias(&level), S_OK);
    EXPECT_EQ(level, 1);
}

TEST(PlayerObject, TracesAndNotificationsReachTheHostInOrder)
{
    IVideoPlayerCOM* p = started();
    {
        // The host is shared by the tests, so what earlier ones left is dropped before the calls
        // to be checked.
        std::lock_guard lock(host().mutex);
        host().messages.clear();
        host().notifications.clear();
    }
    IOstrevaneRenderItem* a = nullptr;
    IOstrevaneRenderItem* b = nullptr;
    p->CreateRenderItem(&a);
    p->CreateRenderItem(&b);
    p->SetFPS(30);
    p->RemoveRenderItem(a);
    p->RemoveRenderItem(b);
    settle(p);
    std::vector<EngineNotification> seen;
    // The notifications come from the engine's own thread: on a loaded machine they may take seconds.
    // Only the scene's are looked at: a time notice of the engine's clock (a frame-grid tick an
    // earlier case asked for) may still be on its way to the host.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        {
            std::lock_guard lock(host().mutex);
            // The list is rebuilt from the start on each pass, so a notification is not counted
            // twice. The loop ends at two scene notifications or at the deadline, and the
            // assertion below tells which.
            seen.clear();
            for (const EngineNotification& n : host().notifications)
                if (n.category == kNotifyScene)
                    seen.push_back(n);
        }
        if (seen.size() >= 2 || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].code, kNotifyRenderItemRemoved);
    EXPECT_EQ(seen[0].category, kNotifyScene);
    // Both items are still referenced until the end of the test, so their addresses cannot have
    // passed to other objects and identify the right notification.
    EXPECT_EQ(seen[0].object, static_cast<void*>(a));
    EXPECT_EQ(seen[1].object, static_cast<void*>(b));

    std::vector<std::string> lines;
    {
        std::lock_guard lock(host().mutex);
        lines = host().messages;
    }
    // Gives the index of the first line holding the text, or -1, so order can be checked by
    // comparing indices. A missing SetFPS line fails too, as -1 is not greater than create.
    auto find = [&](const std::string& text) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    };
    const int create = find("[CVideoPlayerCOM::CreateRenderItem] [Enter]");
    const int enter = find("[CVideoPlayerCOM::SetFPS] [Enter]");
    const int leave = find("[CVideoPlayerCOM::SetFPS] [Leave]");
    ASSERT_GE(create, 0);
    EXPECT_EQ(lines[create].rfind("2:", 0), 0u); // engine log lines carry code 2
    EXPECT_LT(create, enter);
    // The two lines are neighbours: nothing else may be logged between entering and leaving
    // SetFPS.
    EXPECT_EQ(enter + 1, leave);
    EXPECT_EQ(lines[enter].find('\n'), std::string::npos);
    release(a);
    release(b);
}

TEST(Composition, ProgramsAndItemsInLayerOrder)
{
    IVideoPlayerCOM* p = started();
    Stage stage(p, 160, 120);
    ColourSource red(p, 0xFFFF0000), green(p, 0xFF00FF00), blue(p, 0xFF0000FF);
    IOstrevaneProgram* p1 = nullptr;
    IOstrevaneProgram* p2 = nullptr;
    p->CreateProgram(&p1);
    p->CreateProgram(&p2);
    // The rectangles overlap on purpose: (65, 65) lies in both red and green, and (70, 30) in both
    // red and blue. Those two points show which layer is on top.
    IOstrevaneRenderItem* r = stage.item(red.source, rect(0, 0, 16, 16), stage.canvas, rect(20, 20, 80, 80));
    IOstrevaneRenderItem* g = stage.item(green.source, rect(0, 0, 16, 16), stage.canvas, rect(50, 50, 110, 110));
    IOstrevaneRenderItem* b = stage.item(blue.source, rect(0, 0, 16, 16), stage.canvas, rect(60, 10, 100, 40));
    p1->AddRenderItem(r);
    p1->AddRenderItem(b);
    p2->AddRenderItem(g);
    settle(p, stage.show);

    Picture pic = read(stage.window);
    ASSERT_EQ(pic.width, 160);
    EXPECT_TRUE(near(pic.at(5, 5), 0xFF000000));
    EXPECT_TRUE(near(pic.at(30, 30), 0xFFFF0000));
    EXPECT_TRUE(near(pic.at(100, 100), 0xFF00FF00));
    EXPECT_TRUE(near(pic.at(65, 65), 0xFF00FF00)) << "the later program lies on top";
    EXPECT_TRUE(near(pic.at(70, 30), 0xFF0000FF)) << "the later item lies on top";

    // Moving the second program to layer 0 pushes the first up to 1, so red covers green at (65,
    // 65). Blue at layer 0 of its program falls below red at (70, 30).
    EXPECT_EQ(p->ProgramSetLayer(p2, 0), S_OK);
    EXPECT_EQ(p1->SetRenderItemLayer(b, 0), S_OK);
    settle(p, stage.show);
    std::int32_t layer = -1;
    EXPECT_EQ(p->ProgramGetLayer(p1, &layer), S_OK);
    EXPECT_EQ(layer, 1);
    std::int32_t itemLayer = -1;
    EXPECT_EQ(p1->GetRenderItemLayer(b, &itemLayer), S_OK);
    EXPECT_EQ(itemLayer, 0);
    // The green item belongs to the other program, so the query fails, and its output becomes -1
    // instead of keeping the 0 read just before.
    EXPECT_EQ(p1->GetRenderItemLayer(g, &itemLayer), E_FAIL);
    EXPECT_EQ(itemLayer, -1);
    pic = read(stage.window);
    EXPECT_TRUE(near(pic.at(65, 65), 0xFFFF0000));
    EXPECT_TRUE(near(pic.at(70, 30), 0xFFFF0000));

    p->RemoveProgram(p1);
    p->RemoveProgram(p2);
    release(p1);
    release(p2);
    red.remove(p);
    green.remove(p);
    blue.remove(p);
}

TEST(Composition, FramesOfEachKindAndCanvasThroughTheWindowTexture)
{
    IVideoPlayerCOM* p = started();
    Stage stage(p, 160, 120);
    auto frame = [&](std::int32_t kind, std::uint32_t colour, int width) {
        IOstrevaneFrame* f = nullptr;
        EXPECT_EQ(p->CreateFrame(&f), S_OK);
        FrameStyle style;
        style.kind = kind;
        style.color = colour;
        style.lineWidth = width;
        f->SetStyle(&style);
        return f;
    };
    IOstrevaneFrame* fillCanvas = frame(3, 0xFF0000FF, 1);
    IOstrevaneFrame* outline = frame(1, 0xFFFFFF00, 2);
    IOstrevaneFrame* dotted = frame(2, 0xFF00FFFF, 1);
    IOstrevaneFrame* fillWindow = frame(4, 0xFFFF00FF, 1);
    // One frame lies on the canvas and three directly on the window. The canvas is shown at its
    // own size, so the same coordinates hold for both.
    stage.item(fillCanvas, PointRect{}, stage.canvas, rect(10, 10, 40, 40));
    stage.item(outline, PointRect{}, stage.screen, rect(50, 10, 90, 40));
    stage.item(dotted, PointRect{}, stage.screen, rect(100, 10, 150, 40));
    stage.item(fillWindow, PointRect{}, stage.screen, rect(10, 60, 40, 100));
    settle(p, stage.show);

    Picture pic = read(stage.window);
    EXPECT_TRUE(near(pic.at(25, 25), 0xFF0000FF)) << "filled frame on the canvas";
    EXPECT_TRUE(near(pic.at(25, 80), 0xFFFF00FF)) << "filled frame on the window";
    EXPECT_TRUE(near(pic.at(70, 10), 0xFFFFFF00)) << "outline";
    EXPECT_TRUE(near(pic.at(70, 25), 0xFF000000)) << "inside the outline";
    // The top edge is 50 pixels long. A solid line would match at nearly all of them and a missing
    // one at none, so a count from 6 to 44 means dots.
    int dots = 0;
    for (int x = 100; x < 150; ++x)
        dots += near(pic.at(x, 10), 0xFF00FFFF) ? 1 : 0;
    EXPECT_GT(dots, 5);
    EXPECT_LT(dots, 45) << "the second outline kind is dotted";

    // Without the frame flag the item shows the canvas alone.
    stage.show->SetFrame(0);
    settle(p, stage.show);
    pic = read(stage.window);
    EXPECT_TRUE(near(pic.at(25, 25), 0xFF000000));
    EXPECT_TRUE(near(pic.at(25, 80), 0xFF000000));

    // Half alpha: the canvas goes through the window's texture and is blended over the back colour.
    stage.show->SetFrame(1);
    DisplayParams half;
    half.alpha = 0.5f;
    stage.show->SetDisplayParams(&half);
    settle(p, stage.show);
    pic = read(stage.window);
    // Blue at half alpha over the black window gives 255 * 0.5, about 128, which is 0x80.
    EXPECT_TRUE(near(pic.at(25, 25), 0xFF000080));

    for (IOstrevaneFrame* f : {fillCanvas, outline, dotted, fillWindow})
        f->Release();
}

TEST(Composition, FrameTitlesSitWhereTheirPlacementSays)
{
    IVideoPlayerCOM* p = started();
    Stage stage(p, 320, 240);
    IOstrevaneFrame* f = nullptr;
    ASSERT_EQ(p->CreateFrame(&f), S_OK);
    FrameStyle style;
    style.kind = 1;
    style.color = 0xFF404040;
    f->SetStyle(&style);
    // A 280 x 200 frame; labels of 40 x 20 in colours of their own.
    stage.item(f, PointRect{}, stage.screen, rect(20, 20, 300, 220));
    struct Title {
        const char16_t* text;
        std::uint32_t back;
        int x, y;       // placement across and down
        int left, top;  // where the label's box must land
    };
    // The expected corners follow from the frame's box, 20 to 300 across and 20 to 220 down.
    // Centred: 20 + (280 - 40) / 2 = 140 and 20 + (200 - 20) / 2 = 110. Right and bottom: 300 - 40
    // = 260 and 220 - 20 = 200.
    const Title titles[] = {
        {u"A", 0xFF00FF00, 1, 4, 20, 20},
        {u"B", 0xFFFF0000, 3, 3, 140, 110},
        {u"C", 0xFF0000FF, 2, 5, 260, 200},
        {u"D", 0xFFFFFF00, 0, 0, 20, 20},
    };
    for (const Title& t : titles)
        f->AddEntry(t.text, 0xFFFFFFFF, t.back, 40, 20, 1, t.x, t.y);
    f->SetEntryVisible(u"D", 0); // hidden: it would cover the first one
    settle(p, stage.show);

    const Picture pic = read(stage.window);
    for (const Title& t : titles) {
        if (std::u16string_view(t.text) == u"D")
            continue;
        // The label's corners (clear of its centred text) and just outside its box.
        EXPECT_TRUE(near(pic.at(t.left + 3, t.top + 3), t.back)) << "placement " << t.x << "," << t.y;
        // The box is 40 x 20, so offset (36, 16) is just inside its far corner and 44 across is
        // just past its right edge.
        EXPECT_TRUE(near(pic.at(t.left + 36, t.top + 16), t.back)) << "placement " << t.x << "," << t.y;
        EXPECT_FALSE(near(pic.at(t.left + 44, t.top + 10), t.back)) << "placement " << t.x << "," << t.y;
    }
    EXPECT_TRUE(near(pic.at(160, 60), 0xFF000000)) << "nothing between the labels";
    // Counts white pixels within the centred label's box instead of testing fixed points, so the
    // exact shape of the letter does not matter.
    int text = 0;
    for (int x = 140; x < 180; ++x)
        for (int y = 110; y < 130; ++y)
            text += near(pic.at(x, y), 0xFFFFFFFF) ? 1 : 0;
    EXPECT_GT(text, 5) << "the centred label carries its text";
    f->Release();
}

TEST(Composition, ChangesInsideOneUpdateLandTogether)
{
    IVideoPlayerCOM* p = started();
    Stage stage(p, 160, 120);
    ColourSource red(p, 0xFFFF0000), green(p, 0xFF00FF00);
    IOstrevaneRenderItem* r = stage.item(red.source, rect(0, 0, 16, 16), stage.canvas, rect(0, 0, 40, 40));
    IOstrevaneRenderItem* g = stage.item(green.source, rect(0, 0, 16, 16), stage.canvas, rect(0, 80, 40, 120));
    settle(p, stage.show);
    ASSERT_TRUE(near(read(stage.window).at(20, 20), 0xFFFF0000));

    ASSERT_EQ(p->BeginUpdate(), S_OK);
    // Updates do not nest: a second begin fails and leaves the first one open.
    EXPECT_EQ(p->BeginUpdate(), E_FAIL);
    r->SetPlacement(red.source, rect(0, 0, 16, 16), stage.canvas, rect(120, 0, 160, 40));
    // Frames are presented between the two placements. If the first were taken over on its own,
    // red would already have moved in the picture read below.
    settle(p, stage.show);
    g->SetPlacement(green.source, rect(0, 0, 16, 16), stage.canvas, rect(120, 80, 160, 120));
    // A target's change is not frozen.
    stage.screen->SetBackColor(0xFF404040);
    settle(p, stage.show);
    Picture pic = read(stage.window);
    EXPECT_TRUE(near(pic.at(20, 20), 0xFFFF0000));
    EXPECT_TRUE(near(pic.at(20, 100), 0xFF00FF00));
    // The new window colour shows through the empty canvas at red's future place, so frames were
    // drawn during the update and red is not there yet.
    EXPECT_TRUE(near(pic.at(140, 20), 0xFF404040));
    IOstrevaneRenderObject* target = nullptr;
    PointRect dest{};
    // Outputs the caller has no use for may be null. The answer is the placement in force, with
    // left edge 0, and not the pending one at 120.
    r->GetRect(nullptr, nullptr, &target, &dest);
    EXPECT_EQ(dest.topLeft.x, 0) << "the active placement stays until the update ends";

    ASSERT_EQ(p->EndUpdate(), S_OK);
    EXPECT_EQ(p->EndUpdate(), E_FAIL);
    settle(p, stage.show);
    pic = read(stage.window);
    EXPECT_TRUE(near(pic.at(20, 20), 0xFF404040));
    EXPECT_TRUE(near(pic.at(140, 20), 0xFFFF0000));
    EXPECT_TRUE(near(pic.at(140, 100), 0xFF00FF00));
    red.remove(p);
    green.remove(p);
}

TEST(Composition, HostParameterBlocksAreCopied)
{
    IVideoPlayerCOM* p = started();
    Stage stage(p, 64, 48);
    ColourSource red(p, 0xFFFF0000);
    IOstrevaneRenderItem* r = stage.item(red.source, rect(0, 0, 16, 16), stage.canvas, rect(0, 0, 32, 32));
    {
        // The buffers in this block are freed when it ends, before the next frames are awaited. An
        // engine that kept a pointer into them would later read freed memory.
        auto params = std::make_unique<DisplayParams>();
        params->alpha = 0.75f;
        params->clipLeft = 3;
        r->SetDisplayParams(params.get());
        params->alpha = 0.1f; // the engine took its copy during the call
        auto name = std::make_unique<char16_t[]>(8);
        // Ten bytes are the four letters and the terminating zero, at two bytes each.
        std::memcpy(name.get(), u"item", 10);
        r->SetName(name.get());
        auto pixels = std::make_unique<std::uint8_t[]>(2 * 2 * 4);
        std::memset(pixels.get(), 0xFF, 16);
        ImageDescriptor image{};
        image.pixels = pixels.get();
        image.width = 2;
        image.height = 2;
        r->SetCoverImage(&image);
    }
    IOstrevaneFrame* f = nullptr;
    p->CreateFrame(&f);
    {
        std::u16string text = u"label";
        f->AddEntry(text.data(), 0xFFFFFFFF, 0xFF000000, 40, 12, 1, 0, 0);
        // The new text is as long as the old one, so it normally overwrites the same storage. An
        // engine that had kept the pointer would now know the entry as "other".
        text.assign(u"other");
    }
    EXPECT_EQ(f->SetEntryVisible(u"label", 0), S_OK);
    // S_FALSE is the answer for a text that no entry has, so the pair of calls shows which text
    // the engine stored.
    EXPECT_EQ(f->SetEntryVisible(u"other", 0), S_FALSE);
    f->Release();
    settle(p, stage.show);
    // The values come back by way of the effect event: the host copied the state block the engine
    // passed for this item on its latest tick.
    RenderEffectState state{};
    {
        std::lock_guard lock(host().mutex);
        ASSERT_EQ(host().lastState.count(r), 1u);
        state = host().lastState[r];
    }
    EXPECT_FLOAT_EQ(state.params.alpha, 0.75f);
    EXPECT_FLOAT_EQ(state.params.clipLeft, 3.0f);
    red.remove(p);
}

TEST(Composition, HostEffectStateChangesArePlacedOnTheItem)
{
    IVideoPlayerCOM* p = started();
    Stage stage(p, 64, 48);
    ColourSource red(p, 0xFFFF0000);
    IOstrevaneRenderItem* r = stage.item(red.source, rect(0, 0, 16, 16), stage.canvas, rect(0, 0, 16, 16));
    {
        std::lock_guard lock(host().mutex);
        // Runs on the render thread at each tick of the item and writes the same destination
        // again, so the number of ticks does not matter.
        host().effectHook = [r](IOstrevaneRenderItem* item, RenderEffectState* state) {
            if (item == r)
                state->dest = rect(32, 16, 48, 32); // a push effect moves the item
        };
    }
    settle(p, stage.show);
    {
        std::lock_guard lock(host().mutex);
        host().effectHook = nullptr;
    }
    // These ticks run without the hook. The square staying at its new place shows that the change
    // was stored on the item and not just used for one frame.
    settle(p, stage.show);
    const Picture pic = read(stage.window);
    EXPECT_TRUE(near(pic.at(8, 8), 0xFF000000));
    EXPECT_TRUE(near(pic.at(40, 24), 0xFFFF0000));
    red.remove(p);
}

TEST(RenderLoop, TickPeriodFollowsTheFrameRate)
{
    IVideoPlayerCOM* p = started();
    Stage stage(p, 32, 32);
    settle(p, stage.show);
    // The item gets one event per tick, so the difference over a second is the tick rate. The
    // settle in between keeps ticks at the old rate out of the count.
    auto ticksInOneSecond = [&](int fps) {
        p->SetFPS(fps);
        settle(p, stage.show);
        const int before = host().events(stage.show);
        std::this_thread::sleep_for(1000ms);
        return host().events(stage.show) - before;
    };
    const int slow = ticksInOneSecond(10);
    const int fast = ticksInOneSecond(50);
    p->SetFPS(30);
    // Absolute pacing may catch up after a stall, so the bounds are wide; the rates differ fivefold.
    EXPECT_GE(slow, 4);
    EXPECT_LE(slow, 16);
    EXPECT_GE(fast, 20);
    EXPECT_LE(fast, 60);
    EXPECT_GT(fast, 2 * slow);
}

TEST(RenderLoop, AlignedTimeAndBaseOffset)
{
    IVideoPlayerCOM* p = started();
    std::int64_t master = 0, aligned = 0;
    EXPECT_EQ(p->GetMasterTime(&master), S_OK);
    // Rules out a clock that counts milliseconds from the machine's start: the bound is more than
    // 47 years of them.
    EXPECT_GT(master, 1'500'000'000'000);
    p->SetFPS(30);
    settle(p);
    EXPECT_EQ(p->GetAlignedTime(2, &aligned), S_OK);
    std::int64_t later = 0;
    p->GetMasterTime(&later);
    // Two frames after the current tick, which lies between the two reads.
    EXPECT_GT(aligned, master);
    // Two frames at 30 per second are about 67 ms, so 200 ms past the later reading leaves room
    // for rounding to the frame grid.
    EXPECT_LT(aligned, later + 200);
    // The base time can be set in backup mode only: 200 is accepted and read back here, and after
    // the mode is switched off 300 is refused.
    EXPECT_EQ(p->SetBackupMode(1), S_OK);
    EXPECT_EQ(p->SetRenderBaseTime(200), S_OK);
    std::int32_t base = 0;
    EXPECT_EQ(p->GetRenderBaseTime(&base), S_OK);
    EXPECT_EQ(base, 200);
    EXPECT_EQ(p->SetBackupMode(0), S_OK);
    EXPECT_EQ(p->SetRenderBaseTime(300), E_FAIL);
    EXPECT_EQ(p->EnableBaseTimeSync(0), S_OK);
}

// A host that links only the engine library plays a play list of generated
// clips on a headless canvas and follows it through the read-back pictures
// and the play list notifications.
#include "engine/include/pellumar.h"
#include "tests/engine/exports/exportskit.h"
#include "media_env.h"
#include "windowpicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace pellumar;
using namespace std::chrono_literals;

namespace {

class Host final : public IVideoPlayerCallback {
public:
    bool OnRenderEffectEvent(IOstrevaneRenderItem*, std::int64_t, void*) override { return true; }
    void OnNotify(EngineNotification* n) override
    {
        if (!n || n->category != kNotifyPlaylist || !n->object)
            return;
        // The record lives only during the call: its fields are copied.
        const auto* payload = static_cast<const PlaylistNotification*>(n->object);
        std::lock_guard lock(mutex);
        lists.push_back(payload->playlist);
        events.emplace_back(static_cast<int>(payload->code), payload->entryId);
    }
    void OnMemoryImageRequest(void*, MemoryImageRequest*, int) override {}
    void OnMessage(int, const char16_t*) override {}

    std::vector<std::pair<int, int>> seen()
    {
        std::lock_guard lock(mutex);
        return events;
    }

    std::mutex mutex;
    std::vector<void*> lists;
    std::vector<std::pair<int, int>> events; // code, entry id
};

// The clip colour at the window's centre: 1 red, 2 green, 3 blue, 0 black, -1 anything else.
// The channel that clearly leads names it, so an entry whose fade-in and fade-out meet still
// counts as shown.
int markerAt(const mediatest::WindowPicture& pic)
{
    if (pic.width == 0)
        return -1;
    const std::uint8_t* p = pic.at(pic.width / 2, pic.height / 2);
    const int b = p[0], g = p[1], r = p[2];
    if (r < 30 && g < 30 && b < 30)
        return 0;
    const int top = std::max({r, g, b});
    const int second = r + g + b - top - std::min({r, g, b});
    if (top < 100 || top - second < 50)
        return -1;
    return top == r ? 1 : top == g ? 2 : 3;
}

// The engine with the host's callback and one 320 x 240 off-screen window as a render target.
struct Stage {
    IVideoPlayerCOM* p = nullptr;
    HWND window = 0;
    IOstrevaneRenderTarget* screen = nullptr;

    explicit Stage(IVideoPlayerCallback* host)
    {
        p = GetVideoPlayerInstance();
        EXPECT_NE(p, nullptr);
        IVideoPlayerEx* ex = nullptr;
        EXPECT_EQ(p->QueryInterface(IID_IVideoPlayerEx, reinterpret_cast<void**>(&ex)), S_OK);
        ex->SetCallback(host);
        ex->Release();
        EXPECT_EQ(p->SetFPS(25), S_OK);
        EXPECT_EQ(p->SetAdapter(0), S_OK);
        window = PellumarCreateOffscreenWindow(320, 240);
        EXPECT_EQ(p->CreateRenderTarget(&screen), S_OK);
        screen->BindWindow(window);
        screen->SetBackColor(0xFF000000);
    }
    ~Stage()
    {
        p->RemoveRenderTarget(screen);
        release(screen);
        p->Close();
        p->Release();
        PellumarDestroyOffscreenWindow(window);
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
};

// Adds generated clips (name, entry id) to a list, each played once through.
void addClips(IOstrevanePlaylist* list, const std::vector<std::pair<std::string, int>>& clips)
{
    for (const auto& [path, id] : clips) {
        std::int32_t entryId = id;
        PLAY_PROPERTY pp{};
        pp.llPlayTime = 1600;
        pp.iPlayMode = 1;
        IOstrevaneFile* file = nullptr;
        ASSERT_EQ(list->CreateAndAddFile(wide(path).c_str(), &pp, &entryId, &file), S_OK) << path;
        EXPECT_NE(file, nullptr);
    }
}

// A picture with two clip colours clearly in it, red and green or green and blue: two
// entries mid cross-fade.
bool clipsMix(const mediatest::WindowPicture& pic)
{
    if (pic.width == 0)
        return false;
    const std::uint8_t* p = pic.at(pic.width / 2, pic.height / 2);
    const bool redGreen = p[2] > 30 && p[1] > 30 && p[0] < 60;
    const bool greenBlue = p[1] > 30 && p[0] > 30 && p[2] < 60;
    return redGreen || greenBlue;
}

// The clip colours shown in the window, in order, until done() says so or 60 s passed.
// With `blended`, counts the pictures that mix two clips; with `trace`, writes
// each new centre colour with its time, so a failure shows what was seen.
std::vector<int> watchColours(HWND window, const std::function<bool(int marker)>& done, int* blended = nullptr,
                              std::string* trace = nullptr)
{
    std::vector<int> shown;
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + 60s;
    std::uint32_t last = 0xFFFFFFFFu;
    while (std::chrono::steady_clock::now() < until) {
        const mediatest::WindowPicture pic = mediatest::readWindow(window);
        const int m = markerAt(pic);
        if (m > 0 && (shown.empty() || shown.back() != m))
            shown.push_back(m);
        if (blended && clipsMix(pic))
            ++*blended;
        if (trace && pic.width > 0) {
            const std::uint8_t* p = pic.at(pic.width / 2, pic.height / 2);
            const std::uint32_t rgb = (p[2] << 16) | (p[1] << 8) | p[0];
            if (rgb != last) {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start).count();
                *trace += std::to_string(ms) + " ms: " + std::to_string(p[2]) + "," + std::to_string(p[1]) + "," +
                          std::to_string(p[0]) + "\n";
                last = rgb;
            }
        }
        if (done(m))
            break;
        std::this_thread::sleep_for(15ms);
    }
    return shown;
}

// The notifications so far, without the pause of a first entry that was ready before Play reached the list.
std::vector<std::pair<int, int>> listEvents(Host& host)
{
    std::vector<std::pair<int, int>> events = host.seen();
    if (!events.empty() && events.front().first == kStatusPaused)
        events.erase(events.begin());
    return events;
}

TEST(PlaylistHost, PlaysItsEntriesOneAfterAnotherAndSkipsAMissingFile)
{
    Host host;
    Stage stage(&host);
    IVideoPlayerCOM* p = stage.p;
    IOstrevaneRenderTarget* canvas = nullptr;
    ASSERT_EQ(p->CreateRenderTarget(&canvas), S_OK);
    canvas->BindCanvas();
    canvas->SetCanvasSize(320, 240);
    canvas->SetBackColor(0xFF000000);
    IOstrevaneRenderItem* show = nullptr;
    ASSERT_EQ(p->CreateRenderItem(&show), S_OK);
    show->SetPlacement(canvas, rect(0, 0, 320, 240), stage.screen, rect(0, 0, 320, 240));

    IOstrevanePlaylist* list = nullptr;
    ASSERT_EQ(p->CreatePlayList(&list), S_OK);
    ASSERT_NE(list, nullptr);
    // Red, green, a file that is not there, blue.
    addClips(list, {{mediatest::mediaPath("red.mp4"), 1},
                    {mediatest::mediaPath("green.mp4"), 2},
                    {mediatest::mediaDir() + "/no-such-clip.mp4", 99},
                    {mediatest::mediaPath("blue.mp4"), 3}});
    std::int32_t count = 0;
    ASSERT_EQ(list->GetFileCount(&count), S_OK);
    EXPECT_EQ(count, 4);
    IOstrevaneFile* second = nullptr;
    ASSERT_EQ(list->GetFile(2, &second), S_OK);
    EXPECT_EQ(list->GetFile(7, &second), S_FALSE);
    EXPECT_EQ(list->SwitchPlayFile(7), E_FAIL);

    IOstrevaneRenderItem* item = nullptr;
    ASSERT_EQ(p->CreateRenderItem(&item), S_OK);
    item->SetPlacement(list, rect(0, 0, 64, 48), canvas, rect(0, 0, 320, 240));
    ASSERT_EQ(list->Play(0), S_OK);

    // The pictures: each clip's colour in turn, then the cleared canvas once the list completed.
    // Pictures between two clips: the cross-fade. Either fade counts; a loaded machine can
    // starve this watcher through the whole of one of them.
    int blended = 0;
    std::string seen;
    std::int32_t status = 0;
    const std::vector<int> shown = watchColours(stage.window, [&](int m) {
        list->GetPlayStatus(&status);
        return status == kStatusPlayComplete && m == 0;
    }, &blended, &seen);
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3})) << "each clip shows its colour, in list order; seen:\n" << seen;
    EXPECT_EQ(status, kStatusPlayComplete);
    EXPECT_GT(blended, 0) << "one clip fades into the next; seen:\n" << seen;

    // The notifications: each entry starts in turn, the missing one is reported and skipped, then completion.
    const std::vector<std::pair<int, int>> expected = {
        {kStatusPlaying, 1}, {kStatusPlaying, 2}, {kStatusOpenFailed, 99}, {kStatusPlaying, 3}, {kStatusPlayComplete, 0}};
    EXPECT_EQ(listEvents(host), expected);
    {
        std::lock_guard lock(host.mutex);
        for (void* object : host.lists)
            EXPECT_EQ(object, static_cast<void*>(list));
    }
    std::int64_t position = 0;
    std::int64_t duration = -1;
    ASSERT_EQ(list->GetCurrentPosition(&position), S_OK);
    ASSERT_EQ(list->GetDuration(&duration), S_OK);
    EXPECT_EQ(position, duration) << "a completed list stands at its end";

    p->RemoveRenderItem(item);
    p->RemoveRenderItem(show);
    EXPECT_EQ(p->RemovePlayList(list), S_OK);
    p->RemoveRenderTarget(canvas);
    release(list);
    release(item);
    release(show);
    release(canvas);
}

TEST(PlaylistHost, LoopingListStartsAgainWithItsFirstEntryUntilStopped)
{
    Host host;
    Stage stage(&host);
    IVideoPlayerCOM* p = stage.p;
    IOstrevanePlaylist* list = nullptr;
    ASSERT_EQ(p->CreatePlayList(&list), S_OK);
    addClips(list, {{mediatest::mediaPath("red.mp4"), 5}, {mediatest::mediaPath("blue.mp4"), 6}});
    IOstrevaneRenderItem* item = nullptr;
    ASSERT_EQ(p->CreateRenderItem(&item), S_OK);
    PLAY_PROPERTY itemPp{};
    itemPp.iLoop = 1;
    item->SetPlayProperty(&itemPp);
    item->SetPlacement(list, rect(0, 0, 64, 48), stage.screen, rect(0, 0, 320, 240));
    ASSERT_EQ(list->Play(0), S_OK);

    // Red, blue, then red again after the loop.
    std::size_t changes = 0;
    int last = -1;
    const std::vector<int> shown = watchColours(stage.window, [&](int m) {
        if (m > 0 && m != last) {
            last = m;
            ++changes;
        }
        return changes >= 3;
    });
    EXPECT_EQ(shown, (std::vector<int>{1, 3, 1}));
    ASSERT_EQ(list->Stop(0), S_OK);
    // A stopped list prepares its first entry again and pauses on it (8) once that is ready,
    // which a render frame between Stop and the question may already have done.
    std::int32_t status = 0;
    list->GetPlayStatus(&status);
    EXPECT_TRUE(status == kStatusStopped || status == kStatusPaused) << status;

    const std::vector<std::pair<int, int>> events = listEvents(host);
    ASSERT_GE(events.size(), 5u);
    const std::vector<std::pair<int, int>> head(events.begin(), events.begin() + 4);
    const std::vector<std::pair<int, int>> expected = {
        {kStatusPlaying, 5}, {kStatusPlaying, 6}, {kStatusLooped, 5}, {kStatusPlaying, 5}};
    EXPECT_EQ(head, expected);
    const auto stopped =
        std::find(events.begin() + 4, events.end(), std::make_pair(static_cast<int>(kStatusStopped), 0));
    ASSERT_NE(stopped, events.end());
    if (status == kStatusPaused) {
        EXPECT_NE(std::find_if(stopped, events.end(), [](const auto& e) { return e.first == kStatusPaused; }),
                  events.end())
            << "the pause on the first entry came after the stop";
    }

    p->RemoveRenderItem(item);
    p->RemovePlayList(list);
    release(list);
    release(item);
}

TEST(PlaylistHost, ProgramPlaysAListLikeAFile)
{
    Host host;
    Stage stage(&host);
    IVideoPlayerCOM* p = stage.p;
    IOstrevanePlaylist* list = nullptr;
    ASSERT_EQ(p->CreatePlayList(&list), S_OK);
    addClips(list, {{mediatest::mediaPath("green.mp4"), 1}, {mediatest::mediaPath("red.mp4"), 2}});
    IOstrevaneRenderItem* item = nullptr;
    ASSERT_EQ(p->CreateRenderItem(&item), S_OK);
    item->SetPlacement(list, rect(0, 0, 64, 48), stage.screen, rect(0, 0, 320, 240));
    IOstrevaneProgram* program = nullptr;
    ASSERT_EQ(p->CreateProgram(&program), S_OK);
    ASSERT_EQ(program->AddRenderItem(item), S_OK);
    std::int64_t at = 0;
    ASSERT_EQ(p->GetAlignedTime(5, &at), S_OK);
    ASSERT_EQ(program->Play(at), S_OK);

    std::int32_t status = 0;
    std::int32_t loaded = 0;
    const std::vector<int> shown = watchColours(stage.window, [&](int) {
        // Asked while the list plays: the entry answers on the render thread.
        EXPECT_EQ(list->IsLoaded(&loaded), S_OK);
        list->GetPlayStatus(&status);
        return status == kStatusPlayComplete;
    });
    EXPECT_EQ(shown, (std::vector<int>{2, 1})) << "green, then red";
    EXPECT_EQ(status, kStatusPlayComplete);
    // The list sets its status before it tells the host: the notice may come a moment later.
    const auto complete = std::make_pair(static_cast<int>(kStatusPlayComplete), 0);
    const auto last = [&] {
        const auto events = listEvents(host);
        return events.empty() ? std::make_pair(-1, -1) : events.back();
    };
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (last() != complete && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(last(), complete);

    p->RemoveProgram(program);
    p->RemoveRenderItem(item);
    p->RemovePlayList(list);
    release(program);
    release(list);
    release(item);
}

// Puts a second object on an item from inside the item's own effect step, as a
// switch effect's host does on the render thread.
class SwapHost final : public IVideoPlayerCallback {
public:
    bool OnRenderEffectEvent(IOstrevaneRenderItem* item, std::int64_t, void*) override
    {
        // target is written before swapTo is set, and read only after it was taken.
        if (IOstrevaneRenderObject* next = item ? swapTo.exchange(nullptr) : nullptr) {
            item->SetPlacement(next, rect(0, 0, 64, 48), target, rect(0, 0, 320, 240));
            swapped = true;
        }
        return true;
    }
    void OnNotify(EngineNotification*) override {}
    void OnMemoryImageRequest(void*, MemoryImageRequest*, int) override {}
    void OnMessage(int, const char16_t*) override {}

    IOstrevaneRenderObject* target = nullptr;
    std::atomic<IOstrevaneRenderObject*> swapTo{nullptr};
    std::atomic<bool> swapped{false};
};

// A playing list whose only remaining reference is its item's is taken off
// that item during its own step: the list must outlive the step it is in (a
// sanitizer build reports the use after free otherwise); the second list then
// shows.
TEST(PlaylistHost, ListTakenOffItsItemDuringItsOwnStepOutlivesTheStep)
{
    SwapHost host;
    Stage stage(&host);
    IVideoPlayerCOM* p = stage.p;
    IOstrevanePlaylist* first = nullptr;
    ASSERT_EQ(p->CreatePlayList(&first), S_OK);
    addClips(first, {{mediatest::mediaPath("red.mp4"), 1}, {mediatest::mediaPath("red.mp4"), 2}});
    IOstrevanePlaylist* second = nullptr;
    ASSERT_EQ(p->CreatePlayList(&second), S_OK);
    addClips(second, {{mediatest::mediaPath("blue.mp4"), 3}});
    IOstrevaneRenderItem* item = nullptr;
    ASSERT_EQ(p->CreateRenderItem(&item), S_OK);
    item->SetPlacement(first, rect(0, 0, 64, 48), stage.screen, rect(0, 0, 320, 240));
    IOstrevaneProgram* program = nullptr;
    ASSERT_EQ(p->CreateProgram(&program), S_OK);
    ASSERT_EQ(program->AddRenderItem(item), S_OK);
    std::int64_t at = 0;
    ASSERT_EQ(p->GetAlignedTime(5, &at), S_OK);
    ASSERT_EQ(program->Play(at), S_OK);
    ASSERT_EQ(watchColours(stage.window, [](int m) { return m == 1; }), (std::vector<int>{1})) << "red plays";

    p->RemovePlayList(first);
    release(first);
    host.target = stage.screen;
    host.swapTo = second;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!host.swapped && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(host.swapped);
    ASSERT_EQ(p->GetAlignedTime(2, &at), S_OK);
    EXPECT_EQ(second->Play(at), S_OK);
    EXPECT_EQ(watchColours(stage.window, [](int m) { return m == 3; }).back(), 3) << "the second list shows";

    p->RemoveProgram(program);
    p->RemoveRenderItem(item);
    p->RemovePlayList(second);
    release(program);
    release(second);
    release(item);
}

// Hands out a green 64 x 48 picture with padded rows; every third reply declares a pitch shorter
// than its width and must be refused. The previous picture is painted red at each request: an
// engine that kept the host's pointer instead of copying would show red.
class PictureHost final : public IVideoPlayerCallback {
public:
    bool OnRenderEffectEvent(IOstrevaneRenderItem*, std::int64_t, void*) override { return true; }
    void OnNotify(EngineNotification*) override {}
    void OnMessage(int, const char16_t* text) override
    {
        std::string line;
        for (; text && *text; ++text)
            line.push_back(static_cast<char>(*text < 0x80 ? *text : '?'));
        std::lock_guard lock(mutex);
        if (line.find("picture refused") != std::string::npos)
            ++refusedMessages;
    }
    void OnMemoryImageRequest(void* file, MemoryImageRequest* request, int firstPicture) override
    {
        std::lock_guard lock(mutex);
        files.push_back(file);
        flags.push_back(firstPicture);
        paint(0, 0, 255); // the last picture is the host's again
        const int n = ++requests;
        paint(0, 255, 0);
        request->duration = 40;
        request->pixels = pixels.data();
        request->width = 64;
        request->height = 48;
        request->pitch = n % 3 == 0 ? 32 : 80;
        request->alpha = 0;
    }
    void paint(std::uint8_t b, std::uint8_t g, std::uint8_t r)
    {
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
            pixels[i] = b;
            pixels[i + 1] = g;
            pixels[i + 2] = r;
            pixels[i + 3] = 0;
        }
    }

    std::mutex mutex;
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(80 * 48 * 4);
    std::vector<void*> files;
    std::vector<int> flags;
    int requests = 0;
    int refusedMessages = 0;
};



TEST(MemoryImageHost, HostPicturesAreCopiedDuringTheCallAndMisfitsRefused)
{
    PictureHost host;
    Stage stage(&host);
    IVideoPlayerCOM* p = stage.p;
    IOstrevaneFile* file = nullptr;
    ASSERT_EQ(p->CreateFileW(&file), S_OK);
    ASSERT_EQ(file->OpenMemoryImage(u"clock", 64, 48, 1, 0), S_OK);
    IOstrevaneRenderItem* item = nullptr;
    ASSERT_EQ(p->CreateRenderItem(&item), S_OK);
    item->SetPlacement(file, rect(0, 0, 64, 48), stage.screen, rect(0, 0, 320, 240));
    ASSERT_EQ(file->Play(0), S_OK);

    int green = 0, red = 0;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until && green < 20) {
        const mediatest::WindowPicture pic = mediatest::readWindow(stage.window);
        if (pic.width == 320) {
            const std::uint8_t* px = pic.at(160, 120);
            green += px[1] > 200 && px[2] < 60 ? 1 : 0;
            red += px[2] > 200 && px[1] < 60 ? 1 : 0;
        }
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GE(green, 20) << "the host's pictures are shown";
    EXPECT_EQ(red, 0) << "what the host painted after a call never reaches the screen";
    std::int32_t width = 0, height = 0, third = 0;
    file->GetVideoInfo(&width, &height, &third);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);

    p->RemoveRenderItem(item);
    ASSERT_EQ(file->Close(), S_OK); // waits for the request thread: no call after this
    int requestsAtClose = 0;
    {
        std::lock_guard lock(host.mutex);
        requestsAtClose = host.requests;
        ASSERT_GE(host.flags.size(), 4u);
        EXPECT_EQ(host.flags[0], 1) << "no picture yet";
        EXPECT_EQ(host.flags[1], 0);
        for (void* f : host.files)
            EXPECT_EQ(f, static_cast<void*>(file));
        EXPECT_GE(host.refusedMessages, 1) << "a refused picture is logged";
    }
    std::this_thread::sleep_for(100ms);
    {
        std::lock_guard lock(host.mutex);
        EXPECT_EQ(host.requests, requestsAtClose) << "a closed source asks no more";
    }
    p->RemoveFile(file);
    release(file);
    release(item);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    auto clip = [](const char* colour) {
        return std::string("-f lavfi -i color=c=") + colour
               + ":size=64x48:rate=25:duration=1.6 -c:v libx264 -g 25 -pix_fmt yuv420p";
    };
    ::testing::AddGlobalTestEnvironment(mediatest::makeMediaEnvironment({
        {"red.mp4", clip("red")},
        {"green.mp4", clip("0x00FF00")},
        {"blue.mp4", clip("blue")},
    }));
    return RUN_ALL_TESTS();
}

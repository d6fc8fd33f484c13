// A host that links only the engine library and makes its player object more
// than once in one process: waiting calls answer at once while no render
// thread runs (before the start, after the player object is gone), and a new
// player object starts the engine again and plays.
#include "engine/exports/fileinfo.h"
#include "engine/include/pellumar.h"
#include "tests/engine/exports/exportskit.h"
#include "media_env.h"
#include "windowpicture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

extern "C" PELLUMAR_API void PellumarFreeString(pellumar::BSTR text);

using namespace pellumar;
using namespace std::chrono_literals;

namespace {

void freeStrings(FILE_INFO& info)
{
    for (BSTR* s : {&info.fileName, &info.formatName})
        if (*s)
            PellumarFreeString(*s);
    for (auto& v : info.video)
        for (BSTR* s : {&v.codecName, &v.pixelFormat, &v.reserved})
            if (*s)
                PellumarFreeString(*s);
    for (auto& a : info.audio)
        for (BSTR* s : {&a.codecName, &a.sampleFormat, &a.reserved, &a.language})
            if (*s)
                PellumarFreeString(*s);
    info = FILE_INFO{};
}

// The call's result when it returned within the limit; nullopt while it still blocks (it is then
// left on its own thread, and the case fails).
std::optional<HRESULT> answers(std::function<HRESULT()> call, std::chrono::seconds limit = 20s)
{
    auto done = std::make_shared<std::promise<HRESULT>>();
    std::future<HRESULT> result = done->get_future();
    std::thread([done, call] { done->set_value(call()); }).detach();
    if (result.wait_for(limit) != std::future_status::ready)
        return std::nullopt;
    return result.get();
}

// Each waiting call of a file, a play list and a program: answered (by a failure: nobody can run
// it) instead of waiting for a render thread that does not run.
void expectWaitingCallsAnswer(IVideoPlayerCOM* p, IOstrevaneFile* file, IOstrevanePlaylist* list,
                              IOstrevaneProgram* program, const char* when)
{
    SCOPED_TRACE(when);
    std::int32_t loaded = -1;
    auto r = answers([&] { return file->IsLoaded(&loaded); });
    ASSERT_TRUE(r.has_value()) << "the file's IsLoaded blocks";
    EXPECT_NE(*r, S_OK);
    FILE_INFO info{};
    r = answers([&] { return file->GetFullInfo(&info); });
    ASSERT_TRUE(r.has_value()) << "the file's GetFullInfo blocks";
    EXPECT_NE(*r, S_OK);
    freeStrings(info);
    IOstrevaneMedia* media = file;
    r = answers([&] { return list->IsLoaded(&loaded); });
    ASSERT_TRUE(r.has_value()) << "the play list's IsLoaded blocks";
    r = answers([&] { return program->IsLoaded(&loaded); });
    ASSERT_TRUE(r.has_value()) << "the program's IsLoaded blocks";
    r = answers([&] { return program->PlayFile(0, 0, 1, &media); });
    ASSERT_TRUE(r.has_value()) << "the program's PlayFile blocks";
    std::int32_t layer = -1;
    r = answers([&] { return p ? p->ProgramGetLayer(program, &layer) : S_FALSE; });
    ASSERT_TRUE(r.has_value()) << "ProgramGetLayer blocks";
}

// A 640 x 240 window showing a clip through a program, on a started player object.
struct Show {
    IVideoPlayerCOM* p = nullptr;
    HWND window = 0;
    IOstrevaneRenderTarget* screen = nullptr;
    IOstrevaneRenderItem* item = nullptr;
    IOstrevaneProgram* program = nullptr;
    IOstrevaneFile* file = nullptr;

    explicit Show(IVideoPlayerCOM* player)
        : p(player)
    {
        window = PellumarCreateOffscreenWindow(640, 240);
        EXPECT_EQ(p->CreateRenderTarget(&screen), S_OK);
        screen->BindWindow(window);
        screen->SetBackColor(0xFF000000);
        EXPECT_EQ(p->CreateFileW(&file), S_OK);
        EXPECT_EQ(file->OpenFile(wide(mediatest::mediaPath("red.mp4")).c_str()), S_OK);
        EXPECT_EQ(p->CreateRenderItem(&item), S_OK);
        item->SetPlacement(file, rect(0, 0, 64, 48), screen, rect(0, 0, 640, 240));
        EXPECT_EQ(p->CreateProgram(&program), S_OK);
        EXPECT_EQ(program->AddRenderItem(item), S_OK);
    }
    // Removes the scene; the file stays with the caller when keepFile says so.
    void remove(bool keepFile)
    {
        p->RemoveProgram(program);
        p->RemoveRenderItem(item);
        p->RemoveRenderTarget(screen);
        if (!keepFile) {
            p->RemoveFile(file);
            release(file);
        }
        release(program);
        release(item);
        release(screen);
        PellumarDestroyOffscreenWindow(window);
    }
    bool redShown() const
    {
        const mediatest::WindowPicture pic = mediatest::readWindow(window);
        return pic.width == 640 && pic.red(320, 120);
    }
};

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 60s)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(EngineLife, WaitingCallsAnswerAtOnceBeforeTheStart)
{
    IVideoPlayerCOM* p = GetVideoPlayerInstance();
    ASSERT_NE(p, nullptr);
    IOstrevaneFile* file = nullptr;
    IOstrevanePlaylist* list = nullptr;
    IOstrevaneProgram* program = nullptr;
    ASSERT_EQ(p->CreateFileW(&file), S_OK);
    ASSERT_EQ(file->OpenFile(wide(mediatest::mediaPath("red.mp4")).c_str()), S_OK);
    ASSERT_EQ(p->CreatePlayList(&list), S_OK);
    ASSERT_EQ(p->CreateProgram(&program), S_OK);
    expectWaitingCallsAnswer(p, file, list, program, "before the start");
    EXPECT_EQ(p->Close(), S_OK);
    p->RemoveFile(file);
    p->RemovePlayList(list);
    p->RemoveProgram(program);
    // The player object goes while the host still holds the objects: they answer still.
    p->Release();
    expectWaitingCallsAnswer(nullptr, file, list, program, "after the player object is gone");
    release(file);
    release(list);
    release(program);
}

TEST(EngineLife, APlayerObjectAfterAnotherStartsTheEngineAgainAndPlays)
{
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        IVideoPlayerCOM* p = GetVideoPlayerInstance();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->SetFPS(25), S_OK);
        ASSERT_EQ(p->SetAdapter(0), S_OK) << "the engine did not start again";
        // One start per player object.
        EXPECT_EQ(p->SetAdapter(0), E_FAIL);
        Show show(p);
        std::int32_t loaded = 0;
        ASSERT_TRUE(eventually([&] { return show.program->IsLoaded(&loaded) == S_OK && loaded == 1; }))
            << "the program did not load";
        ASSERT_EQ(show.program->Play(0), S_OK);
        EXPECT_TRUE(eventually([&] { return show.redShown(); })) << "the clip is not shown";
        // The file's waiting calls are answered by the render thread.
        FILE_INFO info{};
        EXPECT_EQ(show.file->GetFullInfo(&info), S_OK);
        EXPECT_EQ(info.videoCount, 1);
        EXPECT_EQ(info.video[0].width, 64);
        freeStrings(info);
        EXPECT_EQ(show.file->IsLoaded(&loaded), S_OK);
        show.remove(true);
        EXPECT_EQ(p->Close(), S_OK);
        p->Release();
        // After the engine is gone the file the host kept answers at once.
        auto r = answers([&] { return show.file->IsLoaded(&loaded); });
        ASSERT_TRUE(r.has_value()) << "IsLoaded after the engine is gone blocks";
        r = answers([&] { return show.file->GetFullInfo(&info); });
        ASSERT_TRUE(r.has_value()) << "GetFullInfo after the engine is gone blocks";
        freeStrings(info);
        release(show.file);
    }
    // The player object released at shutdown waits until the files released before it have
    // closed on their own threads (the last of them takes the renderer down).
    IVideoPlayerCOM* last = GetVideoPlayerInstance();
    ASSERT_NE(last, nullptr);
    last->Release();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(mediatest::makeMediaEnvironment({
        {"red.mp4", "-f lavfi -i color=c=red:size=64x48:rate=25:duration=4 -f lavfi -i sine=frequency=440:duration=4 "
                    "-c:v libx264 -g 25 -pix_fmt yuv420p -c:a aac -shortest"},
    }));
    return RUN_ALL_TESTS();
}

// A program of four 1920x1080 H.264 files, composed as the four quarters of a
// 1920x1080 canvas on the headless renderer: composed frames per
// second and CPU time per frame, against the ffmpeg program composing the same
// four inputs with its overlay filter to a null output, in the same run.
#include "engine/base/strings.h"
#include "engine/base/threadname.h"
#include "engine/clock/masterclock.h"
#include "engine/player/filerender.h"
#include "engine/player/programplay.h"
#include "engine/render/d3drender.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace pellumar;

namespace {

std::vector<std::string> g_files;
constexpr int kSeconds = 4;
constexpr int kFrames = kSeconds * 25;

double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class NullItem final : public IFileItem {
public:
    IOstrevaneRenderItem* hostItem() override { return nullptr; }
    void setEffectState(const std::uint8_t*) override {}
    bool applyPendingChanges() override { return false; }
    void applyEffectChanges() override {}
    bool effectsAnimate(bool) override { return false; }
};

PointRect rectOf(double x0, double y0, double x1, double y1)
{
    return PointRect{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
}

// Plays the four files to their end; the number of composed frames.
int composeAll()
{
    auto render = std::make_shared<CD3DRenderEx>();
    if (!render->Init(0, 0))
        return -1;
    TargetHandle canvas;
    if (!render->CreateTargetTexture(1920, 1080, &canvas, true))
        return -1;
    std::int64_t now = 1'000'000'000'000;
    setCurrentFrameTime(now);
    std::vector<CFileRender*> players;
    std::vector<NullItem> items(g_files.size());
    std::vector<FileItemRecord> records(g_files.size());
    for (std::size_t i = 0; i < g_files.size(); ++i) {
        auto* p = new CFileRender;
        p->setRenderThreadId(currentThreadId());
        p->SetRender(render);
        p->EnableStream(1, 0);
        p->OpenFile(toUtf16(g_files[i]).c_str());
        records[i].playProperty.iPlayMode = 1;
        records[i].playProperty.llPlayTime = kSeconds * 1000;
        const double x = (i % 2) * 960.0, y = (i / 2) * 540.0;
        records[i].draw.destQuad = rectOf(x, y, x + 960, y + 540);
        players.push_back(p);
    }
    // One program holds the four items.
    int token = 0;
    CProgramPlay program(&token);
    std::vector<ProgramItem> programItems;
    for (std::size_t i = 0; i < players.size(); ++i)
        programItems.push_back({players[i], &items[i], &records[i]});
    const ViewSetup view{rectOf(0, 0, 1920, 1080), rectOf(0, 0, 1920, 1080)};
    auto frame = [&](std::int64_t step) {
        now += step;
        setCurrentFrameTime(now);
        for (auto* p : players) {
            bool had = false;
            p->RunPendingCalls(&had);
        }
        program.render(programItems, now, 40, true);
        render->SetRenderTarget(2, canvas.texture, &view);
        render->Clear(0xFF000000);
        program.draw(programItems);
        for (auto* p : players)
            p->EndFrame();
        // Reading one pixel back waits for the frame to be drawn.
        std::uint8_t px[4];
        render->GetDevice()->readTexture(canvas.texture, gpu::Rect{0, 0, 1, 1}, px);
    };
    // Open and load.
    for (int i = 0; i < 5000 && !program.isLoaded(programItems); ++i) {
        frame(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    program.play(programItems, 0);
    int composed = 0;
    for (; composed < kFrames; ++composed) {
        // Every frame is composed: wait for each player's next decoded picture.
        for (auto* p : players)
            for (int w = 0; w < 2000 && !p->playComplete() && !p->videoRender().HasFrames(false)
                            && !p->videoRender().IsVideoEnded();
                 ++w)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        frame(40);
    }
    for (auto* p : players)
        p->Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    render->ReleaseTargetTexture(canvas, true);
    render->Uninit();
    return composed;
}

void BM_FourVideosOnACanvas(benchmark::State& state)
{
    double ours = 0, theirs = 0, wall = 0, theirWall = 0;
    int frames = 0;
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_SELF);
        const auto t0 = std::chrono::steady_clock::now();
        frames = composeAll();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ours += cpuSeconds(RUSAGE_SELF) - before;

        std::string cmd = "ffmpeg -nostdin -loglevel error";
        for (const auto& f : g_files)
            cmd += " -i " + f;
        cmd += " -filter_complex \"color=black:size=1920x1080:rate=25:duration=" + std::to_string(kSeconds)
               + "[c];[0:v]scale=960:540[a];[1:v]scale=960:540[b];[2:v]scale=960:540[d];[3:v]scale=960:540[e];"
                 "[c][a]overlay=0:0[c1];[c1][b]overlay=960:0[c2];[c2][d]overlay=0:540[c3];"
                 "[c3][e]overlay=960:540\" -f null -";
        const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
        const auto t1 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("ffmpeg failed");
        theirWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
        theirs += cpuSeconds(RUSAGE_CHILDREN) - childBefore;
    }
    const double n = static_cast<double>(state.iterations());
    const double total = frames * n;
    state.counters["frames"] = frames;
    state.counters["fps"] = wall > 0 ? total / wall : 0;
    state.counters["cpu_ms_per_frame"] = total > 0 ? ours * 1000 / total : 0;
    state.counters["ffmpeg_fps"] = theirWall > 0 ? total / theirWall : 0;
    state.counters["cpu_ratio"] = theirs > 0 ? ours / theirs : 0;
    std::printf("engine: %.1f frames/s, %.2f ms CPU per frame; ffmpeg overlay: %.1f frames/s, %.2f ms CPU per "
                "frame; CPU ratio engine/ffmpeg %.2f\n",
                wall > 0 ? total / wall : 0, total > 0 ? ours * 1000 / total : 0,
                theirWall > 0 ? total / theirWall : 0, total > 0 ? theirs * 1000 / total : 0,
                theirs > 0 ? ours / theirs : 0);
}
BENCHMARK(BM_FourVideosOnACanvas)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/ost-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir)
        return 1;
    const char* sources[] = {"testsrc", "testsrc2", "smptehdbars", "rgbtestsrc"};
    for (int i = 0; i < 4; ++i) {
        const std::string file = std::string(dir) + "/in" + std::to_string(i) + ".mp4";
        const std::string make = std::string("ffmpeg -nostdin -loglevel error -y -f lavfi -i ") + sources[i]
                                 + "=size=1920x1080:rate=25:duration=" + std::to_string(kSeconds)
                                 + " -c:v libx264 -pix_fmt yuv420p " + file;
        if (std::system(make.c_str()) != 0)
            return 1;
        g_files.push_back(file);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}

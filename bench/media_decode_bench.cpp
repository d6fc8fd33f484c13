// Decodes a 1920x1080 H.264 file to presented frames and compares the CPU
// time with "ffmpeg -i FILE -f null -" on the same file in the same run.
#include "engine/base/strings.h"
#include "engine/media/ffplayer.h"
#include "engine/presentation/videorender.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

using namespace pellumar;

namespace {

std::string g_file;

double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Takes every picture as it is; the benchmark measures decoding and hand-over.
class NullSink : public IVideoFrameSink {
public:
    void* CreateVideoTexture(int, int) override { return new int(0); }
    void DeleteVideoTexture(void* t) override { delete static_cast<int*>(t); }
    int PutFrameToVideoTexture(AVFrame*, void*, bool) override { return 0; }
    bool CopyVideoTexture(void*, void*) override { return true; }
};

int presentAll()
{
    FFPlayer source;
    const std::u16string path = toUtf16(g_file);
    if (!source.Open(path.c_str()))
        return -1;
    source.EnableStream(true, false);
    NullSink sink;
    CVideoRender render;
    render.SetFrameQueue(source.GetVideoOutput());
    render.SetRender(&sink);
    render.Open(1920, 1080);
    render.Play();
    source.Play();
    int presented = 0;
    std::int64_t lastPts = -1;
    PLAY_PROPERTY property{};
    while (!render.IsVideoEnded()) {
        bool fresh = false;
        // The media time follows the pictures: nothing is late, every frame is shown.
        render.UpdateFrame(0, render.GetCurrentEnd(), &property, 0, false, &fresh);
        if (fresh && render.currentPts() != lastPts) {
            lastPts = render.currentPts();
            ++presented;
        }
        render.MarkShown();
        if (!fresh)
            std::this_thread::yield();
    }
    render.Close();
    source.Close();
    return presented;
}

void BM_DecodeToPresentedFrames(benchmark::State& state)
{
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_SELF);
        const int frames = presentAll();
        ours += cpuSeconds(RUSAGE_SELF) - before;
        benchmark::DoNotOptimize(frames);
        state.counters["frames"] = frames;

        const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
        const std::string cmd = "ffmpeg -nostdin -loglevel error -i " + g_file + " -f null -";
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("ffmpeg failed");
        theirs += cpuSeconds(RUSAGE_CHILDREN) - childBefore;
    }
    state.counters["cpu_ratio"] = theirs > 0 ? ours / theirs : 0;
    std::printf("CPU time: engine %.3f s, ffmpeg %.3f s, ratio %.2f\n", ours, theirs, theirs > 0 ? ours / theirs : 0);
}
BENCHMARK(BM_DecodeToPresentedFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/ost-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir)
        return 1;
    g_file = std::string(dir) + "/1080p.mp4";
    const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=1920x1080:rate=25:duration=4 "
                             "-c:v libx264 -pix_fmt yuv420p " + g_file;
    if (std::system(make.c_str()) != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}

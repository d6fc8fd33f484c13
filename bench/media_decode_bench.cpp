// Decodes a 1920x1080 30 fps H.264 file to presented frames and compares the
// CPU time with "ffmpeg -i FILE -f null -" on the same file in the same run.
// The file is made at start: a moving fractal zoom with film-like grain at a
// bit rate a camera file would have, long enough that starting a process is a
// small part of either side.
#include "engine/base/strings.h"
#include "engine/media/ffplayer.h"
#include "engine/presentation/videorender.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>

using namespace pellumar;

namespace {

std::string g_file;
constexpr int kSeconds = 12;
constexpr int kRate = 30;
constexpr int kFrames = kSeconds * kRate;
// A decoder that stops giving pictures for this long ends the run as failed.
constexpr std::chrono::seconds kStallLimit{30};

double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one + " " + five;
}

// Takes every picture as it is; the benchmark measures decoding and hand-over.
class NullSink : public IVideoFrameSink {
public:
    void* CreateVideoTexture(int, int) override { return new int(0); }
    void DeleteVideoTexture(void* t) override { delete static_cast<int*>(t); }
    int PutFrameToVideoTexture(AVFrame*, void*, bool) override { return 0; }
    bool CopyVideoTexture(void*, void*) override { return true; }
};

// Shows every picture of the file once, in order, as fast as the decoder
// gives them; the number shown, or -1 when the file did not open or the
// decoder stalled.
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
    bool stalled = false;
    std::int64_t lastPts = -1;
    // The media time of an update lies in the middle of the next picture's
    // time: past the end of the picture shown, as picture times are whole
    // milliseconds and at 30 fps the next one may begin a millisecond after
    // it (0, 33, 66, 100), and before the picture after the next begins.
    std::int64_t mediaTime = 0;
    PLAY_PROPERTY property{};
    using Clock = std::chrono::steady_clock;
    auto lastPicture = Clock::now();
    auto tick = lastPicture;
    for (;;) {
        bool fresh = false;
        render.UpdateFrame(0, mediaTime, &property, 0, false, &fresh);
        render.MarkShown();
        if (fresh && render.currentPts() != lastPts) {
            lastPts = render.currentPts();
            ++presented;
            const std::int64_t step = render.frameDuration();
            mediaTime = lastPts + step + step / 2;
            lastPicture = tick = Clock::now();
            continue;
        }
        // Every picture before the end has been shown.
        if (render.IsVideoEnded())
            break;
        // The decoder is behind: wait for the next millisecond tick, as a
        // render thread waits for its next frame.
        const auto now = Clock::now();
        if (now - lastPicture > kStallLimit) {
            stalled = true;
            break;
        }
        tick = std::max(tick + std::chrono::milliseconds(1), now);
        std::this_thread::sleep_until(tick);
    }
    render.Close();
    source.Close();
    return stalled ? -1 : presented;
}

void BM_DecodeToPresentedFrames(benchmark::State& state)
{
    double ours = 0;
    double theirs = 0;
    int runs = 0;
    const std::string cmd = "ffmpeg -nostdin -loglevel error -i " + g_file + " -f null -";
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_SELF);
        const int frames = presentAll();
        const double ourRun = cpuSeconds(RUSAGE_SELF) - before;
        state.counters["frames"] = frames;
        if (frames != kFrames) {
            state.SkipWithError(frames < 0 ? "the engine stalled or could not open the file"
                                           : "the engine did not show every picture of the file");
            std::printf("the engine showed %d of %d pictures\n", frames, kFrames);
            return;
        }

        const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        const double theirRun = cpuSeconds(RUSAGE_CHILDREN) - childBefore;
        ours += ourRun;
        theirs += theirRun;
        ++runs;
        std::printf("run %d: engine %.3f s CPU (%.2f ms a frame), ffmpeg %.3f s CPU (%.2f ms a frame), ratio %.2f\n",
                    runs, ourRun, ourRun * 1000 / kFrames, theirRun, theirRun * 1000 / kFrames,
                    theirRun > 0 ? ourRun / theirRun : 0);
    }
    state.counters["cpu_ms_per_frame"] = runs ? ours * 1000 / (runs * kFrames) : 0;
    state.counters["ffmpeg_cpu_ms_per_frame"] = runs ? theirs * 1000 / (runs * kFrames) : 0;
    state.counters["cpu_ratio"] = theirs > 0 ? ours / theirs : 0;
    std::printf("CPU time over %d runs of %d frames: engine %.3f s, ffmpeg %.3f s, ratio engine/ffmpeg %.2f; "
                "load average (1, 5 min): %s\n",
                runs, kFrames, ours, theirs, theirs > 0 ? ours / theirs : 0, loadAverage().c_str());
}
BENCHMARK(BM_DecodeToPresentedFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

// A continuous zoom into a fractal (motion and fine detail over the whole
// picture) with moving grain, capped at a camera's bit rate.
bool makeClip(const std::string& file)
{
    const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"mandelbrot=size=960x540:rate="
                             + std::to_string(kRate)
                             + ",scale=1920:1080,noise=alls=20:allf=t+u,format=yuv420p\" -frames:v "
                             + std::to_string(kFrames)
                             + " -c:v libx264 -preset veryfast -crf 23 -maxrate 12M -bufsize 24M -g 60 " + file;
    return std::system(make.c_str()) == 0 && std::filesystem::exists(file) && std::filesystem::file_size(file) > 0;
}

} // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/ost-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir)
        return 1;
    g_file = std::string(dir) + "/1080p30.mp4";
    std::printf("making a %d s 1080p %d fps clip; load average (1, 5 min): %s\n", kSeconds, kRate,
                loadAverage().c_str());
    if (!makeClip(g_file)) {
        std::fprintf(stderr, "could not make the clip with ffmpeg\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}

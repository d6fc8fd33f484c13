// The screen sender's CPU time per sent 1080p frame, against the ffmpeg
// program grabbing the same screen (x11grab) and encoding it with the same
// encoder settings, in the same run.
//
// The benchmark starts an X server of its own (1920 x 1080) on which ffplay
// shows a moving test picture, so that both sides grab and encode pictures
// that change. Our side is the sender's capture thread and send thread on the
// real network runtime (H.264, low latency, MPEG-TS); the other is one ffmpeg
// process. Each sends kFrames frames at 30000/1001 frames per second; the
// start-up of either side is counted with it. The X server's own work and
// ffplay's are on neither side.
#include "childprocess.h"
#include "ndisender/sendthread.h"
#include "netvideo/netvideo.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using benchsupport::Process;

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 330;

std::string g_display;

double cpuSeconds(const rusage& u)
{
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double selfCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpuSeconds(u);
}

// Whether the centre of the screen shows a picture that changes.
bool screenMoves()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    auto sample = [d] {
        XImage* image = XGetImage(d, DefaultRootWindow(d), kWidth / 2 - 64, kHeight / 2 - 64, 128, 128, AllPlanes,
                                  ZPixmap);
        std::string bytes;
        if (image) {
            bytes.assign(image->data, std::size_t(image->bytes_per_line) * 128);
            XDestroyImage(image);
        }
        return bytes;
    };
    bool moves = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string last = sample();
    while (!moves && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string now = sample();
        moves = !now.empty() && now != last && now.find_first_not_of('\0') != std::string::npos;
        last = now;
    }
    XCloseDisplay(d);
    return moves;
}

// CPU seconds per frame of the sender's capture and send threads; -1 on failure.
double sendThroughSender()
{
    const double before = selfCpuSeconds();
    SendThread thread;
    if (!thread.initSender() || !thread.startSending(kWidth, kHeight, 0, 0))
        return -1;
    const std::uint64_t first = SendThread::frameCounter();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (SendThread::frameCounter() - first < kFrames && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    thread.stopSending();
    const std::uint64_t sent = SendThread::frameCounter() - first;
    if (sent < kFrames)
        return -1;
    return (selfCpuSeconds() - before) / double(sent);
}

// CPU seconds per frame of ffmpeg grabbing and encoding the same screen; -1 on failure.
double sendThroughFfmpeg()
{
    Process ffmpeg({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "x11grab", "-framerate", "30000/1001",
                    "-video_size", "1920x1080", "-i", g_display + "+0,0", "-frames:v", std::to_string(kFrames), "-vf",
                    "scale=flags=bilinear:out_color_matrix=bt709:out_range=tv,format=yuv420p", "-c:v", "libx264",
                    "-preset", "ultrafast", "-tune", "zerolatency", "-bf", "0", "-g", "60", "-forced-idr", "1",
                    "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
                    "-f", "mpegts", "-y", "/dev/null"});
    rusage usage{};
    if (!ffmpeg.finish(&usage))
        return -1;
    return cpuSeconds(usage) / kFrames;
}

void BM_SendScreen1080p(benchmark::State& state)
{
    const std::unique_ptr<Process> server = benchsupport::startXServer("1920x1080x24", &g_display);
    if (!server) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    Process player({"ffplay", "-loglevel", "quiet", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30000/1001",
                    "-an", "-noborder", "-left", "0", "-top", "0", "-x", "1920", "-y", "1080"});
    if (player.pid() <= 0 || !screenMoves()) {
        state.SkipWithError("ffplay shows no moving picture on the benchmark's X server");
        return;
    }
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double a = sendThroughSender();
        const double b = sendThroughFfmpeg();
        if (a < 0 || b < 0) {
            state.SkipWithError("a send failed");
            break;
        }
        ours += a;
        theirs += b;
    }
    state.counters["ours_ms_per_frame"] = ours * 1000 / state.iterations();
    state.counters["ffmpeg_ms_per_frame"] = theirs * 1000 / state.iterations();
    state.counters["cpu_ratio"] = theirs > 0 ? ours / theirs : 0;
    std::printf("CPU per sent frame: sender %.2f ms, ffmpeg x11grab %.2f ms, ratio %.2f (goal <= 1.2)\n",
                ours * 1000 / state.iterations(), theirs * 1000 / state.iterations(), theirs > 0 ? ours / theirs : 0);
}
BENCHMARK(BM_SendScreen1080p)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

// N live 1920x1080 30 fps H.264 streams (N = 4, 9, 16) shown as a grid on a
// 1920x1080 canvas for 20 s in real time, against the ffmpeg program
// decoding the same clips at their own rate and composing them with its
// xstack filter to the null output.
//
// Every stream is an MPEG-TS connection on loopback served by an ffmpeg
// that sends at the clip's own rate (-re), so the players open them as live
// network sources. The engine composes a canvas frame every 1/30 s by the
// wall clock, as its render thread does; a picture of a stream that was
// never shown (a gap in the times of the pictures shown) counts as dropped.
// Both sides are measured in their steady state: the engine from one second
// after every stream shows a picture, ffmpeg from its 30th output frame, its
// CPU read from /proc at its progress reports. The serving processes count
// for neither. Printed as ratios from one run.
//
//   live_bench                                   N = 4, 9 and 16
//   live_bench --benchmark_filter=/16            sixteen streams only
//   live_bench --seconds=5                       a shorter measured time
#include "benchsupport.h"

#include "engine/base/routines.h"
#include "engine/base/strings.h"
#include "engine/base/threadname.h"
#include "engine/clock/masterclock.h"
#include "engine/media/decoders.h"
#include "engine/player/filerender.h"
#include "engine/player/programplay.h"
#include "engine/render/d3drender.h"
#include "tests/tcplistening.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace pellumar;
using namespace benchsupport;

namespace {

constexpr int kRate = 30;
constexpr int kCanvasWidth = 1920, kCanvasHeight = 1080;
// Clips the servers loop: four of them, shared round the streams.
constexpr int kClips = 4;
constexpr int kClipSeconds = 34;
// Measured seconds (--seconds).
int g_seconds = 20;
std::vector<std::string> g_clips;

// n servers, each sending one clip (looped) at its own rate to the one
// client that connects to its port.
class Servers {
public:
    Servers() = default;
    Servers(const Servers&) = delete;
    Servers& operator=(const Servers&) = delete;
    // All are told at once; each is then waited for.
    ~Servers()
    {
        for (auto& s : servers_)
            s->terminate();
    }
    bool start(int n)
    {
        for (int i = 0; i < n; ++i) {
            const int port = findFreeTcpPort();
            if (port <= 0)
                return false;
            ports_.push_back(port);
            servers_.push_back(std::make_unique<Process>(std::vector<std::string>{
                "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "fatal", "-re", "-stream_loop", "-1", "-i",
                g_clips[i % g_clips.size()], "-c", "copy", "-f", "mpegts",
                "tcp://127.0.0.1:" + std::to_string(port) + "?listen=1"}));
            if (servers_.back()->pid() <= 0)
                return false;
        }
        const double deadline = wallSeconds() + 30;
        for (int port : ports_)
            while (!TestNet::tcpListening(port)) {
                if (wallSeconds() > deadline)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        return true;
    }
    std::string address(int i) const { return "tcp://127.0.0.1:" + std::to_string(ports_[i]); }

private:
    std::vector<int> ports_;
    std::vector<std::unique_ptr<Process>> servers_;
};

// CPU seconds of each thread of this process, by thread id, with its name.
std::map<std::string, std::pair<std::string, double>> threadTimes()
{
    std::map<std::string, std::pair<std::string, double>> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        out[entry.path().filename().string()] = {text.substr(open + 1, close - open - 1), statCpuSeconds(text)};
    }
    return out;
}

// "name threads: seconds" by thread name, most first, between two snapshots.
std::string threadBreakdown(const std::map<std::string, std::pair<std::string, double>>& before,
                            const std::map<std::string, std::pair<std::string, double>>& after)
{
    std::map<std::string, std::pair<int, double>> byName;
    for (const auto& [id, entry] : after) {
        const auto it = before.find(id);
        auto& slot = byName[entry.first];
        ++slot.first;
        slot.second += entry.second - (it == before.end() ? 0 : it->second.second);
    }
    std::vector<std::pair<std::string, std::pair<int, double>>> sorted(byName.begin(), byName.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second.second > b.second.second; });
    std::string text;
    char line[128];
    for (const auto& [name, value] : sorted) {
        if (value.second < 0.05)
            continue;
        std::snprintf(line, sizeof line, "%s%s x%d %.2f s", text.empty() ? "" : ", ", name.c_str(), value.first,
                      value.second);
        text += line;
    }
    return text;
}

int gridSide(int n)
{
    int k = 1;
    while (k * k < n)
        ++k;
    return k;
}

struct Measure {
    bool ok = false;
    std::string error;
    int frames = 0;         // canvas frames composed in the measured time
    int lateFrames = 0;     // frames finished after the next one was due
    int shown = 0;          // new pictures shown, all streams
    int dropped = 0;        // pictures of the streams never shown
    int presentationDrops = 0; // of which the presentation dropped as late
    // Pictures the wall fell behind its streams (live pictures are shown one
    // after the other: a wall too slow shows them late instead of leaving gaps).
    int behind = 0;
    double maxLagMs = 0; // the most one stream fell behind
    // At the end, the most a stream's picture shown was behind what its server
    // sent then: each server sends its clip's first picture when the player
    // connects, at the start of its open.
    double liveLagMs = 0;
    double cpu = 0, wall = 0;
    double startWall = 0;
    std::string threads; // CPU by thread name in the measured time
};

// Opens the n live streams, waits until each shows a picture, then composes
// the canvas at 30 frames a second of the wall clock for the measured time.
Measure playLive(int n)
{
    Measure m;
    Servers servers;
    if (!servers.start(n)) {
        m.error = "the stream servers did not start";
        return m;
    }
    const double wall0 = wallSeconds();
    auto render = std::make_shared<CD3DRenderEx>();
    if (!render->Init(0, 0)) {
        m.error = "no renderer";
        return m;
    }
    TargetHandle canvas;
    if (!render->CreateTargetTexture(kCanvasWidth, kCanvasHeight, &canvas, true)) {
        m.error = "no canvas";
        return m;
    }
    const double period = 1000.0 / kRate;
    const std::int64_t origin = 1'000'000'000'000;
    const double start = wallSeconds();
    auto frameTimeOf = [&](double wall) { return origin + static_cast<std::int64_t>((wall - start) * 1000.0); };
    setCurrentFrameTime(frameTimeOf(start));

    const int side = gridSide(n);
    const double cellWidth = static_cast<double>(kCanvasWidth) / side;
    const double cellHeight = static_cast<double>(kCanvasHeight) / side;
    std::vector<CFileRender*> players;
    std::vector<double> openWall(n);
    std::vector<NullItem> items(n);
    std::vector<FileItemRecord> records(n);
    for (int i = 0; i < n; ++i) {
        auto* p = new CFileRender;
        p->setRenderThreadId(currentThreadId());
        // Every stream of the wall is on the canvas the whole time.
        p->setActivityTest(nullptr, [](void*, CFileRender*) { return true; });
        p->SetRender(render);
        p->EnableStream(1, 0);
        openWall[i] = wallSeconds();
        p->OpenFile(toUtf16(servers.address(i)).c_str());
        records[i].playProperty.iPlayMode = 1;
        records[i].playProperty.llPlayTime = (g_seconds + 120) * 1000LL;
        const double x = (i % side) * cellWidth, y = (i / side) * cellHeight;
        records[i].draw.destQuad = rectOf(x, y, x + cellWidth, y + cellHeight);
        players.push_back(p);
    }
    int token = 0;
    CProgramPlay program(&token);
    std::vector<ProgramItem> programItems;
    for (int i = 0; i < n; ++i)
        programItems.push_back({players[i], &items[i], &records[i]});
    const ViewSetup view{rectOf(0, 0, kCanvasWidth, kCanvasHeight), rectOf(0, 0, kCanvasWidth, kCanvasHeight)};

    // One render tick at frame time now.
    auto frame = [&](std::int64_t now) {
        composeFrame(*render, canvas, view, program, programItems, players, now, static_cast<std::int64_t>(period));
    };
    // Ticks at the wall-clock times of a 30 fps render thread; a late tick is
    // followed at once. Returns when the tick was due; its frame time is the
    // wall clock's when it starts.
    long tick = 0;
    auto nextTick = [&]() {
        const double due = start + (tick + 1) * period / 1000.0;
        const double now = wallSeconds();
        if (due > now)
            std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
        ++tick;
        return due;
    };
    auto tickNow = [&]() {
        nextTick();
        const std::int64_t now = frameTimeOf(wallSeconds());
        frame(now);
        return now;
    };

    program.play(programItems, 0);
    bool allShown = false;
    const double openDeadline = wallSeconds() + 60;
    while (!allShown && wallSeconds() < openDeadline) {
        tickNow();
        allShown = std::all_of(players.begin(), players.end(),
                               [](CFileRender* p) { return p->videoRender().currentTexture() != nullptr; });
    }
    if (allShown) {
        m.startWall = wallSeconds() - wall0;
        // One second to settle, as a wall is watched once it shows: a second of
        // the wall clock. The ticks fall behind their times while the streams
        // join at once, and those that follow at once to make up for it would
        // pass that second in a fraction of it.
        std::int64_t firstTime = 0, lastTime = 0;
        const double settled = wallSeconds() + 1.0;
        for (int i = 0; i < kRate || wallSeconds() < settled; ++i)
            firstTime = tickNow();
        std::vector<std::int64_t> lastPts(n, -1), firstPts(n, -1);
        std::vector<int> dropsBefore(n);
        for (int i = 0; i < n; ++i) {
            lastPts[i] = firstPts[i] = players[i]->videoRender().currentPts();
            dropsBefore[i] = players[i]->videoRender().droppedFrames();
        }
        const auto threads1 = threadTimes();
        const double cpu1 = cpuSeconds(RUSAGE_SELF);
        const double wall1 = wallSeconds();
        for (; m.frames < g_seconds * kRate; ++m.frames) {
            const double due = nextTick();
            lastTime = frameTimeOf(wallSeconds());
            frame(lastTime);
            if (wallSeconds() > due + period / 1000.0)
                ++m.lateFrames;
            for (int i = 0; i < n; ++i) {
                CVideoRender& v = players[i]->videoRender();
                const std::int64_t pts = v.currentPts();
                if (pts == lastPts[i])
                    continue;
                ++m.shown;
                const std::int64_t step = v.frameDuration() > 0 ? v.frameDuration() : static_cast<std::int64_t>(period);
                if (pts > lastPts[i]) {
                    const auto missing = std::llround(static_cast<double>(pts - lastPts[i]) / step) - 1;
                    m.dropped += static_cast<int>(std::max<long long>(missing, 0));
                }
                lastPts[i] = pts;
            }
        }
        const double wallEnd = wallSeconds();
        m.cpu = cpuSeconds(RUSAGE_SELF) - cpu1;
        m.wall = wallEnd - wall1;
        for (int i = 0; i < n; ++i)
            m.liveLagMs = std::max(m.liveLagMs, (wallEnd - openWall[i]) * 1000.0 - static_cast<double>(lastPts[i]));
        m.threads = threadBreakdown(threads1, threadTimes());
        for (int i = 0; i < n; ++i) {
            m.presentationDrops += std::max(0, players[i]->videoRender().droppedFrames() - dropsBefore[i]);
            // How much further the frame time went than the stream's pictures shown.
            const double lag = static_cast<double>((lastTime - firstTime) - (lastPts[i] - firstPts[i]));
            m.maxLagMs = std::max(m.maxLagMs, lag);
            m.behind += static_cast<int>(std::max(0.0, std::floor(lag / period)));
        }
        m.ok = true;
    } else {
        int shown = 0;
        for (auto* p : players)
            shown += p->videoRender().currentTexture() != nullptr ? 1 : 0;
        m.error = std::to_string(shown) + " of " + std::to_string(n) + " streams showed a picture within 60 s";
    }
    for (auto* p : players)
        p->Release();
    // The players close on their workers; the renderer goes once they let go of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    render->ReleaseTargetTexture(canvas, true);
    render->Uninit();
    return m;
}

struct Reference {
    bool ok = false;
    std::string error;
    int frames = 0;
    double cpu = 0, wall = 0;
};

// ffmpeg reading the clips of the n streams at their own rate (-re, looped),
// scaling each to its cell and stacking the cells with xstack to the null
// output, each decoder with threads threads. It reads the files rather than
// connections: a client of n live inputs probes them one after the other for
// seconds each, and would start behind every stream but the last.
Reference runFfmpeg(int n, int threads)
{
    Reference r;
    const int side = gridSide(n);
    const int cellWidth = kCanvasWidth / side, cellHeight = kCanvasHeight / side;
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-nostats"};
    for (int i = 0; i < n; ++i)
        for (const std::string& a : {std::string("-threads"), std::to_string(threads), std::string("-re"),
                                     std::string("-stream_loop"), std::string("-1"), std::string("-i"),
                                     g_clips[i % g_clips.size()]})
            args.push_back(a);
    std::string graph, stack, layout;
    for (int i = 0; i < n; ++i) {
        graph += "[" + std::to_string(i) + ":v]scale=" + std::to_string(cellWidth) + ":" + std::to_string(cellHeight)
                 + ":flags=bilinear[c" + std::to_string(i) + "];";
        stack += "[c" + std::to_string(i) + "]";
        layout += (i ? "|" : "") + std::to_string((i % side) * cellWidth) + "_" + std::to_string((i / side) * cellHeight);
    }
    graph += stack + "xstack=inputs=" + std::to_string(n) + ":layout=" + layout + (n < side * side ? ":fill=black" : "");
    const int warmFrames = kRate;
    const int measured = g_seconds * kRate;
    for (const std::string& a : {std::string("-filter_complex"), graph, std::string("-frames:v"),
                                 std::to_string(warmFrames + measured + 2 * kRate), std::string("-progress"),
                                 std::string("pipe:1"), std::string("-f"), std::string("null"), std::string("-")})
        args.push_back(a);
    Process client(args, true);
    if (client.pid() <= 0) {
        r.error = "ffmpeg did not start";
        return r;
    }
    // Progress blocks: "frame=N" ... "progress=continue", every half second.
    int frame = 0, startFrame = -1;
    double startCpu = 0, startWall = 0;
    std::string line;
    while (client.readLine(&line)) {
        if (line.rfind("frame=", 0) == 0) {
            frame = std::atoi(line.c_str() + 6);
            continue;
        }
        if (line.rfind("progress=", 0) != 0)
            continue;
        const double cpu = client.cpuSeconds();
        const double wall = wallSeconds();
        if (startFrame < 0 && frame >= warmFrames) {
            startFrame = frame;
            startCpu = cpu;
            startWall = wall;
        } else if (startFrame >= 0 && frame - startFrame >= measured) {
            r.frames = frame - startFrame;
            r.cpu = cpu - startCpu;
            r.wall = wall - startWall;
            r.ok = r.cpu > 0;
            break;
        }
        if (line == "progress=end")
            break;
    }
    if (!r.ok)
        r.error = "ffmpeg ended after " + std::to_string(frame) + " frames";
    return r;
}

void BM_LiveStreamsOnACanvas(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // ffmpeg's decoders take the set count (two unless the environment says
    // otherwise), not the engine's share of the cores: the ffmpeg program
    // decodes all its inputs on one thread, and with one thread a decoder
    // sixteen streams would leave it far behind.
    const int threads = decoderThreadCount();
    for (auto _ : state) {
        const Measure ours = playLive(n);
        if (!ours.ok) {
            state.SkipWithError(ours.error.c_str());
            return;
        }
        const Reference theirs = runFfmpeg(n, threads);
        if (!theirs.ok) {
            state.SkipWithError(("ffmpeg: " + theirs.error).c_str());
            return;
        }
        const double ourCpu = ours.cpu / ours.frames;
        const double ourFps = ours.frames / ours.wall;
        const double theirCpu = theirs.cpu / theirs.frames;
        const double theirFps = theirs.frames / theirs.wall;
        // What the streams sent in the measured time.
        const int pictures = n * static_cast<int>(std::lround(ours.wall * kRate));
        state.counters["streams"] = n;
        state.counters["fps"] = ourFps;
        state.counters["late_frames"] = ours.lateFrames;
        state.counters["dropped"] = ours.dropped;
        state.counters["behind"] = ours.behind;
        state.counters["live_lag_ms"] = ours.liveLagMs;
        state.counters["cpu_ms_per_frame"] = ourCpu * 1000;
        state.counters["cores"] = ours.cpu / ours.wall;
        state.counters["ffmpeg_fps"] = theirFps;
        state.counters["ffmpeg_cpu_ms_per_frame"] = theirCpu * 1000;
        state.counters["cpu_ratio"] = ourCpu / theirCpu;
        std::printf("%d streams, decoder threads a stream: engine %d, ffmpeg %d; load average (1, 5 min) after the "
                    "runs: %s\n",
                    n, videoDecoderThreadCount(n), threads, loadAverage().c_str());
        std::printf("engine: all streams shown %.2f s after the open; %d frames in %.2f s, %.2f frames/s, %d late; "
                    "%d of %d pictures dropped (%d by the presentation as late), %d shown, %d behind their streams "
                    "(at most %.0f ms), at the end at most %.0f ms behind live; %.2f ms CPU a frame, %.2f cores\n",
                    ours.startWall, ours.frames, ours.wall, ourFps, ours.lateFrames, ours.dropped, pictures,
                    ours.presentationDrops, ours.shown, ours.behind, ours.maxLagMs, ours.liveLagMs, ourCpu * 1000,
                    ours.cpu / ours.wall);
        std::printf("engine CPU by thread (decoder threads carry the name of the thread that opened them): %s\n",
                    ours.threads.c_str());
        std::printf("ffmpeg xstack: %d frames in %.2f s, %.2f frames/s; %.2f ms CPU a frame, %.2f cores\n",
                    theirs.frames, theirs.wall, theirFps, theirCpu * 1000, theirs.cpu / theirs.wall);
        std::printf("ratio engine/ffmpeg: CPU a frame %.2f (goal at most 1.0); goal 30 frames/s, no picture dropped\n",
                    ourCpu / theirCpu);
    }
}
BENCHMARK(BM_LiveStreamsOnACanvas)->Arg(4)->Arg(9)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

// Natural-looking moving content with film-like grain at a camera's bit rate,
// one key frame a second as live encoders send.
bool makeClips(const std::string& dir)
{
    const char* sources[kClips] = {
        "testsrc2=size=1920x1080:rate=30",
        "gradients=size=1920x1080:rate=30:speed=0.02",
        "mandelbrot=size=960x540:rate=30,scale=1920:1080",
        "life=size=480x270:rate=30:mold=10:ratio=0.3:death_color=#102030:life_color=#c0a060,scale=1920:1080",
    };
    std::vector<std::unique_ptr<Process>> makers;
    for (int i = 0; i < kClips; ++i) {
        const std::string file = dir + "/live" + std::to_string(i) + ".ts";
        makers.push_back(std::make_unique<Process>(std::vector<std::string>{
            "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            std::string(sources[i]) + ",noise=alls=6:allf=t,format=yuv420p", "-t", std::to_string(kClipSeconds),
            "-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-maxrate", "8M", "-bufsize", "16M", "-g",
            std::to_string(kRate), "-f", "mpegts", file}));
        g_clips.push_back(file);
    }
    bool ok = true;
    for (auto& m : makers) {
        int status = 0;
        if (m->pid() <= 0 || waitpid(m->pid(), &status, 0) != m->pid() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ok = false;
    }
    for (const auto& f : g_clips)
        if (!std::filesystem::exists(f) || std::filesystem::file_size(f) == 0)
            ok = false;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // --seconds=S (1 to 600) sets the measured time; the rest goes to the benchmark library.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
            const int s = std::atoi(argv[i] + 10);
            if (s < 1 || s > 600) {
                std::fprintf(stderr, "--seconds takes 1 to 600\n");
                return 1;
            }
            g_seconds = s;
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    char pattern[] = "/tmp/ost-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir)
        return 1;
    std::printf("making %d %d s 1080p30 clips; load average (1, 5 min): %s\n", kClips, kClipSeconds,
                loadAverage().c_str());
    if (!makeClips(dir)) {
        std::fprintf(stderr, "could not make the clips with ffmpeg\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    // A stream server whose client went away must not end this process.
    std::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}

// N live 1920x1080 30 fps H.264 streams shown in real time, against the
// ffmpeg program doing the same work on the same streams:
//
//   BM_LiveStreamsOnACanvas/N  a grid on a 1920x1080 canvas shown 1:1 on a
//       1920x1080 output window (N = 4, 9, 16), against ffmpeg scaling each
//       stream to its cell and stacking them with its xstack filter to the
//       null output;
//   BM_LiveStreamsOnAWall/N    a grid on a 3840x2160 canvas shown through four
//       1920x1080 output windows, each presenting one quarter (N = 16),
//       against ffmpeg scaling, stacking into 3840x2160 and splitting that
//       into four 1080p pictures.
//
// The output windows are on an X server of the benchmark's own, and are
// drawn as the program draws a canvas placed upright on its output displays;
// the X server's CPU is printed and counted for neither side.
//
// Both cases also run ffmpeg decoding the same streams alone (no scaling, the
// null output): the decode floor the engine's composition adds to.
//
// Every stream is an MPEG-TS connection on loopback served by an ffmpeg
// that sends at the clip's own rate (-re), so the players open them as live
// network sources; each ffmpeg reference reads its own such servers in the
// same way. The references scale with the engine's filter for the cell's
// size (see engineScalerFlags) and decode each stream on two threads (the
// ffmpeg program decodes its inputs one after the other on one thread
// otherwise, and could not keep up with sixteen).
//
// The engine composes a canvas frame every 1/30 s by the wall clock, as its
// render thread does; a picture of a stream that was never shown (a gap in
// the times of the pictures shown) counts as dropped, whether the decoder
// left it out or the presentation dropped it. The servers loop their clips,
// and ffmpeg's loop leaves a gap of a few pictures in a stream's times at
// each turn of a clip with B-frames: a gap found where a clip turns is
// printed on its own and not counted (a run of 20 s ends before the first). Both sides are measured in
// their steady state: the engine from one second after every stream shows a
// picture, ffmpeg from its 30th output frame, its CPU read from /proc at its
// progress reports. The serving processes count for neither. The ratios
// are of CPU a picture: the engine's CPU over the pictures it showed (a
// dropped picture costs it a share), ffmpeg's over the pictures of its
// frames. The process's resident memory is printed every 30 s of the
// measured time. Printed as ratios from one run.
//
//   live_bench                                   the canvas with 4, 9 and 16, the wall with 16
//   live_bench --streams=N                       N streams (1 to 25) in both cases
//   live_bench --benchmark_filter=Canvas/16      the canvas with sixteen streams only
//   live_bench --seconds=600                     a longer measured time (1 to 600 s; the references
//                                                are measured for at most 60 s)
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
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// After the other headers: the X headers define short macro names.
#include "outputwindows.h"

extern char** environ;

using namespace pellumar;
using namespace benchsupport;

namespace {

constexpr int kRate = 30;
constexpr int kStreamWidth = 1920, kStreamHeight = 1080;
// Clips the servers loop: four of them, shared round the streams.
constexpr int kClips = 4;
constexpr int kClipSeconds = 34;
constexpr int kMostStreams = 25;
// How often the resident memory is printed while measuring.
constexpr double kMemoryEverySeconds = 30;
// The most seconds a reference is measured for.
constexpr int kLongestReferenceSeconds = 60;
// Measured seconds (--seconds).
int g_seconds = 20;
std::vector<std::string> g_clips;

// Where the streams are shown: a canvas shown through output windows of
// windowWidth x windowHeight in columns x rows.
struct Wall {
    const char* name;
    int canvasWidth, canvasHeight;
    int columns, rows;
    int outputs() const { return columns * rows; }
    int windowWidth() const { return canvasWidth / columns; }
    int windowHeight() const { return canvasHeight / rows; }
};
constexpr Wall kCanvas{"1080p canvas on a 1080p output", 1920, 1080, 1, 1};
constexpr Wall k4KWall{"4K wall of four 1080p outputs", 3840, 2160, 2, 2};

int gridSide(int n)
{
    int k = 1;
    while (k * k < n)
        ++k;
    return k;
}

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
            // A free port is found by binding to port 0 and letting go, so the
            // next look can give the same one again: two servers on one port
            // leave one listening (the other cannot bind), and as each takes
            // one client, the second stream's player is refused.
            int port = 0;
            for (int tries = 0; tries < 100 && (port <= 0 || std::count(ports_.begin(), ports_.end(), port)); ++tries)
                port = findFreeTcpPort();
            if (port <= 0 || std::count(ports_.begin(), ports_.end(), port))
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
        // A port another program took between the look and the server's bind
        // listens for someone else: every server must still be running.
        for (auto& s : servers_)
            if (::waitpid(s->pid(), nullptr, WNOHANG) != 0)
                return false;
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

// Resident memory of this process in MiB (0 when it cannot be read).
double residentMiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

struct Measure {
    bool ok = false;
    std::string error;
    int frames = 0;         // canvas frames composed in the measured time
    int lateFrames = 0;     // frames finished after the next one was due
    int shown = 0;          // new pictures shown, all streams
    int dropped = 0;        // pictures of the streams never shown
    // Gaps in the streams' own times where a server turned its clip (ffmpeg's
    // loop of a clip with B-frames starts the next turn a few pictures late):
    // nothing was sent there, so they are not counted as dropped.
    int turnGaps = 0;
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
    // Output windows: the fewest frames one of them presented in the measured time.
    int fewestPresents = 0;
    bool windowsShowPictures = false;
    // Resident memory at the start and at the end of the measured time.
    // warmMiB: at the first sample, 30 s in, once the queues and pools have
    // filled (0 for a shorter run).
    double firstMiB = 0, warmMiB = 0, lastMiB = 0, mostMiB = 0;
    std::string threads; // CPU by thread name in the measured time
};

// Opens the n live streams, waits until each shows a picture, then composes
// the wall at 30 frames a second of the wall clock for the measured time.
Measure playLive(int n, const Wall& wall)
{
    Measure m;
    Servers servers;
    if (!servers.start(n)) {
        m.error = "the stream servers did not start";
        return m;
    }
    OutputWindows windows;
    if (!windows.open(wall.columns, wall.rows, wall.windowWidth(), wall.windowHeight())) {
        m.error = "no X display for the output windows";
        return m;
    }
    const double wall0 = wallSeconds();
    auto render = std::make_shared<CD3DRenderEx>();
    if (!render->Init(0, 0)) {
        m.error = "no renderer";
        return m;
    }
    std::vector<gpu::SwapChain*> chains;
    std::vector<ViewSetup> views;
    // Each window shows its part of the canvas 1:1: the items are drawn
    // straight into the window's buffer, as the render loop draws a canvas
    // placed upright on a window.
    const int ww = wall.windowWidth(), wh = wall.windowHeight();
    for (std::size_t i = 0; i < windows.windows().size(); ++i) {
        gpu::SwapChain* chain = nullptr;
        if (!render->CreateSwapChain(windows.windows()[i], &chain, ww, wh)) {
            m.error = "no window buffer";
            break;
        }
        chains.push_back(chain);
        const double x = static_cast<double>(i % wall.columns) * ww, y = static_cast<double>(i / wall.columns) * wh;
        views.push_back(ViewSetup{rectOf(x, y, x + ww, y + wh), rectOf(0, 0, ww, wh)});
    }
    if (!m.error.empty()) {
        for (gpu::SwapChain* c : chains)
            render->ReleaseSwapChain(c);
        render->Uninit();
        return m;
    }
    const double period = 1000.0 / kRate;
    const std::int64_t origin = 1'000'000'000'000;
    const double start = wallSeconds();
    auto frameTimeOf = [&](double wall) { return origin + static_cast<std::int64_t>((wall - start) * 1000.0); };
    setCurrentFrameTime(frameTimeOf(start));

    const int side = gridSide(n);
    const double cellWidth = static_cast<double>(wall.canvasWidth) / side;
    const double cellHeight = static_cast<double>(wall.canvasHeight) / side;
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
    std::vector<int> presents(chains.size(), 0);

    // One render tick at frame time now.
    auto frame = [&](std::int64_t now) {
        composeFrame(*render, chains, views, program, programItems, players, now, static_cast<std::int64_t>(period),
                     &presents);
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
        // Where each stream's clip turns next, in its times (ms): a gap found
        // there is the loop's, and the next turn is a clip later.
        constexpr std::int64_t kClipMs = kClipSeconds * 1000LL;
        std::vector<std::int64_t> nextTurn(n, kClipMs);
        for (int i = 0; i < n; ++i) {
            lastPts[i] = firstPts[i] = players[i]->videoRender().currentPts();
            dropsBefore[i] = players[i]->videoRender().droppedFrames();
        }
        std::fill(presents.begin(), presents.end(), 0);
        const auto threads1 = threadTimes();
        const double cpu1 = cpuSeconds(RUSAGE_SELF);
        const double wall1 = wallSeconds();
        m.firstMiB = m.mostMiB = residentMiB();
        std::printf("%s, %d streams: resident memory at the start of the measured time %.1f MiB\n", wall.name, n,
                    m.firstMiB);
        double nextSample = wall1 + kMemoryEverySeconds;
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
                    const auto missing = std::max<long long>(
                        std::llround(static_cast<double>(pts - lastPts[i]) / step) - 1, 0);
                    if (missing > 0 && pts >= nextTurn[i] - step && pts <= nextTurn[i] + 1000) {
                        m.turnGaps += static_cast<int>(missing);
                        nextTurn[i] = pts + kClipMs;
                    } else {
                        m.dropped += static_cast<int>(missing);
                    }
                }
                if (pts > nextTurn[i] + 1000)
                    nextTurn[i] += kClipMs;
                lastPts[i] = pts;
            }
            if (wallSeconds() >= nextSample) {
                const double mib = residentMiB();
                m.mostMiB = std::max(m.mostMiB, mib);
                if (m.warmMiB == 0)
                    m.warmMiB = mib;
                std::printf("  after %3.0f s: resident memory %.1f MiB (%+.1f%%), load average %s\n",
                            nextSample - wall1, mib, 100.0 * (mib / m.firstMiB - 1), loadAverage().c_str());
                std::fflush(stdout);
                nextSample += kMemoryEverySeconds;
            }
        }
        const double wallEnd = wallSeconds();
        m.cpu = cpuSeconds(RUSAGE_SELF) - cpu1;
        m.wall = wallEnd - wall1;
        m.lastMiB = residentMiB();
        m.mostMiB = std::max(m.mostMiB, m.lastMiB);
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
        m.fewestPresents = presents.empty() ? 0 : *std::min_element(presents.begin(), presents.end());
        m.windowsShowPictures = windows.showPictures();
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
    render->SetRenderTarget(2, nullptr, nullptr);
    for (gpu::SwapChain* c : chains)
        render->ReleaseSwapChain(c);
    render->Uninit();
    return m;
}

// What an ffmpeg reference does with the streams.
enum class Work {
    Stack,  // scaled to the cells and stacked (and split into the wall's windows)
    Decode, // decoded alone
};

struct Reference {
    bool ok = false;
    std::string error;
    int frames = 0;
    int dropped = 0, duplicated = 0;
    double cpu = 0, wall = 0;
};

// ffmpeg reading n live streams from servers of its own, each decoded on
// threads threads, doing the work to the null output.
Reference runFfmpeg(int n, const Wall& wall, Work work, int threads)
{
    Reference r;
    Servers servers;
    if (!servers.start(n)) {
        r.error = "the stream servers did not start";
        return r;
    }
    const int side = gridSide(n);
    const int cellWidth = wall.canvasWidth / side, cellHeight = wall.canvasHeight / side;
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-nostats"};
    // Probed as the engine probes a live stream: half a second at most.
    for (int i = 0; i < n; ++i)
        for (const std::string& a :
             {std::string("-threads"), std::to_string(threads), std::string("-probesize"), std::string("2000000"),
              std::string("-analyzeduration"), std::string("500000"), std::string("-rw_timeout"),
              std::string("10000000"), std::string("-i"), servers.address(i)})
            args.push_back(a);
    const int warmFrames = kRate;
    // A reference's CPU a picture settles within a minute: a longer engine
    // run (for its memory) does not keep ffmpeg going as long.
    const int measured = std::min(g_seconds, kLongestReferenceSeconds) * kRate;
    if (work == Work::Stack) {
        const std::string flags = engineScalerFlags(kStreamWidth, kStreamHeight, cellWidth, cellHeight);
        std::string graph, stack, layout;
        for (int i = 0; i < n; ++i) {
            graph += "[" + std::to_string(i) + ":v]scale=" + std::to_string(cellWidth) + ":"
                     + std::to_string(cellHeight) + ":flags=" + flags + "[c" + std::to_string(i) + "];";
            stack += "[c" + std::to_string(i) + "]";
            layout += (i ? "|" : "") + std::to_string((i % side) * cellWidth) + "_"
                      + std::to_string((i / side) * cellHeight);
        }
        graph += stack + "xstack=inputs=" + std::to_string(n) + ":layout=" + layout
                 + (n < side * side ? ":fill=black" : "");
        if (n == 1)
            graph = "[0:v]scale=" + std::to_string(cellWidth) + ":" + std::to_string(cellHeight) + ":flags=" + flags;
        if (wall.outputs() > 1) {
            const int outputs = wall.outputs();
            graph += "[wall];[wall]split=" + std::to_string(outputs);
            for (int o = 0; o < outputs; ++o)
                graph += "[w" + std::to_string(o) + "]";
            for (int o = 0; o < outputs; ++o)
                graph += ";[w" + std::to_string(o) + "]crop=" + std::to_string(wall.windowWidth()) + ":"
                         + std::to_string(wall.windowHeight()) + ":"
                         + std::to_string((o % wall.columns) * wall.windowWidth()) + ":"
                         + std::to_string((o / wall.columns) * wall.windowHeight()) + "[o" + std::to_string(o) + "]";
            args.push_back("-filter_complex");
            args.push_back(graph);
            for (int o = 0; o < outputs; ++o) {
                args.push_back("-map");
                args.push_back("[o" + std::to_string(o) + "]");
            }
        } else {
            args.push_back("-filter_complex");
            args.push_back(graph);
        }
    } else {
        for (int i = 0; i < n; ++i) {
            args.push_back("-map");
            args.push_back(std::to_string(i) + ":v");
        }
    }
    for (const std::string& a : {std::string("-frames:v"), std::to_string(warmFrames + measured + 2 * kRate),
                                 std::string("-progress"), std::string("pipe:1"), std::string("-f"),
                                 std::string("null"), std::string("-")})
        args.push_back(a);
    Process client(args, true);
    if (client.pid() <= 0) {
        r.error = "ffmpeg did not start";
        return r;
    }
    // Progress blocks: "frame=N" ... "drop_frames=N" ... "progress=continue", every half second.
    int frame = 0, startFrame = -1, drops = 0, dups = 0, startDrops = 0, startDups = 0;
    double startCpu = 0, startWall = 0;
    std::string line;
    while (client.readLine(&line)) {
        if (line.rfind("frame=", 0) == 0) {
            frame = std::atoi(line.c_str() + 6);
            continue;
        }
        if (line.rfind("drop_frames=", 0) == 0) {
            drops = std::atoi(line.c_str() + 12);
            continue;
        }
        if (line.rfind("dup_frames=", 0) == 0) {
            dups = std::atoi(line.c_str() + 11);
            continue;
        }
        if (line.rfind("progress=", 0) != 0)
            continue;
        const double cpu = client.cpuSeconds();
        const double now = wallSeconds();
        if (startFrame < 0 && frame >= warmFrames) {
            startFrame = frame;
            startCpu = cpu;
            startWall = now;
            startDrops = drops;
            startDups = dups;
        } else if (startFrame >= 0 && frame - startFrame >= measured) {
            r.frames = frame - startFrame;
            r.cpu = cpu - startCpu;
            r.wall = now - startWall;
            r.dropped = drops - startDrops;
            r.duplicated = dups - startDups;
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

void runCase(benchmark::State& state, const Wall& wall)
{
    const int n = static_cast<int>(state.range(0));
    // ffmpeg's decoders take the set count (two unless the environment says
    // otherwise), not the engine's share of the cores: the ffmpeg program
    // decodes all its inputs on one thread, and with one thread a decoder
    // sixteen streams would leave it far behind.
    const int threads = decoderThreadCount();
    for (auto _ : state) {
        auto x = std::make_unique<OwnXServer>(wall.canvasWidth, wall.canvasHeight);
        if (!x->ok()) {
            state.SkipWithError("Xvfb did not start");
            return;
        }
        double serverCpu = -x->cpuSeconds();
        const Measure ours = playLive(n, wall);
        serverCpu += x->cpuSeconds();
        x.reset();
        if (!ours.ok) {
            state.SkipWithError(ours.error.c_str());
            return;
        }
        const Reference theirs = runFfmpeg(n, wall, Work::Stack, threads);
        if (!theirs.ok) {
            state.SkipWithError(("ffmpeg: " + theirs.error).c_str());
            return;
        }
        const Reference floor = runFfmpeg(n, wall, Work::Decode, threads);
        if (!floor.ok) {
            state.SkipWithError(("ffmpeg decoding alone: " + floor.error).c_str());
            return;
        }
        const double ourCpu = ours.cpu / ours.frames;
        const double ourFps = ours.frames / ours.wall;
        const double theirCpu = theirs.cpu / theirs.frames;
        const double theirFps = theirs.frames / theirs.wall;
        // CPU a picture: the engine's over the pictures it showed, ffmpeg's over those of its frames.
        const double ourPicture = ours.shown > 0 ? ours.cpu / ours.shown : 0;
        const double theirPicture = theirs.cpu / (static_cast<double>(theirs.frames) * n);
        const double floorPicture = floor.cpu / (static_cast<double>(floor.frames) * n);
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
        state.counters["cpu_ratio"] = theirPicture > 0 ? ourPicture / theirPicture : 0;
        state.counters["floor_ratio"] = floorPicture > 0 ? ourPicture / floorPicture : 0;
        state.counters["memory_growth_pct"] = 100.0 * (ours.lastMiB / ours.firstMiB - 1);
        if (ours.warmMiB > 0)
            state.counters["memory_growth_after_30s_pct"] = 100.0 * (ours.lastMiB / ours.warmMiB - 1);
        std::printf("%s, %d streams, decoder threads a stream: engine %d, ffmpeg %d; ffmpeg scales with flags=%s; "
                    "load average (1, 5 min) after the runs: %s\n",
                    wall.name, n, videoDecoderThreadCount(n), threads,
                    engineScalerFlags(kStreamWidth, kStreamHeight, wall.canvasWidth / gridSide(n),
                                      wall.canvasHeight / gridSide(n))
                        .c_str(),
                    loadAverage().c_str());
        std::printf("engine: all streams shown %.2f s after the open; %d frames in %.2f s, %.2f frames/s, %d late; "
                    "%d of %d pictures dropped (%d by the presentation as late, the rest left out by the decoders), "
                    "%d shown (%d missing from the streams' times where their clips turned, not counted), %d behind their "
                    "streams (at most %.0f ms), at the end at most %.0f ms behind live; "
                    "%.2f ms CPU a frame, %.3f ms a picture shown, %.2f cores\n",
                    ours.startWall, ours.frames, ours.wall, ourFps, ours.lateFrames, ours.dropped, pictures,
                    ours.presentationDrops, ours.shown, ours.turnGaps, ours.behind, ours.maxLagMs, ours.liveLagMs,
                    ourCpu * 1000, ourPicture * 1000, ours.cpu / ours.wall);
        std::printf("engine output windows: %d of %d frames presented by the window that presented fewest; "
                    "the windows %s; the X server %.2f ms CPU a frame (counted for neither side)\n",
                    ours.fewestPresents, ours.frames,
                    ours.windowsShowPictures ? "show pictures" : "do NOT all show pictures",
                    1000 * serverCpu / std::max(ours.frames, 1));
        std::printf("engine resident memory: %.1f MiB at the start of the measured time, %.1f MiB at the end "
                    "(%+.1f%%), at most %.1f MiB",
                    ours.firstMiB, ours.lastMiB, 100.0 * (ours.lastMiB / ours.firstMiB - 1), ours.mostMiB);
        if (ours.warmMiB > 0)
            std::printf("; from %.1f MiB 30 s in, once filled: %+.1f%% (goal under 5%%)", ours.warmMiB,
                        100.0 * (ours.lastMiB / ours.warmMiB - 1));
        std::printf("\n");
        std::printf("engine CPU by thread (decoder threads carry the name of the thread that opened them): %s\n",
                    ours.threads.c_str());
        std::printf("ffmpeg scale and stack%s: %d frames in %.2f s, %.2f frames/s, %d dropped, %d duplicated; "
                    "%.2f ms CPU a frame, %.3f ms a picture, %.2f cores\n",
                    wall.outputs() > 1 ? ", split into the windows" : "", theirs.frames, theirs.wall, theirFps,
                    theirs.dropped, theirs.duplicated, theirCpu * 1000, theirPicture * 1000, theirs.cpu / theirs.wall);
        std::printf("ffmpeg decoding alone: %d frames in %.2f s, %.2f frames/s; %.2f ms CPU a frame, %.3f ms a "
                    "picture, %.2f cores\n",
                    floor.frames, floor.wall, floor.frames / floor.wall, 1000 * floor.cpu / floor.frames,
                    floorPicture * 1000, floor.cpu / floor.wall);
        std::printf("ratios engine/ffmpeg, CPU a picture: %.2f against scale and stack (goal at most 1.0), %.2f "
                    "against decoding alone (goal at most 1.15); goal 30 frames/s, no picture dropped%s\n",
                    theirPicture > 0 ? ourPicture / theirPicture : 0, floorPicture > 0 ? ourPicture / floorPicture : 0,
                    ", every window presented every frame");
        std::fflush(stdout);
    }
}

void BM_LiveStreamsOnACanvas(benchmark::State& state)
{
    runCase(state, kCanvas);
}

void BM_LiveStreamsOnAWall(benchmark::State& state)
{
    runCase(state, k4KWall);
}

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
    // --seconds=S (1 to 600) sets the measured time and --streams=N (1 to 25)
    // the stream count; the rest goes to the benchmark library.
    std::vector<char*> rest;
    int streams = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
            const int s = std::atoi(argv[i] + 10);
            if (s < 1 || s > 600) {
                std::fprintf(stderr, "--seconds takes 1 to 600\n");
                return 1;
            }
            g_seconds = s;
        } else if (std::strncmp(argv[i], "--streams=", 10) == 0) {
            char* end = nullptr;
            const long s = std::strtol(argv[i] + 10, &end, 10);
            if (*end != '\0' || s < 1 || s > kMostStreams) {
                std::fprintf(stderr, "--streams takes 1 to %d\n", kMostStreams);
                return 1;
            }
            streams = static_cast<int>(s);
        } else {
            rest.push_back(argv[i]);
        }
    }
    const std::vector<int> canvasCounts = streams ? std::vector<int>{streams} : std::vector<int>{4, 9, 16};
    const std::vector<int> wallCounts = streams ? std::vector<int>{streams} : std::vector<int>{16};
    for (int count : canvasCounts)
        benchmark::RegisterBenchmark("BM_LiveStreamsOnACanvas", BM_LiveStreamsOnACanvas)
            ->Arg(count)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    for (int count : wallCounts)
        benchmark::RegisterBenchmark("BM_LiveStreamsOnAWall", BM_LiveStreamsOnAWall)
            ->Arg(count)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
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

// N live 1920x1080 30 fps H.264 streams shown in real time, against the
// ffmpeg program doing the same work on the same streams:
//
//   BM_LiveStreamsOnACanvas/N  a grid on a 1920x1080 canvas shown 1:1 on a
//       1920x1080 output window (N = 4, 9, 16), against ffmpeg scaling each
//       stream to its cell, converting it to BGRA and stacking them with its
//       xstack filter to the null output;
//   BM_LiveStreamsOnAWall/N    a grid on a 3840x2160 canvas shown through four
//       1920x1080 output windows, each presenting one quarter (N = 16),
//       against ffmpeg scaling and converting, stacking into 3840x2160 and
//       cutting that into four 1080p pictures.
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
// same way, with the engine's decoder threads a stream (see
// livereferences.h: one ffmpeg program a stream where one program could not
// keep up), and scales with the engine's filter for the cell's size (see
// engineScalerFlags).
//
// The engine composes a canvas frame every 1/30 s by the wall clock, as its
// render thread does; a picture of a stream that was never shown (a gap in
// the times of the pictures shown) counts as dropped, whether the decoder
// left it out or the presentation dropped it. The servers loop their clips
// without a seam (see makeClips): a stream's times go on from one turn to the
// next, so a gap anywhere is a dropped picture. Both sides are measured in
// their steady state: the engine from one second after every stream shows a
// picture, ffmpeg from its 30th output frame, its CPU read from /proc at its
// progress reports. The serving processes count for neither. The ratios
// are of CPU a picture: the engine's CPU over the pictures it showed (a
// dropped picture costs it a share), ffmpeg's over the pictures of its
// frames. The two sides run in turn, --rounds times (ABAB), so that a change
// of the machine's load falls on both; the ratios are of the sums.
//
// The engine's picture is checked: just before and just after its measured
// time the output windows are read back from the X server, and each stream's
// cell is compared with ffmpeg's picture of the frame the stream showed,
// scaled and converted as the reference does (at least 35 dB); a run whose
// picture differs reports an error instead of a ratio.
//
// Also printed: the process's resident memory every 30 s of the measured
// time, how far each stream lay behind live (sampled every second), and the
// pictures each stream showed, the fewest against the most: under load the
// streams should degrade evenly, none starving.
//
//   live_bench                                   the canvas with 4, 9 and 16, the wall with 16
//   live_bench --streams=N                       N streams (1 to 25) in both cases
//   live_bench --benchmark_filter=Canvas/16      the canvas with sixteen streams only
//   live_bench --seconds=600                     a longer measured time (1 to 600 s; the references
//                                                are measured for at most 60 s)
//   live_bench --rounds=N                        the two sides in turn N times (1 to 10, default 2)
//   stress-ng --cpu 16 --timeout 660 &
//   live_bench --benchmark_filter=Wall --rounds=1 --seconds=600
//                                                ten minutes of the wall beside other work
#include "livereferences.h"
#include "livestreams.h"

#include "engine/base/strings.h"
#include "engine/base/threadname.h"
#include "engine/clock/masterclock.h"
#include "engine/media/decoders.h"
#include "engine/player/filerender.h"
#include "engine/player/programplay.h"
#include "engine/render/d3drender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// After the other headers: the X headers define short macro names.
#include "outputwindows.h"
#include "picturecheck.h"

using namespace pellumar;
using namespace benchsupport;
using namespace livebench;

namespace {

// How often the resident memory is printed while measuring.
constexpr double kMemoryEverySeconds = 30;
// The two sides run in turn this many times (--rounds).
int g_rounds = 2;
// Where the pictures of a failed check are kept.
std::string g_mismatches;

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
    int presentationDrops = 0; // of which the presentation dropped as late
    // Pictures the wall fell behind its streams (live pictures are shown one
    // after the other: a wall too slow shows them late instead of leaving gaps).
    int behind = 0;
    double maxLagMs = 0; // the most one stream fell behind
    // At the end, the most a stream's picture shown was behind what its server
    // sent then: each server sends its clip's first picture when the player
    // connects, at the start of its open.
    double liveLagMs = 0;
    // The same, sampled every second of the measured time: the most.
    double mostLiveLagMs = 0;
    // Those samples (one a stream a second), and how many were more than a
    // second behind live: a single stall shows apart from a stream that lags.
    int lagSamples = 0, lateLagSamples = 0;
    // New pictures each stream showed: the fewest and the most.
    int fewestShown = 0, mostShown = 0;
    double cpu = 0, wall = 0;
    double startWall = 0;
    // Output windows: the fewest frames one of them presented in the measured time.
    int fewestPresents = 0;
    // Resident memory at the start and at the end of the measured time.
    // warmMiB: at the first sample, 30 s in, once the queues and pools have
    // filled (0 for a shorter run).
    double firstMiB = 0, warmMiB = 0, lastMiB = 0, mostMiB = 0;
    std::string threads; // CPU by thread name in the measured time
    // The windows read back before and after the measured time.
    std::vector<ShownPicture> shownPictures;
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
        // Placed in canvas coordinates with the levels 16..235 shown as 0..255, as the program's render items
        // on a canvas are drawn (unless told otherwise).
        records[i].twoD = false;
        records[i].draw.expandRange = 1;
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

    // The number of a stream's picture at pts (ms from its start): the servers
    // send the clip's pictures one after the other at kRate, turn after turn.
    auto pictureAt = [](std::int64_t pts) { return std::llround(static_cast<double>(pts) * kRate / 1000.0); };
    // The pictures missing between a stream's picture at prev and the one at pts (later).
    auto follow = [&](std::int64_t prev, std::int64_t pts) {
        if (prev < 0 || pts <= prev)
            return 0;
        return static_cast<int>(std::max<long long>(pictureAt(pts) - pictureAt(prev) - 1, 0));
    };
    // The windows as the X server shows them after the frame just presented,
    // put together into the canvas, with the picture of its clip each stream
    // showed: the one its time gives, counted from the start of its turn.
    auto* host = static_cast<Display*>(render->GetDevice()->hostDisplay());
    const bool gridOfWholePixels = wall.canvasWidth % side == 0 && wall.canvasHeight % side == 0;
    auto readBack = [&](const char* when) {
        if (!gridOfWholePixels)
            return;
        if (host)
            XSync(host, False); // the presents have reached the server
        ShownPicture s;
        s.when = when;
        s.picture.width = wall.canvasWidth;
        s.picture.height = wall.canvasHeight;
        s.picture.bgra.resize(std::size_t(wall.canvasWidth) * wall.canvasHeight * 4);
        for (std::size_t w = 0; w < windows.windows().size(); ++w) {
            const Picture part = readWindow(windows.display(), windows.windows()[w], 0, 0, ww, wh);
            if (part.empty())
                return;
            const int x0 = static_cast<int>(w % wall.columns) * ww, y0 = static_cast<int>(w / wall.columns) * wh;
            for (int row = 0; row < wh; ++row)
                std::memcpy(s.picture.bgra.data() + (std::size_t(y0 + row) * wall.canvasWidth + x0) * 4,
                            part.pixel(0, row), std::size_t(ww) * 4);
        }
        for (int i = 0; i < n; ++i) {
            const std::int64_t pts = players[i]->videoRender().currentPts();
            ShownCell c;
            c.x = (i % side) * (wall.canvasWidth / side);
            c.y = (i / side) * (wall.canvasHeight / side);
            c.clip = i % kClips;
            c.expected = static_cast<int>(pictureAt(pts) % (kClipSeconds * kRate));
            c.slack = 1;
            s.cells.push_back(c);
        }
        m.shownPictures.push_back(std::move(s));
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
        for (int i = 0; i < kRate || wallSeconds() < settled; ++i) {
            firstTime = tickNow();
        }
        readBack("before the measured time");
        // The read back's delay is made up before the count starts.
        for (int i = 0; i < 5; ++i) {
            firstTime = tickNow();
        }
        std::vector<std::int64_t> lastPts(n, -1), firstPts(n, -1);
        std::vector<int> dropsBefore(n), shownBy(n, 0);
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
        double nextLagSample = wall1 + 1;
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
                ++shownBy[i];
                m.dropped += follow(lastPts[i], pts);
                lastPts[i] = pts;
            }
            const double now = wallSeconds();
            if (now >= nextLagSample) {
                for (int i = 0; i < n; ++i) {
                    const double lag = (now - openWall[i]) * 1000.0 - double(lastPts[i]);
                    m.mostLiveLagMs = std::max(m.mostLiveLagMs, lag);
                    ++m.lagSamples;
                    m.lateLagSamples += lag > 1000 ? 1 : 0;
                }
                nextLagSample += 1;
            }
            if (now >= nextSample) {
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
        m.mostLiveLagMs = std::max(m.mostLiveLagMs, m.liveLagMs);
        m.threads = threadBreakdown(threads1, threadTimes());
        for (int i = 0; i < n; ++i) {
            m.presentationDrops += std::max(0, players[i]->videoRender().droppedFrames() - dropsBefore[i]);
            // How much further the frame time went than the stream's pictures shown.
            const double lag = static_cast<double>((lastTime - firstTime) - (lastPts[i] - firstPts[i]));
            m.maxLagMs = std::max(m.maxLagMs, lag);
            m.behind += static_cast<int>(std::max(0.0, std::floor(lag / period)));
        }
        m.fewestShown = *std::min_element(shownBy.begin(), shownBy.end());
        m.mostShown = *std::max_element(shownBy.begin(), shownBy.end());
        m.fewestPresents = presents.empty() ? 0 : *std::min_element(presents.begin(), presents.end());
        readBack("after the measured time");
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

// The engine's measure and the references', summed over the rounds.
struct Totals {
    Measure ours;
    Reference stack, floor;
    double serverCpu = 0;
};

void add(Measure* into, Measure&& m, int round)
{
    Measure& t = *into;
    const bool first = round == 0;
    t.frames += m.frames;
    t.lateFrames += m.lateFrames;
    t.shown += m.shown;
    t.dropped += m.dropped;
    t.presentationDrops += m.presentationDrops;
    t.behind += m.behind;
    t.maxLagMs = std::max(t.maxLagMs, m.maxLagMs);
    t.liveLagMs = std::max(t.liveLagMs, m.liveLagMs);
    t.mostLiveLagMs = std::max(t.mostLiveLagMs, m.mostLiveLagMs);
    t.lagSamples += m.lagSamples;
    t.lateLagSamples += m.lateLagSamples;
    t.fewestShown = first ? m.fewestShown : std::min(t.fewestShown, m.fewestShown);
    t.mostShown = std::max(t.mostShown, m.mostShown);
    t.cpu += m.cpu;
    t.wall += m.wall;
    t.startWall = std::max(t.startWall, m.startWall);
    t.fewestPresents += m.fewestPresents;
    // Memory: of the last round, whose process has run longest.
    t.firstMiB = m.firstMiB;
    t.warmMiB = m.warmMiB;
    t.lastMiB = m.lastMiB;
    t.mostMiB = std::max(t.mostMiB, m.mostMiB);
    t.threads = m.threads;
    for (auto& s : m.shownPictures) {
        s.when = "round " + std::to_string(round + 1) + ", " + s.when;
        t.shownPictures.push_back(std::move(s));
    }
}

void add(Reference* into, const Reference& r)
{
    into->frames += r.frames;
    into->pictures += r.pictures;
    into->dropped += r.dropped;
    into->duplicated += r.duplicated;
    into->cpu += r.cpu;
    into->wall += r.wall;
    into->programs = r.programs;
    into->stackingCpu += r.stackingCpu;
}

void runCase(benchmark::State& state, const Wall& wall)
{
    const int n = static_cast<int>(state.range(0));
    // The references decode each stream on the engine's decoder threads a stream.
    const int threads = videoDecoderThreadCount(n);
    for (auto _ : state) {
        Totals all;
        for (int round = 0; round < g_rounds; ++round) {
            auto x = std::make_unique<OwnXServer>(wall.canvasWidth, wall.canvasHeight);
            if (!x->ok()) {
                state.SkipWithError("Xvfb did not start");
                return;
            }
            double serverCpu = -x->cpuSeconds();
            Measure ours = playLive(n, wall);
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
            std::printf("round %d (load average %s): engine %.3f ms CPU a picture shown (%d dropped); ffmpeg %.3f "
                        "ms a picture scaling and stacking, %.3f ms decoding alone\n",
                        round + 1, loadAverage().c_str(), ours.shown ? 1000 * ours.cpu / ours.shown : 0.0,
                        ours.dropped, 1000 * theirs.cpu / double(theirs.pictures),
                        1000 * floor.cpu / double(floor.pictures));
            std::fflush(stdout);
            add(&all.ours, std::move(ours), round);
            add(&all.stack, theirs);
            add(&all.floor, floor);
            all.serverCpu += serverCpu;
        }
        const Measure& ours = all.ours;
        const Reference& theirs = all.stack;
        const Reference& floor = all.floor;
        const int side = gridSide(n);
        const double ourCpu = ours.cpu / ours.frames;
        const double ourFps = ours.frames / ours.wall;
        // CPU a picture: the engine's over the pictures it showed, ffmpeg's over those of its frames.
        const double ourPicture = ours.shown > 0 ? ours.cpu / ours.shown : 0;
        const double theirPicture = theirs.cpu / static_cast<double>(theirs.pictures);
        const double floorPicture = floor.cpu / static_cast<double>(floor.pictures);
        // What the streams sent in the measured time.
        const int pictures = n * static_cast<int>(std::lround(ours.wall * kRate));
        const double spread = ours.mostShown > 0 ? 1.0 - double(ours.fewestShown) / ours.mostShown : 0;
        state.counters["streams"] = n;
        state.counters["fps"] = ourFps;
        state.counters["late_frames"] = ours.lateFrames;
        state.counters["dropped"] = ours.dropped;
        state.counters["behind"] = ours.behind;
        state.counters["live_lag_ms"] = ours.mostLiveLagMs;
        state.counters["shown_spread_pct"] = 100 * spread;
        state.counters["cpu_ms_per_frame"] = ourCpu * 1000;
        state.counters["cores"] = ours.cpu / ours.wall;
        state.counters["memory_growth_pct"] = 100.0 * (ours.lastMiB / ours.firstMiB - 1);
        if (ours.warmMiB > 0)
            state.counters["memory_growth_after_30s_pct"] = 100.0 * (ours.lastMiB / ours.warmMiB - 1);
        std::printf("%s, %d streams, %d rounds, decoder threads a stream %d on both sides (ffmpeg: %s); ffmpeg "
                    "scales with flags=%s and converts to BGRA; load average (1, 5 min) after the runs: %s\n",
                    wall.name, n, g_rounds, threads,
                    theirs.programs > 1 ? "one program a stream" : "one program for all",
                    engineScalerFlags(kStreamWidth, kStreamHeight, wall.canvasWidth / side, wall.canvasHeight / side)
                        .c_str(),
                    loadAverage().c_str());
        std::printf("engine: all streams shown at most %.2f s after the open; %d frames in %.2f s, %.2f frames/s, %d "
                    "late; %d of %d pictures dropped (%d by the presentation as late, the rest left out by the "
                    "decoders), %d shown, "
                    "%d behind their streams (at most %.0f ms); at most %.0f ms behind live (sampled every second, "
                    "%d of %d samples more than a second); "
                    "each stream showed %d to %d pictures (%.1f%% apart); %.2f ms CPU a frame, %.3f ms a picture "
                    "shown, %.2f cores\n",
                    ours.startWall, ours.frames, ours.wall, ourFps, ours.lateFrames, ours.dropped, pictures,
                    ours.presentationDrops, ours.shown, ours.behind, ours.maxLagMs, ours.mostLiveLagMs,
                    ours.lateLagSamples, ours.lagSamples,
                    ours.fewestShown, ours.mostShown, 100 * spread, ourCpu * 1000, ourPicture * 1000,
                    ours.cpu / ours.wall);
        std::printf("engine output windows: %d of %d frames presented by the window that presented fewest; the X "
                    "server %.2f ms CPU a frame (counted for neither side)\n",
                    ours.fewestPresents, ours.frames, 1000 * all.serverCpu / std::max(ours.frames, 1));
        std::printf("engine resident memory: %.1f MiB at the start of the measured time, %.1f MiB at the end "
                    "(%+.1f%%), at most %.1f MiB",
                    ours.firstMiB, ours.lastMiB, 100.0 * (ours.lastMiB / ours.firstMiB - 1), ours.mostMiB);
        if (ours.warmMiB > 0)
            std::printf("; from %.1f MiB 30 s in, once filled: %+.1f%% (goal under 5%%)", ours.warmMiB,
                        100.0 * (ours.lastMiB / ours.warmMiB - 1));
        std::printf("\n");
        std::printf("engine CPU by thread (decoder threads carry the name of the thread that opened them): %s\n",
                    ours.threads.c_str());
        // The streams shown against ffmpeg's pictures of the same frames: a
        // picture that differs gives no ratio (the engine's own figures above stand).
        std::vector<std::string> filters(g_clips.size(), shownCellFilters(n, wall));
        double worst = 0;
        const std::string differs = checkCells(g_clips, filters, wall.canvasWidth / side, wall.canvasHeight / side,
                                               ours.shownPictures, g_mismatches,
                                               std::string(wall.outputs() > 1 ? "wall" : "canvas") + std::to_string(n),
                                               &worst);
        if (!differs.empty()) {
            state.SkipWithError(("the engine's picture differs from ffmpeg's: " + differs).c_str());
            std::fflush(stdout);
            return;
        }
        state.counters["cpu_ratio"] = theirPicture > 0 ? ourPicture / theirPicture : 0;
        state.counters["floor_ratio"] = floorPicture > 0 ? ourPicture / floorPicture : 0;
        state.counters["worst_psnr_db"] = worst;
        std::printf("picture: %zu read backs of the windows, every stream's cell ffmpeg's picture of the frame it "
                    "showed (the least like it at %.1f dB, floor %.0f dB)\n",
                    ours.shownPictures.size(), worst, kPsnrFloor);
        char stacking[96] = "";
        if (theirs.programs > 1)
            std::snprintf(stacking, sizeof stacking, ", of which the stacking measured on its own %.3f ms",
                          1000 * theirs.stackingCpu / double(theirs.pictures));
        std::printf("ffmpeg scale, convert and stack%s: %d frames in %.2f s, %lld pictures, %d dropped, %d "
                    "duplicated; %.3f ms CPU a picture%s\n",
                    wall.outputs() > 1 ? ", cut into the windows" : "", theirs.frames, theirs.wall, theirs.pictures,
                    theirs.dropped, theirs.duplicated, theirPicture * 1000, stacking);
        std::printf("ffmpeg decoding alone: %d frames in %.2f s, %lld pictures; %.3f ms CPU a picture\n", floor.frames,
                    floor.wall, floor.pictures, floorPicture * 1000);
        std::printf("ratios engine/ffmpeg, CPU a picture: %.2f against scale, convert and stack (goal at most "
                    "0.95), %.2f against decoding alone (goal at most 1.10); goal 30 frames/s, no picture dropped, "
                    "every window presented every frame\n",
                    theirPicture > 0 ? ourPicture / theirPicture : 0, floorPicture > 0 ? ourPicture / floorPicture : 0);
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
// one key frame a second as live encoders send. The clips are kept as NUT,
// which ffmpeg's loop goes back to at its first packet, so the servers send
// turn after turn without a seam; looping an MPEG-TS file, it seeks past the
// first key frame and the picture after it, and every turn started with a
// second of pictures referring to a key frame never sent (broken pictures on
// every side) and a gap in the stream's times.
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
        const std::string file = dir + "/live" + std::to_string(i) + ".nut";
        makers.push_back(std::make_unique<Process>(std::vector<std::string>{
            "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            std::string(sources[i]) + ",noise=alls=6:allf=t,format=yuv420p", "-t", std::to_string(kClipSeconds),
            "-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-maxrate", "8M", "-bufsize", "16M", "-g",
            std::to_string(kRate), "-f", "nut", file}));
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
    // --seconds=S (1 to 600) sets the measured time, --streams=N (1 to 25)
    // the stream count and --rounds=R (1 to 10) how often the sides run in
    // turn; the rest goes to the benchmark library.
    std::vector<char*> rest;
    int streams = 0;
    auto number = [](const char* text, int least, int most, int* out) {
        char* end = nullptr;
        const long v = std::strtol(text, &end, 10);
        if (*end != '\0' || v < least || v > most)
            return false;
        *out = static_cast<int>(v);
        return true;
    };
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
            if (!number(argv[i] + 10, 1, 600, &g_seconds)) {
                std::fprintf(stderr, "--seconds takes 1 to 600\n");
                return 1;
            }
        } else if (std::strncmp(argv[i], "--streams=", 10) == 0) {
            if (!number(argv[i] + 10, 1, kMostStreams, &streams)) {
                std::fprintf(stderr, "--streams takes 1 to %d\n", kMostStreams);
                return 1;
            }
        } else if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            if (!number(argv[i] + 9, 1, 10, &g_rounds)) {
                std::fprintf(stderr, "--rounds takes 1 to 10\n");
                return 1;
            }
        } else {
            if (std::strcmp(argv[i], "--help") == 0)
                std::printf("usage: live_bench [--streams=N] [--seconds=S] [--rounds=R] [benchmark options]\n"
                            "  --streams=N   N streams (1 to %d) on the canvas and on the wall (default: the "
                            "canvas with 4, 9 and 16, the wall with 16)\n"
                            "  --seconds=S   the engine's measured time a round (1 to 600, default 20; the "
                            "references are measured for at most %d s)\n"
                            "  --rounds=R    the engine and ffmpeg run in turn R times (1 to 10, default 2)\n"
                            "  e.g. --benchmark_filter=Canvas/16 for the canvas with sixteen streams only;\n"
                            "  ten minutes of the wall beside other work:\n"
                            "    stress-ng --cpu 16 --timeout 700 & live_bench --benchmark_filter=Wall --rounds=1 "
                            "--seconds=600\n\n",
                            kMostStreams, kLongestReferenceSeconds);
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
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;
    char pattern[] = "/tmp/ost-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    char kept[] = "/tmp/ost-bench-pictures-XXXXXX";
    const char* mismatches = mkdtemp(kept);
    if (!dir || !mismatches)
        return 1;
    g_mismatches = mismatches;
    std::printf("making %d %d s 1080p30 clips; load average (1, 5 min): %s\n", kClips, kClipSeconds,
                loadAverage().c_str());
    if (!makeClips(dir)) {
        std::fprintf(stderr, "could not make the clips with ffmpeg\n");
        std::filesystem::remove_all(dir);
        std::filesystem::remove(mismatches);
        return 1;
    }
    // A stream server whose client went away must not end this process.
    std::signal(SIGPIPE, SIG_IGN);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    // The folder stays only when it holds the pictures of a failed check.
    std::error_code ignored;
    std::filesystem::remove(mismatches, ignored);
    return 0;
}

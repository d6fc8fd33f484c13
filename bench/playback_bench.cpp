// Four 1920x1080 H.264 files of natural-looking, moving content, composed as
// the four quarters of a 1920x1080 canvas on the headless renderer and shown
// 1:1 on a 1920x1080 output window (on an X server of the benchmark's own,
// whose CPU counts for neither side), as the program shows a canvas on an
// output display, against the command a user would run for the same wall:
// ffmpeg scaling each input to its quarter in BGRA and stacking them (hstack,
// vstack) to a null output.
//
// The reference does the engine's work: it reads the same files, decodes
// each on as many threads as an engine decoder takes with four sources,
// scales with the engine's filter for the size (a picture halved each way is
// the mean of each 2x2 block: "area") and converts to BGRA, as the engine's
// decoders do before the pictures are copied into the window.
//
// The engine is counted from the moment the four players are loaded (the
// start-up is reported on its own) and composes a frame only when every
// player has a new picture. ffmpeg's start-up is taken out by running it
// twice, over the whole clips and over their first second: the difference is
// its steady state. The two sides run in turn, --rounds times (ABAB), so that
// a change of the machine's load falls on both; the ratios are of the sums.
//
// The engine's picture is checked: three times a run the window is read back
// from the X server, and each quarter is compared with ffmpeg's picture of
// the frame that player showed, scaled and converted as the reference does
// (at least 35 dB); a run whose picture differs reports an error instead of
// a ratio. Reading the window back is not counted.
//
// The same content stored as interlaced 1080i (50 fields a second) is run
// the same way: the engine makes a whole picture of every field (bwdif, on
// the decoding threads) and composes 25 frames a second; ffmpeg deinterlaces
// with the same filter, keeps every second picture and scales and stacks them.
// The interlaced run's CPU a frame over the progressive one's is the cost of
// deinterlacing.
//
//   playback_bench                                   both cases, two rounds each
//   playback_bench --rounds=N                        N rounds (1 to 10)
//   playback_bench --benchmark_filter=Interlaced     the interlaced case only
#include "benchsupport.h"

#include "engine/base/strings.h"
#include "engine/base/threadname.h"
#include "engine/clock/masterclock.h"
#include "engine/media/decoders.h"
#include "engine/player/filerender.h"
#include "engine/player/programplay.h"
#include "engine/render/d3drender.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

// After the other headers: the X headers define short macro names.
#include "outputwindows.h"
#include "picturecheck.h"

using namespace pellumar;
using namespace benchsupport;

namespace {

std::vector<std::string> g_files;
std::vector<std::string> g_interlacedFiles;
// CPU a frame of the progressive run, for the interlaced run's comparison.
double g_progressiveCpu = 0;
int g_rounds = 2;
// Where the pictures of a failed check are kept.
std::string g_mismatches;
constexpr int kSeconds = 30;
constexpr int kRate = 25;
constexpr int kFrames = kSeconds * kRate;
// ffmpeg's start-up run: its first second.
constexpr int kShortFrames = kRate;
// The composed frames after which the window is read back and checked.
constexpr int kCheckedFrames[] = {2 * kRate, kFrames / 2, kFrames - 2 * kRate};
constexpr int kQuarterWidth = 960, kQuarterHeight = 540;

struct Measure {
    int frames = 0;
    double cpu = 0, wall = 0;
    double startCpu = 0, startWall = 0;
    int presents = 0; // frames the output window presented
    double serverCpu = 0; // the X server's, in the measured time
    double checkCpu = 0;  // reading the window back, taken out of cpu
    std::vector<ShownPicture> shown;
};

// Opens and loads the four files, then composes a canvas frame each time all
// four players have a new picture, until the clips end. pictureRate: the
// pictures a second the players show (fields of an interlaced file).
Measure composeAll(const std::vector<std::string>& files, int pictureRate)
{
    Measure m;
    OwnXServer x(1920, 1080);
    OutputWindows window;
    if (!x.ok() || !window.open(1, 1, 1920, 1080))
        return m;
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    const double wall0 = wallSeconds();
    auto render = std::make_shared<CD3DRenderEx>();
    if (!render->Init(0, 0))
        return m;
    std::vector<gpu::SwapChain*> chains(1, nullptr);
    if (!render->CreateSwapChain(window.windows().front(), &chains.front(), 1920, 1080)) {
        render->Uninit();
        return m;
    }
    std::int64_t now = 1'000'000'000'000;
    setCurrentFrameTime(now);
    std::vector<CFileRender*> players;
    std::vector<NullItem> items(files.size());
    std::vector<FileItemRecord> records(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto* p = new CFileRender;
        p->setRenderThreadId(currentThreadId());
        p->SetRender(render);
        p->EnableStream(1, 0);
        p->OpenFile(toUtf16(files[i]).c_str());
        records[i].playProperty.iPlayMode = 1;
        records[i].playProperty.llPlayTime = kSeconds * 1000;
        const double x = (i % 2) * double(kQuarterWidth), y = (i / 2) * double(kQuarterHeight);
        records[i].draw.destQuad = rectOf(x, y, x + kQuarterWidth, y + kQuarterHeight);
        // Placed in canvas coordinates with the levels 16..235 shown as 0..255, as the program's render items
        // on a canvas are drawn (unless told otherwise).
        records[i].twoD = false;
        records[i].draw.expandRange = 1;
        players.push_back(p);
    }
    int token = 0;
    CProgramPlay program(&token);
    std::vector<ProgramItem> programItems;
    for (std::size_t i = 0; i < players.size(); ++i)
        programItems.push_back({players[i], &items[i], &records[i]});
    const std::vector<ViewSetup> views{{rectOf(0, 0, 1920, 1080), rectOf(0, 0, 1920, 1080)}};
    std::vector<int> presents(1, 0);
    auto frame = [&](std::int64_t step) {
        now += step;
        composeFrame(*render, chains, views, program, programItems, players, now, 1000 / kRate, &presents);
    };
    for (int i = 0; i < 5000 && !program.isLoaded(programItems); ++i) {
        frame(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    program.play(programItems, 0);
    m.startCpu = cpuSeconds(RUSAGE_SELF) - cpu0;
    m.startWall = wallSeconds() - wall0;

    // The window as the X server shows it after the frame just presented,
    // with the picture each player showed in it.
    auto* host = static_cast<Display*>(render->GetDevice()->hostDisplay());
    auto readBack = [&]() {
        const double before = cpuSeconds(RUSAGE_THREAD);
        if (host)
            XSync(host, False); // the present has reached the server
        ShownPicture s;
        s.when = "frame " + std::to_string(m.frames);
        s.picture = readWindow(window.display(), window.windows().front(), 0, 0, 1920, 1080);
        for (std::size_t i = 0; i < players.size(); ++i) {
            const std::int64_t pts = players[i]->videoRender().currentPts();
            s.cells.push_back(ShownCell{static_cast<int>(i % 2) * kQuarterWidth, static_cast<int>(i / 2) * kQuarterHeight,
                                        static_cast<int>(i),
                                        static_cast<int>(std::llround(double(pts) * pictureRate / 1000.0)), 1});
        }
        m.shown.push_back(std::move(s));
        m.checkCpu += cpuSeconds(RUSAGE_THREAD) - before;
    };

    presents.front() = 0;
    const double cpu1 = cpuSeconds(RUSAGE_SELF);
    const double wall1 = wallSeconds();
    const double server1 = x.cpuSeconds();
    auto ended = [](CFileRender* p) { return p->playComplete() || p->videoRender().IsVideoEnded(); };
    while (m.frames < kFrames) {
        // A frame is composed only once each player has its next picture.
        bool allEnded = true;
        for (auto* p : players) {
            for (int w = 0; w < 4000 && !ended(p) && !p->videoRender().HasFrames(false); ++w)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            allEnded = allEnded && ended(p);
        }
        if (allEnded)
            break;
        frame(1000 / kRate);
        ++m.frames;
        if (std::find(std::begin(kCheckedFrames), std::end(kCheckedFrames), m.frames) != std::end(kCheckedFrames))
            readBack();
    }
    m.cpu = cpuSeconds(RUSAGE_SELF) - cpu1 - m.checkCpu;
    m.wall = wallSeconds() - wall1;
    m.serverCpu = x.cpuSeconds() - server1;
    m.presents = presents.front();
    const DrawnSize drawn = players.front()->drawnSize();
    std::printf("the players ask their decoders for pictures of %dx%d%s\n", drawn.width, drawn.height,
                drawn.asked() ? "" : " (their own size)");

    for (auto* p : players)
        p->Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    render->SetRenderTarget(2, nullptr, nullptr);
    render->ReleaseSwapChain(chains.front());
    render->Uninit();
    return m;
}

// What the reference does to each input to bring it onto its quarter: the
// same field pictures as the engine (bwdif making a picture of each field,
// every second one kept at 25 a second), scaled with the engine's filter and
// converted to BGRA as the engine's decoders do it.
// everyField: every field's picture, with "SELECT" where the checked ones are picked.
std::string quarterFilters(bool interlaced, bool everyField)
{
    std::string f;
    if (interlaced)
        f = std::string("bwdif=mode=send_field:parity=auto:deint=interlaced,") + (everyField ? "SELECT," : "fps=25,");
    return f + engineDrawnFilters(1920, 1080, kQuarterWidth, kQuarterHeight);
}

// ffmpeg composing the first frames of the four inputs, each decoded on
// threads threads; false when it failed.
bool runFfmpeg(const std::vector<std::string>& files, bool interlaced, int frames, int threads, double* cpu,
               double* wall)
{
    std::string cmd = "ffmpeg -nostdin -loglevel error";
    for (const auto& f : files)
        cmd += " -threads " + std::to_string(threads) + " -i " + f;
    const std::string scale = quarterFilters(interlaced, false);
    cmd += " -filter_complex \"[0:v]" + scale + "[a];[1:v]" + scale + "[b];[2:v]" + scale + "[c];[3:v]" + scale
           + "[d];[a][b]hstack[top];[c][d]hstack[bottom];[top][bottom]vstack\" -frames:v " + std::to_string(frames)
           + " -f null -";
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    const double wall0 = wallSeconds();
    const bool ok = std::system(cmd.c_str()) == 0;
    *wall = wallSeconds() - wall0;
    *cpu = cpuSeconds(RUSAGE_CHILDREN) - cpu0;
    return ok;
}

void fourVideos(benchmark::State& state, const std::vector<std::string>& files, bool interlaced)
{
    // What an engine decoder takes with the four files open.
    const int threads = videoDecoderThreadCount(static_cast<int>(files.size()));
    const int pictureRate = interlaced ? 2 * kRate : kRate;
    for (auto _ : state) {
        // The two sides in turn, so that a change of load falls on both.
        Measure ours;
        double fullCpu = 0, fullWall = 0, shortCpu = 0, shortWall = 0;
        int steadyFrames = 0;
        for (int round = 0; round < g_rounds; ++round) {
            Measure m = composeAll(files, pictureRate);
            if (m.frames <= 0) {
                state.SkipWithError("the engine composed nothing (or its X server did not start)");
                return;
            }
            double fc = 0, fw = 0, sc = 0, sw = 0;
            if (!runFfmpeg(files, interlaced, kFrames, threads, &fc, &fw)
                || !runFfmpeg(files, interlaced, kShortFrames, threads, &sc, &sw)) {
                state.SkipWithError("ffmpeg failed");
                return;
            }
            std::printf("round %d (load average %s): engine %d frames, %.2f ms CPU a frame; ffmpeg %.2f ms CPU a "
                        "frame\n",
                        round + 1, loadAverage().c_str(), m.frames, 1000 * m.cpu / m.frames,
                        1000 * (fc - sc) / (kFrames - kShortFrames));
            ours.frames += m.frames;
            ours.cpu += m.cpu;
            ours.wall += m.wall;
            ours.startCpu += m.startCpu / g_rounds;
            ours.startWall += m.startWall / g_rounds;
            ours.presents += m.presents;
            ours.serverCpu += m.serverCpu;
            ours.checkCpu += m.checkCpu;
            for (auto& s : m.shown) {
                s.when = "round " + std::to_string(round + 1) + ", " + s.when;
                ours.shown.push_back(std::move(s));
            }
            fullCpu += fc;
            fullWall += fw;
            shortCpu += sc;
            shortWall += sw;
            steadyFrames += kFrames - kShortFrames;
        }
        // The quarters shown against ffmpeg's pictures of the same frames.
        std::vector<std::string> filters(files.size(), quarterFilters(interlaced, true));
        double worst = 0;
        const std::string differs =
            checkCells(files, filters, kQuarterWidth, kQuarterHeight, ours.shown, g_mismatches,
                       interlaced ? "interlaced" : "progressive", &worst);
        if (!differs.empty()) {
            state.SkipWithError(("the engine's picture differs from ffmpeg's: " + differs).c_str());
            return;
        }
        const double theirCpu = (fullCpu - shortCpu) / steadyFrames;
        const double theirWall = (fullWall - shortWall) / steadyFrames;
        const double ourCpu = ours.cpu / ours.frames;
        const double ourFps = ours.frames / ours.wall;
        const double theirFps = theirWall > 0 ? 1.0 / theirWall : 0;
        state.counters["frames"] = ours.frames;
        state.counters["fps"] = ourFps;
        state.counters["cpu_ms_per_frame"] = ourCpu * 1000;
        state.counters["ffmpeg_fps"] = theirFps;
        state.counters["ffmpeg_cpu_ms_per_frame"] = theirCpu * 1000;
        state.counters["cpu_ratio"] = theirCpu > 0 ? ourCpu / theirCpu : 0;
        state.counters["fps_ratio"] = theirFps > 0 ? ourFps / theirFps : 0;
        state.counters["worst_psnr_db"] = worst;
        std::printf("decoder threads a stream (engine and ffmpeg): %d; ffmpeg scales with flags=%s and converts to "
                    "BGRA; %d rounds; load average (1, 5 min) after the runs: %s\n",
                    threads, engineScalerFlags(1920, 1080, kQuarterWidth, kQuarterHeight).c_str(), g_rounds,
                    loadAverage().c_str());
        std::printf("engine start-up (open and load four files): %.2f s, %.2f s CPU\n", ours.startWall,
                    ours.startCpu);
        std::printf("ffmpeg start-up (first %d frames): %.2f s, %.2f s CPU\n", kShortFrames, shortWall / g_rounds,
                    shortCpu / g_rounds);
        std::printf("steady state: engine %d frames, %.1f frames/s, %.2f ms CPU a frame; ffmpeg scale and stack %.1f "
                    "frames/s, %.2f ms CPU a frame\n",
                    ours.frames, ourFps, ourCpu * 1000, theirFps, theirCpu * 1000);
        std::printf("output window: %d of %d frames presented; the X server %.2f ms CPU a frame (counted for "
                    "neither side); reading the window back %.2f s CPU (not counted)\n",
                    ours.presents, ours.frames, 1000 * ours.serverCpu / std::max(ours.frames, 1), ours.checkCpu);
        std::printf("picture: %zu read backs of the window, every quarter ffmpeg's picture of the frame its player "
                    "showed (the least like it at %.1f dB, floor %.0f dB)\n",
                    ours.shown.size(), worst, kPsnrFloor);
        std::printf("ratios engine/ffmpeg: CPU a frame %.2f (goal at most 0.95), frame rate %.2f (goal at least "
                    "1.0)\n",
                    theirCpu > 0 ? ourCpu / theirCpu : 0, theirFps > 0 ? ourFps / theirFps : 0);
        if (!interlaced) {
            g_progressiveCpu = ourCpu;
        } else if (g_progressiveCpu > 0) {
            state.counters["cpu_vs_progressive"] = ourCpu / g_progressiveCpu;
            std::printf("deinterlacing: CPU a frame %.2f ms against %.2f ms for the same content progressive "
                        "(%.2fx)\n",
                        ourCpu * 1000, g_progressiveCpu * 1000, ourCpu / g_progressiveCpu);
        }
        std::fflush(stdout);
    }
}

void BM_FourVideosOnACanvas(benchmark::State& state)
{
    fourVideos(state, g_files, false);
}
BENCHMARK(BM_FourVideosOnACanvas)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same four videos as interlaced 1080i: every field made whole.
void BM_FourInterlacedVideosOnACanvas(benchmark::State& state)
{
    fourVideos(state, g_interlacedFiles, true);
}
BENCHMARK(BM_FourInterlacedVideosOnACanvas)->Unit(benchmark::kMillisecond)->Iterations(1);

// Natural-looking moving content with film-like grain, at a bit rate a camera
// file would have; interlaced: the content at 50 pictures a second woven into
// 25 frames of two fields, top field first, coded as interlaced.
bool makeClips(const std::string& dir, bool interlaced, std::vector<std::string>* files)
{
    const char* sources[] = {
        "testsrc2=size=1920x1080:rate=25",
        "gradients=size=1920x1080:rate=25:speed=0.02",
        "mandelbrot=size=960x540:rate=25,scale=1920:1080",
        "life=size=480x270:rate=25:mold=10:ratio=0.3:death_color=#102030:life_color=#c0a060,scale=1920:1080",
    };
    std::string script;
    for (int i = 0; i < 4; ++i) {
        const std::string file = dir + "/in" + std::to_string(i) + (interlaced ? "i" : "") + ".mp4";
        std::string source = sources[i];
        std::string weave, coding;
        if (interlaced) {
            // The same content at 50 pictures a second, two of them woven into each frame.
            source.replace(source.find("rate=25"), 7, "rate=50");
            weave = ",tinterlace=mode=interleave_top,setfield=tff";
            coding = "-flags +ildct+ilme -x264-params tff=1 ";
        }
        script += std::string("ffmpeg -nostdin -loglevel error -y -f lavfi -i \"") + source
                  + ",noise=alls=6:allf=t,format=yuv420p" + weave + "\" -t " + std::to_string(kSeconds)
                  + " -c:v libx264 -preset veryfast -crf 23 -maxrate 8M -bufsize 16M -g 50 " + coding + file + " & ";
        files->push_back(file);
    }
    script += "wait";
    if (std::system(("sh -c '" + script + "'").c_str()) != 0)
        return false;
    for (const auto& f : *files)
        if (!std::filesystem::exists(f) || std::filesystem::file_size(f) == 0)
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // --rounds=N (1 to 10) sets how often the two sides run in turn; the rest
    // goes to the benchmark library.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            char* end = nullptr;
            const long r = std::strtol(argv[i] + 9, &end, 10);
            if (*end != '\0' || r < 1 || r > 10) {
                std::fprintf(stderr, "--rounds takes 1 to 10\n");
                return 1;
            }
            g_rounds = static_cast<int>(r);
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: playback_bench [--rounds=N] [benchmark options]\n"
                        "  --rounds=N   the engine and ffmpeg run in turn N times (1 to 10, default 2)\n"
                        "  e.g. --benchmark_filter=Interlaced for the interlaced case only\n\n");
            rest.push_back(argv[i]);
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;
    char pattern[] = "/tmp/ost-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    char kept[] = "/tmp/ost-bench-pictures-XXXXXX";
    const char* pictures = mkdtemp(kept);
    if (!dir || !pictures)
        return 1;
    g_mismatches = pictures;
    std::printf("making four %d s 1080p clips and their 1080i twins; load average (1, 5 min): %s\n", kSeconds,
                loadAverage().c_str());
    if (!makeClips(dir, false, &g_files) || !makeClips(dir, true, &g_interlacedFiles)) {
        std::fprintf(stderr, "could not make the clips with ffmpeg\n");
        std::filesystem::remove_all(dir);
        std::filesystem::remove(pictures);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    // The folder stays only when it holds the pictures of a failed check.
    std::error_code ignored;
    std::filesystem::remove(pictures, ignored);
    return 0;
}

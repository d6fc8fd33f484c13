// What the benchmarks that drive players on the headless renderer share:
// process and child CPU time, wall time, the load average, a render item
// that shows nothing of its own, quads of a canvas, and one frame composed
// into output windows.
#pragma once

#include "engine/clock/masterclock.h"
#include "engine/player/filerender.h"
#include "engine/player/filerenderif.h"
#include "engine/player/programplay.h"
#include "engine/render/d3drender.h"

#include "childprocess.h"

#include <chrono>
#include <fstream>
#include <string>
#include <unistd.h>
#include <cstdlib>
#include <sstream>
#include <vector>
#include <sys/resource.h>

namespace benchsupport {

// CPU seconds (user and system) of RUSAGE_SELF, RUSAGE_CHILDREN or RUSAGE_THREAD.
inline double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// "one five" minutes, as the runs print it beside their ratios.
inline std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one + " " + five;
}

class NullItem final : public pellumar::IFileItem {
public:
    pellumar::IOstrevaneRenderItem* hostItem() override { return nullptr; }
    void setEffectState(const std::uint8_t*) override {}
    bool applyPendingChanges() override { return false; }
    void applyEffectChanges() override {}
    bool effectsAnimate(bool) override { return false; }
};

// The ffmpeg scaler flags for the work the engine's decoders do to bring a
// picture of sw x sh to the size it is drawn at, dw x dh (see the decoder's
// picture mapper): halved each way, the planes take the mean of each 2x2
// block ("area" gives that box filter); a third each way, the middle sample
// of each 3x3 block ("neighbor" picks that one); any other size, two-tap
// filtering ("fast_bilinear", the engine's plane scaler). A quarter each way
// the engine takes the mean of the four middle samples of each 4x4 block,
// for which the scaler has no flags: "fast_bilinear" stands for it, reading
// every row with a wider filter, so the reference does more there than the
// engine. The same size is a conversion alone, whatever the flags.
inline std::string engineScalerFlags(int sw, int sh, int dw, int dh)
{
    const bool even = dw % 2 == 0 && dh % 2 == 0;
    if (sw == 2 * dw && sh == 2 * dh && even)
        return "area"; // the mean of each 2x2 block
    if (sw == 3 * dw && sh == 3 * dh && even)
        return "neighbor"; // the middle sample of each 3x3 block
    return "fast_bilinear";
}

// The ffmpeg filters that do what the engine's decoders do to bring a 4:2:0
// picture of sw x sh to BGRA at dw x dh, the size it is drawn at: first the
// planes to that size (see engineScalerFlags), then their colours to BGRA at
// that size, each step a scaler pass of its own as in the engine.
inline std::string engineDrawnFilters(int sw, int sh, int dw, int dh)
{
    std::string planes;
    if (sw != dw || sh != dh)
        planes = "scale=" + std::to_string(dw) + ":" + std::to_string(dh) + ":flags=" + engineScalerFlags(sw, sh, dw, dh)
                 + ",format=yuv420p,";
    return planes + "scale=flags=fast_bilinear,format=bgra";
}

// The ffmpeg filters that give the very picture the engine shows at dw x dh
// of a 4:2:0 picture of sw x sh, to check it by: those of engineDrawnFilters,
// but at a quarter each way the mean of the four middle samples of each 4x4
// block, made exactly: every plane's samples summed with their neighbours up
// and left and divided by four (rounded), then the third sample of each block
// each way picked ("neighbor" at a quarter).
inline std::string engineShownFilters(int sw, int sh, int dw, int dh)
{
    if (sw != 4 * dw || sh != 4 * dh || dw % 2 != 0 || dh % 2 != 0)
        return engineDrawnFilters(sw, sh, dw, dh);
    const std::string up = "='1 1 0 1 1 0 0 0 0'";
    return "convolution=0m" + up + ":1m" + up + ":2m" + up + ":0rdiv=0.25:1rdiv=0.25:2rdiv=0.25,scale="
           + std::to_string(dw) + ":" + std::to_string(dh)
           + ":flags=neighbor,format=yuv420p,scale=flags=fast_bilinear,format=bgra";
}

inline pellumar::PointRect rectOf(double x0, double y0, double x1, double y1)
{
    return pellumar::PointRect{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
}


// One tick of the render thread at frame time now: the players take their
// queued calls, the program places its items and draws them into each output
// window's buffer (views[w] maps the window's part of the canvas onto it), and
// every window presents; presents[w] counts the presents that went through.
inline void composeFrame(pellumar::CD3DRenderEx& render, const std::vector<pellumar::gpu::SwapChain*>& chains,
                         const std::vector<pellumar::ViewSetup>& views, pellumar::CProgramPlay& program,
                         std::vector<pellumar::ProgramItem>& items, const std::vector<pellumar::CFileRender*>& players,
                         std::int64_t now, std::int64_t period, std::vector<int>* presents)
{
    pellumar::setCurrentFrameTime(now);
    for (auto* p : players) {
        bool had = false;
        p->RunPendingCalls(&had);
    }
    program.render(items, now, period, true);
    for (std::size_t w = 0; w < chains.size(); ++w) {
        render.SetRenderTarget(3, chains[w], &views[w]);
        render.Clear(0xFF000000);
        program.draw(items);
    }
    for (auto* p : players)
        p->EndFrame();
    for (std::size_t w = 0; w < chains.size(); ++w)
        (*presents)[w] += render.PresentSwapChain(chains[w]) ? 1 : 0;
}

} // namespace benchsupport

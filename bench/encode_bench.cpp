// Encodes 10 s of 1920x1080 pictures at 30 frames per second through the
// encoder output into an MP4 file and compares the CPU time with the ffmpeg
// program encoding the same pictures with the same encoder settings, in the
// same run. Making the pictures is not counted on either side.
//
// The engine takes each picture from memory; ffmpeg reads them through a
// pipe (2.5 GB). What ffmpeg spends reading them is measured on its own (the
// same pictures through the same pipe to a null output without encoding; the
// least of three runs) and taken out of its side, so that both sides are
// charged for the same work: converting to YUV 4:2:0, encoding and writing
// the file.
#include "benchsupport.h"

#include "engine/output/output.h"
#include "engine/scene/sceneobjects.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace pellumar;
using namespace benchsupport;

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 300;
constexpr double kRate = 30.0;
constexpr int kKbps = 2500;
std::string g_dir;

// Gradients that drift and a bright bar that moves: picture n of the run.
void makePicture(std::vector<std::uint8_t>& p, int n)
{
    p.resize(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = &p[static_cast<std::size_t>(y) * kWidth * 4];
        for (int x = 0; x < kWidth; ++x) {
            const bool bar = std::abs(x - (n * 12) % kWidth) < 40;
            row[x * 4 + 0] = bar ? 255 : static_cast<std::uint8_t>(x + n * 3);
            row[x * 4 + 1] = bar ? 255 : static_cast<std::uint8_t>(y + n);
            row[x * 4 + 2] = static_cast<std::uint8_t>((x ^ y) + n * 2);
            row[x * 4 + 3] = 255;
        }
    }
}

// CPU seconds of this process spent encoding (picture making taken out).
double encodeThroughOutput()
{
    auto* source = new CVirtualSource();
    auto* output = new COutput(nullptr);
    PointRect region{{0, 0}, {kWidth, 0}, {0, kHeight}, {kWidth, kHeight}};
    output->SetVideoInput(source, &region);
    output->SetVideoEncodeParam(0, kWidth, kHeight, kRate, kKbps);
    output->SetOutputUrl(toUtf16(g_dir + "/ours.mp4").c_str());
    std::vector<std::uint8_t> picture;
    double making = 0;
    const double before = cpuSeconds(RUSAGE_SELF);
    if (output->Start() != S_OK) {
        output->Release();
        source->Release();
        return -1;
    }
    for (int n = 0; n < kFrames; ++n) {
        const double t = cpuSeconds(RUSAGE_THREAD);
        makePicture(picture, n);
        making += cpuSeconds(RUSAGE_THREAD) - t;
        output->EncodePixels(picture.data(), kWidth, kHeight, std::llround(n * 1000.0 / kRate));
    }
    output->Stop();
    const double spent = cpuSeconds(RUSAGE_SELF) - before - making;
    output->Release();
    source->Release();
    return spent;
}

// CPU seconds of the ffmpeg program taking the same pictures from a pipe:
// encoding them (encode true), or only reading them to a null output.
double runProgram(bool encode)
{
    const std::string input = "ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt bgra -s 1920x1080 -r 30 -i - ";
    const std::string cmd = encode ? input + "-sws_flags neighbor -pix_fmt yuv420p -c:v libx264 -preset superfast "
                                             "-tune zerolatency -profile:v main -bf 0 -g 100 -b:v "
                                         + std::to_string(kKbps * 1024) + " '" + g_dir + "/theirs.mp4'"
                                   : input + "-c copy -f null -";
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    FILE* pipe = popen(cmd.c_str(), "w");
    if (!pipe)
        return -1;
    std::vector<std::uint8_t> picture;
    for (int n = 0; n < kFrames; ++n) {
        makePicture(picture, n);
        if (std::fwrite(picture.data(), 1, picture.size(), pipe) != picture.size())
            break;
    }
    if (pclose(pipe) != 0)
        return -1;
    return cpuSeconds(RUSAGE_CHILDREN) - before;
}

void BM_Encode1080p30TenSeconds(benchmark::State& state)
{
    double ours = 0;
    double theirs = 0, reading = 0;
    for (auto _ : state) {
        const double a = encodeThroughOutput();
        const double b = runProgram(true);
        // Reading alone is fixed work measured apart, so a moment's disturbance
        // (another program taking the memory bus) would be charged to ffmpeg's
        // encoding as a whole: the least of three readings stands for it.
        double c = runProgram(false);
        for (int i = 0; i < 2 && c >= 0; ++i) {
            const double again = runProgram(false);
            c = again < 0 ? again : std::min(c, again);
        }
        if (a < 0 || b < 0 || c < 0) {
            state.SkipWithError("an encode failed");
            return;
        }
        ours += a;
        theirs += b;
        reading += c;
    }
    const double work = theirs - reading;
    state.counters["cpu_ratio"] = work > 0 ? ours / work : 0;
    state.counters["ffmpeg_reading_s"] = reading;
    std::printf("CPU time: output %.3f s; ffmpeg %.3f s, of which reading the pictures from the pipe %.3f s; "
                "ratio against the rest %.2f (goal at most 1.0), against all of it %.2f; load average (1, 5 min): "
                "%s\n",
                ours, theirs, reading, work > 0 ? ours / work : 0, theirs > 0 ? ours / theirs : 0,
                loadAverage().c_str());
}
BENCHMARK(BM_Encode1080p30TenSeconds)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/ost-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir)
        return 1;
    g_dir = dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_dir);
    return 0;
}

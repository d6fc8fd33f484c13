// Encodes 10 s of 1920x1080 pictures at 30 frames per second through the
// encoder output into an MP4 file and compares the CPU time with the ffmpeg
// program encoding the same pictures with the same encoder settings, in the
// same run. The pictures are made once, before either side runs, into a
// file of raw pictures (2.5 GB) in memory (/dev/shm, else the bench's folder).
//
// Both sides read each picture from that file into a buffer of their own
// (the engine with pread, ffmpeg through its file input), and what each
// spends reading is measured on its own (the same reading without encoding;
// the least of three runs) and taken out of its side, so that both are
// charged for the same work: converting to YUV 4:2:0, encoding and writing
// the file. Reading the mapped file's pages straight into the conversion
// would not be the same: on this machine that costs 5-10 times what reading
// a heap buffer does.
//
// An earlier version made each picture while the engine encoded it and fed
// ffmpeg through a pipe. A reader that outruns its writer (reading alone)
// wakes for every few kilobytes and one that is slower (encoding) finds the
// pipe full, so ffmpeg's reading measured alone was not its reading inside
// the encode, and under load it swung between 0.9 and 10 s of CPU from run
// to run; and the making took cores and memory bandwidth from both encoders
// in the middle of the count. A file read from memory costs the same in
// both runs.
//
// The two encodes must be the same work: every video packet of the two files
// is compared (the same pictures, converted to the same YUV values and
// encoded with the same settings give the same packets), and a run whose
// packets differ is reported as an error instead of a ratio.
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
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace pellumar;
using namespace benchsupport;

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 300;
constexpr double kRate = 30.0;
constexpr int kKbps = 2500;
std::string g_dir;
std::string g_pictures;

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

// CPU seconds of this process taking the pictures from their file into a
// buffer of its own, as ffmpeg does, and encoding them (encode true), or
// only reading them.
double encodeThroughOutput(bool encode)
{
    const std::size_t pictureBytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
    std::vector<std::uint8_t> picture(pictureBytes);
    const int fd = open(g_pictures.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    auto* source = new CVirtualSource();
    auto* output = new COutput(nullptr);
    PointRect region{{0, 0}, {kWidth, 0}, {0, kHeight}, {kWidth, kHeight}};
    output->SetVideoInput(source, &region);
    output->SetVideoEncodeParam(0, kWidth, kHeight, kRate, kKbps);
    output->SetOutputUrl(toUtf16(g_dir + "/ours.mp4").c_str());
    const double before = cpuSeconds(RUSAGE_SELF);
    double spent = -1;
    if (!encode || output->Start() == S_OK) {
        bool read = true;
        for (int n = 0; n < kFrames && read; ++n) {
            read = pread(fd, picture.data(), pictureBytes, static_cast<off_t>(pictureBytes) * n)
                   == static_cast<ssize_t>(pictureBytes);
            if (read && encode)
                output->EncodePixels(picture.data(), kWidth, kHeight, std::llround(n * 1000.0 / kRate));
        }
        if (encode)
            output->Stop();
        if (read)
            spent = cpuSeconds(RUSAGE_SELF) - before;
    }
    output->Release();
    source->Release();
    close(fd);
    return spent;
}

// The pictures the engine encodes, one after the other, as ffmpeg reads them.
bool writePictures()
{
    std::FILE* f = std::fopen(g_pictures.c_str(), "wb");
    if (!f)
        return false;
    std::vector<std::uint8_t> picture;
    bool written = true;
    for (int n = 0; n < kFrames && written; ++n) {
        makePicture(picture, n);
        written = std::fwrite(picture.data(), 1, picture.size(), f) == picture.size();
    }
    return std::fclose(f) == 0 && written;
}

// CPU seconds of the ffmpeg program taking the pictures from their file:
// encoding them (encode true), or only reading them to a null output.
double runProgram(bool encode)
{
    const std::string input = "ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt bgra -s 1920x1080 -r 30 -i '"
                              + g_pictures + "' ";
    const std::string cmd = encode ? input + "-sws_flags neighbor -pix_fmt yuv420p -c:v libx264 -preset superfast "
                                             "-tune zerolatency -profile:v main -bf 0 -g 100 -b:v "
                                         + std::to_string(kKbps * 1024) + " '" + g_dir + "/theirs.mp4'"
                                   : input + "-c copy -f null -";
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    if (std::system(cmd.c_str()) != 0)
        return -1;
    return cpuSeconds(RUSAGE_CHILDREN) - before;
}

// The checksums of a file's video packets, one a line.
std::string packetSums(const std::string& file)
{
    std::string out;
    FILE* p = popen(("ffmpeg -nostdin -loglevel error -i '" + file
                     + "' -map 0:v -c copy -f framemd5 - | grep -v '^#' | sed 's/.*, *//'")
                        .c_str(),
                    "r");
    if (!p)
        return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

// The least of three runs of a side's reading alone: fixed work measured
// apart, so a moment's disturbance (another program taking the memory bus)
// would be charged to that side's encoding as a whole.
template <class Read> double leastOfThree(const char* side, Read read)
{
    double least = read();
    std::printf("%s reading alone: %.3f s", side, least);
    for (int i = 0; i < 2 && least >= 0; ++i) {
        const double again = read();
        std::printf(", %.3f s", again);
        least = again < 0 ? again : std::min(least, again);
    }
    std::printf("\n");
    return least;
}

void BM_Encode1080p30TenSeconds(benchmark::State& state)
{
    double ours = 0, ourReading = 0;
    double theirs = 0, reading = 0;
    for (auto _ : state) {
        const double a = encodeThroughOutput(true);
        const double d = leastOfThree("output", [] { return encodeThroughOutput(false); });
        const double b = runProgram(true);
        const double c = leastOfThree("ffmpeg", [] { return runProgram(false); });
        if (a < 0 || b < 0 || c < 0 || d < 0) {
            state.SkipWithError("an encode failed");
            return;
        }
        const std::string ourPackets = packetSums(g_dir + "/ours.mp4");
        if (ourPackets.empty() || ourPackets != packetSums(g_dir + "/theirs.mp4")) {
            state.SkipWithError("the two files' video packets differ: the encodes are not the same work");
            return;
        }
        ours += a;
        ourReading += d;
        theirs += b;
        reading += c;
    }
    const double ourWork = ours - ourReading, work = theirs - reading;
    state.counters["cpu_ratio"] = work > 0 ? ourWork / work : 0;
    state.counters["ffmpeg_reading_s"] = reading;
    state.counters["output_reading_s"] = ourReading;
    std::printf("CPU time: output %.3f s, of which reading the pictures %.3f s; ffmpeg %.3f s, of which reading the "
                "pictures %.3f s; ratio without the reading %.2f (goal at most 1.0), with it %.2f; same video "
                "packets; load average (1, 5 min): %s\n",
                ours, ourReading, theirs, reading, work > 0 ? ourWork / work : 0, theirs > 0 ? ours / theirs : 0,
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
    char shared[] = "/dev/shm/ost-encode-bench-XXXXXX";
    const int fd = mkstemp(shared);
    if (fd >= 0) {
        close(fd);
        g_pictures = shared;
    } else {
        g_pictures = g_dir + "/pictures.bgra";
    }
    if (!writePictures()) {
        std::fprintf(stderr, "encode_bench: the pictures could not be written to %s\n", g_pictures.c_str());
        std::remove(g_pictures.c_str());
        std::filesystem::remove_all(g_dir);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(g_pictures.c_str());
    std::filesystem::remove_all(g_dir);
    return 0;
}

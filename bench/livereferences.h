// The ffmpeg program doing live_bench's work on the same streams, read from
// servers of its own as the engine reads its streams, with the engine's
// budget of decoder threads a stream:
//
//   the stack: each stream scaled to its cell with the engine's filter for
//       the size and converted to BGRA (as the engine's decoders hand its
//       pictures to the windows), stacked into the canvas (xstack) and, for
//       the wall, cut into its windows;
//   the decode floor: the streams decoded alone.
//
// With two or more threads a stream one ffmpeg program does it all: its
// decoders run on their own threads. With one thread a stream (five streams
// and more on eight cores), the ffmpeg program would decode every stream on
// its one main thread, one picture after the other, and fall behind: each
// stream gets an ffmpeg program of its own, which decodes it, and for the
// stack scales and converts it. The stacking into the canvas is then
// measured on its own (stacking pictures of a plain colour, less making the
// same pictures alone) and added a canvas frame.
#pragma once

#include "livestreams.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace livebench {

// What an ffmpeg reference does with the streams.
enum class Work {
    Stack,  // scaled and converted to BGRA, stacked (and cut into the wall's windows)
    Decode, // decoded alone
};

struct Reference {
    bool ok = false;
    std::string error;
    int frames = 0;          // frames made in the measured time (the canvas's, or each program's summed)
    long long pictures = 0;  // the stream pictures they hold
    int dropped = 0, duplicated = 0;
    double cpu = 0, wall = 0;
    int programs = 1;        // ffmpeg programs that did the work
    double stackingCpu = 0;  // one program a stream: the stacking measured on its own (in cpu)
};

// One ffmpeg program's -progress reports: measured from its warmFrames-th
// frame for measured frames, its CPU read from /proc at each report.
struct ProgressWatch {
    Process* process = nullptr;
    int warmFrames = 0, measured = 0;
    std::string pending;
    int frame = 0, drops = 0, dups = 0;
    int startFrame = -1, startDrops = 0, startDups = 0;
    double startCpu = 0, startWall = 0;
    bool done = false, ended = false;
    int frames = 0, dropped = 0, duplicated = 0;
    double cpu = 0, wall = 0;

    // Takes one line of the reports ("frame=N" ... "progress=continue").
    void line(const std::string& text)
    {
        if (done)
            return;
        if (text.rfind("frame=", 0) == 0)
            frame = std::atoi(text.c_str() + 6);
        else if (text.rfind("drop_frames=", 0) == 0)
            drops = std::atoi(text.c_str() + 12);
        else if (text.rfind("dup_frames=", 0) == 0)
            dups = std::atoi(text.c_str() + 11);
        if (text.rfind("progress=", 0) != 0)
            return;
        const double cpuNow = process->cpuSeconds();
        const double now = wallSeconds();
        if (startFrame < 0 && frame >= warmFrames) {
            startFrame = frame;
            startCpu = cpuNow;
            startWall = now;
            startDrops = drops;
            startDups = dups;
        } else if (startFrame >= 0 && frame - startFrame >= measured) {
            frames = frame - startFrame;
            cpu = cpuNow - startCpu;
            wall = now - startWall;
            dropped = drops - startDrops;
            duplicated = dups - startDups;
            done = cpu > 0;
        }
    }
};

// Reads the reports of every program until each has measured its frames or
// ended; false when one ended (or the deadline passed) before.
inline bool watchAll(std::vector<ProgressWatch>& watches, double deadline, std::string* error)
{
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<ProgressWatch*> open;
        for (auto& w : watches)
            if (!w.done && !w.ended) {
                fds.push_back(pollfd{w.process->outputFd(), POLLIN, 0});
                open.push_back(&w);
            }
        if (open.empty())
            break;
        if (wallSeconds() > deadline) {
            *error = "ffmpeg did not make its frames in time";
            return false;
        }
        if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) {
            *error = "could not wait for ffmpeg";
            return false;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                open[i]->ended = true;
                continue;
            }
            ProgressWatch& w = *open[i];
            w.pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = w.pending.find('\n')) != std::string::npos;) {
                w.line(w.pending.substr(0, end));
                w.pending.erase(0, end + 1);
            }
        }
    }
    for (const auto& w : watches)
        if (!w.done) {
            *error = "ffmpeg ended after " + std::to_string(w.frame) + " frames";
            return false;
        }
    return true;
}

// The stream's input options: decoded on threads threads, probed as the
// engine probes a live stream (half a second at most).
inline void addInput(std::vector<std::string>* args, const std::string& address, int threads)
{
    for (const std::string& a :
         {std::string("-threads"), std::to_string(threads), std::string("-probesize"), std::string("2000000"),
          std::string("-analyzeduration"), std::string("500000"), std::string("-rw_timeout"),
          std::string("10000000"), std::string("-i"), address})
        args->push_back(a);
}

// The filters that bring a stream onto its cell of the wall's canvas in BGRA.
inline std::string cellFilters(int n, const Wall& wall)
{
    const int side = gridSide(n);
    const int cellWidth = wall.canvasWidth / side, cellHeight = wall.canvasHeight / side;
    return benchsupport::engineDrawnFilters(kStreamWidth, kStreamHeight, cellWidth, cellHeight);
}

// The filters that give the very picture the engine shows in a stream's cell
// (see engineShownFilters), to check it by.
inline std::string shownCellFilters(int n, const Wall& wall)
{
    const int side = gridSide(n);
    const int cellWidth = wall.canvasWidth / side, cellHeight = wall.canvasHeight / side;
    return benchsupport::engineShownFilters(kStreamWidth, kStreamHeight, cellWidth, cellHeight);
}

// The filter graph that stacks the n inputs' cells (made by each input's
// `cell` filters; empty: the inputs are cells already) into the canvas and,
// for a wall, cuts it into its windows [o0] ... (else the canvas is the graph's output).
inline std::string stackGraph(int n, const Wall& wall, const std::string& cell)
{
    const int side = gridSide(n);
    const int cellWidth = wall.canvasWidth / side, cellHeight = wall.canvasHeight / side;
    std::string graph, stack, layout;
    for (int i = 0; i < n; ++i) {
        graph += "[" + std::to_string(i) + ":v]" + (cell.empty() ? "null" : cell) + "[c" + std::to_string(i) + "];";
        stack += "[c" + std::to_string(i) + "]";
        layout +=
            (i ? "|" : "") + std::to_string((i % side) * cellWidth) + "_" + std::to_string((i / side) * cellHeight);
    }
    graph += stack + "xstack=inputs=" + std::to_string(n) + ":layout=" + layout + (n < side * side ? ":fill=black" : "");
    if (n == 1)
        graph = "[0:v]" + (cell.empty() ? std::string("null") : cell);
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
    }
    return graph;
}

// Adds the graph and its outputs to the arguments.
inline void addGraph(std::vector<std::string>* args, const Wall& wall, const std::string& graph)
{
    args->push_back("-filter_complex");
    args->push_back(graph);
    if (wall.outputs() > 1)
        for (int o = 0; o < wall.outputs(); ++o) {
            args->push_back("-map");
            args->push_back("[o" + std::to_string(o) + "]");
        }
}

// CPU seconds a canvas frame of stacking n BGRA cells into the wall's canvas
// and cutting it into its windows: ffmpeg stacking pictures of a plain
// colour, less the same pictures made and sent to the null output alone
// (each the least of two runs); negative when ffmpeg failed.
inline double stackingAlone(int n, const Wall& wall)
{
    constexpr int kFrames = 600;
    const int side = gridSide(n);
    const std::string cell = std::to_string(wall.canvasWidth / side) + "x" + std::to_string(wall.canvasHeight / side);
    auto run = [&](bool stack) {
        std::vector<std::string> args{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"};
        for (int i = 0; i < n; ++i)
            for (const std::string& a : {std::string("-f"), std::string("lavfi"), std::string("-i"),
                                         "color=c=0x406080:s=" + cell + ":r=30,format=bgra"})
                args.push_back(a);
        if (stack) {
            addGraph(&args, wall, stackGraph(n, wall, ""));
        } else {
            for (int i = 0; i < n; ++i) {
                args.push_back("-map");
                args.push_back(std::to_string(i) + ":v");
            }
        }
        for (const std::string& a : {std::string("-frames:v"), std::to_string(kFrames), std::string("-f"),
                                     std::string("null"), std::string("-")})
            args.push_back(a);
        Process p(args);
        rusage usage{};
        if (!p.finish(&usage))
            return -1.0;
        return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    double stacked = -1, alone = -1;
    for (int i = 0; i < 2; ++i) {
        const double s = run(true), a = run(false);
        if (s < 0 || a < 0)
            return -1;
        stacked = stacked < 0 ? s : std::min(stacked, s);
        alone = alone < 0 ? a : std::min(alone, a);
    }
    return std::max(0.0, stacked - alone) / kFrames;
}

// ffmpeg reading n live streams from servers of its own, each decoded on
// threads threads, doing the work to the null output.
inline Reference runFfmpeg(int n, const Wall& wall, Work work, int threads)
{
    Reference r;
    Servers servers;
    if (!servers.start(n)) {
        r.error = "the stream servers did not start";
        return r;
    }
    const int warmFrames = kRate;
    // A reference's CPU a picture settles within a minute: a longer engine
    // run (for its memory) does not keep ffmpeg going as long.
    const int measured = std::min(g_seconds, kLongestReferenceSeconds) * kRate;
    const std::vector<std::string> common{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-nostats"};
    const std::vector<std::string> tail{"-frames:v", std::to_string(warmFrames + measured + 2 * kRate),
                                        "-progress", "pipe:1", "-f", "null", "-"};
    std::vector<std::vector<std::string>> programs;
    const bool oneEach = threads < 2 && n > 1;
    if (!oneEach) {
        std::vector<std::string> args = common;
        for (int i = 0; i < n; ++i)
            addInput(&args, servers.address(i), threads);
        if (work == Work::Stack) {
            addGraph(&args, wall, stackGraph(n, wall, cellFilters(n, wall)));
        } else {
            for (int i = 0; i < n; ++i) {
                args.push_back("-map");
                args.push_back(std::to_string(i) + ":v");
            }
        }
        args.insert(args.end(), tail.begin(), tail.end());
        programs.push_back(args);
    } else {
        for (int i = 0; i < n; ++i) {
            std::vector<std::string> args = common;
            addInput(&args, servers.address(i), threads);
            if (work == Work::Stack) {
                args.push_back("-vf");
                args.push_back(cellFilters(n, wall));
            }
            args.insert(args.end(), tail.begin(), tail.end());
            programs.push_back(args);
        }
    }
    std::vector<std::unique_ptr<Process>> running;
    std::vector<ProgressWatch> watches;
    for (const auto& args : programs) {
        running.push_back(std::make_unique<Process>(args, true));
        if (running.back()->pid() <= 0) {
            r.error = "ffmpeg did not start";
            return r;
        }
    }
    for (auto& p : running) {
        ProgressWatch w;
        w.process = p.get();
        w.warmFrames = warmFrames;
        w.measured = measured;
        watches.push_back(w);
    }
    if (!watchAll(watches, wallSeconds() + 120 + 2.0 * (warmFrames + measured) / kRate, &r.error))
        return r;
    r.programs = static_cast<int>(running.size());
    for (const auto& w : watches) {
        r.frames += w.frames;
        r.cpu += w.cpu;
        r.wall = std::max(r.wall, w.wall);
        r.dropped += w.dropped;
        r.duplicated += w.duplicated;
    }
    // One program: each frame holds every stream's picture. One a stream:
    // each frame is one picture.
    r.pictures = oneEach ? r.frames : static_cast<long long>(r.frames) * n;
    if (oneEach && work == Work::Stack) {
        const double perFrame = stackingAlone(n, wall);
        if (perFrame < 0) {
            r.error = "ffmpeg did not stack plain pictures";
            return r;
        }
        // As many canvas frames as one stream's pictures.
        r.stackingCpu = perFrame * (static_cast<double>(r.pictures) / n);
        r.cpu += r.stackingCpu;
    }
    r.ok = r.cpu > 0;
    if (!r.ok && r.error.empty())
        r.error = "ffmpeg used no CPU";
    return r;
}

} // namespace livebench

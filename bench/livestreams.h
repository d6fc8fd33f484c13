// What both sides of live_bench share: the streams (1920x1080 at 30
// pictures a second, served on loopback by ffmpeg programs that send a clip
// at its own rate, looped) and where they are shown (a canvas shown through
// output windows).
#pragma once

#include "benchsupport.h"
#include "engine/base/routines.h"
#include "tests/tcplistening.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace livebench {

using benchsupport::Process;
using benchsupport::wallSeconds;

constexpr int kRate = 30;
constexpr int kStreamWidth = 1920, kStreamHeight = 1080;
// Clips the servers loop: four of them, shared round the streams.
constexpr int kClips = 4;
constexpr int kClipSeconds = 34;
constexpr int kMostStreams = 25;
// The most seconds a reference is measured for.
constexpr int kLongestReferenceSeconds = 60;
// Measured seconds (--seconds).
inline int g_seconds = 20;
inline std::vector<std::string> g_clips;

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

// The side of the square grid n streams are placed on.
inline int gridSide(int n)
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
                port = pellumar::findFreeTcpPort();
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

} // namespace livebench

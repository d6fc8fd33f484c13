// Why a medium cannot be used, as the players would meet it: real files made
// by ffmpeg and damaged ones made here, network addresses served by real
// programs on loopback (ffmpeg, Python's web server, a listener that never
// answers) or by nothing at all.
#include "engine/base/routines.h"
#include "engine/exports/mediaproblem.h"
#include "media_env.h"
#include "tcplistening.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace pellumar;
using mediatest::mediaDir;
using mediatest::mediaPath;

namespace {

using Clock = std::chrono::steady_clock;

// A child process (a server), ended by its id.
class Server {
public:
    // The exec makes the shell become the server, so pid_ is the server's own id and the kill in
    // the destructor reaches it, not just a shell in front of it. If the shell cannot be started,
    // the child leaves through _exit, which skips the exit handlers and stream buffers copied from
    // the test process.
    explicit Server(const std::string& command)
    {
        pid_ = fork();
        if (pid_ == 0) {
            execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Server()
    {
        // A failed fork leaves -1 here, and kill with -1 would signal every process the user may
        // signal.
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        // Collects the ended child, so that no zombie stays for the rest of the run.
        waitpid(pid_, nullptr, 0);
    }
    bool waitListening(int port) const
    {
        const auto until = Clock::now() + std::chrono::seconds(90);
        while (!TestNet::tcpListening(port) && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Asks once more after the loop, so a server that came up during the last sleep still
        // counts.
        return TestNet::tcpListening(port);
    }

private:
    pid_t pid_ = -1;
};

// The process id keeps test processes that share the media folder from writing over each other's
// files. Within one process the same name gives the same path again.
std::string scratch(const std::string& name)
{
    return mediaDir() + "/problem-" + std::to_string(getpid()) + "-" + name;
}

// Bytes from a fixed seed: the same "file" every run.
std::string writeRandomBytes(const std::string& name, std::size_t size)
{
    const std::string path = scratch(name);
    // The C++ standard fixes the output of this generator for a given seed, so the bytes do not
    // depend on the library in use.
    std::mt19937 random(86);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i)
        out.put(static_cast<char>(random() & 0xFF));
    return path;
}

std::string writeHalfOf(const std::string& source, const std::string& name)
{
    // Works on a file whose index comes last, as ffmpeg writes MP4 by default: the cut keeps the
    // start of the data and loses the index. An odd size rounds down, so 1001 bytes leave 500.
    std::ifstream in(source, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = scratch(name);
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary) << all.substr(0, all.size() / 2);
    return path;
}

TEST(MediaProblemTest, LocalFilesAreSortedByWhatKeepsThemFromPlaying)
{
    const std::string folder = scratch("folder");
    ::mkdir(folder.c_str(), 0700);
    const struct {
        const char* what;
        std::string path;
        MediaProblem kind;
    } cases[] = {
        {"a clip with sound", mediaPath("av.mp4"), kMediaUsable},
        {"a picture", mediaPath("still.png"), kMediaUsable},
        {"random bytes named .mp4", writeRandomBytes("random.mp4", 256 * 1024), kMediaDamaged},
        {"random bytes named .png", writeRandomBytes("random.png", 4096), kMediaDamaged},
        {"the first half of a clip whose index is at its end", writeHalfOf(mediaPath("av.mp4"), "half.mp4"),
         kMediaDamaged},
        {"a file that is not there", scratch("none.mp4"), kMediaMissing},
        {"a folder", folder, kMediaNotAFile},
    };
    for (const auto& c : cases) {
        const MediaProblemResult r = findMediaProblem(c.path, std::chrono::seconds(30));
        EXPECT_EQ(r.kind, c.kind) << c.what << ": " << r.detail;
        // The detail text has to be empty for a usable medium and filled for every problem, so a
        // kind without an explanation fails too.
        EXPECT_EQ(r.detail.empty(), c.kind == kMediaUsable) << c.what;
    }
    // Through the export, with FFmpeg's text for the host.
    const std::u16string damaged = toUtf16(scratch("random.mp4"));
    // Uses the random file the table above has written; scratch gives the same path for the same
    // name. The export hands over a string that the caller releases with PellumarFreeString.
    BSTR detail = nullptr;
    EXPECT_EQ(GetMediaProblem(damaged.c_str(), 30000, &detail), kMediaDamaged);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(toUtf8(detail), "Invalid data found when processing input");
    PellumarFreeString(detail);
    // A null address is answered as a bad one, and a null detail pointer is accepted by a caller
    // that wants only the kind.
    EXPECT_EQ(GetMediaProblem(nullptr, 1000, nullptr), kMediaBadAddress);
    ::rmdir(folder.c_str());
}

TEST(MediaProblemTest, NetworkAddressesAreSortedByHowTheyFail)
{
    // Served MPEG-TS over TCP: usable.
    const int served = findFreeTcpPort();
    ASSERT_GT(served, 0);
    // With listen=1 ffmpeg itself waits for the connection. The clip lasts 3 seconds, so it is
    // looped without end and sent at playing speed, which keeps data coming for as long as the
    // check reads.
    Server ffmpeg("ffmpeg -nostdin -hide_banner -loglevel error -re -stream_loop -1 -i " + mediaPath("av.ts") +
                  " -c copy -f mpegts 'tcp://127.0.0.1:" + std::to_string(served) + "?listen=1'");
    ASSERT_TRUE(ffmpeg.waitListening(served));
    // A web server with nothing at the address asked for.
    const int web = findFreeTcpPort();
    // Serves the media folder, which has no none.ts, so the request below reaches a working server
    // and gets a 404.
    Server python("python3 -m http.server " + std::to_string(web) + " --bind 127.0.0.1 --directory " + mediaDir() +
                  " >/dev/null 2>&1");
    ASSERT_TRUE(python.waitListening(web));
    // A listener that takes the connection and never sends a byte.
    const int silent = findFreeTcpPort();
    // The accepted connections are kept in a list, since Python would close a dropped socket and
    // the client would see an end instead of silence. The script then blocks in accept or in the
    // sleep until the Server object kills it.
    Server mute("python3 -c 'import socket,time;s=socket.socket();s.setsockopt(socket.SOL_SOCKET,"
                "socket.SO_REUSEADDR,1);s.bind((\"127.0.0.1\"," + std::to_string(silent) +
                "));s.listen(8);c=[s.accept() for _ in range(8)];time.sleep(600)'");
    ASSERT_TRUE(mute.waitListening(silent));
    // Asked for once the three servers listen, so that a free port cannot be one of theirs.
    // Nothing is started on it.
    const int closed = findFreeTcpPort();

    const struct {
        const char* what;
        std::string address;
        // The silent listener has the short limit because that case must use it up: 1500 ms is
        // spent waiting. The others should end by themselves, so their limits leave room for a
        // slow machine.
        int limitMs;
        MediaProblem kind;
    } cases[] = {
        {"a served stream", "tcp://127.0.0.1:" + std::to_string(served), 60000, kMediaUsable},
        {"a port nobody listens on", "tcp://127.0.0.1:" + std::to_string(closed), 30000, kMediaRefused},
        {"a page the web server does not have", "http://127.0.0.1:" + std::to_string(web) + "/none.ts", 30000,
         kMediaRemoteNotFound},
        {"a listener that never answers", "tcp://127.0.0.1:" + std::to_string(silent), 1500, kMediaTimedOut},
        {"a scheme no player uses", "ftp://127.0.0.1/a.mp4", 1000, kMediaBadAddress},
    };
    for (const auto& c : cases) {
        const auto start = Clock::now();
        const MediaProblemResult r = findMediaProblem(c.address, std::chrono::milliseconds(c.limitMs));
        EXPECT_EQ(r.kind, c.kind) << c.what << ": " << r.detail;
        if (c.kind == kMediaTimedOut)
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(60)) << "the time limit holds";
    }
}

TEST(MediaProblemTest, FfmpegCodesAreSortedForLocalAndNetworkInputs)
{
    // The same code can mean different things by where the input is: ENOENT is a missing file
    // locally but a missing remote item on the network, and an end of file is a truncated file or
    // a failing server. Codes that already name their cause, such as the HTTP ones or a refused
    // connection, give the same kind in both columns.
    const struct {
        int code;
        MediaProblem local;
        MediaProblem remote;
    } cases[] = {
        {AVERROR(ENOENT), kMediaMissing, kMediaRemoteNotFound},
        {AVERROR(EIO), kMediaReadError, kMediaUnreachable},
        {AVERROR_EOF, kMediaTruncated, kMediaServerError},
        {AVERROR_INVALIDDATA, kMediaDamaged, kMediaDamaged},
        {AVERROR_HTTP_FORBIDDEN, kMediaNoAccess, kMediaNoAccess},
        {AVERROR_HTTP_NOT_FOUND, kMediaRemoteNotFound, kMediaRemoteNotFound},
        {AVERROR(ECONNREFUSED), kMediaRefused, kMediaRefused},
        {AVERROR_PROTOCOL_NOT_FOUND, kMediaBadAddress, kMediaBadAddress},
        {AVERROR(ENOMEM), kMediaOtherProblem, kMediaOtherProblem},
        {0, kMediaUsable, kMediaUsable},
    };
    for (const auto& c : cases) {
        // The second argument tells whether the input is a network one. A failure prints the raw
        // code, which for errno values is the negated number, so ENOENT shows as -2.
        EXPECT_EQ(problemOfAvError(c.code, false), c.local) << c.code;
        EXPECT_EQ(problemOfAvError(c.code, true), c.remote) << c.code;
    }
}

} // namespace

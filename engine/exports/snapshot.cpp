/*
 * Takes a still picture from a video by running ffmpeg as a child process and polling for its end.
 * The child writes to a temporary name beside the output, and only a clean exit moves that file
 * into place. A child that outlasts the wait passes to a detached thread, which collects it and
 * applies the same final step, so the output can still appear after the caller was told 0.
 */
#include "engine/exports/snapshot.h"

#include "engine/base/com.h"
#include "engine/base/log.h"
#include "engine/base/strings.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace pellumar {

namespace {

// A program still running this long after the wait is stopped.
constexpr auto kLateLimit = std::chrono::seconds(60);

// The picture is written under a passing name beside the output and renamed to
// it once the program succeeded, so a reader never sees a half-written file.
std::filesystem::path passingName(const std::filesystem::path& output)
{
    static std::atomic<unsigned> counter{0};
    // The process id separates host processes and the atomic counter separates calls within one,
    // so parallel snapshots of the same output don't collide. With process id 812, the first call
    // turns "out/a.png" into "out/.a.part812-1.png". The extension stays last because ffmpeg picks
    // the picture format from it.
    const std::string tag = ".part" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    return output.parent_path() / ("." + output.stem().string() + tag + output.extension().string());
}

bool finish(int status, const std::filesystem::path& passing, const std::filesystem::path& output)
{
    std::error_code ec;
    // Exit code 0 alone is not enough: ffmpeg can end normally without writing a picture, for
    // instance when the position lies past the end.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::is_regular_file(passing, ec)) {
        std::filesystem::rename(passing, output, ec);
        if (!ec)
            return true;
    }
    std::filesystem::remove(passing, ec);
    return false;
}
constexpr const char* kSystemTool = "/usr/bin/ffmpeg";

} // namespace

std::vector<std::string> snapshotArguments(const std::string& input, std::int64_t positionMs, int width, int height,
                                           const std::string& output)
{
    char seconds[64];
    // ffmpeg takes seconds: 1500 ms becomes "1.500000".
    std::snprintf(seconds, sizeof(seconds), "%f", static_cast<double>(static_cast<float>(positionMs) / 1000.0f));
    // Placed before "-i", "-ss" seeks in the input instead of decoding everything up to the
    // position. The "file:" prefix keeps a path containing a colon from being read as a protocol
    // name.
    std::vector<std::string> args{"-nostdin", "-loglevel", "error", "-protocol_whitelist", "file", "-y", "-ss",
                                  seconds, "-i", "file:" + input, "-frames", "1", "-f", "image2"};
    if (width > 0 && height > 0)
        args.insert(args.end(), {"-s", std::to_string(width) + "x" + std::to_string(height)});
    // One picture under the name as given ("%" in it is no sequence pattern).
    args.insert(args.end(), {"-update", "1", "file:" + output});
    return args;
}

std::string snapshotTool()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path beside = self.parent_path() / "ffmpeg";
        if (access(beside.c_str(), X_OK) == 0)
            return beside.string();
    }
    return access(kSystemTool, X_OK) == 0 ? kSystemTool : std::string();
}

int saveVideoSnapshotImpl(const char16_t* input, std::int64_t positionMs, int width, int height,
                          const char16_t* output)
{
    if (!input || !output)
        return 0;
    const std::string tool = snapshotTool();
    if (tool.empty()) {
        writeLog("SaveVideoSnapshot: no ffmpeg program");
        return 0;
    }
    const std::filesystem::path target(toUtf8(output));
    const std::filesystem::path passing = passingName(target);
    std::vector<std::string> texts{tool};
    const std::vector<std::string> args = snapshotArguments(toUtf8(input), positionMs, width, height, passing.string());
    texts.insert(texts.end(), args.begin(), args.end());
    // These pointers refer into the strings of texts, which must stay unchanged until the spawn.
    // No shell is involved, so spaces and quotes in paths need no escaping.
    std::vector<char*> argv;
    for (std::string& t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return 0;
    const auto deadline = std::chrono::steady_clock::now() + kSnapshotWait;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // With WNOHANG the call gives 0 while the child runs and its id once, when it has ended;
        // that also collects it, so no zombie remains.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return finish(status, passing, target) ? 1 : 0;
        if (done < 0)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still running: it may still deliver the picture; it is collected when it
    // ends and stopped when it runs far too long.
    std::thread([pid, passing, target] {
        // Counted from the start of this thread, so a child gets about 65 s in total.
        const auto limit = std::chrono::steady_clock::now() + kLateLimit;
        int late = 0;
        while (waitpid(pid, &late, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= limit) {
                kill(pid, SIGKILL);
                // After the kill this blocking wait collects the child. Its status then reports a
                // signal, not an exit, so finish deletes the partial file.
                waitpid(pid, &late, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        finish(late, passing, target);
    }).detach();
    return 0;
}

} // namespace pellumar

extern "C" PELLUMAR_API int SaveVideoSnapshot(const char16_t* input, std::int64_t positionMs, int width, int height,
                                              const char16_t* output)
{
    pellumar::ApiTrace trace("SaveVideoSnapshot", nullptr, "pos[%lld] w[%d] h[%d]",
                             static_cast<long long>(positionMs), width, height);
    return pellumar::saveVideoSnapshotImpl(input, positionMs, width, height, output);
}

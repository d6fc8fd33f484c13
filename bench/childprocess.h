// Child processes of the benchmarks: started without a shell, read, timed
// and ended by their id; and the CPU time of a process from /proc.
#pragma once

#include "platform/xdisplaynumbers.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace benchsupport {

// User and system CPU seconds from the text of a /proc/<pid>/stat or
// /proc/<pid>/task/<tid>/stat file; 0 when it cannot be read.
inline double statCpuSeconds(const std::string& text)
{
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size())
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // Fields after the name: state is the 3rd of the line; utime and stime the 14th and 15th.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::atof(field.c_str());
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A child process started without a shell, ended by its id.
class Process {
public:
    // stdoutPipe: the child's standard output goes to a pipe read by readLine.
    Process(const std::vector<std::string>& args, bool stdoutPipe = false)
    {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int fds[2] = {-1, -1};
        if (stdoutPipe && pipe(fds) == 0) {
            posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&actions, fds[0]);
            posix_spawn_file_actions_addclose(&actions, fds[1]);
        }
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (fds[1] >= 0)
            close(fds[1]);
        if (fds[0] >= 0)
            out_ = fdopen(fds[0], "r");
    }
    ~Process()
    {
        stop();
        if (out_)
            std::fclose(out_);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // Whether the child still runs (reaps it once it ended).
    bool running()
    {
        if (pid_ <= 0)
            return false;
        if (waitpid(pid_, nullptr, WNOHANG) == 0)
            return true;
        pid_ = -1;
        return false;
    }
    // Asks the child to end without waiting for it.
    void terminate()
    {
        if (pid_ > 0)
            kill(pid_, SIGTERM);
    }
    // The pipe of the child's standard output (-1 without one), for a caller
    // that waits on several children at once and reads it with read(2)
    // instead of readLine.
    int outputFd() const { return out_ ? fileno(out_) : -1; }
    // Reads exactly bytes bytes of the child's standard output; false at its
    // end before that.
    bool readBytes(void* data, std::size_t bytes)
    {
        return out_ && std::fread(data, 1, bytes, out_) == bytes;
    }
    bool readLine(std::string* line)
    {
        char buffer[512];
        if (!out_ || !std::fgets(buffer, sizeof buffer, out_))
            return false;
        *line = buffer;
        while (!line->empty() && (line->back() == '\n' || line->back() == '\r'))
            line->pop_back();
        return true;
    }
    // CPU seconds of the running child (all its threads), from /proc.
    double cpuSeconds() const
    {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return statCpuSeconds(text);
    }
    // Waits for the child to end by itself; true when it exited with status
    // 0. usage receives the CPU time and the like of the child.
    bool finish(rusage* usage)
    {
        if (pid_ <= 0)
            return false;
        int status = 0;
        const bool ended = wait4(pid_, &status, 0, usage) == pid_;
        pid_ = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    void stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        // An ffmpeg told to stop ends within a moment; one that does not is killed.
        for (int i = 0; i < 300; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

// An X server of its own with one screen of the size given ("1920x1080x24")
// and the extra arguments, on a display number no other X server holds,
// DISPLAY set to it for this process; null when it did not start.
inline std::unique_ptr<Process> startXServer(const std::string& screen, std::string* display = nullptr,
                                             const std::vector<std::string>& extra = {})
{
    std::unique_ptr<Process> server;
    const int number = OstPlatform::XDisplayNumbers::start(
        [&](int n) -> long {
            std::vector<std::string> argv{"Xvfb", ":" + std::to_string(n), "-screen", "0", screen, "-nolisten", "tcp"};
            argv.insert(argv.end(), extra.begin(), extra.end());
            server = std::make_unique<Process>(argv);
            return server->pid() > 0 ? long(server->pid()) : 0;
        },
        [&] { return server->running(); }, [&] { server.reset(); }, 60000);
    if (number < 0)
        return nullptr;
    setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
    if (display)
        *display = ":" + std::to_string(number);
    return server;
}

} // namespace benchsupport

#pragma once
// Display numbers for X servers of our own (the office runner's, and those
// the tests and benchmarks start), which no other X server of the machine
// holds.
//
// An X server told to pick its number itself (-displayfd) takes the lowest
// one it can listen on, and keeps no lock file. A server in another network
// namespace does not see this namespace's abstract sockets: it takes the same
// number and puts its socket file in /tmp/.X11-unix in place of the first
// server's, so that a client connecting through the file (as every program
// in a network namespace of its own does) reaches the other server, and none
// once that one ends. So the number is chosen here, at random from a wide
// range, where no lock file, no socket file and no abstract socket names it,
// and the server is started on it: given its number, a server keeps a lock
// file, and one that finds the number locked meanwhile ends before it
// listens. Then the next number is tried. (The Python test runners do the
// same, scripts/xdisplays.py.)
//
// The standard library and POSIX only: the benchmarks that link no Qt use
// it too.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace OstPlatform::XDisplayNumbers {

// Above the numbers that servers picking their own crowd into, and below
// 65535 - 6000 (a display's TCP port, even where TCP is off).
inline constexpr int kFirst = 100;
inline constexpr int kLast = 30000;

inline std::string lockFile(int number)
{
    return "/tmp/.X" + std::to_string(number) + "-lock";
}

inline std::string socketFile(int number)
{
    return "/tmp/.X11-unix/X" + std::to_string(number);
}

// Display numbers whose abstract socket this network namespace holds.
inline std::set<int> abstractNumbers()
{
    std::set<int> numbers;
    std::ifstream table("/proc/net/unix");
    const std::string prefix = "@/tmp/.X11-unix/X";
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 8 && (fields >> field); ++i) {
        }
        if (field.rfind(prefix, 0) == 0) {
            try {
                numbers.insert(std::stoi(field.substr(prefix.size())));
            } catch (...) {
            }
        }
    }
    return numbers;
}

// A display number from first to last - 1 that no X server of this machine
// holds as far as this process can see (no lock file, no socket file, no
// abstract socket); -1 when none was found.
inline int unused(int first = kFirst, int last = kLast)
{
    const std::set<int> abstract = abstractNumbers();
    std::random_device seed;
    std::mt19937 generator(seed());
    std::uniform_int_distribution<int> pick(first, last - 1);
    struct stat info;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int number = pick(generator);
        if (abstract.count(number) || ::lstat(lockFile(number).c_str(), &info) == 0
            || ::lstat(socketFile(number).c_str(), &info) == 0)
            continue;
        return number;
    }
    return -1;
}

// Whether the server process pid holds display number: its lock file names
// the process and its socket file takes connections.
inline bool serves(int number, long pid)
{
    std::ifstream lock(lockFile(number));
    long holder = 0;
    if (!(lock >> holder) || holder != pid)
        return false;
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketFile(number);
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(client);
    return connected;
}

// Starts an X server on a number of its own. start(number) starts the
// server on ":number" and gives its process id (0 when it could not start),
// running() tells whether it still runs, stop() ends it. Each number is
// waited on up to timeoutMs; a server that ends meanwhile found its number
// taken, and the next is tried. The number the server serves, or -1 (why
// says what went wrong).
inline int start(const std::function<long(int)>& start, const std::function<bool()>& running,
                 const std::function<void()>& stop, int timeoutMs, std::string* why = nullptr, int attempts = 20)
{
    ::mkdir("/tmp/.X11-unix", 01777);
    std::string reason = "no free display number";
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const int number = unused();
        if (number < 0)
            break;
        const long pid = start(number);
        if (pid <= 0) {
            reason = "the X server could not start";
            break;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        bool ended = false;
        while (true) {
            if (serves(number, pid))
                return number;
            if (!running()) {
                ended = true;
                reason = "the X server ended at its start on :" + std::to_string(number);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop();
        if (!ended) {
            reason = "the X server took no connections on :" + std::to_string(number) + " within "
                     + std::to_string(timeoutMs) + " ms";
            break;
        }
    }
    if (why)
        *why = reason;
    return -1;
}

}  // namespace OstPlatform::XDisplayNumbers

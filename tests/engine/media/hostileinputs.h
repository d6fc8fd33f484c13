// Inputs a careless user or a hostile peer hands the media layer: a FIFO, a
// silent loopback peer, a path longer than the old 1,023-byte cut, and a
// guard that tells whether a call returned in time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace mediatest {

// A private temporary folder, removed with its contents.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ost-hostile-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A FIFO nobody writes to: an open for reading blocks until a writer comes.
inline std::string makeFifo(const std::string& dir)
{
    const std::string path = dir + "/media.mp4";
    return ::mkfifo(path.c_str(), 0600) == 0 ? path : std::string();
}

// A copy of source at a path of at least minBytes bytes (folders of 200-byte names).
inline std::string copyToLongPath(const std::string& source, const std::string& dir, std::size_t minBytes)
{
    std::filesystem::path p(dir);
    const std::string name = std::filesystem::path(source).filename().string();
    while (p.string().size() + 1 + name.size() < minBytes)
        p /= std::string(200, 'd');
    std::filesystem::create_directories(p);
    p /= name;
    std::filesystem::copy_file(source, p);
    return p.string();
}

// A loopback TCP listener that takes connections and never says a word.
class SilentPeer {
public:
    SilentPeer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && ::listen(fd_, 8) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~SilentPeer()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The call's result when it returned within the limit; nullopt when it is
// still blocked (the call is left running on its own thread).
template <typename T>
std::optional<T> returnsWithin(std::function<T()> call, std::chrono::seconds limit)
{
    auto done = std::make_shared<std::promise<T>>();
    std::future<T> result = done->get_future();
    std::thread([done, call] { done->set_value(call()); }).detach();
    if (result.wait_for(limit) != std::future_status::ready)
        return std::nullopt;
    return result.get();
}

} // namespace mediatest

#pragma once
// Whether a socket of this machine listens on a TCP port (IPv4), read from
// /proc/net/tcp: a test can wait for a server it started to listen without
// connecting to it (a server that takes one connection would serve the probe).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace TestNet {

inline bool tcpListening(int port)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X", port);
    std::ifstream in("/proc/net/tcp");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, hex) == 0)
            return true;
    }
    return false;
}

// A TCP port for a server the code under test opens later on a number of its
// own: free now on every address, and below the system's dynamic range
// (/proc/sys/net/ipv4/ip_local_port_range), so no bind to port 0 and no
// outgoing connection of another test, which take their ports from that
// range, can hold it by the time the server listens. 0 where none is free.
inline int quietTcpPort()
{
    int dynamicLow = 32768;
    {
        std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
        int low = 0;
        if (range >> low && low > 2048)
            dynamicLow = low;
    }
    const int first = dynamicLow > 24000 ? 20000 : 1024;
    const int count = dynamicLow - first;
    std::mt19937 pick(std::random_device{}());
    const int start = int(pick() % unsigned(count));
    for (int i = 0; i < count; ++i) {
        const int port = first + (start + i) % count;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (free)
            return port;
    }
    return 0;
}

}  // namespace TestNet

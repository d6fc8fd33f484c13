#pragma once
// Whether a socket of this machine listens on a TCP port (IPv4), read from
// /proc/net/tcp: a test can wait for a server it started to listen without
// connecting to it (a server that takes one connection would serve the probe).

#include <cstdio>
#include <fstream>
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

}  // namespace TestNet

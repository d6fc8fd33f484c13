/*
 * Opens blocking loopback TCP connections and reads them raw. The descriptor from connectTo is the
 * caller's to close, as neither reader closes it. Both readers poll before each recv, so a silent
 * sender ends in false, not a hang, and they append to data without clearing it.
 */
#include "streampeers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace streamtest {

int connectTo(int port, int receiveBuffer)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // TCP settles its window scale in the handshake, so the size has to be set before connect.
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool readToEnd(int fd, std::string& data, std::chrono::milliseconds timeout, std::chrono::milliseconds quiet)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        // The nearer limit ends the wait: with 300 ms left and a quiet of 1000, poll gets 300.
        const int ready = ::poll(&p, 1, int(std::min(left, quiet).count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0)
            return true;
        // A reset counts as the end too; bytes appended earlier stay in data.
        if (n < 0)
            return errno == ECONNRESET;
        data.append(buffer, std::size_t(n));
    }
}

bool readSome(int fd, std::string& data, std::chrono::milliseconds timeout)
{
    pollfd p{fd, POLLIN, 0};
    int ready = 0;
    do
        ready = ::poll(&p, 1, int(timeout.count()));
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return false;
    char buffer[65536];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // Unlike in readToEnd, an orderly end and a reset both give false.
    if (n <= 0)
        return false;
    data.append(buffer, std::size_t(n));
    return true;
}

}  // namespace streamtest

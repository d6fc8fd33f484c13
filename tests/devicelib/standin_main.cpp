// The stand-in processor on its own, for trying the program by hand: it
// listens on loopback UDP, prints its port and answers until it gets SIGINT
// or SIGTERM. A test tool: it is not installed with the program.
#include "simulator.h"

#include <csignal>
#include <cstdio>

int main()
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Blocked before the stand-in's thread starts, so that only sigwait takes them.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    devicesim::Simulator processor;
    const int port = processor.startUdp();
    if (port <= 0) {
        std::fprintf(stderr, "the stand-in processor could not open its UDP port\n");
        return 1;
    }
    std::printf("%d\n", port);
    std::fflush(stdout);
    int received = 0;
    sigwait(&stop, &received);
    processor.stop();
    return 0;
}

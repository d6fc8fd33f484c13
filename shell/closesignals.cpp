#include "shell/closesignals.h"

#include <QDebug>
#include <QMetaMethod>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end the handler uses; -1 before install().
volatile sig_atomic_t g_writeFd = -1;
VCloseSignals* g_instance = nullptr;

extern "C" void onCloseSignal(int signalNumber)
{
    const int saved = errno;
    const int fd = g_writeFd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a request: this one may be dropped.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

VCloseSignals* VCloseSignals::install()
{
    if (g_instance)
        return g_instance;
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning() << "VCloseSignals: no pipe for SIGTERM and SIGINT:" << strerror(errno)
                   << "; they end the program without its close";
        return nullptr;
    }
    g_instance = new VCloseSignals(fds[0]);
    g_writeFd = fds[1];
    struct sigaction action {};
    action.sa_handler = onCloseSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: the close happens on the main thread.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGTERM, SIGINT})
        if (::sigaction(signalNumber, &action, nullptr) != 0)
            qWarning() << "VCloseSignals: signal" << signalNumber << "not handled:" << strerror(errno);
    return g_instance;
}

VCloseSignals::VCloseSignals(int readFd) : m_readFd(readFd)
{
    m_notifier = new QSocketNotifier(readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &VCloseSignals::readSignals);
}

void VCloseSignals::readSignals()
{
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(m_readFd, bytes, sizeof bytes);
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i) {
            const int signalNumber = int(bytes[i]);
            if (!isSignalConnected(QMetaMethod::fromSignal(&VCloseSignals::closeRequested))) {
                // Nobody is left to close (the window has gone): the signal
                // does what it does by default.
                ::signal(signalNumber, SIG_DFL);
                ::raise(signalNumber);
                return;
            }
            emit closeRequested(signalNumber);
        }
    }
}

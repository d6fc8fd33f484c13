/*
 * Carries SIGINT from the signal handler into the Qt event loop through a pipe. The flag goes up
 * before the byte is written, so raised() is already true when interrupted() is emitted; without a
 * pipe only the flag works.
 */
#include "ndisender/interrupt.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_raised{false};
int g_pipe[2] = {-1, -1};

extern "C" void onInterrupt(int)
{
    g_raised.exchange(true);
    if (g_pipe[1] >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up: a lost byte changes nothing.
        [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    }
}

}  // namespace

namespace SenderInterrupt {

void install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Made before the handler that writes to it is installed. Non-blocking, so a full pipe
        // cannot hang the handler and the reading loop ends at an empty one.
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            g_pipe[0] = g_pipe[1] = -1;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
    });
}

bool raised()
{
    return g_raised.load();
}

}  // namespace SenderInterrupt

InterruptWatcher::InterruptWatcher(QObject* parent) : QObject(parent)
{
    SenderInterrupt::install();
    if (g_pipe[0] < 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Empties the pipe, or the notifier would fire again: 20 waiting bytes are read as 16 and
        // 4 and give one signal.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        emit interrupted();
    });
}

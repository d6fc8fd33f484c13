#pragma once
// The base of the real runtime's tests: senders and finders made through it
// and destroyed with the case, ports of the test process's own, sockets
// closed with the case.

#include "netvideo/netvideo.h"
#include "netvideo/realruntime.h"
#include "netvideo/sender.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace streamtest {

namespace nv = netvideo;
using namespace std::chrono_literals;

class RuntimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Ports of this process's own, so that test programs run side by side do not meet.
        m_savedPorts = nv::portRange();
        nv::setPortRange({20000 + int(::getpid() % 500) * 24, 16});
    }
    void TearDown() override
    {
        for (nv::Finder* f : m_finders)
            nv::realRuntime().findDestroy(f);
        for (nv::Sender* s : m_senders)
            nv::realRuntime().sendDestroy(s);
        for (int fd : m_sockets)
            ::close(fd);
        nv::setPortRange(m_savedPorts);
    }

    nv::Sender* create(const std::string& name, bool lossless = false, bool clockVideo = true)
    {
        nv::SendSettings settings;
        settings.name = name;
        settings.lossless = lossless;
        settings.clockVideo = clockVideo;
        nv::Sender* s = nv::realRuntime().sendCreate(settings);
        if (s)
            m_senders.push_back(s);
        return s;
    }
    void destroy(nv::Sender* s)
    {
        std::erase(m_senders, s);
        nv::realRuntime().sendDestroy(s);
    }
    // A finder of the real runtime destroyed with the case (null when none could be made).
    nv::Finder* find()
    {
        nv::Finder* f = nv::realRuntime().findCreate();
        if (f)
            m_finders.push_back(f);
        return f;
    }
    void destroy(nv::Finder* f)
    {
        std::erase(m_finders, f);
        nv::realRuntime().findDestroy(f);
    }
    // A socket closed with the case.
    int keep(int fd)
    {
        if (fd >= 0)
            m_sockets.push_back(fd);
        return fd;
    }
    // A listening socket on port, or -1 when the port is taken.
    int occupy(int port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(std::uint16_t(port));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
            ::close(fd);
            return -1;
        }
        return keep(fd);
    }

    // True once check() holds, false when 30 s pass first.
    static bool eventually(const std::function<bool()>& check)
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!check()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    static bool waitForReceivers(nv::Sender* s, int count)
    {
        return eventually([s, count] { return nv::realSender(s)->receivers() == count; });
    }

    QTemporaryDir m_dir;

private:
    nv::PortRange m_savedPorts;
    std::vector<nv::Sender*> m_senders;
    std::vector<nv::Finder*> m_finders;
    std::vector<int> m_sockets;
};

}  // namespace streamtest

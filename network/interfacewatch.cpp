#include "network/interfacewatch.h"

#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

VInterfaceWatch::VInterfaceWatch(QObject* parent) : QObject(parent)
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &VInterfaceWatch::readNews);
}

VInterfaceWatch::~VInterfaceWatch()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void VInterfaceWatch::readNews()
{
    // Only that something changed matters: the messages are taken until the
    // socket is empty, and the adapters are read anew by whoever listens.
    char buffer[8192];
    bool news = false;
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            news = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // More news than the socket held: some were lost, so something changed.
        if (n < 0 && errno == ENOBUFS) {
            news = true;
            continue;
        }
        break;
    }
    if (news)
        emit changed();
}

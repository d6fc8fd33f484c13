#pragma once
// This machine's IPv4 address as text, kept up to date by a background
// lookup, and helpers over the network adapters.

#include "core/networkadapters.h"
#include "core/registrations/startupconstants.h"

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <functional>

// The host address text itself is getHostIpAddress / setHostIpAddress.

// The address this machine is known by on the LAN: the first IPv4 address
// of its host name that is neither zero nor a loopback address (a Debian
// host name resolves to 127.0.1.1), else the first such address of an
// adapter that is up; empty when there is none.
QString chooseHostIpv4(const QList<QHostAddress>& named, const QList<QHostAddress>& adapters);
// The IPv4 addresses of the adapters that are up and running, in their order.
QList<QHostAddress> runningAdapterAddresses();

// Resolves the local host name (blocking) and keeps chooseHostIpv4 of the
// answer and the adapters; when that is empty the previous text stays.
void updateHostIpAddress();

// Looks the host address up once when made and then every 20 seconds while
// it runs. Destroying it stops the thread and waits for it to end.
class VLookUpAddressThread : public QThread
{
public:
    static constexpr int kIntervalMs = 20000;

    explicit VLookUpAddressThread(int intervalMs = kIntervalMs);
    ~VLookUpAddressThread() override;

    // Asks the thread to end; it wakes from its pause at once.
    void stop();
    bool isStopping() const;

protected:
    void run() override;

private:
    const int m_intervalMs;
    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_stop = false;
};

// The hardware address of the adapter that carries the host address; without
// one, the last adapter's (empty when there is no adapter). Reads the adapters.
QString lookUpMacAddress(const QString& host);

// A hardware address looked up for a host address and kept: looked up again
// when the host address differs from the last one, and otherwise at most once
// every kRefreshMs (an adapter swapped under the same address).
class VMacAddressCache
{
public:
    static constexpr qint64 kRefreshMs = 60000;
    using Lookup = std::function<QString(const QString& host)>;

    explicit VMacAddressCache(Lookup lookup);
    // nowMs: a monotonic clock in milliseconds.
    QString macFor(const QString& host, qint64 nowMs);

private:
    const Lookup m_lookup;
    QMutex m_mutex;
    QString m_host;
    QString m_mac;
    qint64 m_lookedUpAt = 0;
    bool m_valid = false;
};

// lookUpMacAddress of the current host address, through one process-wide
// cache: the self-announcement asks for it every second.
QString getLocalMacAddress();

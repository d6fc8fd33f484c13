/*
 * Finds this machine's IPv4 text and the hardware address that goes with it. A background thread
 * repeats the host name lookup and stores the text through setHostIpAddress. getLocalMacAddress
 * reads that text back and asks a time-limited cache, which walks the adapters when its entry is
 * stale.
 */
#include "network/hostaddress.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QNetworkInterface>

namespace {
Q_LOGGING_CATEGORY(lcHostAddress, "ost.lan.hostaddress")
}  // namespace

void updateHostIpAddress()
{
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    for (const QHostAddress& address : info.addresses()) {
        bool isIpv4 = false;
        const quint32 value = address.toIPv4Address(&isIpv4);
        if (isIpv4 && value != 0) {
            setHostIpAddress(QHostAddress(value).toString());
            return;
        }
    }
}

VLookUpAddressThread::VLookUpAddressThread(int intervalMs) : m_intervalMs(intervalMs)
{
    updateHostIpAddress();
}

// run() uses the mutex and wait condition held here, and a QThread must not be destroyed while
// running, so the thread is joined first.
VLookUpAddressThread::~VLookUpAddressThread()
{
    stop();
    wait();
}

void VLookUpAddressThread::stop()
{
    QMutexLocker lock(&m_mutex);
    m_stop = true;
    m_wake.wakeAll();
}

bool VLookUpAddressThread::isStopping() const
{
    QMutexLocker lock(&m_mutex);
    return m_stop;
}

void VLookUpAddressThread::run()
{
    while (!isStopping()) {
        updateHostIpAddress();
        {
            QMutexLocker lock(&m_mutex);
            // m_stop is tested under the mutex that stop() takes, so a wake-up sent after the
            // loop's own check is not missed and slept through for a whole interval.
            if (!m_stop)
                m_wake.wait(&m_mutex, m_intervalMs);
            if (m_stop)
                return;
        }
        // A developer's trace: the log files hold it, not the operator's log.
        qCInfo(lcHostAddress) << "VLookUpAddressThread::run() Check HosIpAddress.";
    }
}

QString lookUpMacAddress(const QString& host)
{
    QString mac;
    for (const QNetworkInterface& adapter : QNetworkInterface::allInterfaces()) {
        mac = adapter.hardwareAddress();
        for (const QNetworkAddressEntry& entry : adapter.addressEntries())
            if (!host.isEmpty() && entry.ip().toString() == host)
                return mac;
    }
    return mac;
}

VMacAddressCache::VMacAddressCache(Lookup lookup) : m_lookup(std::move(lookup)) {}

QString VMacAddressCache::macFor(const QString& host, qint64 nowMs)
{
    QMutexLocker lock(&m_mutex);
    // With kRefreshMs at 60000, an entry made at 1000 still serves at 60999 and is renewed at
    // 61000. A clock reading below the stored time also renews it.
    if (!m_valid || host != m_host || nowMs - m_lookedUpAt >= kRefreshMs || nowMs < m_lookedUpAt) {
        m_mac = m_lookup(host);
        m_host = host;
        m_lookedUpAt = nowMs;
        m_valid = true;
    }
    return m_mac;
}

QString getLocalMacAddress()
{
    static VMacAddressCache cache(&lookUpMacAddress);
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return cache.macFor(getHostIpAddress(), clock.elapsed());
}

#pragma once
// Follows the system's network adapters: the kernel tells a routing socket
// of every adapter that comes, goes, goes up or down, of every IPv4 address
// and of every IPv4 route added or removed, and the watch says changed() once
// for each such batch, on the thread that made it. Nothing is read while
// nothing changes.

#include <QObject>

class QSocketNotifier;

class VInterfaceWatch : public QObject
{
    Q_OBJECT

public:
    explicit VInterfaceWatch(QObject* parent = nullptr);
    ~VInterfaceWatch() override;

    // False when the system gave no routing socket (then nothing is told).
    bool isWatching() const { return m_fd >= 0; }

signals:
    // Adapters, their IPv4 addresses or routes changed (also when the kernel
    // had more news than the socket could hold: something changed).
    void changed();

private:
    void readNews();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

#pragma once
// Keeps the machine and its displays awake while held: the desktop's
// screen-saver inhibit service over the D-Bus session bus (displays), and the
// login manager's sleep and idle lock over the system bus (system), a file
// descriptor that the system releases when it is closed, also when the
// process ends without releasing. Where the login manager cannot be asked
// directly, a "systemd-inhibit" child holds that lock for as long as it runs;
// it ends with the thread that started it. Release, or destruction, ends
// everything held.

#include <QDBusConnection>
#include <QString>

class QProcess;

namespace OstPlatform {

class KeepAwake
{
public:
    explicit KeepAwake(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                       const QDBusConnection& systemBus = QDBusConnection::systemBus());
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    // True when at least one of the two holds; a second call while held does nothing.
    bool acquire(const QString& reason);
    void release();

    bool displayHeld() const { return m_cookie != 0; }
    bool systemHeld() const;

private:
    bool takeLoginLock(const QString& reason);
    void takeInhibitorChild(const QString& reason);

    QDBusConnection m_bus;
    QDBusConnection m_systemBus;
    quint32 m_cookie = 0;
    int m_loginLock = -1;
    QProcess* m_inhibitor = nullptr;
};

}  // namespace OstPlatform

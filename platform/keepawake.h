#pragma once
// Keeps the machine and its displays awake while held: the desktop's
// screen-saver inhibit service over the D-Bus session bus (displays), and a
// "systemd-inhibit" child that blocks sleep and idle actions for as long as it
// runs (system). Release, or destruction, ends both.

#include <QDBusConnection>
#include <QString>

class QProcess;

namespace OstPlatform {

class KeepAwake
{
public:
    explicit KeepAwake(const QDBusConnection& bus = QDBusConnection::sessionBus());
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    // True when at least one of the two holds; a second call while held does nothing.
    bool acquire(const QString& reason);
    void release();

    bool displayHeld() const { return m_cookie != 0; }
    bool systemHeld() const;

private:
    QDBusConnection m_bus;
    quint32 m_cookie = 0;
    QProcess* m_inhibitor = nullptr;
};

}  // namespace OstPlatform

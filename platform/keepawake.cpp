/*
 * Takes up to two independent locks and remembers them in separate members: a screen-saver cookie,
 * and either a login-manager descriptor or a child process. The child is the fallback, started
 * when no descriptor could be kept. What is held is read back from these members, so 0, -1 and
 * null mean "not held" and release() has to restore them. Both acquire() and release() can block
 * the calling thread while they wait for a reply or for the child.
 */
#include "platform/keepawake.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDebug>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace OstPlatform {

namespace {
const char* const service = "org.freedesktop.ScreenSaver";
const char* const path = "/org/freedesktop/ScreenSaver";
const char* const loginService = "org.freedesktop.login1";
const char* const loginPath = "/org/freedesktop/login1";
const char* const loginInterface = "org.freedesktop.login1.Manager";

// The child ends when the thread that started it ends, so a process that
// goes away without releasing leaves no lock behind.
class InhibitorProcess : public QProcess
{
protected:
    // Runs in the child between fork and exec; the setting survives the exec, so it applies to the
    // tool itself.
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

}  // namespace

KeepAwake::KeepAwake(const QDBusConnection& bus, const QDBusConnection& systemBus)
    : m_bus(bus), m_systemBus(systemBus)
{
}

KeepAwake::~KeepAwake()
{
    release();
}

bool KeepAwake::systemHeld() const
{
    // A child that has ended by itself no longer holds the lock, so the pointer alone is not
    // enough.
    return m_loginLock >= 0 || (m_inhibitor && m_inhibitor->state() == QProcess::Running);
}

bool KeepAwake::takeLoginLock(const QString& reason)
{
    if (!m_systemBus.isConnected())
        return false;
    QDBusInterface login{QLatin1String(loginService), QLatin1String(loginPath), QLatin1String(loginInterface),
                         m_systemBus};
    QDBusReply<QDBusUnixFileDescriptor> lock =
        login.call(QStringLiteral("Inhibit"), QStringLiteral("sleep:idle"), QStringLiteral("Ostrevane"), reason,
                   QStringLiteral("block"));
    if (!lock.isValid() || !lock.value().isValid()) {
        qInfo() << "Keep-awake: the login manager gave no sleep lock:" << lock.error().message();
        return false;
    }
    // The reply's descriptor closes with it; the lock lasts as long as a copy is open.
    m_loginLock = ::fcntl(lock.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    // A failed duplication gives -1, the same value as "no lock", so acquire() goes on to the
    // child.
    return m_loginLock >= 0;
}

// Success takes at least 300 ms, because the tool counts as holding the lock once it has outlasted
// that wait.
void KeepAwake::takeInhibitorChild(const QString& reason)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("systemd-inhibit"));
    if (tool.isEmpty())
        return;
    m_inhibitor = new InhibitorProcess;
    m_inhibitor->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The tool holds its lock while the command it runs lives, hence a sleep without end.
    m_inhibitor->start(tool, {QStringLiteral("--what=sleep:idle"), QStringLiteral("--who=Ostrevane"),
                              QStringLiteral("--why=") + reason, QStringLiteral("--mode=block"),
                              QStringLiteral("sleep"), QStringLiteral("infinity")});
    // The tool ends at once when logind refuses the lock.
    if (!m_inhibitor->waitForStarted(2000) || m_inhibitor->waitForFinished(300)) {
        qInfo() << "Keep-awake: the system sleep lock is not available";
        delete m_inhibitor;
        m_inhibitor = nullptr;
    }
}

bool KeepAwake::acquire(const QString& reason)
{
    // One held lock is enough to return here: with the display held but the system lock missing,
    // the latter is not tried again until after release().
    if (displayHeld() || systemHeld())
        return true;
    if (m_bus.isConnected()) {
        QDBusInterface screenSaver{QLatin1String(service), QLatin1String(path), QLatin1String(service), m_bus};
        QDBusReply<quint32> cookie = screenSaver.call(QStringLiteral("Inhibit"), QStringLiteral("Ostrevane"), reason);
        if (cookie.isValid())
            m_cookie = cookie.value();
        else
            qInfo() << "Keep-awake: no screen-saver inhibit service:" << cookie.error().message();
    }
    if (!takeLoginLock(reason))
        takeInhibitorChild(reason);
    return displayHeld() || systemHeld();
}

void KeepAwake::release()
{
    if (m_cookie != 0) {
        QDBusInterface screenSaver{QLatin1String(service), QLatin1String(path), QLatin1String(service), m_bus};
        screenSaver.call(QStringLiteral("UnInhibit"), m_cookie);
        m_cookie = 0;
    }
    if (m_loginLock >= 0) {
        ::close(m_loginLock);
        m_loginLock = -1;
    }
    if (m_inhibitor) {
        m_inhibitor->kill();
        // Reaps the killed child, so that the QProcess is not deleted while its process still
        // runs.
        m_inhibitor->waitForFinished(2000);
        delete m_inhibitor;
        m_inhibitor = nullptr;
    }
}

}  // namespace OstPlatform

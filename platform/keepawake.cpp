#include "platform/keepawake.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QDebug>
#include <QProcess>
#include <QStandardPaths>

namespace OstPlatform {

namespace {
const char* const service = "org.freedesktop.ScreenSaver";
const char* const path = "/org/freedesktop/ScreenSaver";
}  // namespace

KeepAwake::KeepAwake(const QDBusConnection& bus) : m_bus(bus)
{
}

KeepAwake::~KeepAwake()
{
    release();
}

bool KeepAwake::systemHeld() const
{
    return m_inhibitor && m_inhibitor->state() == QProcess::Running;
}

bool KeepAwake::acquire(const QString& reason)
{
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
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("systemd-inhibit"));
    if (!tool.isEmpty()) {
        m_inhibitor = new QProcess;
        m_inhibitor->setProcessChannelMode(QProcess::ForwardedErrorChannel);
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
    return displayHeld() || systemHeld();
}

void KeepAwake::release()
{
    if (m_cookie != 0) {
        QDBusInterface screenSaver{QLatin1String(service), QLatin1String(path), QLatin1String(service), m_bus};
        screenSaver.call(QStringLiteral("UnInhibit"), m_cookie);
        m_cookie = 0;
    }
    if (m_inhibitor) {
        m_inhibitor->kill();
        m_inhibitor->waitForFinished(2000);
        delete m_inhibitor;
        m_inhibitor = nullptr;
    }
}

}  // namespace OstPlatform

#pragma once
// A private D-Bus daemon for the platform tests, with stand-in services
// served from a thread of their own (the calls under test block the test's
// thread). Everything is taken down, in order, when it goes.

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

class PrivateBus
{
public:
    PrivateBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (m_daemon.waitForStarted(30000) && m_daemon.waitForReadyRead(30000))
            m_address = QString::fromLatin1(m_daemon.readLine()).trimmed();
        m_thread.start();
    }
    ~PrivateBus()
    {
        for (const Served& s : m_served) {
            QDBusConnection(s.connection).unregisterObject(s.path);
            QDBusConnection::disconnectFromBus(s.connection);
        }
        for (const QString& name : m_clients)
            QDBusConnection::disconnectFromBus(name);
        m_thread.quit();
        m_thread.wait();
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    bool ready() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }

    // Serves the object (moved to the service thread) under the service name and path.
    bool serve(QObject* object, const QString& service, const QString& path)
    {
        object->moveToThread(&m_thread);
        const QString name = QStringLiteral("service-") + service;
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, name);
        m_served.append({name, path});
        return bus.isConnected() && bus.registerService(service) &&
               bus.registerObject(path, object, QDBusConnection::ExportAllSlots);
    }

    // A connection of the code under test, by a name of its own.
    QDBusConnection client(const QString& name)
    {
        m_clients << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    struct Served
    {
        QString connection;
        QString path;
    };
    QProcess m_daemon;
    QString m_address;
    QThread m_thread;
    QList<Served> m_served;
    QStringList m_clients;
};

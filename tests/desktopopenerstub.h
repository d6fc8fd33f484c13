#pragma once
// A stand-in "xdg-open" put first on PATH for a test's duration: it records
// the arguments it is started with, one per line, so a test sees exactly what
// the desktop was asked to open, and ends with the exit code given (xdg-open
// ends with 3 when the desktop has no program for the file's type). PATH is
// put back when the stub goes.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

class DesktopOpenerStub
{
public:
    explicit DesktopOpenerStub(int exitCode = 0)
    {
        m_record = m_dir.filePath(QStringLiteral("opened.txt"));
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile script(bin + QStringLiteral("/xdg-open"));
        m_ready = script.open(QIODevice::WriteOnly);
        script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.part'\n"
                                    "mv '%1.part' '%1'\nexit %2\n")
                         .arg(m_record)
                         .arg(exitCode)
                         .toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_path = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ':' + m_path);
    }
    ~DesktopOpenerStub() { qputenv("PATH", m_path); }
    DesktopOpenerStub(const DesktopOpenerStub&) = delete;
    DesktopOpenerStub& operator=(const DesktopOpenerStub&) = delete;

    bool isReady() const { return m_dir.isValid() && m_ready; }
    QString folder() const { return m_dir.path(); }

    // The arguments of the next start, once it has run, and forgets them;
    // empty when nothing was started within the time.
    QStringList opened(int ms = 30000)
    {
        QDeadlineTimer deadline(ms);
        while (!QFile::exists(m_record) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
        QFile file(m_record);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QStringList args = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        file.close();
        QFile::remove(m_record);
        return args;
    }

private:
    QTemporaryDir m_dir;
    QString m_record;
    QByteArray m_path;
    bool m_ready = false;
};

/*
 * Appends time-stamped entries to a text file through one stdio stream, held from construction to
 * destruction. A caller gets a path from makeLogPath, constructs the object with it, and both
 * write overloads end in the two-part one. A mutex keeps the parts of an entry together.
 */
#include "control/controllogfile.h"

#include "core/appfolders.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>

LogFile::LogFile(const QString& path) : m_path(path)
{
    // "a+" creates a missing file and puts each write at the end, so a second start on the same
    // day continues the file. A failed open leaves null, which write and the destructor test for.
    m_file = std::fopen(QFile::encodeName(path).constData(), "a+");
}

LogFile::~LogFile()
{
    if (m_file)
        std::fclose(m_file);
}

void LogFile::write(const QString& text)
{
    write(text, QString());
}

void LogFile::write(const QString& text, const QString& more)
{
    if (!m_file)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // Padding applies to the time only: 9 h 7 min 3 s 45 ms becomes "09:07:03:045", while month
    // and day keep one digit below 10.
    const QByteArray stamp = QStringLiteral("T: %1/%2/%3 %4:%5:%6:%7 ")
                                 .arg(d.year())
                                 .arg(d.month())
                                 .arg(d.day())
                                 .arg(t.hour(), 2, 10, QLatin1Char('0'))
                                 .arg(t.minute(), 2, 10, QLatin1Char('0'))
                                 .arg(t.second(), 2, 10, QLatin1Char('0'))
                                 .arg(t.msec(), 3, 10, QLatin1Char('0'))
                                 .toLocal8Bit();
    const QByteArray body = text.toLocal8Bit();
    const QByteArray tail = more.toLocal8Bit();
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        std::fwrite(stamp.constData(), 1, std::size_t(stamp.size()), m_file);
        std::fwrite(body.constData(), 1, std::size_t(body.size()), m_file);
        std::fwrite(tail.constData(), 1, std::size_t(tail.size()), m_file);
    }
    std::fflush(m_file);
}

QString LogFile::makeLogPath(int kind)
{
    // A kind other than 1 or 2 gets the NetworkControl name.
    const char* name = kind == BaseControl ? "BaseControl" : kind == SerialPortControl ? "SerialPortControl"
                                                                                          : "NetworkControl";
    const QString folder = logDir();
    QDir().mkpath(folder);
    return QStringLiteral("%1/%2_%3.log")
        .arg(folder, QString::fromLatin1(name), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

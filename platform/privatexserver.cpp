#include "platform/privatexserver.h"

#include "platform/xdisplaynumbers.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace OstPlatform {

namespace {

// One entry of an X authority file: family, address, display number, name
// and data, each length-prefixed, big-endian. The family "wild" (65535)
// stands for any address.
QByteArray authorityEntry(const QByteArray& number, const QByteArray& name, const QByteArray& data)
{
    QByteArray entry;
    auto field = [&entry](const QByteArray& bytes) {
        entry.append(char((bytes.size() >> 8) & 0xff));
        entry.append(char(bytes.size() & 0xff));
        entry.append(bytes);
    };
    entry.append(char(0xff));
    entry.append(char(0xff));
    field(QByteArray());
    field(number);
    field(name);
    field(data);
    return entry;
}

bool writePrivateFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(contents) == contents.size();
}

}  // namespace

PrivateXServer::~PrivateXServer()
{
    stop();
}

bool PrivateXServer::start(QSize size, const QString& folder, int timeoutMs, QString* error)
{
    auto fail = [this, error](const QString& why) {
        stop();
        if (error)
            *error = why;
        return false;
    };
    if (size.width() <= 0 || size.height() <= 0)
        return fail(QStringLiteral("no screen size"));
    m_cookie.resize(16);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(m_cookie.data()),
                                          reinterpret_cast<quint32*>(m_cookie.data() + m_cookie.size()));
    const QDir dir(folder);
    const QString serverFile = dir.filePath(QStringLiteral("server.auth"));
    // The server takes every cookie of its file, whatever display it names.
    if (!writePrivateFile(serverFile, authorityEntry(QByteArray(), authorizationName(), m_cookie)))
        return fail(QStringLiteral("cannot write %1").arg(serverFile));

    // On a display number of its own, which no other X server of the machine
    // shares (xdisplaynumbers.h).
    const QStringList arguments{QStringLiteral("-screen"),
                                QStringLiteral("0"),
                                QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                                QStringLiteral("-nolisten"),
                                QStringLiteral("tcp"),
                                QStringLiteral("-auth"),
                                serverFile,
                                QStringLiteral("-noreset")};
    QString why;
    std::string reason;
    const int display = XDisplayNumbers::start(
        [&](int number) -> long {
            if (!m_process.start(QStringLiteral("Xvfb"), QStringList{QStringLiteral(":%1").arg(number)} + arguments,
                                 ChildProcess::Options{}, &why))
                return 0;
            return long(m_process.pid());
        },
        [this] { return m_process.isRunning(); }, [this] { m_process.kill(); }, timeoutMs, &reason);
    if (display < 0)
        return fail(why.isEmpty() ? QString::fromStdString(reason)
                                  : QStringLiteral("the X server (Xvfb) could not start: %1").arg(why));
    m_display = QStringLiteral(":%1").arg(display);
    // The clients look their cookie up by display number.
    m_authorityFile = dir.filePath(QStringLiteral("xauthority"));
    if (!writePrivateFile(m_authorityFile, authorityEntry(QByteArray::number(display), authorizationName(), m_cookie)))
        return fail(QStringLiteral("cannot write %1").arg(m_authorityFile));
    return true;
}

void PrivateXServer::stop()
{
    // SIGTERM first: the server then removes its socket and lock file.
    m_process.stop(2000);
}

bool PrivateXServer::isRunning()
{
    return m_process.isRunning();
}

}  // namespace OstPlatform

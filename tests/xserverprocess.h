#pragma once
// An X server a test program starts itself (Xvfb, or Xephyr nested in the
// display it was given), as a QProcess, on a display number that no other X
// server of the machine holds (platform/xdisplaynumbers.h).

#include "platform/xdisplaynumbers.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace XServerProcess {

// Starts program with arguments on ":N" and waits up to timeoutMs for it to
// take connections there. The number, or -1 with the reason in why.
inline int start(QProcess& server, const QString& program, const QStringList& arguments, int timeoutMs,
                 QByteArray* why = nullptr)
{
    std::string reason;
    const int number = OstPlatform::XDisplayNumbers::start(
        [&](int n) -> long {
            server.start(program, QStringList{QStringLiteral(":%1").arg(n)} + arguments);
            return server.waitForStarted(10000) ? long(server.processId()) : 0;
        },
        [&] {
            server.waitForFinished(0);
            return server.state() != QProcess::NotRunning;
        },
        [&] {
            server.kill();
            server.waitForFinished(10000);
        },
        timeoutMs, &reason);
    if (number < 0 && why)
        *why = QByteArray::fromStdString(reason) + ": " + server.readAllStandardError();
    return number;
}

}  // namespace XServerProcess

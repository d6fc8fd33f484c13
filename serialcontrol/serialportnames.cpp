/*
 * Turns the system's serial ports into a list of distinct device paths, and compares two port
 * names after bringing both to the same /dev form.
 */
#include "serialcontrol/serialportnames.h"

#include <QSerialPortInfo>

namespace {

QString devicePath(const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('/')) ? trimmed : QStringLiteral("/dev/") + trimmed;
}

}  // namespace

QStringList listSerialPortNames()
{
    QStringList names;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        const QString path = port.systemLocation();
        if (!path.isEmpty() && !names.contains(path))
            names << path;
    }
    return names;
}

bool sameSerialPort(const QString& a, const QString& b)
{
    const QString first = devicePath(a);
    // An empty name matches nothing, not even another empty one.
    return !first.isEmpty() && first == devicePath(b);
}

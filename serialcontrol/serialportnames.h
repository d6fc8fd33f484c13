#pragma once
// The machine's serial ports as the settings name them: the device path
// ("/dev/ttyUSB0"), in the order the system lists them.

#include <QString>
#include <QStringList>

QStringList listSerialPortNames();

// Whether two port names of the settings name the same device: the path and
// the bare name under /dev ("ttyS1") are the same port; letter case counts.
bool sameSerialPort(const QString& a, const QString& b);

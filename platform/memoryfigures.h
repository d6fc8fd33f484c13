#pragma once
// The machine's memory as the kernel reports it in /proc/meminfo: the total
// and what is available to new allocations without swapping.

#include <QString>
#include <QtGlobal>

namespace OstPlatform {

struct MemoryFigures
{
    qint64 totalBytes = -1;      // -1: not reported
    qint64 availableBytes = -1;  // -1: not reported
};

// The figures of a meminfo text file ("MemTotal:" and "MemAvailable:" lines
// in kB); -1 for a figure the file lacks or does not give as a number.
MemoryFigures readMemoryFigures(const QString& meminfoPath = QStringLiteral("/proc/meminfo"));

}  // namespace OstPlatform

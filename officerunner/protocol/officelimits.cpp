#include "officerunner/protocol/officelimits.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace OfficeLimits {

namespace {

constexpr int kExportBaseMs = 50000;
constexpr qint64 kMaxLimitMs = 30 * 60 * 1000;
// The server's wait outlasts the longest export.
constexpr qint64 kMaxAnswerMs = kMaxLimitMs + 10 * 60 * 1000;
constexpr qint64 kPerMebibyteMs = 4000;
constexpr qint64 kPerPageMs = 1000;

int capped(double ms, qint64 cap = kMaxLimitMs)
{
    return int(std::clamp<double>(ms, 0, double(cap)));
}

}  // namespace

double loadFactorOf(const QByteArray& loadLine, int processors)
{
    const QList<QByteArray> fields = loadLine.simplified().split(' ');
    if (fields.size() < 4 || processors <= 0)
        return 1;
    bool ok = false;
    const double average = fields.at(0).toDouble(&ok);
    if (!ok || !std::isfinite(average))
        return 1;
    // "running/total": the reader itself is one of the running.
    const double running = fields.at(3).split('/').value(0).toDouble() - 1;
    const double wanting = std::max(average, running);
    return std::clamp(wanting / processors, 1.0, kMaxLoadFactor);
}

double machineLoadFactor()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    return loadFactorOf(file.readAll(), QThread::idealThreadCount());
}

int scaledMs(int baseMs, double factor)
{
    return capped(double(baseMs) * std::max(1.0, factor));
}

int documentAllowanceMs(const OfficeDocument::Facts& facts)
{
    const qint64 mebibytes = (std::max<qint64>(facts.bytes, 0) + (1 << 20) - 1) >> 20;
    return capped(double(mebibytes * kPerMebibyteMs + qint64(std::max(facts.pages, 0)) * kPerPageMs));
}

int exportLimitMs(const OfficeDocument::Facts& facts, double factor)
{
    return scaledMs(kExportBaseMs + documentAllowanceMs(facts), factor);
}

int answerLimitMs(int baseMs, const OfficeDocument::Facts& facts, double factor)
{
    return capped((double(baseMs) + documentAllowanceMs(facts)) * std::max(1.0, factor), kMaxAnswerMs);
}

}  // namespace OfficeLimits

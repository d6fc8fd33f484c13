/*
 * Turns a document's size and page count into time limits: an allowance is added to a base, scaled
 * by the load factor and capped.
 */
#include "officerunner/protocol/officelimits.h"

#include "platform/machineload.h"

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

// Clamps while still a double, since converting an out-of-range double to int is undefined.
int capped(double ms, qint64 cap = kMaxLimitMs)
{
    return int(std::clamp<double>(ms, 0, double(cap)));
}

}  // namespace

int documentAllowanceMs(const OfficeDocument::Facts& facts)
{
    // Rounds up to whole mebibytes: 1 byte already adds 4000 ms, 0 bytes add none.
    const qint64 mebibytes = (std::max<qint64>(facts.bytes, 0) + (1 << 20) - 1) >> 20;
    return capped(double(mebibytes * kPerMebibyteMs + qint64(std::max(facts.pages, 0)) * kPerPageMs));
}

int exportLimitMs(const OfficeDocument::Facts& facts, double factor)
{
    return OstPlatform::MachineLoad::scaledMs(kExportBaseMs + documentAllowanceMs(facts), factor, kMaxLimitMs);
}

int answerLimitMs(int baseMs, const OfficeDocument::Facts& facts, double factor)
{
    // A factor below 1 counts as 1.
    return capped((double(baseMs) + documentAllowanceMs(facts)) * std::max(1.0, factor), kMaxAnswerMs);
}

}  // namespace OfficeLimits

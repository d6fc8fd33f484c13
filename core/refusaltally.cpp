/*
 * Counts refusals per address and turns them into warning lines spaced by an interval, apart from
 * a last one on destruction. Noting a refusal either tells at once or arms a single-shot timer for
 * the rest of the interval; telling empties the table and restarts the clock that noting measures
 * against.
 */
#include "core/refusaltally.h"

#include "core/logmsgmanage.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

VRefusalTally::VRefusalTally(int module, std::function<QString(int, const QString&)> line, QObject* parent,
                             int intervalMs)
    : QObject(parent), m_module(module), m_line(std::move(line)), m_intervalMs(intervalMs)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &VRefusalTally::tell);
}

VRefusalTally::~VRefusalTally()
{
    tell();
}

void VRefusalTally::note(const QString& address)
{
    // A flood from ever new addresses cannot grow the table without end: past
    // a bound the rest are counted under one key.
    constexpr int kMaxAddresses = 1024;
    // At 1024 keys a new address falls to the shared key, which may itself become the 1025th;
    // known addresses keep their own count.
    const QString key = m_counts.size() < kMaxAddresses || m_counts.contains(address)
                            ? address
                            : QCoreApplication::translate("VRefusalTally", "其他地址");
    ++m_counts[key];
    ++m_pending;
    // An invalid clock means nothing has been told yet.
    if (!m_sinceTold.isValid() || m_sinceTold.elapsed() >= m_intervalMs) {
        tell();
        return;
    }
    // With 4000 of 10000 ms gone it waits 6000; max covers the interval ending between the two
    // elapsed() calls.
    if (!m_timer.isActive())
        m_timer.start(int(std::max<qint64>(0, m_intervalMs - m_sinceTold.elapsed())));
}

void VRefusalTally::tell()
{
    m_timer.stop();
    if (m_pending == 0)
        return;
    std::vector<std::pair<QString, int>> counts;
    counts.reserve(std::size_t(m_counts.size()));
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        counts.emplace_back(it.key(), it.value());
    // Ties go by address, because the hash's own order is arbitrary.
    std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QStringList named;
    for (std::size_t i = 0; i < counts.size() && i < std::size_t(kNamedAddresses); ++i)
        named << QCoreApplication::translate("VRefusalTally", "%1（%2次）").arg(counts[i].first).arg(counts[i].second);
    QString from = named.join(QStringLiteral("、"));
    if (counts.size() > std::size_t(kNamedAddresses))
        from += QCoreApplication::translate("VRefusalTally", "等%1个地址").arg(counts.size());
    VLogMsgManage::instance()->logWarning(m_module, m_line(m_pending, from));
    m_counts.clear();
    m_pending = 0;
    m_sinceTold.restart();
}

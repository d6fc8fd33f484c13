/*
 * Samples processor, memory and disk load on a timer and keeps the latest percentages for other
 * threads to read. A tick of onTimerSlot takes its processor and memory figures from replaceable
 * probes, stores the results under m_mutex, where the getters find them, and then hands a sample
 * to the callback if one is set. Processor load is the mean of up to five differences between
 * successive counter readings, so the first reading only sets the baseline. The timer does not run
 * until start() is called.
 */
#include "shell/consumptiondetector.h"

#include "core/timergrid.h"
#include "platform/memoryfigures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStorageInfo>
#include <QTimer>

#include <algorithm>

namespace {

std::int64_t monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

}  // namespace

// The first line: "cpu" user nice system idle iowait irq softirq steal ...
bool VRcConsumptionDetector::readCpuTimes(const QString& statPath, CpuTimes& times)
{
    QFile file(statPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The kernel pads "cpu" with two spaces; simplified() joins such runs, so split() yields no
    // empty fields and the indexes below hold.
    const QList<QByteArray> fields = file.readLine().simplified().split(' ');
    if (fields.size() < 5 || fields.at(0) != "cpu")
        return false;
    std::uint64_t total = 0;
    std::uint64_t idle = 0;
    // Guest times (fields 9 and 10) are already counted in user and nice.
    for (int i = 1; i < fields.size() && i <= 8; ++i) {
        bool ok = false;
        const std::uint64_t value = fields.at(i).toULongLong(&ok);
        if (!ok)
            return false;
        total += value;
        // Fields 4 and 5, idle and iowait, both count as idle: "cpu 100 0 50 800 50" gives total
        // 1000 and idle 850.
        if (i == 4 || i == 5)
            idle += value;
    }
    times.idle = idle;
    times.total = total;
    return true;
}

// Percent of physical memory in use: (MemTotal - MemAvailable) / MemTotal.
int VRcConsumptionDetector::readMemoryLoad(const QString& meminfoPath)
{
    const OstPlatform::MemoryFigures figures = OstPlatform::readMemoryFigures(meminfoPath);
    const qint64 total = figures.totalBytes;
    const qint64 available = figures.availableBytes;
    if (total <= 0 || available < 0)
        return -1;
    if (available > total)
        return 0;
    return int((total - available) * 100 / total);
}

VRcConsumptionDetector::VRcConsumptionDetector(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_probes.cpuTimes = [](CpuTimes& times) { return readCpuTimes(QStringLiteral("/proc/stat"), times); };
    m_probes.memoryLoad = [] { return readMemoryLoad(QStringLiteral("/proc/meminfo")); };
    m_probes.tickMs = monotonicMs;
    readDiskFigures();
    // On the grid of the window's other repeating timers: one wake-up for them all.
    VTimerGrid::attach(m_timer);
    connect(m_timer, &QTimer::timeout, this, &VRcConsumptionDetector::onTimerSlot);
}

VRcConsumptionDetector::~VRcConsumptionDetector() = default;

// The callback runs inside the timer tick, after the lock is released, so it may call the getters.
void VRcConsumptionDetector::setCallback(Callback callback, void* target)
{
    m_callback = callback;
    m_target = target;
}

void VRcConsumptionDetector::start(int periodMs)
{
    if (m_timer->isActive())
        m_timer->stop();
    VTimerGrid::start(m_timer, periodMs);
    m_periodMs = periodMs;
}

int VRcConsumptionDetector::cpuUsage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cpu;
}

int VRcConsumptionDetector::gpuUsage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_gpu;
}

int VRcConsumptionDetector::memoryUsage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_memory;
}

int VRcConsumptionDetector::diskUsage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_disk;
}

void VRcConsumptionDetector::onTimerSlot()
{
    const int memoryLoad = m_probes.memoryLoad ? std::max(0, m_probes.memoryLoad()) : 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // cpuSample must not lock m_mutex itself: it is called here with the mutex held, and
        // std::mutex is not recursive.
        m_cpu = cpuSample();
        m_gpu = 0;
        m_memory = memoryLoad;
        m_disk = int(diskRatio() * 100);
    }
    if (m_callback && m_target) {
        ConsumptionSample sample;
        sample.memoryLoad = memoryLoad;
        sample.cpuLoad = cpuSample();
        m_callback(m_target, sample);
    }
}

int VRcConsumptionDetector::cpuSample()
{
    const std::int64_t now = m_probes.tickMs ? m_probes.tickMs() : 0;
    // Calls at most 200 ms apart share one measurement, so the second call of a tick normally gets
    // the average of the first. m_haveCpuTick keeps the initial m_lastCpuTick of 0 from passing
    // for a recent reading.
    if (m_haveCpuTick && now - m_lastCpuTick <= 200)
        return m_cpuAverage;
    CpuTimes times;
    if (!m_probes.cpuTimes || !m_probes.cpuTimes(times))
        return m_cpuAverage;
    m_haveCpuTick = true;
    m_lastCpuTick = now;
    if (m_firstCpuSample) {
        m_firstCpuSample = false;
        m_previous = times;
        return m_cpuAverage;
    }
    // From total 1000 and idle 850 to total 1200 and idle 970 the differences are 200 and 120, a
    // load of 40. The signed cast turns a counter that went back into a negative difference
    // instead of a huge one.
    const std::int64_t total = std::int64_t(times.total - m_previous.total);
    const std::int64_t idle = std::int64_t(times.idle - m_previous.idle);
    // Counters the kernel moved backwards (iowait may) give no measurement above 100 or below 0.
    const int load = total > 0 ? int(std::clamp<std::int64_t>((total - idle) * 100 / total, 0, 100)) : 0;
    m_previous = times;
    // A sixth load overwrites the oldest. Until there are five, only the filled slots count: 10,
    // 20 and 60 average to 90 / 3 = 30.
    m_ring[m_ringPos] = load;
    m_ringPos = (m_ringPos + 1) % 5;
    m_ringFilled = std::min(5, m_ringFilled + 1);
    int sum = 0;
    for (int i = 0; i < m_ringFilled; ++i)
        sum += m_ring[i];
    m_cpuAverage = sum / m_ringFilled;
    return m_cpuAverage;
}

void VRcConsumptionDetector::readDiskFigures()
{
    // Fixed drives: file systems on local block devices.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || !volume.device().startsWith("/dev/"))
            continue;
        const QString key = QString::fromLocal8Bit(volume.device());
        // A device mounted at several places is listed once per mount; counting it again would
        // inflate the sums.
        if (m_diskTotalMiB.contains(key))
            continue;
        const std::int64_t total = volume.bytesTotal() >> 20;
        const std::int64_t free = volume.bytesAvailable() >> 20;
        m_diskTotalMiB.insert(key, total);
        m_diskUsedMiB.insert(key, total - free);
    }
}

double VRcConsumptionDetector::diskRatio()
{
    const std::int64_t now = m_probes.tickMs ? m_probes.tickMs() : 0;
    if (m_diskComputed && now - m_diskComputedAt < 60000)
        return m_diskRatio;
    m_diskComputed = true;
    m_diskComputedAt = now;
    std::int64_t total = 0;
    std::int64_t used = 0;
    for (auto it = m_diskTotalMiB.cbegin(); it != m_diskTotalMiB.cend(); ++it) {
        if (!m_diskUsedMiB.contains(it.key()))
            continue;
        total += it.value();
        used += m_diskUsedMiB.value(it.key());
    }
    if (m_diskTotalMiB.isEmpty() || m_diskUsedMiB.isEmpty() || total == 0)
        return 0.01;
    // Large disks weigh more: 40000 of 100000 MiB and 60000 of 300000 MiB give 0.25, not the mean
    // of 40 and 20 percent.
    m_diskRatio = double(used) / double(total);
    return m_diskRatio;
}

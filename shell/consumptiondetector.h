#pragma once
// How loaded the machine is: processor, graphics processor, memory and disk,
// in percent. Sampled on the main thread from a timer; the values are read
// from any thread through the getters. On this platform the processor and
// memory figures come from /proc, the disk figures from the local block-device
// file systems; there is no graphics-processor reader, so that value stays 0.

#include <QMap>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>

class QTimer;

struct ConsumptionSample
{
    int memoryLoad = 0;
    int reserved = 0;
    int videoMemoryLoad = 0;
    int cpuLoad = 0;
    int diskLoad = 0;
};

class VRcConsumptionDetector : public QObject
{
    Q_OBJECT

public:
    using Callback = void (*)(void* target, const ConsumptionSample& sample);

    explicit VRcConsumptionDetector(QObject* parent = nullptr);
    ~VRcConsumptionDetector() override;

    void setCallback(Callback callback, void* target);
    void start(int periodMs);

    int cpuUsage() const;
    int gpuUsage() const;
    int memoryUsage() const;
    int diskUsage() const;

    // Readers of the system's figures; tests give their own.
    struct CpuTimes
    {
        std::uint64_t idle = 0;
        std::uint64_t total = 0;
    };
    struct Probes
    {
        std::function<bool(CpuTimes&)> cpuTimes;
        std::function<int()> memoryLoad;  // percent, -1 when unreadable
        std::function<std::int64_t()> tickMs;
    };
    void setProbes(Probes probes) { m_probes = std::move(probes); }

    // The figures as the kernel reports them: the first line of a file laid
    // out as /proc/stat, and the memory in use, in percent, from a file laid
    // out as /proc/meminfo (-1 when unreadable).
    static bool readCpuTimes(const QString& statPath, CpuTimes& times);
    static int readMemoryLoad(const QString& meminfoPath);

public slots:
    void onTimerSlot();

private:
    int cpuSample();
    double diskRatio();
    void readDiskFigures();

    QTimer* m_timer = nullptr;
    int m_periodMs = 0;
    Callback m_callback = nullptr;
    void* m_target = nullptr;
    Probes m_probes;

    CpuTimes m_previous;
    bool m_firstCpuSample = true;
    std::int64_t m_lastCpuTick = 0;
    bool m_haveCpuTick = false;
    int m_ring[5] = {};
    int m_ringPos = 0;
    int m_ringFilled = 0;
    int m_cpuAverage = 0;

    QMap<QString, std::int64_t> m_diskTotalMiB;
    QMap<QString, std::int64_t> m_diskUsedMiB;
    double m_diskRatio = 0;
    std::int64_t m_diskComputedAt = 0;
    bool m_diskComputed = false;

    mutable std::mutex m_mutex;
    int m_cpu = 0;
    int m_gpu = 0;
    int m_memory = 0;
    int m_disk = 0;
};

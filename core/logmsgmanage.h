#pragma once
// The operation log: what happened during a run, for the operator. Records
// are kept in memory for the log viewer (at most 20000; then the oldest are
// dropped down to 10000), announced on the bus (2301 added, 2302 removed, one
// message per record) and appended as lines to a text file in the log folder.
// Adding a record only queues it; two tasks on a pool of the log's own format,
// keep, announce and write it. The tasks sleep until there is work.

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

struct _VLogMsgInfo_Stru
{
    int module = 0;
    int level = 1;  // 1 information, 2 warning, 4 error
    QString text;
    QDateTime time;
    int index = 0;  // records in the memory log when this one was put into it
};
using VLogMsgInfoPtr = std::shared_ptr<_VLogMsgInfo_Stru>;
using VLogMsgFilter = std::function<bool(const VLogMsgInfoPtr&)>;

class VLogMsgManage : public QObject
{
public:
    static constexpr int kMaxRecords = 20000;
    static constexpr int kKeptRecords = 10000;
    static constexpr qint64 kMaxFileSize = 10485760;  // 10 MiB
    static constexpr int kMaxFileAgeDays = 7;

    struct Options
    {
        QString folder;                     // empty: logDir()
        std::function<QDateTime()> clock;   // empty: the local time
        qint64 maxFileSize = kMaxFileSize;
    };

    // The program's log, created on first use and never destroyed.
    static VLogMsgManage* instance();

    VLogMsgManage();
    explicit VLogMsgManage(Options options);
    ~VLogMsgManage() override;

    void addLog(int level, int module, const QString& text);
    void logInfo(int module, const QString& text) { addLog(1, module, text); }
    void logWarning(int module, const QString& text) { addLog(2, module, text); }
    void logError(int module, const QString& text) { addLog(4, module, text); }

    // The memory log, oldest first, of the records the filter accepts (all for an empty filter).
    QList<VLogMsgInfoPtr> records(const VLogMsgFilter& filter = {}) const;
    // Removes (and announces) the records the filter accepts (all for an empty filter).
    void removeRecords(const VLogMsgFilter& filter = {});

    // Deletes "*_log" files of the log folder created more than 7 days (by date) ago.
    void initLog();

    static QString levelName(int level);
    static QString moduleName(int module);
    // One file line: time, level, module, text and the line end (CR LF), each followed by a TAB but the last.
    static QByteArray formatLine(const _VLogMsgInfo_Stru& record);
    // When a file was made: its birth time, else its last change; invalid when neither is known.
    static QDateTime creationTimeOf(const QString& path);

private:
    QDateTime now() const;
    void recordTask();
    void fileWriterTask();
    // Sleeps until hasWork() holds or the log is being destroyed.
    void idle(const std::function<bool()>& hasWork);
    void wakeTasks();

    Options m_options;
    // Standard locks: what passes between the callers and the tasks is seen
    // by the thread checker, which sees nothing of the toolkit's own locks.
    QList<VLogMsgInfoPtr> m_records;
    mutable std::shared_mutex m_recordsLock;
    QList<VLogMsgInfoPtr> m_incoming;
    std::shared_mutex m_incomingLock;
    QThreadPool m_pool;
    QList<QByteArray> m_lines;
    std::shared_mutex m_linesLock;
    QFile m_logFile;
    qint64 m_fileSize = 0;
    QString m_filePrefix;
    std::atomic_bool m_stop{false};
    std::atomic_bool m_writerFailed{false};
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
};

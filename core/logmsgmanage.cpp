/*
 * Moves each record through two queues: a caller appends it to m_incoming, recordTask() turns it
 * into a line for m_lines and then keeps and announces it, and fileWriterTask() puts the line into
 * the file. Each list has its own lock, while both tasks sleep on one shared wake condition.
 */
#include "core/logmsgmanage.h"

#include "core/appfolders.h"
#include "core/msgengine.h"
#include "core/msgids.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <mutex>

VLogMsgManage* VLogMsgManage::instance()
{
    static std::once_flag once;
    static VLogMsgManage* log = nullptr;
    std::call_once(once, [] { log = new VLogMsgManage; });
    return log;
}

VLogMsgManage::VLogMsgManage() : VLogMsgManage(Options{}) {}

VLogMsgManage::VLogMsgManage(Options options) : m_options(std::move(options))
{
    if (m_options.folder.isEmpty())
        m_options.folder = logDir();
    QDir().mkpath(m_options.folder);
    // Must come before the tasks start: it sets m_filePrefix, which the writer reads without a
    // lock.
    initLog();
    // Each task holds a thread for as long as it runs, so with only one thread the second task
    // would wait for the first to end.
    m_pool.setMaxThreadCount(2);
    m_pool.start([this] { fileWriterTask(); });
    m_pool.start([this] { recordTask(); });
}

VLogMsgManage::~VLogMsgManage()
{
    // Set before the wake, or a woken task would go back to sleep. The tasks use the members, so
    // these must last until waitForDone() returns.
    m_stop = true;
    wakeTasks();
    m_pool.waitForDone();
}

QDateTime VLogMsgManage::now() const
{
    // A clock passed in is called on the callers' threads and on the writer's, so it must allow
    // that.
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTime();
}

void VLogMsgManage::idle(const std::function<bool()>& hasWork)
{
    // The work is looked at under the wake lock, and every producer wakes
    // under it after queuing: a record added between the look and the wait
    // still wakes the task, so the task can sleep until then.
    std::unique_lock locker(m_wakeLock);
    // Both tasks wait on the same condition, and a wait can also end without a notify, so a woken
    // task looks at its own queue again.
    while (!m_stop && !hasWork())
        m_wake.wait(locker);
}

void VLogMsgManage::wakeTasks()
{
    std::lock_guard locker(m_wakeLock);
    m_wake.notify_all();
}

void VLogMsgManage::addLog(int level, int module, const QString& text)
{
    auto record = std::make_shared<_VLogMsgInfo_Stru>();
    record->level = level;
    record->module = module;
    record->text = text;
    record->time = now();
    {
        // The block releases the queue's lock before wakeTasks(): idle() takes that lock while
        // holding the wake lock, and the opposite order here could deadlock.
        std::unique_lock locker(m_incomingLock);
        m_incoming.append(std::move(record));
    }
    wakeTasks();
}

QList<VLogMsgInfoPtr> VLogMsgManage::records(const VLogMsgFilter& filter) const
{
    // The filter runs under this lock, so it must not call records() or removeRecords(). The list
    // returned is a separate one, but its entries point to the same records.
    std::shared_lock locker(m_recordsLock);
    if (!filter)
        return m_records;
    QList<VLogMsgInfoPtr> out;
    for (const VLogMsgInfoPtr& r : m_records) {
        if (filter(r))
            out.append(r);
    }
    return out;
}

void VLogMsgManage::removeRecords(const VLogMsgFilter& filter)
{
    std::unique_lock locker(m_recordsLock);
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (!filter || filter(*it)) {
            // Posted asynchronously, so no handler runs while the lock is held.
            VMsgEngine::instance()->postAny(MsgId::LogRecordsRemoved, *it, true);
            it = m_records.erase(it);
        } else {
            ++it;
        }
    }
}

QDateTime VLogMsgManage::creationTimeOf(const QString& path)
{
    const QFileInfo info(path);
    const QDateTime born = info.birthTime();
    return born.isValid() ? born : info.lastModified();
}

void VLogMsgManage::initLog()
{
    m_filePrefix = m_options.folder + "/";
    const QDate today = now().date();
    const QFileInfoList files =
        QDir(m_options.folder).entryInfoList({"*_log"}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& file : files) {
        const QDateTime created = creationTimeOf(file.absoluteFilePath());
        if (!created.isValid())
            continue;  // an age that cannot be told: keep the file
        // Whole dates count, not hours: a file made on 1 March stays on 8 March (7 days) and goes
        // on 9 March (8 days).
        if (created.date().daysTo(today) > kMaxFileAgeDays && QFile::remove(file.absoluteFilePath()))
            qDebug() << "VLogMsgManage::initLog" << " delete vlog file " << file.absoluteFilePath() << "successful!";
    }
}

QString VLogMsgManage::levelName(int level)
{
    switch (level) {
    case 1:
        return QCoreApplication::translate("QObject", "信息");
    case 2:
        return QCoreApplication::translate("QObject", "警告");
    case 4:
        return QCoreApplication::translate("QObject", "错误");
    default:
        return QCoreApplication::translate("QObject", "全部");
    }
}

QString VLogMsgManage::moduleName(int module)
{
    switch (module) {
    case 1: return QCoreApplication::translate("QObject", "全局");
    case 2: return QCoreApplication::translate("QObject", "工程");
    case 4: return QCoreApplication::translate("QObject", "媒体");
    case 8: return QCoreApplication::translate("QObject", "预案");
    case 16: return QCoreApplication::translate("QObject", "节目");
    case 32: return QCoreApplication::translate("QObject", "节目文件");
    case 64: return QCoreApplication::translate("QObject", "画布");
    case 128: return QCoreApplication::translate("QObject", "屏幕管理");
    case 256: return QCoreApplication::translate("QObject", "主从");
    case 512: return QCoreApplication::translate("QObject", "主备");
    case 1024: return QCoreApplication::translate("QObject", "文件传输");
    case 2048: return QCoreApplication::translate("QObject", "内核");
    case 4096: return QCoreApplication::translate("QObject", "R6协控");
    default: return QCoreApplication::translate("QObject", "全部");
    }
}

QByteArray VLogMsgManage::formatLine(const _VLogMsgInfo_Stru& record)
{
    const QStringList parts{record.time.toString("yyyy-MM-dd hh:mm:ss:zzz"), levelName(record.level),
                            moduleName(record.module), record.text, QString()};
    // The line end is written as CR LF on every system.
    return parts.join('\t').toLocal8Bit() + "\r\n";
}

void VLogMsgManage::recordTask()
{
    while (!m_stop) {
        VLogMsgInfoPtr record;
        {
            std::unique_lock locker(m_incomingLock);
            if (!m_incoming.isEmpty())
                record = m_incoming.takeFirst();
        }
        if (!record) {
            idle([this] {
                std::shared_lock locker(m_incomingLock);
                return !m_incoming.isEmpty();
            });
            continue;
        }
        // Once the writer has given up, nothing takes lines out, so none are added; records are
        // still kept and announced.
        if (!m_writerFailed) {
            QByteArray line = formatLine(*record);
            {
                std::unique_lock locker(m_linesLock);
                m_lines.append(std::move(line));
            }
            wakeTasks();
        }
        std::unique_lock locker(m_recordsLock);
        // Trimming before the append keeps the list at 20000 or fewer. With 20000 kept, the oldest
        // 10000 go and the new record gets index 10000. The others keep their index, so it is not
        // a unique number.
        if (m_records.size() >= kMaxRecords) {
            while (m_records.size() > kKeptRecords)
                VMsgEngine::instance()->postAny(MsgId::LogRecordsRemoved, m_records.takeFirst(), true);
        }
        record->index = m_records.size();
        m_records.append(record);
        // Posted under the same lock as the removals, so a record is announced as added before it
        // is announced as removed.
        VMsgEngine::instance()->postAny(MsgId::LogRecordAdded, record, true);
    }
}

void VLogMsgManage::fileWriterTask()
{
    while (!m_stop) {
        bool empty;
        {
            std::shared_lock locker(m_linesLock);
            empty = m_lines.isEmpty();
        }
        if (empty) {
            idle([this] {
                std::shared_lock locker(m_linesLock);
                return !m_lines.isEmpty();
            });
            continue;
        }
        // Opened only when a line is waiting, so a run without records makes no file.
        if (!m_logFile.isOpen()) {
            const QString name = m_filePrefix + now().toString("yyyyMMddhhmmsszzz") + "_log";
            m_logFile.setFileName(name);
            if (!m_logFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
                qDebug() << QString("VLogMsg open file %1 fail").arg(name);
                // Nothing will write lines any more: stop keeping them.
                m_writerFailed = true;
                std::unique_lock locker(m_linesLock);
                m_lines.clear();
                return;
            }
            m_fileSize = m_logFile.size();
        }
        QByteArray line;
        {
            std::unique_lock locker(m_linesLock);
            // Only this task takes lines out, so the list seen as not empty above still has a
            // first line.
            line = m_lines.takeFirst();
        }
        if (line.isEmpty())
            continue;
        m_logFile.write(line);
        m_logFile.flush();
        m_fileSize = m_logFile.size();
        // Tested after the write, so a line is not split between files: at 10485700 bytes a line
        // of 100 makes 10485800, the file is closed and the next line opens a new one.
        if (m_fileSize >= m_options.maxFileSize) {
            m_logFile.close();
            m_fileSize = 0;
        }
    }
    if (m_logFile.isOpen())
        m_logFile.close();
    m_fileSize = 0;
}

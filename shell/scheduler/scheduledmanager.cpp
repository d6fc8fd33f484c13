/*
 * Polls a list of timed tasks and announces a due one on the message bus. A worker thread sleeps
 * and signals; the signal is queued to the manager, whose check picks a task and posts its preplan
 * resource id. The task list has no lock, so it must be touched from the manager's own thread,
 * while the worker has its own run flag, interval and quit flag. The saved autoStart value, the
 * device role and a non-empty list decide whether loading or adding tasks starts the worker; a
 * closing project stops it.
 */
#include "shell/scheduler/scheduledmanager.h"

#include "core/configer.h"
#include "core/lanrole.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "shell/scheduler/scheduledtaskwidget.h"
#include "ui/framedialog.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

// The task window reads this key through a literal of its own, so the two must stay equal.
const QString kAutoStart = QStringLiteral("autoStart");

// The program's manager stops its thread when the application object goes,
// so nothing is left sleeping or posting past the event loop's end.
VScheduledManager* g_programManager = nullptr;

void stopProgramManagerThread()
{
    // The manager's destructor nulls the pointer, so a manager that is already gone is skipped
    // here.
    if (g_programManager)
        g_programManager->thread()->shutdown();
}

}  // namespace

// ---- the checking thread ---------------------------------------------------------

VScheduledTaskThread::VScheduledTaskThread(QObject* parent) : QThread(parent)
{
    // A launch that came while the thread was leaving its loop found it still
    // running and started nothing: the flag is set, so it starts again.
    connect(this, &QThread::finished, this, [this] {
        if (m_run)
            start();
    });
}

VScheduledTaskThread::~VScheduledTaskThread() { shutdown(); }

void VScheduledTaskThread::launch()
{
    if (m_run)
        return;
    // Set before start(), because the run loop tests the flag first and would end at once.
    m_run = true;
    {
        std::lock_guard<std::mutex> lock(m_sleepLock);
        // An earlier shutdown leaves this true, which would make the new loop return from its
        // first wait.
        m_quit = false;
    }
    start();
}

void VScheduledTaskThread::clear() { m_run = false; }

void VScheduledTaskThread::shutdown()
{
    // Cleared before the wake-up, or the finished handler would see it set and start the thread
    // again.
    m_run = false;
    {
        std::lock_guard<std::mutex> lock(m_sleepLock);
        // Changed under the lock the sleeper holds while testing it, so the notification cannot
        // fall between its test and its wait.
        m_quit = true;
    }
    m_wake.notify_all();
    wait();
}

void VScheduledTaskThread::run()
{
    while (m_run) {
        {
            std::unique_lock<std::mutex> lock(m_sleepLock);
            // True means m_quit was set, and the loop leaves without emitting; false means the
            // interval ran out. The interval is read anew each round, so a change counts from the
            // next sleep, and the first check comes one interval after the launch.
            if (m_wake.wait_for(lock, m_interval.load(), [this] { return m_quit; }))
                return;
        }
        emit checkProjects();
    }
}

// ---- the manager -----------------------------------------------------------------

VScheduledManager* VScheduledManager::instance()
{
    static VScheduledManager* manager = [] {
        auto* m = new VScheduledManager;
        g_programManager = m;
        qAddPostRoutine(stopProgramManagerThread);
        return m;
    }();
    return manager;
}

VScheduledManager::VScheduledManager(QObject* parent) : QObject(parent), m_thread(new VScheduledTaskThread(this))
{
    VMsgEngine* bus = VMsgEngine::instance();
    bus->subscribe(this, MsgId::ProjectCloseStarted);
    bus->subscribe(this, MsgId::MediaItemChanged);
    connect(m_thread, &VScheduledTaskThread::checkProjects, this, &VScheduledManager::checkProjects,
            Qt::QueuedConnection);
}

VScheduledManager::~VScheduledManager()
{
    // The worker stops first, so it emits nothing while the members are torn down. The thread
    // object is a child and is deleted by QObject.
    m_thread->shutdown();
    m_tasks.clear();
    VMsgEngine::instance()->unsubscribeAll(this);
    if (g_programManager == this)
        g_programManager = nullptr;
}

void VScheduledManager::setClock(Clock clock) { m_clock = std::move(clock); }

void VScheduledManager::addTask(const st_ScheduledTaskStru& task)
{
    m_tasks.append(task);
    startIfEnabled();
}

void VScheduledManager::modifyTask(const st_ScheduledTaskStru& task, int index)
{
    if (index < 0 || index >= m_tasks.size()) {
        qWarning() << "VScheduledManager: no task at" << index << "to change";
        return;
    }
    m_tasks[index] = task;
}

void VScheduledManager::removeTask(int index)
{
    if (index < 0 || index >= m_tasks.size()) {
        qWarning() << "VScheduledManager: no task at" << index << "to remove";
        return;
    }
    m_tasks.removeAt(index);
}

void VScheduledManager::clearTasks() { m_tasks.clear(); }

void VScheduledManager::loadTasks(const VDataPack& node)
{
    // Cleared before the node is looked at, so an invalid node leaves an empty list and starts
    // nothing.
    m_tasks.clear();
    if (node.isValid()) {
        for (const VDataPack& child : node.children()) {
            st_ScheduledTaskStru task;
            task.load(child);
            m_tasks.append(task);
        }
    }
    startIfEnabled();
}

VDataPack VScheduledManager::saveTasks() const
{
    VDataPack node;
    node.setName(QStringLiteral("ScheduledTasks"));
    for (const st_ScheduledTaskStru& task : m_tasks) {
        VDataPack child;
        child.setName(QStringLiteral("task"));
        task.save(child);
        node.appendChild(child);
    }
    return node;
}

void VScheduledManager::startIfEnabled()
{
    if (VConfiger::instance()->getInt(QStringLiteral("OstrevaneDeviceRole")) != OstrevaneRole_Master)
        return;
    if (readRegistryValue(kAutoStart, 0).toInt() == 0 || m_tasks.isEmpty())
        return;
    m_thread->launch();
}

void VScheduledManager::onStart(int state)
{
    // The partially checked state matches neither branch and changes nothing.
    if (state == Qt::Unchecked) {
        writeRegistryValue(kAutoStart, 0);
        m_thread->clear();
    } else if (state == Qt::Checked) {
        writeRegistryValue(kAutoStart, 1);
        m_thread->launch();
    }
}

void VScheduledManager::checkProjects()
{
    m_found = false;
    QDateTime firedAt;
    for (const st_ScheduledTaskStru& task : qAsConst(m_tasks)) {
        const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
        if (task.isDueAt(now)) {
            // There is no break: of two tasks set for 10:00:00, the second in the list overwrites
            // the first and is the one posted.
            m_found = true;
            m_candidate = task;
            firedAt = now;
        }
    }
    if (!m_found)
        return;
    // A task's window lies inside one day, so the task that fired last fires
    // again only on a later day.
    if (m_candidate.isSame(m_lastFired) && m_lastFiredAt.date() == firedAt.date())
        return;
    // With five-second checks a 10:00:00 task can be found due at 09:59:57 and again at 10:00:02;
    // this record silences the second. Changing the task's time makes isSame fail, so it can fire
    // again that day.
    m_lastFired = m_candidate;
    m_lastFiredAt = firedAt;
    qInfo() << "Scheduled task due: preplan" << m_candidate.nameText << m_candidate.resourceId << "at"
            << m_candidate.timeText;
    VMsgEngine::instance()->postString(MsgId::ScheduledPreplanDue, nullptr,
                                       m_candidate.resourceId.toLocal8Bit().toStdString(), true);
}

void VScheduledManager::showTaskWindow(QWidget* parent)
{
    auto* window = new VScheduledTaskWidget(this);
    VFrameDialog frame(tr("时间设定"), window, VFrameDialog::NoButton, parent);
    // Connected after the window's constructor has ticked the box from the saved value, so opening
    // the window neither rewrites that value nor launches the thread.
    connect(window, &VScheduledTaskWidget::onClickStart, this, &VScheduledManager::onStart);
    frame.exec();
}

void VScheduledManager::customEvent(QEvent* event)
{
    const int id = int(event->type());
    if (id == MsgId::ProjectCloseStarted) {
        // The saved autoStart value is left alone, so loading the next project's tasks can start
        // the checks again.
        m_thread->clear();
        m_tasks.clear();
    } else if (id == MsgId::MediaItemChanged) {
        renamePrePlan(VMsgEngine::dataOf(MsgId::MediaItemChanged, event));
    }
}

void VScheduledManager::renamePrePlan(void* data)
{
    auto* item = static_cast<VMediaItemBase*>(data);
    // The post is queued: the item may have gone since.
    if (!item || !VMediaManager::isAlive(item) || item->type() != VPrePlanMediaItem::kMediaType)
        return;
    const QString guid = item->guid();
    const QString name = item->name();
    for (st_ScheduledTaskStru& task : m_tasks) {
        if (task.resourceId != guid)
            continue;
        // Both copies change: the check and the table use nameText, while saveTasks writes
        // settings.name.
        task.nameText = name;
        task.settings.name = name;
    }
}

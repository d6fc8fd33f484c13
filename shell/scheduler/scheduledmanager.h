#pragma once
// The scheduled tasks of the open project. The manager owns the task list,
// saves it into and loads it from the project ("ScheduledTasks"), and runs a
// thread that wakes every five seconds and asks the manager, on the main
// thread, whether a task is due. A due task's preplan resource id is posted on
// the message bus (1006, queued); the preplan library recalls that preplan.
//
// At most one task fires per check: the last due one in list order. A task
// fires once in its window: a check that finds the task that fired last, on
// the same day, fires nothing.
//
// Everything but the thread's sleeping runs on the main thread.

#include "shell/scheduler/scheduledtask.h"

#include <QList>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class QWidget;

class VScheduledTaskThread : public QThread
{
    Q_OBJECT
public:
    explicit VScheduledTaskThread(QObject* parent = nullptr);
    // Ends the thread at once (its sleep is cut short) and waits for it.
    ~VScheduledTaskThread() override;

    // Nothing while the run flag is set; otherwise sets it and starts the thread.
    void launch();
    // Clears the run flag: the thread ends after its current sleep, whose end
    // still emits once.
    void clear();
    bool isLaunched() const { return m_run; }
    // Ends the thread now, without the last emission, and waits for it.
    void shutdown();

    // The sleep between two checks; 5000 ms unless a test shortens it.
    void setInterval(std::chrono::milliseconds interval) { m_interval = interval; }
    std::chrono::milliseconds interval() const { return m_interval; }

signals:
    void checkProjects();

protected:
    void run() override;

private:
    std::atomic<bool> m_run{false};
    std::atomic<std::chrono::milliseconds> m_interval{std::chrono::milliseconds(5000)};
    std::mutex m_sleepLock;
    std::condition_variable m_wake;
    bool m_quit = false;  // under m_sleepLock
};

class VScheduledManager : public QObject
{
    Q_OBJECT
public:
    // The program's one manager, created on first use and kept until exit.
    static VScheduledManager* instance();
    // A manager of its own (the program uses instance()).
    explicit VScheduledManager(QObject* parent = nullptr);
    // Stops the thread, removes every task and leaves the bus.
    ~VScheduledManager() override;

    // The current local date and time; tests put a clock of their own in.
    using Clock = std::function<QDateTime()>;
    // An empty clock brings the system clock back.
    void setClock(Clock clock);

    void addTask(const st_ScheduledTaskStru& task);
    // Positions outside the list are ignored.
    void modifyTask(const st_ScheduledTaskStru& task, int index);
    void removeTask(int index);
    // Removes every task; a running thread keeps running.
    void clearTasks();
    QList<st_ScheduledTaskStru> tasks() const { return m_tasks; }

    // Replaces the list with one task per child of node, then startIfEnabled.
    void loadTasks(const VDataPack& node);
    // A new node "ScheduledTasks" with one "task" child per task, in order.
    VDataPack saveTasks() const;

    // Starts the thread when this host's LAN role is 0, "autoStart" is not 0
    // and there is a task.
    void startIfEnabled();

    // The task window, run modally in a frame titled "时间设定" over the parent.
    void showTaskWindow(QWidget* parent = nullptr);

    VScheduledTaskThread* thread() const { return m_thread; }
    // The task that fired last (empty before the first).
    st_ScheduledTaskStru lastFiredTask() const { return m_lastFired; }

public slots:
    // The task window's check box: 0 stops the checks and writes "autoStart"
    // = 0, 2 starts them (whatever the role and the list) and writes 1.
    void onStart(int state);
    // One check (see the class comment).
    void checkProjects();

protected:
    void customEvent(QEvent* event) override;

private:
    void renamePrePlan(void* item);

    QList<st_ScheduledTaskStru> m_tasks;
    VScheduledTaskThread* m_thread = nullptr;
    st_ScheduledTaskStru m_candidate;
    st_ScheduledTaskStru m_lastFired;
    QDateTime m_lastFiredAt;
    bool m_found = false;
    Clock m_clock;
};

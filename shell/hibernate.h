#pragma once
// Keeps the machine and its displays awake while the main window exists. A
// thread of its own states the requirement to the desktop (the platform's
// keep-awake layer) and holds it until it is stopped; the requirement ends
// with the thread.

#include <QMutex>
#include <QObject>
#include <QThread>
#include <QWaitCondition>

#include <functional>

// What holds the requirement. The default takes the desktop's inhibit
// services; tests give their own.
struct VHibernateLayer
{
    // Called on the keep-awake thread; true when something holds.
    std::function<bool()> acquire;
    // Called on the same thread when the requirement ends.
    std::function<void()> release;
};

class HibernateThread : public QThread
{
    Q_OBJECT

public:
    explicit HibernateThread(QObject* parent = nullptr) : QThread(parent) {}

    void setLayer(VHibernateLayer layer) { m_layer = std::move(layer); }
    void setStop(bool stop);
    // Whether the layer reported that it holds the requirement.
    bool holding() const;

protected:
    void run() override;

private:
    VHibernateLayer m_layer;
    mutable QMutex m_lock;
    QWaitCondition m_wake;
    int m_stop = 0;
    bool m_holding = false;
};

class VHibernate : public QObject
{
    Q_OBJECT

public:
    VHibernate();
    // With another layer in place of the desktop's services.
    explicit VHibernate(VHibernateLayer layer);
    ~VHibernate() override;

    // Starts the keep-awake thread; a second start while running does nothing.
    void start();
    // Ends the requirement: the thread is woken, releases and ends.
    void stop();
    bool isRunning() const { return m_running != 0; }
    HibernateThread* thread() { return &m_thread; }

    // The desktop's services through the platform layer.
    static VHibernateLayer desktopLayer();

private:
    int m_running = 0;
    HibernateThread m_thread;
};

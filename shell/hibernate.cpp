#include "shell/hibernate.h"

#include "platform/keepawake.h"

#include <QDBusConnection>
#include <QDebug>

#include <memory>

void HibernateThread::setStop(bool stop)
{
    QMutexLocker locker(&m_lock);
    m_stop = stop ? 1 : 0;
    m_wake.wakeAll();
}

bool HibernateThread::holding() const
{
    QMutexLocker locker(&m_lock);
    return m_holding;
}

void HibernateThread::run()
{
    const bool held = m_layer.acquire ? m_layer.acquire() : false;
    {
        QMutexLocker locker(&m_lock);
        m_holding = held;
    }
    if (!held)
        qInfo() << "Keep-awake: the desktop offers no way to keep the machine awake; its power settings apply";
    {
        // Sleeps until stop() sets the flag (it wakes the thread under the lock).
        QMutexLocker locker(&m_lock);
        while (m_stop == 0)
            m_wake.wait(&m_lock);
        m_holding = false;
    }
    if (m_layer.release)
        m_layer.release();
}

VHibernate::VHibernate() : VHibernate(desktopLayer()) {}

VHibernate::VHibernate(VHibernateLayer layer)
{
    m_thread.setLayer(std::move(layer));
}

VHibernate::~VHibernate()
{
    stop();
}

void VHibernate::start()
{
    if (m_running)
        return;
    m_running = 1;
    m_thread.setStop(false);
    m_thread.start(QThread::InheritPriority);
}

void VHibernate::stop()
{
    if (m_running) {
        m_thread.setStop(true);
        // The thread ends within moments of the wake-up; it is waited for so
        // that the requirement is gone when stop() returns and no lock it
        // might hold is torn away.
        m_thread.wait();
    }
    m_running = 0;
}

VHibernateLayer VHibernate::desktopLayer()
{
    // The layer lives on the keep-awake thread: made by acquire, ended by release.
    auto holder = std::make_shared<std::unique_ptr<OstPlatform::KeepAwake>>();
    VHibernateLayer layer;
    layer.acquire = [holder] {
        *holder = std::make_unique<OstPlatform::KeepAwake>(QDBusConnection::sessionBus());
        return (*holder)->acquire(QStringLiteral("A show is playing"));
    };
    layer.release = [holder] { holder->reset(); };
    return layer;
}

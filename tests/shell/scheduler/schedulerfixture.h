#pragma once
// What the scheduler tests share: tasks made from a few fields, and a bus
// receiver that records the preplan resource ids posted as due (1006).

#include "core/msgengine.h"
#include "core/msgids.h"
#include "shell/scheduler/scheduledtask.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

namespace schedtest {

inline QDateTime at(const char* date, const char* time)
{
    return QDateTime(QDate::fromString(QLatin1String(date), QStringLiteral("yyyy-MM-dd")),
                     QTime::fromString(QLatin1String(time), QStringLiteral("HH:mm:ss")));
}

inline st_ScheduledTaskStru task(const QString& name, const char* time, const QString& resourceId = QString())
{
    st_TaskSettingStru s;
    s.name = name;
    s.content = QStringLiteral("播放预案");
    s.exectime = at("2024-01-01", time);
    s.resourceid = resourceId.isNull() ? QStringLiteral("{res-") + name + QLatin1Char('}') : resourceId;
    st_ScheduledTaskStru t;
    t.setSetting(s);
    return t;
}

// Subscribes to 1006 while it lives; due() drains the queued posts first.
class DueRecorder : public QObject
{
public:
    DueRecorder() { VMsgEngine::instance()->subscribe(this, MsgId::ScheduledPreplanDue); }
    ~DueRecorder() override { VMsgEngine::instance()->unsubscribeAll(this); }

    QStringList due()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return m_due;
    }
    void clear() { m_due.clear(); }

protected:
    void customEvent(QEvent* event) override
    {
        if (int(event->type()) != MsgId::ScheduledPreplanDue)
            return;
        auto* e = dynamic_cast<VStringDataEvent*>(event);
        m_due << (e ? QString::fromLocal8Bit(e->text().c_str()) : QStringLiteral("<wrong event>"));
        if (e && e->data())
            m_due << QStringLiteral("<data pointer set>");
    }

private:
    QStringList m_due;
};

}  // namespace schedtest

#pragma once
// Shared pieces of the display model tests: a bus recorder that tells
// synchronous deliveries from queued ones, fake displays, a drain and a quick
// black switch.

#include "core/configer.h"
#include "core/msgengine.h"
#include "display/displayenumerator.h"
#include "display/monitormanager.h"
#include "model/fileswitchdetector.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QObject>

#include <initializer_list>

inline void drainEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The manager's own output services and a black switch that takes no time,
// in real mode, black forbidding edits, without echo rects; not black now.
inline void prepareBlackSwitch(VMonitorManager& manager)
{
    VFileSwitchDetector::instance();
    VMonitorManager::outputServices() = VMonitorOutputServices::standard();
    VConfiger* settings = VConfiger::instance();
    settings->setValue(QStringLiteral("SwitchEffLen"), 0);
    settings->setValue(QStringLiteral("RealMode"), true);
    settings->setValue(QStringLiteral("BlackForbidEdit"), true);
    settings->setValue(QStringLiteral("EnableEchoRender"), false);
    settings->setValue(QStringLiteral("RT_BlackOutput"), false);
    manager.setBlack(false);
}

// Records (id, payload) of every delivery of the subscribed ids.
class BusRecorder : public QObject
{
public:
    struct Entry
    {
        int id;
        void* data;
        bool operator==(const Entry& o) const { return id == o.id && data == o.data; }
    };

    explicit BusRecorder(std::initializer_list<int> ids, void* filter = nullptr)
    {
        for (int id : ids)
            VMsgEngine::instance()->subscribe(this, id, filter);
    }
    ~BusRecorder() override { VMsgEngine::instance()->unsubscribeAll(this); }

    QList<Entry> entries;
    QList<int> ids() const
    {
        QList<int> out;
        for (const Entry& e : entries)
            out << e.id;
        return out;
    }

protected:
    void customEvent(QEvent* event) override
    {
        auto* data = dynamic_cast<VDataEvent*>(event);
        entries.append({int(event->type()), data ? data->data() : nullptr});
    }
};

// A display at (x, y) of w x h; name and EDID text made from the index.
inline SystemDisplayInfo fakeDisplay(int index, int x, int y, int w, int h)
{
    SystemDisplayInfo d;
    d.deviceName = QStringLiteral("HDMI-%1").arg(index + 1);
    d.name = QStringLiteral("D%1").arg(index);
    d.edid = QStringLiteral("00FFFFFFFFFFFF0%1").arg(index);
    d.monitorRect = IntRect{x, y, x + w, y + h};
    d.workRect = d.monitorRect;
    d.primary = index == 0;
    return d;
}

// n displays of w x h side by side from the origin.
inline QList<SystemDisplayInfo> displaysInARow(int n, int w, int h)
{
    QList<SystemDisplayInfo> list;
    for (int i = 0; i < n; ++i)
        list << fakeDisplay(i, i * w, 0, w, h);
    return list;
}

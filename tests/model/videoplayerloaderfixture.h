#pragma once
// What the engine binding's tests on the real engine library share: a file
// item that shows its medium as it is, a receiver of the events sent to one
// object, the engines a case installs put back after it, and the waits that
// let the engine's own threads finish their work.

#include "core/msgengine.h"
#include "media/mediaengine.h"
#include "model/engineapi.h"
#include "model/programengine.h"
#include "model/programfileitem.h"
#include "model/videoplayerloader.h"
#include "tests/keepservices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace loaderbinding {

inline PointRect axisRect(double l, double t, double r, double b)
{
    return {l, t, r, t, l, b, r, b};
}

// A file item that shows its medium as it is.
class ShownFile : public VProgramFileItemBase
{
public:
    using VProgramFileItemBase::VProgramFileItemBase;
    void setAudioEnabled(bool on, bool) override { fileInfo().enableaudio = on; }
};

// A receiver of events sent to one object (a media item or a program).
class Target : public QObject
{
public:
    QList<QEvent::Type> types;
    QList<Any> values;
    QList<void*> data;

protected:
    void customEvent(QEvent* e) override
    {
        types << e->type();
        if (auto* a = dynamic_cast<VAnyDataEvent*>(e))
            values << a->value();
        else
            values << Any();
        data << (dynamic_cast<VDataEvent*>(e) ? static_cast<VDataEvent*>(e)->data() : nullptr);
    }
};

// The engines a case installs, put back after it.
struct KeepEngines
{
    KeepServices<VEngineApi*> api{VEngineApi::installed(), VEngineApi::install};
    KeepServices<VMediaEngine*> media{VMediaEngine::current(), VMediaEngine::install};
    KeepServices<VProgramEngine*> programs{VProgramEngine::current(), VProgramEngine::install};
};

// Set by every case that starts the engine: the engine is then stopped at the
// end of the run (videoplayerloader_test.cpp), as the program stops it when it quits.
inline bool g_engineStarted = false;

inline void drain()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The engine's file players finish closing on their own threads after the
// file is removed; the process must not end under them.
inline void letRemovedFilesClose()
{
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) {
        drain();
        QThread::msleep(10);
    }
}

}  // namespace loaderbinding

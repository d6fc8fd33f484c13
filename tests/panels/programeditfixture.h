#pragma once
// What the program edit panel tests share: the output and edit canvases (small,
// made once for the process like the program's own), the run-time settings the
// panel reads put back after each test, and a recorder of raw-pointer bus posts.

#include "panels/programeditwidget.h"

#include "core/configer.h"
#include "core/msgengine.h"
#include "display/monitoritem.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/programmanager.h"
#include "model/renderrectmanager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QWidget>
#include <QVariant>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

// Private parts of the panel that the tests drive directly.
struct ProgramEditPanelAccess
{
    static void updateWorkMode(VProgramEditWidget& panel, bool realMode) { panel.updateWorkMode(realMode); }
};

namespace programedittest {

inline void drain()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

inline PointRect axisRect(double l, double t, double r, double b)
{
    return {l, t, r, t, l, b, r, b};
}

// A program of one layer on the output canvas, as a new project makes it.
inline VProgramItem* makeOnAirProgram()
{
    return VProgramManager::instance()->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, QStringLiteral("On air"),
                                          {VSafeObjectRegistry::createGuid()}),
        true);
}

// Records the data pointer of every post of its ids as it arrives.
class DataRecorder : public QObject
{
public:
    explicit DataRecorder(std::initializer_list<int> ids)
    {
        for (int id : ids)
            VMsgEngine::instance()->subscribe(this, id);
    }
    ~DataRecorder() override { VMsgEngine::instance()->unsubscribeAll(this); }

    std::vector<std::pair<int, void*>> posts;

protected:
    void customEvent(QEvent* event) override
    {
        void* data = nullptr;
        if (auto* d = dynamic_cast<VDataEvent*>(event))
            data = d->data();
        posts.emplace_back(int(event->type()), data);
    }
};

// Records the key presses that reach it from its children.
class KeyParent : public QWidget
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

class ProgramEditTest : public ::testing::Test
{
protected:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;

    static VCanvasItem* output() { return canvasNamed("OutputCanvas"); }
    static VCanvasItem* edit() { return canvasNamed("EditCanvas"); }

    void SetUp() override
    {
        for (const char* key : {"RealMode", "RT_BlackOutput", "BlackForbidEdit", "RT_Locked"})
            m_saved.emplace_back(QLatin1String(key), QVariant(settings()->getBool(QLatin1String(key))));
        m_saved.emplace_back(QStringLiteral("Volume"), QVariant(settings()->getInt(QStringLiteral("Volume"))));
    }

    void TearDown() override
    {
        for (const auto& [key, value] : m_saved)
            settings()->setValue(key, value);
        for (VRenderRectBase* r : m_made)
            VRenderRectManager::instance()->destroyRenderRect(r);
        m_monitors.clear();
        drain();
    }

    static VConfiger* settings() { return VConfiger::instance(); }

    // A rect placed on the canvas the way programs place theirs.
    VRenderRectBase* makeRect(VCanvasItem* canvas, const PointRect& dest, VRenderRectOwner* owner = nullptr)
    {
        st_RenderRectInfoStru info;
        info.owner = owner;
        info.targetObject = canvas->renderTarget();
        info.objectKind = int(VEngineObjectKind::File);
        info.sourceRect = axisRect(0, 0, 100, 100);
        info.destRect = dest;
        info.frameStyle = VFrameStyle{0xFF00FF00u, 1, 1, 0, 0, 0};
        VRenderRectBase* rect = VRenderRectManager::instance()->createRenderRect(info);
        m_made.append(rect);
        return rect;
    }

    // A display port living until the test's rects are gone.
    VMonitorItem* makeMonitor()
    {
        m_monitors.push_back(std::make_unique<VMonitorItem>(VSafeObjectRegistry::createGuid()));
        return m_monitors.back().get();
    }

private:
    static VCanvasItem* canvasNamed(const char* name)
    {
        // The canvases of the current engine: one of the name made on another
        // engine by an earlier case of the process is replaced.
        auto* canvases = VCanvasManager::instance();
        canvases->createCanvas(VSafeObjectRegistry::createGuid(), QStringLiteral("OutputCanvas"), kWidth, kHeight);
        canvases->createCanvas(VSafeObjectRegistry::createGuid(), QStringLiteral("EditCanvas"), kWidth, kHeight);
        return canvases->canvasByName(QLatin1String(name));
    }

    std::vector<std::pair<QString, QVariant>> m_saved;
    QList<VRenderRectBase*> m_made;
    std::vector<std::unique_ptr<VMonitorItem>> m_monitors;
};

}  // namespace programedittest

#pragma once
// The program edit panel over a 1920 x 1080 output canvas with a recording
// engine, one program with one layer as the current program, and media made
// by ffmpeg once per run (three 320 x 180 videos, a tone, a 200 x 100 picture)
// in the media library. Drops are synthetic drag events sent to the panel.

#include "model/fakeprogramengine.h"
#include "tests/media/fakemediaengine.h"
#include "model/recordingengine.h"
#include "tests/commands/fakeeffectengine.h"

#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "effects/effectcatalogue.h"
#include "media/mediadrag.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/renderrectmanager.h"
#include "panels/programeditwidget.h"
#include "renderedit/rendereditwidget.h"
#include "tests/preplangroupnames.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace droptest {

inline PointRect axisRect(double l, double t, double r, double b)
{
    return {l, t, r, t, l, b, r, b};
}

// Corners equal to a hundredth (moves are computed in single precision).
inline bool nearQuad(const PointRect& a, const PointRect& b)
{
    const double x[] = {a.ltx - b.ltx, a.lty - b.lty, a.rtx - b.rtx, a.rty - b.rty,
                        a.lbx - b.lbx, a.lby - b.lby, a.rbx - b.rbx, a.rby - b.rby};
    for (double d : x)
        if (std::abs(d) > 0.01)
            return false;
    return true;
}

inline void drain()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

inline bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// Files made once per run; empty paths when ffmpeg failed.
struct MediaFiles
{
    QTemporaryDir dir;
    QStringList videos;  // "a.mp4", "b.mp4", "c.mp4": 320 x 180, blue
    QString tone;        // "tone.wav"
    QString picture;     // "red.png": 200 x 100
};

inline const MediaFiles& mediaFiles()
{
    static MediaFiles* files = [] {
        auto* f = new MediaFiles;
        for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
            const QString path = f->dir.path() + "/" + name;
            if (ffmpeg({"-f", "lavfi", "-i", "color=c=blue:size=320x180:rate=25:duration=2", "-pix_fmt", "yuv420p",
                        path}))
                f->videos.append(path);
        }
        const QString tone = f->dir.path() + "/tone.wav";
        if (ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", tone}))
            f->tone = tone;
        const QString picture = f->dir.path() + "/red.png";
        if (ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=200x100", "-frames:v", "1", picture}))
            f->picture = picture;
        return f;
    }();
    return *files;
}

// A library item of the file, initialised; null when the library refused it.
inline VMediaItemBase* libraryItem(const QString& path)
{
    VMediaManager* media = VMediaManager::instance();
    for (VMediaItemBase* item : [&] {
             QList<VMediaItemBase*> all;
             media->allMediaItems(all);
             return all;
         }())
        if (item->path() == path)
            return item;
    VMediaItemBase* item = media->addFile(VSafeObjectRegistry::createGuid(), media->getMediaGroup(1), path,
                                          QFileInfo(path).size(), false);
    media->initPool()->waitForDone();
    drain();
    return item;
}

// Mime data of one list drag of the items (rows in this order).
inline std::unique_ptr<QMimeData> listDragOf(const QList<VMediaItemBase*>& items)
{
    QList<VMediaListNodeItem*> rows;
    for (VMediaItemBase* item : items)
        rows.append(item);
    return std::move(MediaDrag::listDrag(rows).mimeData);
}

class DropPanelTest : public ::testing::Test
{
protected:
    // The preplan-group list the library's preplans are added by.
    PrePlanGroupNamesStandIn preplanGroupList;

    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        // Kept for the whole run; installed again in case the real engine,
        // started by something else in this process, took its place.
        m_previousApi = VEngineApi::installed();
        m_previousEffects = VEffectEngine::current();
        static RecordingEngine* const engineApi = new RecordingEngine;
        VEngineApi::install(engineApi);
        // Effects placed on the recording engine's items go to a stand-in too.
        static FakeEffectEngine* const effects = new FakeEffectEngine;
        VEffectEngine::install(effects);
        initEffectCatalogue();
        VMediaManager* media = VMediaManager::instance();
        if (!media->getMediaGroup(1))
            media->createDefaultGroups();
        // The output canvas on this engine (a canvas of the name made on
        // another engine by an earlier case is replaced).
        canvas = VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(),
                                                         QStringLiteral("OutputCanvas"), 1920, 1080);
        VCanvasManager::instance()->setCurrentCanvas(canvas);
        program = std::make_unique<VProgramItem>(VSafeObjectRegistry::createGuid(), QStringLiteral("P"));
        program->setUseFlag(1);
        program->addLayer(VSafeObjectRegistry::createGuid(), QStringLiteral("L"));
        canvas->addProgram(program.get());

        panel = std::make_unique<VProgramEditWidget>();
        panel->resize(1200, 800);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        panel->setCanvas(canvas);
        surface()->pixelRatio = 1.0f;
        surface()->rebuildZoomLevels();
        surface()->updateScrollRange();
        drain();
    }

    void TearDown() override
    {
        panel.reset();
        VMsgEngine::instance()->postAny(MsgId::ProgramRemoving, program.get(), false);
        program.reset();
        drain();
        VEffectEngine::install(m_previousEffects);
        VEngineApi::install(m_previousApi);
    }

    VEngineApi* m_previousApi = nullptr;
    VEffectEngine* m_previousEffects = nullptr;

    VRenderEditWidget* surface() const { return panel->renderEditWidget(); }

    // A panel point over the canvas point (the nearest whole surface pixel).
    QPoint panelPointAt(const QPointF& canvasPoint) const
    {
        const PointRect onSurface =
            surface()->mapRectToSurface(axisRect(canvasPoint.x(), canvasPoint.y(), canvasPoint.x(), canvasPoint.y()));
        return surface()->mapTo(panel.get(), onSurface.topLeft().toPoint());
    }
    QPointF canvasPointOf(const QPoint& panelPoint) const
    {
        return surface()->mapToCanvas(surface()->mapFrom(panel.get(), panelPoint));
    }
    // The middle of the visible part of the canvas, as a panel point.
    QPoint visibleMiddle() const
    {
        PointRect visible;
        surface()->visibleCanvasQuad(visible);
        return panelPointAt(visible.center());
    }

    // Sends enter, move and drop at the point; answers whether the drop was accepted.
    bool drop(const QMimeData& data, const QPoint& at, bool* entered = nullptr)
    {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel.get(), &enter);
        if (entered)
            *entered = enter.isAccepted();
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel.get(), &move);
        QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel.get(), &dropped);
        drain();
        return dropped.isAccepted();
    }

    // The file items of the program's layer, in order.
    QList<VProgramFileItemBase*> fileItems() const { return program->fileItems(-1); }

    // The canvas rect of the half sizes about the centre of what the surface shows.
    PointRect quadAtShownCentre(double halfWidth, double halfHeight) const
    {
        PointRect visible;
        surface()->visibleCanvasQuad(visible);
        const QPointF mid = visible.center();
        return axisRect(mid.x() - halfWidth, mid.y() - halfHeight, mid.x() + halfWidth, mid.y() + halfHeight);
    }

    // A file item placed directly (not through the panel) and shown on the surface.
    VProgramFileItemBase* placeOnSurface(VMediaItemBase* media, const PointRect& quad)
    {
        VProgramFileItemBase* item = VProgramManager::instance()->addFileItem(
            VSafeObjectRegistry::createGuid(), media, nullptr, program->layerAt(0), quad, true, false, 0);
        if (item && item->renderRect())
            surface()->addRenderRect(item->renderRect(), VProgramEditWidget::RoleFileItem, 0xFFFF, false);
        return item;
    }

    FakeProgramEngine programEngine;
    FakeMediaEngine mediaEngine;
    VCanvasItem* canvas = nullptr;
    std::unique_ptr<VProgramItem> program;
    std::unique_ptr<VProgramEditWidget> panel;
};

}  // namespace droptest

#pragma once
// A program edit panel showing the output canvas, with file items of the
// kinds the stage menu tells apart placed by the program manager on a
// recording engine; their rects are put on the panel's surface the way the
// panel puts file-item rects there.

#include "tests/commands/commandfixture.h"
#include "tests/media/fakemediaengine.h"
#include "tests/ui/guitestkit.h"

#include "effects/effectcatalogue.h"
#include "media/filemediaitem.h"
#include "media/mediamanager.h"
#include "model/programfileitem.h"
#include "model/programmanager.h"
#include "panels/programeditwidget.h"
#include "renderedit/rendereditwidget.h"
#include "ui/tipdlg.h"

#include <QCursor>
#include <QLabel>
#include <QTest>

#include <memory>
#include <vector>

namespace stagemenutest {

inline PointRect axisRect(double l, double t, double r, double b)
{
    return {l, t, r, t, l, b, r, b};
}

inline void drain()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Counts the posts of one bus id.
class BusCounter : public QObject
{
public:
    explicit BusCounter(int id) { VMsgEngine::instance()->subscribe(this, id); }
    ~BusCounter() override { VMsgEngine::instance()->unsubscribeAll(this); }
    int count = 0;

protected:
    void customEvent(QEvent*) override { ++count; }
};

// The text of every warning box shown while the step runs (each is closed with Ok).
struct WarningLog
{
    QStringList shown;
    void expectOne()
    {
        UiTest::whenShown([this](QDialog*, VFrameDialog* frame) {
            auto* box = qobject_cast<VTipDlg*>(frame);
            if (!box)
                return;
            shown << frame->windowTitle() + QStringLiteral("|") + box->textLabel()->text();
            QTest::mouseClick(UiTest::buttonWithCode(frame, VFrameDialog::Ok), Qt::LeftButton);
        });
    }
};

class StageMenuTest : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        initEffectCatalogue();
        VCanvasManager::instance()->createCanvas(kOutputR6Guid, QStringLiteral("OutputCanvas_R6"), 1920, 1080);
        program = VProgramManager::instance()->createProgram(
            VProgramManager::buildProgramPack(kProgramGuid, 1, QStringLiteral("Show"), {kLayerGuid}), true);
        ASSERT_TRUE(program);
        m_output->setCurrentProgram(program);
        panel = std::make_unique<VProgramEditWidget>();
        panel->setCanvasMode(0);
        panel->resize(1000, 640);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        panel->setCanvas(m_output);
        drain();
        // The cursor starts away from the panel: the menu judges the current rect.
        parkCursor();
    }

    void TearDown() override
    {
        panel.reset();
        VProgramManager::instance()->clearAll();
        media.clear();
        drain();
        CommandTest::TearDown();
    }

    VRenderEditWidget* surface() const { return panel->renderEditWidget(); }

    // A file item of the kind in the program's first layer (or in prog's),
    // its rect on the surface.
    VProgramFileItemBase* place(int kind, const PointRect& where, VProgramItem* prog = nullptr)
    {
        prog = prog ? prog : program;
        const QString n = QString::number(media.size());
        auto item = std::make_unique<VFileMediaItem>(kind, VSafeObjectRegistry::createGuid(),
                                                     QStringLiteral("/library/item%1.bin").arg(n));
        item->setInitState(InitReady);
        VProgramFileItemBase* file = VProgramManager::instance()->addFileItem(
            VSafeObjectRegistry::createGuid(), item.get(), nullptr, prog->layerAt(0), where, true, false, 0);
        media.push_back(std::move(item));
        if (file && file->renderRect())
            surface()->addRenderRect(file->renderRect(), VProgramEditWidget::RoleFileItem, 0xFFFF, true);
        return file;
    }

    // Makes the rect the current one and the only selected one.
    void makeCurrent(VRenderRectBase* rect)
    {
        surface()->setSelectedRenderRects({rect});
        surface()->setRenderRectSelected(rect, true, true);
        surface()->setCurrentRenderRect(rect);
        panel->onCurRenderRectChanged(rect);
    }

    void parkCursor()
    {
        QCursor::setPos(panel->mapToGlobal(QPoint(panel->width() + 200, panel->height() + 200)));
        drain();
    }

    // Puts the cursor over a canvas point of the surface.
    void cursorToCanvas(const QPointF& canvasPoint)
    {
        const PointRect q = surface()->mapRectToSurface(
            axisRect(canvasPoint.x(), canvasPoint.y(), canvasPoint.x(), canvasPoint.y()));
        QCursor::setPos(surface()->mapToGlobal(QPointF(q.ltx, q.lty).toPoint()));
        drain();
    }

    QList<int> visibleOf(const QList<int>& ids)
    {
        QList<int> out;
        for (int id : ids)
            if (panel->isActionVisible(id))
                out << id;
        return out;
    }

    static inline const QString kProgramGuid = QStringLiteral("{00000000-0000-0000-0000-0000005e0001}");
    static inline const QString kLayerGuid = QStringLiteral("{00000000-0000-0000-0000-0000005e0002}");
    static inline const QString kOutputR6Guid = QStringLiteral("{00000000-0000-0000-0000-0000005e0003}");

    FakeMediaEngine mediaEngine;
    VProgramItem* program = nullptr;
    std::unique_ptr<VProgramEditWidget> panel;
    std::vector<std::unique_ptr<VFileMediaItem>> media;
};

}  // namespace stagemenutest

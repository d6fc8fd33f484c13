#pragma once
// What the tests of the display editors share: the program edit panel that
// opens them, opening an editor with the panel's button and running steps on
// it while its modal frame runs, noting the commands run, pressing the frame's buttons, mouse drags and typing on the editing
// surfaces, and a screenshot of the editor with the engine's picture of its
// surfaces painted in.
#include "commands/monitorcommands.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/invoker.h"
#include "core/safeobject.h"
#include "display/addmonitordialog.h"
#include "display/monitormanager.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "panels/monitoredit/monitoreditwidget.h"
#include "panels/programeditwidget.h"
#include "tests/keepservices.h"
#include "ui/uilib/toolbutton.h"
#include "model/videoplayerloader.h"
#include "tests/commands/enginehelpers.h"
#include "ui/dialogcontentbase.h"
#include "ui/framedialog.h"
#include "renderedit/rendereditwidget.h"
#include "tests/recordinglink.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace editordialog {

inline PointRect axisQuad(double x, double y, double w, double h)
{
    return PointRect::fromRectF(QRectF(x, y, w, h));
}

inline void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A left drag on the surface from one point to another, in a few steps.
inline void drag(VRenderEditWidget* surface, const QPoint& from, const QPoint& to)
{
    sendMouse(surface, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        sendMouse(surface, QEvent::MouseMove, from + (to - from) * step / 4, Qt::LeftButton);
    sendMouse(surface, QEvent::MouseButtonRelease, to, Qt::NoButton);
    enginetest::drain();
}

// A canvas point as a point of the surface widget.
inline QPoint surfacePoint(VRenderEditWidget* surface, const QPointF& canvasPoint)
{
    const PointRect q = surface->mapRectToSurface(axisQuad(canvasPoint.x(), canvasPoint.y(), 0, 0));
    return surface->renderArea()->pos() + QPoint(int(std::lround(q.ltx)), int(std::lround(q.lty)));
}

// Replaces the field's text as typed keys.
inline void type(QLineEdit* edit, const QString& value)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, value);
}

// The visible page of the kind, null when none is open.
template <class Page>
Page* openPage()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* page = qobject_cast<Page*>(w))
            if (page->isVisible())
                return page;
    return nullptr;
}

// Clicks the button that opens the editor, runs the steps on it while its
// frame runs, and returns when the frame has closed; the steps close it.
template <class Page>
void runPage(QWidget* openButton, const std::function<void(Page*)>& steps)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        Page* page = nullptr;
        const bool open = enginetest::waitFor([&] {
            page = openPage<Page>();
            return page && QTest::qWaitForWindowExposed(page->window(), 50);
        });
        EXPECT_TRUE(open) << "the editor did not open";
        if (!open) {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            return;
        }
        const QPointer<Page> guard(page);
        steps(page);
        ran = true;
        // Steps cut short by a failed assertion leave the frame open: it is
        // cancelled, so that the run goes on.
        if (guard && guard->isVisible() && guard->frameDialog())
            if (QAbstractButton* cancel = guard->frameDialog()->button(VFrameDialog::Cancel))
                cancel->click();
    });
    ASSERT_NE(openButton, nullptr);
    QTest::mouseClick(openButton, Qt::LeftButton);
    EXPECT_TRUE(ran);
    EXPECT_EQ(openPage<Page>(), nullptr);
}

// Clicks one of the page's frame buttons (Ok, Cancel, Apply).
inline void press(VDialogContentBase* page, int code)
{
    VFrameDialog* frame = page->frameDialog();
    ASSERT_NE(frame, nullptr);
    QAbstractButton* button = frame->button(code);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    enginetest::drain();
}

// The page's window with the engine's picture of each surface painted in.
inline QImage screenshot(QWidget* page, const QList<VRenderEditWidget*>& surfaces, VEngineApi* api)
{
    QWidget* window = page->window();
    QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (!api)
        return shot;
    QPainter painter(&shot);
    for (VRenderEditWidget* surface : surfaces) {
        const QSize area = surface->renderArea()->size();
        if (area.width() < 20 || area.height() < 20)
            continue;
        surface->pixelRatio = 1.0f;
        const quint64 offscreen = VVideoPlayerLoader::createOffscreenWindow(area.width(), area.height());
        api->targetBindWindow(surface->renderTarget(), offscreen);
        surface->refreshView();
        QImage picture;
        // Drawn once the rects' frames show (any pixel brighter than the background).
        enginetest::waitFor(
            [&] {
                api->requestRedraw();
                picture = VVideoPlayerLoader::readOffscreenWindow(offscreen);
                if (picture.isNull())
                    return false;
                for (int y = 0; y < picture.height(); y += 3)
                    for (int x = 0; x < picture.width(); x += 3)
                        if (qRed(picture.pixel(x, y)) > 120)
                            return true;
                return false;
            },
            20000);
        if (!picture.isNull())
            painter.drawImage(surface->renderArea()->mapTo(window, QPoint(0, 0)),
                              picture.convertToFormat(QImage::Format_RGB32));
        api->targetBindWindow(surface->renderTarget(), quint64(surface->renderArea()->winId()));
        VVideoPlayerLoader::destroyOffscreenWindow(offscreen);
    }
    return shot;
}

// The program edit panel on the real engine with one display port in the
// model and the program's own wiring of its screen-manager button; every
// command run is noted. The cases open the editors with editButton().
class EditorPanelTest : public ::testing::Test
{
protected:
    // processorMode: the setting "R6Mode" for the case.
    void setUpPanel(bool processorMode, const QString& canvasName)
    {
        m_api = enginetest::installRealEngine();
        InvokerHelper::instance()->enable();
        VConfiger::instance()->setValue("OstrevaneDeviceRole", 0);
        VConfiger::instance()->setValue("R6Mode", processorMode);
        VConfiger::instance()->setValue("RT_Locked", false);
        VMonitorManager::instance()->clear();
        // One display port in the model, as a project holds it.
        st_MonitorInfoStru port;
        port.name = QStringLiteral("显示口1");
        port.posInSrceenMangeDlg = port.position = axisQuad(0, 0, 1920, 1080);
        VCMD::runCommand(
            std::make_shared<CmdImpl::Monitor::AddMonitor>(VSafeObjectRegistry::createGuid(), port, false));
        ASSERT_EQ(VMonitorManager::instance()->getMonitors().size(), 1);
        VCMD::VCommandManager::instance()->setLanLink(&m_link);
        // The program's own wiring of the screen-manager button.
        installMonitorEditServices();

        int width = 0, height = 0;
        VConfiger::getCanvasMaxSize(width, height);
        // The panel lays port and screen rects on the program's canvases: those
        // of the current engine, in the size the panel's other tests give them
        // for the whole process (one made on an earlier case's engine is replaced).
        for (const char* name : {"OutputCanvas", "EditCanvas"})
            VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(), QLatin1String(name), 640, 360);
        m_canvas = VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(), canvasName, width,
                                                            height);
        m_page = std::make_unique<QWidget>();
        m_panel = new VProgramEditWidget(m_page.get());
        m_panel->setCanvasMode(0);
        m_panel->setCanvas(m_canvas);
        m_page->resize(900, 550);
        m_panel->resize(900, 550);
        m_page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
    }

    void tearDownPanel()
    {
        VCMD::VCommandManager::instance()->setLanLink(nullptr);
        m_page.reset();
        VMonitorManager::instance()->clear();
        VConfiger::instance()->setValue("R6Mode", false);
        enginetest::drain();
    }

    QWidget* editButton() const { return m_panel->findChild<VUILIB::VToolButton*>(QStringLiteral("btnMonitorEdit")); }

    VEngineApi* m_api = nullptr;
    RecordingLink m_link;
    VCanvasItem* m_canvas = nullptr;
    std::unique_ptr<QWidget> m_page;
    VProgramEditWidget* m_panel = nullptr;
    KeepServices<VProgramEditServices> m_editServices{VProgramEditWidget::services()};
    KeepServices<VAddMonitorEditorServices> m_addServices{VAddMonitorDialog::editorServices()};
};

}  // namespace editordialog

#pragma once
// What the tests of the running program share: the main window among the
// program's parts on the real engine, and answers to the dialogs it runs.

#include "core/configer.h"
#include "core/globalinitializer.h"
#include "core/invoker.h"
#include "dialogs/namedialogs.h"
#include "core/safeobject.h"
#include "media/mediaengine.h"
#include "model/canvasmanager.h"
#include "model/programengine.h"
#include "model/projectmanager.h"
#include "model/renderrectmanager.h"
#include "model/videoplayerloader.h"
#include "shell/mainwindow.h"
#include "shell/shellinstall.h"
#include "tests/filedialogchoice.h"
#include "tests/commands/enginehelpers.h"
#include "tests/ui/guitestkit.h"
#include "ui/tipdlg.h"
#include "floorregistrations.h"

#include <QFileDialog>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace apptest {

// The main window as the program builds it, with the program's parts around
// it as at its start: the commands and the managers' hooks installed, the
// engine running and its two canvases made, and the play page holding the
// real program editor, media library and preplan group list. The panels are
// connected before the one window is made, as the program's start-up does,
// whichever case of the process comes first.
inline OstrevaneWindow* startedWindow()
{
    static bool started = false;
    if (!started) {
        started = true;
        EXPECT_EQ(OstrevaneWindow::existingInstance(), nullptr) << "the window was made without the play page's panels";
        // The toolkit's own file dialog, which the tests can answer.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        installLinkedFloors();
        InvokerHelper::instance()->enable();
        VVideoPlayerLoader* loader = VVideoPlayerLoader::instance();
        EXPECT_NE(loader->mediaEngine(), nullptr);
        VMediaEngine::install(loader->mediaEngine());
        VProgramEngine::install(loader->programEngine());
        VConfiger::instance()->setValue("AutoBackup", false);
        auto* canvases = VCanvasManager::instance();
        VCanvasItem* output = canvases->createCanvas(VSafeObjectRegistry::createGuid(), "OutputCanvas", 64, 32);
        canvases->createCanvas(VSafeObjectRegistry::createGuid(), "EditCanvas", 64, 32);
        output->setBackColor(QColor(0, 0, 0));
        canvases->setCurrentCanvas(output);
        connectProgramEditor();
        connectMediaLibrary();
        connectPrePlanGroupList();
        connectQuickSettings();
        connectNameDialogs();
        connectTabletControl();
        connectLotteryDraws();
        connectDevelopmentTools();
    }
    OstrevaneWindow* w = OstrevaneWindow::instance();
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    return w;
}

// A temporary folder for a case's project. The project the case leaves open
// (an assertion that failed half-way, say) is closed before the folder goes,
// through the Close command, which neither saves nor asks: otherwise the next
// case's new project would first save this one over its removed folder, and
// the save's failure would wait on a message box nobody answers.
class ProjectFolder : public QTemporaryDir
{
public:
    ProjectFolder() = default;
    ~ProjectFolder()
    {
        VProjectManager* projects = VProjectManager::instance();
        if (projects->isProjectOpen())
            projects->closeProjectCommand();
    }
};

// Answers the next message box with the button once it runs; polls without
// blocking, so that the dialogs before it can end.
// The returned timer may be deleted to withdraw the answer.
inline QTimer* answerNextQuestion(int button, QString* text = nullptr)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, button, text] {
        auto* tip = qobject_cast<VTipDlg*>(UiTest::runningFrame());
        QAbstractButton* b = tip && tip->isVisible() ? UiTest::buttonWithCode(tip, button) : nullptr;
        if (!b)
            return;
        if (text)
            *text = tip->textLabel()->text();
        timer->stop();
        timer->deleteLater();
        b->click();
    });
    timer->start(20);
    return timer;
}

// Fills the program's own new-project page with the name and the folder once
// it runs, and presses its Ok; polls without blocking.
inline void answerNewProjectPage(const QString& folder, const QString& name)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, folder, name] {
        VFrameDialog* frame = UiTest::runningFrame();
        auto* page = frame && frame->isVisible() ? frame->findChild<VProjectNameDialog*>() : nullptr;
        QAbstractButton* ok = page ? UiTest::buttonWithCode(frame, VFrameDialog::Ok) : nullptr;
        if (!ok)
            return;
        timer->stop();
        timer->deleteLater();
        page->nameEdit()->setText(name);
        page->folderEdit()->setText(folder);
        ok->click();
    });
    timer->start(20);
}

// Picks the file in the next file dialog once it runs.
inline void chooseInNextFileDialog(const QString& path, QString* title = nullptr)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, path, title] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (title)
            *title = dialog->windowTitle();
        timer->stop();
        timer->deleteLater();
        chooseInFileDialog(dialog, path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    timer->start(20);
}

// The output canvas shown in an off-screen window of the engine and read back.
class OutputReader
{
public:
    OutputReader()
    {
        m_api = VEngineApi::current();
        m_window = VVideoPlayerLoader::createOffscreenWindow(64, 32);
        m_screen = m_api->createRenderTarget();
        m_api->targetBindWindow(m_screen, m_window);
        m_api->targetSetBackColor(m_screen, 0xFF000000);
        st_RenderRectInfoStru show;
        show.engineObject = VCanvasManager::instance()->canvasByName("OutputCanvas")->renderTarget();
        show.objectKind = int(VEngineObjectKind::RenderTarget);
        show.sourceRect = enginetest::axisRect(0, 0, 64, 32);
        show.targetObject = m_screen;
        show.destRect = enginetest::axisRect(0, 0, 64, 32);
        m_rect = m_rects.createRenderRect(show);
    }
    ~OutputReader()
    {
        m_api->removeRenderTarget(m_screen);
        m_api->release(m_screen);
        VVideoPlayerLoader::destroyOffscreenWindow(m_window);
    }
    bool valid() const { return m_rect != nullptr; }
    QImage frame()
    {
        m_api->requestRedraw();
        enginetest::drain();
        return VVideoPlayerLoader::readOffscreenWindow(m_window);
    }
    // Whether the picture changes within the time.
    bool moves(int ms)
    {
        const QImage first = frame();
        return enginetest::waitFor([&] {
            const QImage now = frame();
            return !now.isNull() && !first.isNull() && now != first;
        }, ms);
    }

private:
    VEngineApi* m_api = nullptr;
    quint64 m_window = 0;
    VEngineObject* m_screen = nullptr;
    VRenderRectManager m_rects;
    VRenderRectBase* m_rect = nullptr;
};

}  // namespace apptest

#include "shell/shellinstall.h"

#include "core/datapack.h"
#include "display/monitoritem.h"
#include "display/monitormanager.h"
#include "model/engineapi.h"
#include "model/projectmanager.h"
#include "network/hostaddress.h"
#include "network/networkservices.h"
#include "panels/medialib/preplangroupwidget.h"
#include "panels/monitoredit/monitoreditwidget.h"
#include "panels/outputdebuginfo.h"
#include "panels/programeditwidget.h"
#include "panels/properties/progfilequicksettingdlg.h"
#include "panels/properties/r6inputsrcargpage.h"
#include "panels/videoproduction/makevideopage.h"
#include "renderedit/rendereditservices.h"
#include "shell/captionwidget.h"
#include "shell/mainwindow.h"
#include "shell/playpage.h"
#include "shell/scheduler/scheduledmanager.h"

#include <QApplication>

#include <memory>

void installShell()
{
    connectCaptionMenuCommands();
    connectEngineRedraw();
    connectScheduledTasks();
    connectDisplayManager();
    connectProgramEditor();
    connectMediaLibrary();
    connectPlayLists();
    connectSplitInputs();
    connectOutputDebugInfo();
    connectPrePlanGroupList();
    connectQuickSettings();
    connectNameDialogs();
    connectLogViewer();
    connectLoadingOverlay();
    connectHelpPages();
    connectUpdateCheck();
    connectExportPages();
    connectLanPages();
    connectDevelopmentTools();
    connectProjectMenus();
    connectGlobalLock();
    connectWorkModes();
    connectSystemVolume();
    connectProcessorLink();
    connectLanLink();
    connectCentralControl();
    connectSerialControllers();
    connectTabletControl();
    connectLotteryDraws();
    connectOfficePages();
    connectWebBrowser();
}

void connectScheduledTasks()
{
    VProjectManager* projects = VProjectManager::instance();
    VProjectManagerServices services = projects->services();
    services.saveScheduledTasks = [](VDataPack out) {
        const VDataPack tasks = VScheduledManager::instance()->saveTasks();
        out.setName(tasks.name());
        for (const VDataPack& task : tasks.children())
            out.appendChild(task);
    };
    services.loadScheduledTasks = [](const VDataPack& tasks) { VScheduledManager::instance()->loadTasks(tasks); };
    projects->setServices(services);
    // The main window's "定时设置" menu command opens the task window.
    OstrevaneWindow::menuServices().showScheduledTasks = [] {
        VScheduledManager::instance()->showTaskWindow(OstrevaneWindow::existingInstance());
    };
}

void connectOutputDebugInfo()
{
    // The window is a widget: only a widget application shows it.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    OstrevaneWindow::MenuServices& menus = OstrevaneWindow::menuServices();
    menus.createOutputDebugInfo = [](QWidget* parent) -> QWidget* { return new VOutPutDebugInfo(parent); };
    menus.showOutputDebugInfo = [](QWidget* window) {
        if (auto* debugInfo = qobject_cast<VOutPutDebugInfo*>(window))
            debugInfo->showRefreshed();
        else if (window)
            window->show();
    };
}

void connectDisplayManager()
{
    VPlayPageServices& page = PlayPageWidget::services();
    page.monitorContains = [](VMonitorItem* item) { return VMonitorManager::instance()->contains(item); };
    page.isScreenItem = [](VMonitorItem* item) { return isScreenItem(item); };
    page.updateAllAnalogMonitor = [](const std::function<bool(VMonitorItem*)>& filter, bool flag) {
        VMonitorManager::instance()->updateAllAnalogMonitor(filter, flag ? 1 : 0);
    };
    page.relayoutAnalogMonitors = [] { VMonitorManager::instance()->relayoutAnalogMonitors(); };
    page.releaseAnalogMonitor = [](VMonitorItem* item) { VMonitorManager::instance()->releaseAnalogMonitor(item); };
    page.hideUnusedAnalogMonitors = [] { VMonitorManager::instance()->hideUnusedAnalogMonitors(); };
    page.clearAnalogMonitors = [] { VMonitorManager::instance()->clearAnalogMonitors(); };
}

void connectProgramEditor()
{
    // The play page's central panel: the output canvas, in canvas mode 0.
    PlayPageWidget::services().createProgramEditor = [](QWidget* parent, VCanvasItem* output) -> QWidget* {
        auto* panel = new VProgramEditWidget(parent);
        panel->setCanvasMode(0);
        panel->setCanvas(output);
        return panel;
    };
    // Region alignment on the editing surfaces centres on the screens.
    renderEditServices().screensRegion = [](const PointRect& reference, PointRect& region) {
        return VMonitorManager::instance()->screensRegion(reference, region);
    };
    // The panel's screen-manager button opens the display mapping editor, or
    // the processor port editor in processor mode.
    installMonitorEditServices();
}

void connectQuickSettings()
{
    // The right-hand panel: property pages of the picked item and play progress.
    PlayPageWidget::services().createQuickSettings = [](QWidget* parent) -> QWidget* {
        return new VProgFileQuickSettingDlg(parent);
    };
    // Its video production tab, which the program editor and the project's
    // "VideoRecord" node reach too.
    installVideoProductionServices();
    // Its page of the processor's input sources, brought up for items on the
    // processor canvases.
    installInputSourcePageServices();
}

void connectPrePlanGroupList()
{
    PlayPageWidget::services().createPrePlanGroupList = [](QWidget* parent) -> QWidget* {
        return new VPrePlanGroupWidget(parent);
    };
    OstrevaneWindow::services().isMainKvGroupCurrent = [] {
        const VPrePlanGroupWidget* list = VPrePlanGroupWidget::instance();
        return list && list->isMainKvGroupCurrent();
    };
}

void connectEngineRedraw()
{
    OstrevaneWindow::hooks().requestEngineRedraw = [] {
        if (VEngineApi* api = VEngineApi::current())
            api->requestRedraw();
    };
}

void connectLanLink()
{
    // This machine's address, looked up in the background; the window's end
    // stops the lookup and waits for it.
    static std::unique_ptr<VLookUpAddressThread> lookup;
    lookup = std::make_unique<VLookUpAddressThread>();
    lookup->start();
    OstrevaneWindow::services().stopAddressLookup = [] { lookup.reset(); };
    installNetworkServices();
}

void connectCaptionMenuCommands()
{
    VCaptionWidget::sources().execMenuCommand = [](int id) { return OstrevaneWindow::instance()->execMenuCommand(id); };
}


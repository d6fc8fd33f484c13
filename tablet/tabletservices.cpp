#include "tablet/tabletservices.h"

#include "commands/programfileservices.h"
#include "core/configer.h"
#include "panels/programeditwidget.h"
#include "tablet/websocketmanager.h"

void installTabletServices()
{
    VConfigerHooks& hooks = VConfiger::hooks();
    hooks.startTabletServer = [] {
        if (VWebSocketManager* manager = VWebSocketManager::existingInstance())
            manager->start();
    };
    // A machine that leaves role 0 is no longer remote-controlled at all.
    hooks.stopTabletServer = [] {
        if (VWebSocketManager* manager = VWebSocketManager::existingInstance())
            manager->shutDown();
    };
    updateProgramFileCommandServices([](VProgramFileCommandServices& s) {
        s.tabletServer = []() -> QObject* { return VWebSocketManager::existingInstance(); };
    });
}

void setTabletProgramEditPanel(QWidget* panel)
{
    VWebSocketManager::instance()->setProgramEditPanel(qobject_cast<VProgramEditWidget*>(panel));
}

void releaseTabletServices()
{
    VWebSocketManager::destroyInstance();
}

#include "tablet/tabletservices.h"

#include "commands/programfileservices.h"
#include "core/configer.h"
#include "panels/programeditwidget.h"
#include "tablet/tabletlottery.h"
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
    installTabletPrizeDrawServices();
}

void setTabletProgramEditPanel(QWidget* panel)
{
    VWebSocketManager::instance()->setProgramEditPanel(qobject_cast<VProgramEditWidget*>(panel));
}

void releaseTabletServices()
{
    // The main window posts its send-away (bus 1013, code 2) queued, and it
    // ends before the event loop would deliver that: the controlling tablet
    // hears it here, before the link goes.
    if (VWebSocketManager* manager = VWebSocketManager::existingInstance())
        manager->sendDisconnect(WebSocketDisconnectCode::ProgramClosing);
    VWebSocketManager::destroyInstance();
}

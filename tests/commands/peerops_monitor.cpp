/*
 * Answers one peer call with the display ports and screens as they are at that moment, in string
 * lists.
 */
#include "peerops_monitor.h"

#include "display/monitoritem.h"
#include "display/monitormanager.h"

#include <QStringList>

void registerMonitorPeerOps(PeerOps& ops)
{
    // The guids of the display ports and screens, and the screens' sizes.
    ops["monitor.state"] = [](const QVariantMap&) {
        VMonitorManager* manager = VMonitorManager::instance();
        QStringList ports;
        for (const auto& port : manager->getMonitors())
            ports << port->guid();
        QStringList screens;
        QStringList sizes;
        for (const auto& screen : manager->screens()) {
            screens << screen->guid();
            // Filled in the same pass as the guids, so entry i of both lists is the same screen;
            // 1920 by 1080 gives "1920x1080".
            sizes << QStringLiteral("%1x%2").arg(screen->getInfo().width).arg(screen->getInfo().height);
        }
        return QVariantMap{{"ports", ports}, {"screens", screens}, {"screenSizes", sizes}};
    };
}

// The pushes: bus messages of the rest of the program turned into messages
// for the controlling tablet.
#include "tablet/websocketmanager.h"

#include "core/any.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "tablet/tabletwire.h"

void VWebSocketManager::customEvent(QEvent* event)
{
    switch (int(event->type())) {
    case MsgId::TabletConnected:
        if (auto* e = dynamic_cast<VStringDataEvent*>(event))
            m_deviceId = QString::fromStdString(e->text());
        break;
    case MsgId::ProjectOpened:
    case MsgId::ProjectClosing:
        start();
        break;
    case MsgId::ProjectCloseStarted:
        if (m_controlling)
            sendToControlling(TabletWire::envelope(TabletWire::name("CloseProject"), nullptr, 1));
        stop();
        break;
    default:
        QObject::customEvent(event);
        break;
    }
}

void VWebSocketManager::pushProgFileList(VProgramItem*)
{
}

void VWebSocketManager::pushLotteryState()
{
}

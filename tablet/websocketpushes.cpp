// The pushes: bus messages of the rest of the program turned into messages
// for the controlling tablet.
#include "tablet/websocketmanager.h"

#include "core/any.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "tablet/tabletwire.h"

void VWebSocketManager::customEvent(QEvent* event)
{
    // The server and the controlling tablet (websocketmanager.cpp); what it
    // leaves are the pushes.
    if (handleLinkMessage(event))
        return;
    switch (int(event->type())) {
    case MsgId::ProjectCloseStarted:
        if (m_controlling)
            sendToControlling(TabletWire::envelope(TabletWire::name("CloseProject"), nullptr, 1));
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

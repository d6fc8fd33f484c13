/*
 * Builds a handler's reply text around the identificationID it was made with.
 */
#include "tablet/websocketresponehandler.h"

#include "tablet/tabletwire.h"

QString VWebSocketResponeHandler::reply(const QString& name, int code, const QJsonValue& data) const
{
    return TabletWire::replyText(name, m_id, code, data);
}

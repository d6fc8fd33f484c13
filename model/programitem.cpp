#include "model/programitem.h"

VProgramItem::VProgramItem(const QString& guid, QObject* parent) : QObject(parent)
{
    setGuid(guid);
}

VProgramItem::~VProgramItem()
{
    invalidate();
}

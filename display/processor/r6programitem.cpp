#include "display/processor/r6programitem.h"

R6ProgramItem::R6ProgramItem(const QString& guid, const QString& name, QObject* parent)
    : VProgramItem(guid, name, parent)
{
}

void R6ProgramItem::sendAllWindows() {}

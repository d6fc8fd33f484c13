#include "model/programmanager.h"

#include <QDebug>

bool VProgramManager::replaceFileItem(VProgramFileItemBase*, VMediaItemBase*, bool)
{
    qWarning() << "VProgramManager: file replacement is not connected";
    return false;
}

#pragma once
// What owns a rect on the program edit panel's surface: a file item, or a
// display port or screen. Null for any other owner or no rect.

#include "display/monitoritem.h"
#include "model/programfileitem.h"
#include "model/renderrect.h"

inline VProgramFileItemBase* fileItemOf(VRenderRectBase* rect)
{
    return rect ? dynamic_cast<VProgramFileItemBase*>(rect->owner()) : nullptr;
}

inline VMonitorItem* monitorOf(VRenderRectBase* rect)
{
    return rect ? dynamic_cast<VMonitorItem*>(rect->owner()) : nullptr;
}

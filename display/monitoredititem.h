#pragma once
// One row of the display mapping editor: a display port or a screen as edited,
// with the widgets and rects the editor shows for it. Destroying a row frees
// only the record, never the item or its rects.

#include <QString>

class VMonitorItem;
class VMonitorLabel;
class VRenderRectBase;

struct st_MonitorEditItem
{
    enum EditState { Existing = 0, Added = 1, Removed = 2 };

    int id = 0;
    QString name;
    // For a port: the detected display it outputs to (-1 none).
    int boundIndex = -1;
    // For a port: shown and output enabled.
    bool visible = true;
    EditState state = Added;
    VMonitorLabel* label = nullptr;
    VRenderRectBase* mapRect = nullptr;
    VRenderRectBase* layoutRect = nullptr;
    VMonitorItem* monitorItem = nullptr;
};

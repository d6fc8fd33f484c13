#pragma once
// Every message-bus id of the program, in one place. Ids are grouped by area:
// 1000s global, 1100s global control, 1150s project, 1200s monitors, 1250s
// programs/layers/file items/effects, 1600s media, 1700s preplans, 1800s LAN
// devices, 2100s canvases, 2300s log, 2400s/2500s LAN and processor state,
// 2600s remote control. Each id always carries the same event kind and payload.

namespace MsgId {

enum : int {
    // global
    UiActionTriggered = 1004,       // VAnyDataEvent, Any<int>: id of the triggered user-interface action

    // global control
    OfficeUltraTurningChanged = 1103,  // plain, async

    // project
    ProjectClosing = 1153,          // plain, sync: project closing or closed
    OpenProjectFromCommandLine = 1154,  // VStringDataEvent, text: project path from argument 1
    ProjectOpened = 1157,           // VAnyDataEvent, sync: project created or opened
    ProjectLoadFinished = 1159,     // VDataEvent with null data, sync

    // preplans / program editor busy state
    EditorBusyStart = 1711,         // plain, sync
    EditorBusyEnd = 1712,           // plain, sync

    // log
    LogRecordAdded = 2301,          // VAnyDataEvent: the new log record, async
    LogRecordsRemoved = 2302,       // VAnyDataEvent: the removed records, async
};

}  // namespace MsgId

#pragma once
// Every message-bus id of the program, in one place. Ids are grouped by area:
// 1000s global, 1100s global control, 1150s project, 1200s monitors, 1250s
// programs/layers/file items/effects (1451 and 1500s also belong to the program
// model), 1600s media, 1700s preplans, 1800s LAN devices, 2100s canvases,
// 2300s log, 2400s/2500s LAN and processor state, 2600s remote control. Each id
// always carries the same event kind and payload; posters and receivers of an
// id agree on it through the comment here.
//
// Event kinds: "plain" is a payload-less QEvent (postMessage); VDataEvent
// carries a raw pointer (postData; "pointer-sized value" means an integer cast
// to the pointer); VStringDataEvent a pointer and a byte string (postString);
// VAnyDataEvent an Any (postAny). "sync"/"async" is how the poster sends it.

namespace MsgId {

enum : int {
    // global
    OpenMediaSettings = 1001,       // VAnyDataEvent, VMediaItemBase*: open the settings or properties of the item; async
    FileItemSelected = 1002,        // file item (VProgramFileItemBase*, may be null): file item chosen on the surface, or a clone made (async)
    MonitorItemSelected = 1003,     // VMonitorItem*: a display port or screen rect chosen on the surface; async
    UiActionTriggered = 1004,       // VAnyDataEvent, Any<int>: id of the triggered user-interface action
    OpenAutomaticTestTool = 1005,   // plain, sync: the developer tools ask for the automatic test tool
    ScheduledPreplanDue = 1006,     // VStringDataEvent, null data, text: preplan resource id (local 8-bit); async
    TabletUserMode = 1008,          // text "mode*port" of a tablet's user-mode request, for the serial controllers; sync
    GlobalVolumeChanged = 1009,     // plain, async
    GlobalMuteChanged = 1010,       // plain, async
    OpenPreplanOfTile = 1011,       // the library tile whose preplan opens; sync
    TabletConnected = 1012,         // text: the connected tablet's device id
    TabletDisconnect = 1013,        // VAnyDataEvent, Any<WebSocketDisconnectCode>: send the tablet away; async
    TabletLost = 1014,              // plain, async: the tablet link was lost
    CurrentOutputProgram = 1016,    // VProgramItem*: the current program of the current canvas (changed or refreshed)

    // global control
    ScreenPixelRatio = 1101,        // VAnyDataEvent, Any<int>: whole-number device pixel ratio of the main window's screen; async
    SettingsApplied = 1102,         // VAnyDataEvent, Any<QStringList>: names of the changed settings; async
    OfficeUltraTurningChanged = 1103,  // plain, async
    TimeDeviceMissing = 1104,       // plain, async: switch to the network clock
    BaseTimeTick = 1105,            // VAnyDataEvent, Any<QString>: "%1,%2" (base time, value) or "error,%1"; async
    UiLockChanged = 1106,           // plain, async: "RT_Locked" changed
    WorkModeChanged = 1107,         // VAnyDataEvent, Any<bool>: real-time mode; sync
    ProcessorModeChanged = 1108,    // VAnyDataEvent, Any<bool>: processor mode; sync

    // project
    ProjectLoadStarted = 1151,      // plain, sync: a project load begins (after the open one closed)
    RecentProjectsChanged = 1152,   // plain, sync
    ProjectClosing = 1153,          // plain, sync: project closing or closed
    OpenProjectFromCommandLine = 1154,  // VStringDataEvent, text: project path from argument 1
    OpenLastProject = 1155,         // plain, async: open the most recent project
    ProgramLoadStarted = 1156,      // plain: switch kind 5 (project load) begins
    ProjectOpened = 1157,           // VAnyDataEvent, sync: project created or opened
    ProjectCloseStarted = 1158,     // plain, sync: the open project begins to close (also the start of every load)
    ProjectLoadFinished = 1159,     // VDataEvent with null data, sync
    OpenRecentProject = 1160,       // VAnyDataEvent, Any<int>: index into the recent-project list; async
    ProcessorCardsChanged = 1161,   // plain: the processor's cards and ports were reloaded

    // monitors
    MonitorAdded = 1201,            // VMonitorItem*: a display port was added; async
    MonitorRemoved = 1202,          // VMonitorItem*: a display port is removed; sync
    MonitorChanged = 1203,          // VDataEvent, VMonitorItem*, filtered by the item; async
    MonitorsLoaded = 1204,          // plain, sync: display ports loaded, place the output windows again
    ScreenAdded = 1205,             // VScreenItem*: a screen was added
    ScreensLoaded = 1206,           // plain
    ScreenRemoved = 1207,           // VScreenItem*, filtered by the screen; sync
    MonitorLayoutCommitted = 1208,  // plain, sync: display layout committed to the processor

    // programs, layers, file items, effects
    ProgramAdded = 1251,            // VProgramItem*
    ProgramRemoving = 1252,         // VAnyDataEvent, VProgramItem*: program about to be removed
    LayerAdded = 1253,              // VProgramLayerItem*; sync
    LayerRemoved = 1254,            // VProgramLayerItem*; sync
    LayerChanged = 1255,            // VProgramLayerItem*: layer attributes changed; sync
    FileItemAdded = 1256,           // VProgramFileItemBase*
    ReplacementPlaced = 1257,       // VProgramFileItemBase*, filtered by the item: a replacing file item was placed; async
    FileItemLeavingLayer = 1258,    // VAnyDataEvent, VProgramFileItemBase*, filtered by the item; sync
    FileItemLayerMoved = 1259,      // VAnyDataEvent, pair (VProgramFileItemBase*, previous VProgramLayerItem*); sync
    RemoveFileItemLater = 1260,     // VProgramFileItemBase*: deferred removal of a file item; async
    ProgramPlayCommand = 1261,      // VAnyDataEvent, pair (QString program guid, E_PlayCommand); sync
    ProgramProgress = 1262,         // VAnyDataEvent, tuple (VProgramItem*, bool advancing, int previous ms, int current ms); sync
    ControlItemAdded = 1264,        // VAnyDataEvent, VControlItem*; sync
    ControlItemRemoving = 1265,     // VAnyDataEvent, VControlItem*: cue about to be destroyed; sync
    ControlItemChanged = 1266,      // VAnyDataEvent, VControlItem*; sync
    ControlItemLayerChanged = 1267, // VAnyDataEvent, pair (VControlItem*, former VProgramLayerItem*); sync
    ProgramStatusChanged = 1268,    // VProgramItem*; async
    FileItemPropertyChanged = 1270, // VAnyDataEvent, Any<int> change code, filtered by the file item
    LibraryItemChosen = 1271,       // the chosen library item widget
    RenderRectDestroying = 1272,    // VRenderRectBase*: rect about to be destroyed; sync
    PlaylistEntryPlaying = 1273,    // VStringDataEvent: engine media core, entry index as decimal text; async
    PlaylistFinished = 1274,        // engine media core; async
    SelectFileItemRect = 1275,      // VProgramFileItemBase*: make the item's rect current on the surface
    OpenDocumentMedia = 1276,       // VMediaItemBase*: a document item was double-clicked in the library; sync
    PlaceMediaAt = 1277,            // VStringDataEvent: VMediaItemBase*, text "x,y" canvas point
    ShowSecondStageMenu = 1278,     // VStringDataEvent, null data, text "x,y" global point; async
    BlackCoverChanged = 1280,       // VDataEvent, pointer-sized bool: edit surface covered by the black output; sync
    FileItemLevelChanged = 1281,    // VAnyDataEvent, tuple (VProgramFileItemBase*, int old, int new), filtered by the item; sync
    CurrentLayerChanged = 1282,     // VProgramLayerItem*; sync
    LayerMoved = 1283,              // VAnyDataEvent, pair (VProgramLayerItem*, int position); sync
    FileItemSelectionChanged = 1284,  // VProgramFileItemBase* or null: the selected file item
    PlaylistPaused = 1285,          // VDataEvent, engine media core; async
    ShowPreplanPage = 1286,         // VAnyDataEvent, Any<int>: page index of the preplan container
    ReplaceBegin = 1287,            // VDataEvent, old VProgramFileItemBase* (may be null); sync
    ReplaceEnd = 1288,              // VDataEvent, new VProgramFileItemBase* or null; sync
    CopyOutputToEdit = 1290,        // VDataEvent, null data, async: copy the output to the pre-edit canvas
    EffectAdded = 1291,             // effect id, filtered by the file item; sync
    EffectRemoved = 1292,           // effect id, filtered by the file item; async
    EffectChanged = 1293,           // effect id, filtered by the file item; async
    FileItemEffectsAdded = 1294,    // VAnyDataEvent, Any<bool> true, filtered by the new file item; sync
    ProgramStatus = 1296,           // Any<int> engine program status code, sent to the program
    ProgramsSwapped = 1297,         // VAnyDataEvent, pair (VProgramItem*, VProgramItem*); sync
    EncodingDone = 1298,            // plain
    EncodingProgress = 1299,        // VAnyDataEvent, Any<float>: percentage
    RenderRectApplied = 1451,       // VRenderRectBase*, filtered by the rect: geometry applied to the engine; async
    RenderRectEnabledChanged = 1452,  // VRenderRectBase*, filtered by the rect; async
    RenderRectFrameVisibility = 1453, // VRenderRectBase*, filtered by the rect; async
    ControlItemSelectionChanged = 1502,  // VControlItem* or null: the selected control item

    // media
    MediaItemAdded = 1601,          // VMediaItemBase*; sync
    MediaItemRemoving = 1602,       // VMediaItemBase*: about to leave its group; sync
    DeleteWhenUnused = 1603,        // VAnyDataEvent, VMediaItemBase*: item to delete now that nothing uses it
    MediaItemChanged = 1604,        // VMediaItemBase*, filtered by the item: settings changed; async
    MediaGroupAdded = 1605,         // VMediaGroup*; sync
    MediaGroupRemoving = 1606,      // VMediaGroup*: about to be deleted; sync
    MediaLibraryLoadStarted = 1607, // plain
    MediaLibraryLoaded = 1608,      // plain
    MediaLibraryCleared = 1609,     // plain, sync
    MediaItemMovedToGroup = 1610,   // VDataEvent, VMediaItemBase*; async
    MediaGroupRenamed = 1611,       // VMediaGroup*: group added on load or renamed; async
    MediaItemSelect = 1612,         // VMediaItemBase*; async
    MediaItemAppearanceChanged = 1613,  // VMediaItemBase*: refresh the item's tile; async
    EngineMediaEvent = 1614,        // VAnyDataEvent, Any<_PlayEventCode_Stru>, sent to the media item; async
    EnginePlaylistEvent = 1615,     // VDataEvent, _PlaylistEventStru* owned by the receiver, sent to the media item; async
    MediaNodeMoved = 1616,          // VAnyDataEvent, tuple (VMediaListNodeItem*, VMediaGroup*, e_GroupMoveType, int); sync
    MediaBatchAddStarted = 1617,    // plain, sync
    MediaBatchAddFinished = 1618,   // plain, sync
    LotteryDrawStateChanged = 1619, // VLotteryMediaItem*; async
    LotteryChanged = 1620,          // VLotteryMediaItem*: settings, current prize or place count changed
    LotteryModeChanged = 1621,      // VProgramFileItemBase*, filtered by the file item; async
    LotteryWinnersChanged = 1622,   // VLotteryMediaItem*
    WatchMediaFile = 1623,          // VMediaItemBase*: start watching the item's file
    ImageOptimizeChanged = 1624,    // VAnyDataEvent, Any<bool>: replayed from a LAN peer; sync
    PreplanSourceChanged = 1625,    // VPrePlanMediaItem*: an observed item's state changed; async
    SerializationOut = 1626,        // the project's serialization map (QMap<QString, QVariant>*), filled by the items; sync
    SerializationIn = 1627,         // the project's serialization map, read back by the items; sync

    // preplans
    PreplanPreOpen = 1701,          // VAnyDataEvent, pair (VPrePlanMediaItem*, bool toOutput); sync
    PreplanSwitchRefused = 1702,    // plain, sync
    FirstPreplanGroupName = 1704,   // VStringDataEvent, null data, text: the first group's name (local 8-bit); sync
    PreplanGroupRowChosen = 1705,   // Any<int>: row index of the preplan-group list
    PreplansMovedToGroup = 1706,    // plain, sync
    PreplanShortcutsChanged = 1707, // plain, async
    PreplanSnapshotTaken = 1708,    // VPrePlanMediaItem*; async
    PreplanMarksChanged = 1709,     // plain, sync
    PreeditOutputDone = 1710,       // plain, sync
    EditorBusyStart = 1711,         // plain, sync
    EditorBusyEnd = 1712,           // plain, sync
    PreplanSwitchFromHost = 1713,   // VAnyDataEvent, tuple (bool force, bool toOutput, QString preplan guid)

    // LAN devices
    LanPlay = 1801,                 // VAnyDataEvent, Any<long long>: expected time from the host; async
    LanPause = 1802,                // VAnyDataEvent, Any<long long>: expected time from the host; async
    LanStop = 1804,                 // VAnyDataEvent, Any<long long>: expected time from the host; async

    Reserved1901 = 1901,            // subscribed by the play page, which ignores it; nothing posts it

    // canvases
    CanvasCreated = 2101,           // the edit or output canvas was created; sync
    NewProjectSetUp = 2102,         // plain, sync: posted after 1153 for a new project
    CurrentCanvasChanged = 2103,    // plain, sync
    OutputSwitchBegin = 2104,       // plain, sync
    OutputSwitchEnd = 2105,         // plain, sync
    BlackSwitchBegin = 2106,        // VDataEvent, pointer-sized bool (1 black on, 0 off); sync
    BlackSwitchEnd = 2107,          // plain, sync
    OutputCopiedToPreedit = 2109,   // plain, sync
    SurfaceViewChanged = 2110,      // plain, async
    CurrentProgramChanged = 2111,   // the canvas's current program; sync
    RecordRegionEditing = 2112,     // VAnyDataEvent, Any<bool>
    RecordRegionShown = 2113,       // VAnyDataEvent, Any<bool>
    RecordRegionRect = 2114,        // VAnyDataEvent, Any<VRenderRectBase*>; sync

    // updater
    UpdateDownloadStart = 2201,     // VDataEvent with null data, sync
    UpdateDownloadStop = 2203,      // plain, sync
    UpdateCheckEnded = 2204,        // plain, sync
    QuvModeToggled = 2205,          // plain, sync

    // log
    LogRecordAdded = 2301,          // VAnyDataEvent: the new log record, async
    LogRecordsRemoved = 2302,       // VAnyDataEvent: the removed records, async
    EngineTextMessage = 2303,       // VStringDataEvent: "level*####*text" from the engine; async

    // LAN and processor state
    LanBlackScreen = 2401,          // VDataEvent, pointer-sized bool: black state from the host; async
    LanMasterSeen = 2402,           // VStringDataEvent, null data, text "address;1" or "address;0"; async
    ChosenDevicesChanged = 2403,    // plain, async
    OpenConnectionSettings = 2404,  // plain, async
    OpenSlaveManagement = 2405,     // plain, async
    LanClientLoadHandled = 2501,    // plain, sync: a client finished handling a project load
    ProjectSyncStarted = 2502,      // plain, sync
    ProjectSyncFinished = 2503,     // plain, sync
    ProcessorReadStarted = 2504,    // plain: full processor read requested
    ProcessorDataRefreshed = 2505,  // plain
    LanClientValid = 2506,          // plain, sync
    LanClientNotValid = 2507,       // plain, sync: a client did not become valid from the default state
    LanClientLost = 2508,           // plain, sync: a valid client was lost
    LanMasterAnnounced = 2509,      // VAnyDataEvent, Any<QStringList> {name, ip}; sync
    LanPeersSilent = 2510,          // plain, sync: no LAN peer heard for 5000 ms
    LanRoleApplied = 2511,          // VAnyDataEvent, Any<E_OstrevaneRole>; sync

    // remote control
    TabletClearCanvas = 2601,       // plain, async
    TabletLayerAdjust = 2602,       // VStringDataEvent: VProgramFileItemBase*, text "1" to "4"; async
    TabletVolumeChanged = 2603,     // plain, async
    TabletMuteChanged = 2604,       // VDataEvent, pointer-sized bool mute; async
    FileItemsDragged = 2605,        // VAnyDataEvent, QList<VProgramFileItemBase*>, sent to the tablet server; async
    TabletMediaLibrary = 2606,      // the media library for the tablet
    PreplanThumbnailChanged = 2607, // VPrePlanMediaItem* / media item whose thumbnail changed; async
    PreplanAdded = 2608,            // VDataEvent, VPrePlanMediaItem*: a preplan was added
    MediaLibraryChanged = 2609,     // plain, async: the library changed, for the tablet
    UserModeChanged = 2610,         // VAnyDataEvent, Any<int>: the linkage device's user mode; sync
};

}  // namespace MsgId

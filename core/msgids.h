#pragma once
// Every message-bus id of the program, in one place. Ids are grouped by area:
// 1000s global, 1100s global control, 1150s project, 1200s monitors, 1250s
// programs/layers/file items/effects (1451 and 1500s also belong to the program
// model), 1600s media, 1700s preplans, 1800s LAN devices, 2100s canvases,
// 2300s log, 2400s/2500s LAN and processor state, 2600s remote control. Each id
// always carries the same event kind and payload.
//
// Each id is typed: its type says its event kind and payload
// (core/msgkinds.h), and posting and reading it take the payload type from
// the id. "sync"/"async" is how the poster sends it; "filtered by" names the
// filter its posts are made with.

#include "core/msgkinds.h"
#include "core/websocketcodes.h"

#include <QList>
#include <QVariant>
#include <cstddef>
#include <memory>
#include <tuple>
#include <utility>

class QString;
class QStringList;
class VCanvasItem;
class VControlItem;
class VCoreMediaCreator;
class VLotteryMediaItem;
class VMediaGroup;
class VMediaDisplayWidget;
class VMediaItemBase;
class VMonitorItem;
class VPrePlanMediaItem;
class VProgramFileItemBase;
class VProgramItem;
class VProgramLayerItem;
class VRenderRectBase;
class VScreenItem;
struct VEngineObject;
struct _PlayEventCode_Stru;
struct _PlaylistEventStru;
struct _VLogMsgInfo_Stru;
enum E_PlayCommand : int;

using VLogMsgInfoPtr = std::shared_ptr<_VLogMsgInfo_Stru>;

namespace MsgId {

// global
inline constexpr AnyMsg<VMediaItemBase*> OpenMediaSettings{1001};  // open the settings or properties of the item; async
inline constexpr DataMsg<VProgramFileItemBase*> FileItemSelected{1002};  // file item chosen on the surface (may be null), or a clone made; async
inline constexpr DataMsg<VMonitorItem*> MonitorItemSelected{1003};  // a display port or screen rect chosen on the surface; async
inline constexpr AnyMsg<int> UiActionTriggered{1004};  // id of the triggered user-interface action
inline constexpr PlainMsg OpenAutomaticTestTool{1005};  // sync: the developer tools ask for the automatic test tool
inline constexpr StringMsg<std::nullptr_t> ScheduledPreplanDue{1006};  // text: preplan resource id (local 8-bit); async
inline constexpr StringMsg<std::nullptr_t> TabletUserMode{1008};  // text "mode*port" of a tablet's user-mode request, for the serial controllers; sync
inline constexpr PlainMsg GlobalVolumeChanged{1009};  // async
inline constexpr PlainMsg GlobalMuteChanged{1010};  // async
inline constexpr DataMsg<VMediaDisplayWidget*> OpenPreplanOfTile{1011};  // the library tile whose preplan opens; sync
inline constexpr StringMsg<std::nullptr_t> TabletConnected{1012};  // text: the connected tablet's device id
inline constexpr AnyMsg<WebSocketDisconnectCode> TabletDisconnect{1013};  // send the tablet away; async
inline constexpr DataMsg<std::nullptr_t> TabletLost{1014};  // async: the tablet link was lost
inline constexpr DataMsg<VProgramItem*> CurrentOutputProgram{1016};  // the current program of the current canvas (changed or refreshed)

// global control
inline constexpr AnyMsg<int> ScreenPixelRatio{1101};  // whole-number device pixel ratio of the main window's screen; async
inline constexpr AnyMsg<QStringList> SettingsApplied{1102};  // names of the changed settings; async
inline constexpr PlainMsg OfficeUltraTurningChanged{1103};  // async
inline constexpr PlainMsg TimeDeviceMissing{1104};  // async: switch to the network clock
inline constexpr AnyMsg<QString> BaseTimeTick{1105};  // "%1,%2" (base time, value) or "error,%1"; async
inline constexpr PlainMsg UiLockChanged{1106};  // async: "RT_Locked" changed
inline constexpr AnyMsg<bool> WorkModeChanged{1107};  // real-time mode; sync
inline constexpr AnyMsg<bool> ProcessorModeChanged{1108};  // processor mode; sync

// project
inline constexpr PlainMsg ProjectLoadStarted{1151};  // sync: a project load begins (after the open one closed)
inline constexpr PlainMsg RecentProjectsChanged{1152};  // sync
inline constexpr PlainMsg ProjectClosing{1153};  // sync: project closing or closed
inline constexpr StringMsg<std::nullptr_t> OpenProjectFromCommandLine{1154};  // text: project path from argument 1 (local 8-bit)
inline constexpr PlainMsg OpenLastProject{1155};  // async: open the most recent project
inline constexpr PlainMsg ProgramLoadStarted{1156};  // switch kind 5 (project load) begins
inline constexpr AnyMsg<bool> ProjectOpened{1157};  // true; sync: project created or opened
inline constexpr DataMsg<std::nullptr_t> ProjectCloseStarted{1158};  // sync: the open project begins to close (also the start of every load)
inline constexpr DataMsg<std::nullptr_t> ProjectLoadFinished{1159};  // sync
inline constexpr AnyMsg<int> OpenRecentProject{1160};  // index into the recent-project list; async
inline constexpr PlainMsg ProcessorCardsChanged{1161};  // the processor's cards and ports were reloaded

// monitors
inline constexpr DataMsg<VMonitorItem*> MonitorAdded{1201};  // a display port was added; async
inline constexpr DataMsg<VMonitorItem*> MonitorRemoved{1202};  // a display port is removed; sync
inline constexpr DataMsg<VMonitorItem*> MonitorChanged{1203};  // filtered by the item; async
inline constexpr PlainMsg MonitorsLoaded{1204};  // sync: display ports loaded, place the output windows again
inline constexpr DataMsg<VScreenItem*> ScreenAdded{1205};  // a screen was added
inline constexpr PlainMsg ScreensLoaded{1206};
inline constexpr DataMsg<VScreenItem*> ScreenRemoved{1207};  // filtered by the screen; sync
inline constexpr PlainMsg MonitorLayoutCommitted{1208};  // sync: display layout committed to the processor

// programs, layers, file items, effects
inline constexpr DataMsg<VProgramItem*> ProgramAdded{1251};
inline constexpr AnyMsg<VProgramItem*> ProgramRemoving{1252};  // program about to be removed
inline constexpr DataMsg<VProgramLayerItem*> LayerAdded{1253};  // sync
inline constexpr DataMsg<VProgramLayerItem*> LayerRemoved{1254};  // sync
inline constexpr DataMsg<VProgramLayerItem*> LayerChanged{1255};  // layer attributes changed; sync
inline constexpr DataMsg<VProgramFileItemBase*> FileItemAdded{1256};
inline constexpr DataMsg<VProgramFileItemBase*> ReplacementPlaced{1257};  // filtered by the item: a replacing file item was placed; async
inline constexpr AnyMsg<VProgramFileItemBase*> FileItemLeavingLayer{1258};  // filtered by the item; sync
inline constexpr AnyMsg<std::pair<VProgramFileItemBase*, VProgramLayerItem*>> FileItemLayerMoved{1259};  // the item and its previous layer; sync
inline constexpr DataMsg<VProgramFileItemBase*> RemoveFileItemLater{1260};  // deferred removal of a file item; async
inline constexpr AnyMsg<std::pair<QString, E_PlayCommand>> ProgramPlayCommand{1261};  // program guid and command; sync
inline constexpr AnyMsg<std::tuple<VProgramItem*, bool, int, int>> ProgramProgress{1262};  // program, advancing, previous ms, current ms; sync
inline constexpr AnyMsg<VControlItem*> ControlItemAdded{1264};  // sync
inline constexpr AnyMsg<VControlItem*> ControlItemRemoving{1265};  // cue about to be destroyed; sync
inline constexpr AnyMsg<VControlItem*> ControlItemChanged{1266};  // sync
inline constexpr AnyMsg<std::pair<VControlItem*, VProgramLayerItem*>> ControlItemLayerChanged{1267};  // the cue and its former layer; sync
inline constexpr DataMsg<VProgramItem*> ProgramStatusChanged{1268};  // async
inline constexpr AnyMsg<int> FileItemPropertyChanged{1270};  // change code, filtered by the file item
inline constexpr DataMsg<void*> LibraryItemChosen{1271};  // the chosen library tile (VMediaDisplayWidget*) or list row (VMediaListItemWidget*), told apart by address
inline constexpr DataMsg<VRenderRectBase*> RenderRectDestroying{1272};  // rect about to be destroyed; sync
inline constexpr StringMsg<VEngineObject*> PlaylistEntryPlaying{1273};  // engine media core, entry index as decimal text; async
inline constexpr DataMsg<VEngineObject*> PlaylistFinished{1274};  // engine media core; async
inline constexpr DataMsg<VProgramFileItemBase*> SelectFileItemRect{1275};  // make the item's rect current on the surface
inline constexpr DataMsg<VMediaItemBase*> OpenDocumentMedia{1276};  // a document item was double-clicked in the library; sync
inline constexpr StringMsg<VMediaItemBase*> PlaceMediaAt{1277};  // text "x,y" canvas point
inline constexpr StringMsg<std::nullptr_t> ShowSecondStageMenu{1278};  // text "x,y" global point; async
inline constexpr DataMsg<bool> BlackCoverChanged{1280};  // edit surface covered by the black output; sync
inline constexpr AnyMsg<std::tuple<VProgramFileItemBase*, int, int>> FileItemLevelChanged{1281};  // item, old and new level, filtered by the item; sync
inline constexpr DataMsg<VProgramLayerItem*> CurrentLayerChanged{1282};  // sync
inline constexpr AnyMsg<std::pair<VProgramLayerItem*, int>> LayerMoved{1283};  // layer and position; sync
inline constexpr DataMsg<VProgramFileItemBase*> FileItemSelectionChanged{1284};  // the selected file item or null
inline constexpr DataMsg<VEngineObject*> PlaylistPaused{1285};  // engine media core; async
inline constexpr AnyMsg<int> ShowPreplanPage{1286};  // page index of the preplan container
inline constexpr DataMsg<VProgramFileItemBase*> ReplaceBegin{1287};  // old item (may be null); sync
inline constexpr DataMsg<VProgramFileItemBase*> ReplaceEnd{1288};  // new item or null; sync
inline constexpr DataMsg<std::nullptr_t> CopyOutputToEdit{1290};  // async: copy the output to the pre-edit canvas
inline constexpr AnyMsg<int> EffectAdded{1291};  // effect id, filtered by the file item; sync
inline constexpr AnyMsg<int> EffectRemoved{1292};  // effect id, filtered by the file item; async
inline constexpr AnyMsg<int> EffectChanged{1293};  // effect id, filtered by the file item; async
inline constexpr AnyMsg<bool> FileItemEffectsAdded{1294};  // true, filtered by the new file item; sync
inline constexpr AnyMsg<int> ProgramStatus{1296};  // engine program status code, sent to the program
inline constexpr AnyMsg<std::pair<VProgramItem*, VProgramItem*>> ProgramsSwapped{1297};  // sync
inline constexpr PlainMsg EncodingDone{1298};
inline constexpr AnyMsg<float> EncodingProgress{1299};  // percentage
inline constexpr DataMsg<VRenderRectBase*> RenderRectApplied{1451};  // filtered by the rect: geometry applied to the engine; async
inline constexpr DataMsg<VRenderRectBase*> RenderRectEnabledChanged{1452};  // filtered by the rect; async
inline constexpr DataMsg<VRenderRectBase*> RenderRectFrameVisibility{1453};  // filtered by the rect; async
inline constexpr DataMsg<VControlItem*> ControlItemSelectionChanged{1502};  // the selected control item or null

// media
inline constexpr DataMsg<VMediaItemBase*> MediaItemAdded{1601};  // sync
inline constexpr DataMsg<VMediaItemBase*> MediaItemRemoving{1602};  // about to leave its group; sync
inline constexpr AnyMsg<VCoreMediaCreator*> DeleteWhenUnused{1603};  // item to delete now that nothing uses it
inline constexpr DataMsg<VMediaItemBase*> MediaItemChanged{1604};  // filtered by the item: settings changed; async
inline constexpr DataMsg<VMediaGroup*> MediaGroupAdded{1605};  // sync
inline constexpr DataMsg<VMediaGroup*> MediaGroupRemoving{1606};  // about to be deleted; sync
inline constexpr PlainMsg MediaLibraryLoadStarted{1607};
inline constexpr PlainMsg MediaLibraryLoaded{1608};
inline constexpr PlainMsg MediaLibraryCleared{1609};  // sync
inline constexpr DataMsg<VMediaItemBase*> MediaItemMovedToGroup{1610};  // async
inline constexpr DataMsg<VMediaGroup*> MediaGroupRenamed{1611};  // group added on load or renamed; async
inline constexpr DataMsg<VMediaItemBase*> MediaItemSelect{1612};  // async
inline constexpr DataMsg<VMediaItemBase*> MediaItemAppearanceChanged{1613};  // filtered by the item: refresh the item's tile; async
inline constexpr AnyMsg<_PlayEventCode_Stru> EngineMediaEvent{1614};  // sent to the media item; async
inline constexpr DataMsg<_PlaylistEventStru*> EnginePlaylistEvent{1615};  // owned by the receiver, sent to the media item; async
inline constexpr PlainMsg MediaBatchAddStarted{1617};  // sync
inline constexpr PlainMsg MediaBatchAddFinished{1618};  // sync
inline constexpr DataMsg<VLotteryMediaItem*> LotteryDrawStateChanged{1619};  // async
inline constexpr DataMsg<VLotteryMediaItem*> LotteryChanged{1620};  // settings, current prize or place count changed
inline constexpr DataMsg<VProgramFileItemBase*> LotteryModeChanged{1621};  // filtered by the file item; async
inline constexpr DataMsg<VLotteryMediaItem*> LotteryWinnersChanged{1622};
inline constexpr DataMsg<VMediaItemBase*> WatchMediaFile{1623};  // start watching the item's file
inline constexpr AnyMsg<bool> ImageOptimizeChanged{1624};  // replayed from a LAN peer; sync
inline constexpr DataMsg<VPrePlanMediaItem*> PreplanSourceChanged{1625};  // an observed item's state changed; async
inline constexpr DataMsg<QVariantMap*> SerializationOut{1626};  // the project's serialization map, filled by the items; sync
inline constexpr DataMsg<QVariantMap*> SerializationIn{1627};  // the project's serialization map, read back by the items; sync
// MediaNodeMoved{1616} is declared with its payload in media/mediagroup.h.

// preplans
inline constexpr AnyMsg<std::pair<VPrePlanMediaItem*, bool>> PreplanPreOpen{1701};  // preplan and toOutput; sync
inline constexpr PlainMsg PreplanSwitchRefused{1702};  // sync
inline constexpr StringMsg<std::nullptr_t> FirstPreplanGroupName{1704};  // text: the first group's name (local 8-bit); sync
inline constexpr AnyMsg<int> PreplanGroupRowChosen{1705};  // row index of the preplan-group list
inline constexpr PlainMsg PreplansMovedToGroup{1706};  // sync
inline constexpr PlainMsg PreplanShortcutsChanged{1707};  // async
inline constexpr DataMsg<VPrePlanMediaItem*> PreplanSnapshotTaken{1708};  // async
inline constexpr PlainMsg PreplanMarksChanged{1709};  // sync
inline constexpr PlainMsg PreeditOutputDone{1710};  // sync
inline constexpr PlainMsg EditorBusyStart{1711};  // sync
inline constexpr PlainMsg EditorBusyEnd{1712};  // sync
inline constexpr AnyMsg<std::tuple<bool, bool, QString>> PreplanSwitchFromHost{1713};  // force, toOutput, preplan guid

// LAN devices
inline constexpr AnyMsg<long long> LanPlay{1801};  // expected time from the host; async
inline constexpr AnyMsg<long long> LanPause{1802};  // expected time from the host; async
inline constexpr AnyMsg<long long> LanStop{1804};  // expected time from the host; async
inline constexpr PlainMsg Reserved1901{1901};  // subscribed by the play page, which ignores it; nothing posts it

// canvases
inline constexpr AnyMsg<VCanvasItem*> CanvasCreated{2101};  // the edit or output canvas was created; sync
inline constexpr PlainMsg NewProjectSetUp{2102};  // sync: posted after 1153 for a new project
inline constexpr PlainMsg CurrentCanvasChanged{2103};  // sync
inline constexpr PlainMsg OutputSwitchBegin{2104};  // sync
inline constexpr PlainMsg OutputSwitchEnd{2105};  // sync
inline constexpr DataMsg<bool> BlackSwitchBegin{2106};  // black on or off; sync
inline constexpr DataMsg<bool> BlackSwitchEnd{2107};  // black on or off; sync
inline constexpr PlainMsg OutputCopiedToPreedit{2109};  // sync
inline constexpr PlainMsg SurfaceViewChanged{2110};  // async
inline constexpr AnyMsg<VCanvasItem*> CurrentProgramChanged{2111};  // the canvas whose current program changed; sync
inline constexpr AnyMsg<bool> RecordRegionEditing{2112};
inline constexpr AnyMsg<bool> RecordRegionShown{2113};
inline constexpr AnyMsg<VRenderRectBase*> RecordRegionRect{2114};  // sync

// updater
inline constexpr DataMsg<std::nullptr_t> UpdateDownloadStart{2201};  // sync
inline constexpr PlainMsg UpdateDownloadStop{2203};  // sync
inline constexpr PlainMsg UpdateCheckEnded{2204};  // sync
inline constexpr PlainMsg QuvModeToggled{2205};  // sync

// log
inline constexpr AnyMsg<VLogMsgInfoPtr> LogRecordAdded{2301};  // the new log record, async
inline constexpr AnyMsg<VLogMsgInfoPtr> LogRecordsRemoved{2302};  // one removed record, async
inline constexpr StringMsg<std::nullptr_t> EngineTextMessage{2303};  // "level*####*text" from the engine; async

// LAN and processor state
inline constexpr DataMsg<bool> LanBlackScreen{2401};  // black state from the host; async
inline constexpr StringMsg<std::nullptr_t> LanMasterSeen{2402};  // text "address;1" or "address;0"; async
inline constexpr PlainMsg ChosenDevicesChanged{2403};  // async
inline constexpr PlainMsg OpenConnectionSettings{2404};  // async
inline constexpr PlainMsg OpenSlaveManagement{2405};  // async
inline constexpr PlainMsg LanClientLoadHandled{2501};  // sync: a client finished handling a project load
inline constexpr PlainMsg ProjectSyncStarted{2502};  // sync
inline constexpr PlainMsg ProjectSyncFinished{2503};  // sync
inline constexpr PlainMsg ProcessorReadStarted{2504};  // full processor read requested
inline constexpr PlainMsg ProcessorDataRefreshed{2505};
inline constexpr PlainMsg LanClientValid{2506};  // sync
inline constexpr PlainMsg LanClientNotValid{2507};  // sync: a client did not become valid from the default state
inline constexpr PlainMsg LanClientLost{2508};  // sync: a valid client was lost
inline constexpr AnyMsg<QStringList> LanMasterAnnounced{2509};  // {name, ip}; sync
inline constexpr PlainMsg LanPeersSilent{2510};  // sync: no LAN peer heard for 5000 ms
inline constexpr AnyMsg<int> LanRoleApplied{2511};  // the device role (0 master, 1 backup, 2 slave); sync

// remote control
inline constexpr PlainMsg TabletClearCanvas{2601};  // async
inline constexpr StringMsg<VProgramFileItemBase*> TabletLayerAdjust{2602};  // text "1" to "4"; async
inline constexpr PlainMsg TabletVolumeChanged{2603};  // async
inline constexpr DataMsg<bool> TabletMuteChanged{2604};  // mute; async
inline constexpr AnyMsg<QList<VProgramFileItemBase*>> FileItemsDragged{2605};  // sent to the tablet server; async
inline constexpr PlainMsg TabletMediaLibrary{2606};  // the media library for the tablet
inline constexpr DataMsg<VMediaItemBase*> PreplanThumbnailChanged{2607};  // a preplan or media item whose thumbnail changed; async
inline constexpr DataMsg<VPrePlanMediaItem*> PreplanAdded{2608};  // a preplan was added
inline constexpr PlainMsg MediaLibraryChanged{2609};  // async: the library changed, for the tablet
inline constexpr AnyMsg<int> UserModeChanged{2610};  // the linkage device's user mode; sync

}  // namespace MsgId

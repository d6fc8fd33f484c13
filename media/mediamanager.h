#pragma once
// The one owner of the media library of the open project: every media item
// (registered under its guid), the top-level groups and all sub-groups, the
// tool tiles; the pool that initialises items; the map from engine media
// objects to the item that made them; and the display tables of the library.
// Changes are announced on the message bus.
//
// Lock order: itemsMutex before coreMutex; groupsLock on its own.

#include "core/covershapeinfo.h"
#include "core/datapack.h"
#include "media/entrancemediaitem.h"
#include "media/mediagroup.h"
#include "media/subtitleinfo.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QReadWriteLock>
#include <QSet>
#include <QThreadPool>
#include <QVector>

#include <functional>
#include <map>
#include <memory>

class VCoreSingleCoreMediaItemBase;
struct VEngineObject;
struct PointRect;

// What other parts of the program provide to the library loader. An entry
// left unset is logged when the loader needs it.
struct VMediaLibraryServices
{
    // Runs the add-file command (group guid, path, resource id).
    std::function<void(const QString& groupGuid, const QString& path, const QString& resourceId)> addFileCommand;
    // Runs the add-group command (name, guid, type, parent, index); the group it made or null.
    std::function<VMediaGroup*(const QString& name, const QString& guid, int type, VMediaGroup* parent, int index)>
        addGroupCommand;
    // A split child of source covering region, with that resource id and name.
    std::function<VMediaItemBase*(const QString& resourceId, const QString& name, VMediaItemBase* source,
                                  const PointRect& region)>
        cloneMediaItem;
    // Brings the library's split group up to date after a split source loaded.
    std::function<void()> refreshSplitGroup;
    // Builds the play list of a "playlist" node, or with merge updates the
    // registered one of its resource id (moving it under parent when given);
    // the play list, or null.
    std::function<VMediaItemBase*(VDataPack node, bool merge, VMediaGroup* parent)> loadPlayList;
    // The preplan group names shown by the library panel.
    std::function<void(const QStringList& names)> setPrePlanGroupNames;
};

class VBrowserView;
class VFileWatcher;
class VPrePlanMediaItem;
class VProgramItem;
class VProgramFileItemBase;
struct st_PreplanMediaStru;

class VMediaManager : public QObject
{
    Q_OBJECT
public:
    static VMediaManager* instance();
    // Whether instance() has been called; lets groups and cores skip the manager
    // while it does not exist.
    static bool exists();

    // ---- creation (the group must not be null) ----
    // A file by its extension; null for an unknown kind or a file the group holds.
    VMediaItemBase* addFile(const QString& resourceId, VMediaGroup* group, const QString& path, qint64 size,
                            bool announce);
    // A capture-card item of the device at deviceIndex of the cached device
    // list, kept open (mediamanagercapture.cpp).
    VMediaItemBase* addCaptureDevice(const QString& resourceId, VMediaGroup* group, int deviceIndex,
                                     const QString& option, const QString& settings);
    // A network video source item of the source text (media/ndimediaitem.h),
    // kept open (mediamanagercapture.cpp).
    VMediaItemBase* addNdiSource(const QString& resourceId, VMediaGroup* group, const QString& sourceText);
    // A screen capture item at the primary screen's size (mediamanagercapture.cpp).
    VMediaItemBase* addScreenShot(const QString& resourceId, VMediaGroup* group, const QString& source);
    // A network stream; null (logged) for an address that fails the check of
    // media/httpmediaitem.h or a guid in use.
    VMediaItemBase* addHttpStream(const QString& resourceId, VMediaGroup* group, const QString& address);
    VEntranceMeidaItem* addEntrance(const VEntranceDescription& description, VMediaGroup* group);
    // Generated kinds with their defaults (media/mediamanagerclocks.cpp): a
    // digital clock, a count-down (countDown true) or count-up, an analogue
    // clock. Null when the resource id is in use.
    VMediaItemBase* addNumClock(const QString& resourceId, VMediaGroup* group);
    VMediaItemBase* addCountDown(const QString& resourceId, VMediaGroup* group, bool countDown);
    VMediaItemBase* addSimClock(const QString& resourceId, VMediaGroup* group);
    // A prize draw with the default settings; null when the resource id is in use.
    VMediaItemBase* addLottery(const QString& resourceId, VMediaGroup* group);
    // A table showing the editor's default table; null when the resource id is in use.
    VMediaItemBase* addTable(const QString& resourceId, VMediaGroup* group);
    // What using a tool tile of a generated kind runs: the command that adds
    // an item of that kind (resource id, group), registered at start-up by the
    // area that has the command. A kind without one makes nothing.
    using EntranceCommand = std::function<VMediaItemBase*(const QString& resourceId, VMediaGroup* group)>;
    static void registerEntranceCommand(int kind, EntranceCommand command);
    static EntranceCommand entranceCommand(int kind);
    // One item per offered catalogue effect, in catalogue order (the effects group at its creation).
    void addEffectItems(VMediaGroup* group);
    // A subtitle of those settings, appended to the group, registered and announced.
    VMediaItemBase* addSubtitle(const QString& resourceId, VMediaGroup* group,
                                const st_SubtitleMediaStru::_SubtitleProp& settings);
    // A weather item with its kind's defaults (it fetches its weather at once),
    // appended to the group, registered and announced.
    VMediaItemBase* addWeather(const QString& resourceId, VMediaGroup* group);
    // A web page around the browser, which it takes (media/web/browsermediaitem.h),
    // appended to the group, registered and announced. Null when the resource
    // id is in use or no browser is given; the browser then goes.
    VMediaItemBase* addWebPage(const QString& resourceId, VMediaGroup* group, VBrowserView* browser);
    // The real item a tool tile stands for; null for anything but a tile of a
    // kind this program creates.
    VMediaItemBase* createFromEntrance(const QString& resourceId, VMediaGroup* group, VMediaItemBase* tile);

    // False when the item is in use or observed (only a queued initialisation is dropped).
    bool removeMediaItem(VMediaItemBase* item, bool keepFile);
    void addToGroupNamed(VMediaItemBase* item, const QString& name);

    // ---- groups ----
    VMediaGroup* addGroup(const QString& guid, const QString& name, int type, VMediaGroup* parent, int index,
                          bool unfold, bool visible);
    void createDefaultGroups();
    bool deleteGroup(VMediaGroup* group);
    void renameGroup(VMediaGroup* group, const QString& name);
    void sortGroups();
    QList<VMediaGroup*> mediaGroups() const;
    VMediaGroup* getMediaGroup(int type) const;
    VMediaGroup* findGroupByName(const QString& name) const;
    bool hasGroupNamed(const QString& name) const;
    VMediaGroup* findGroup(const QString& guid) const;
    bool hasGroup(VMediaGroup* group) const;
    // The media group last shown by the library panel (never a preplan group); null when none.
    VMediaGroup* currentGroup() const { return m_currentGroup; }
    void setCurrentGroup(VMediaGroup* group) { m_currentGroup = group; }
    // Groups enter and leave the set of live groups through these.
    static void rememberGroup(VMediaGroup* group);
    static void forgetGroup(VMediaGroup* group);
    // Every live group, sub-groups included.
    static QList<VMediaGroup*> liveGroups();

    // Empties the library of the project. Items still in use stay alive,
    // outside the library, until their last user lets go.
    void clear();

    // ---- lookups ----
    VMediaItemBase* getMediaItem(const QString& resourceId) const;
    void getMediaItemsByType(int typeMask, QList<VMediaItemBase*>& out) const;
    void allMediaItems(QList<VMediaItemBase*>& out) const;
    bool contains(VMediaItemBase* item) const;
    static bool isAlive(VMediaItemBase* item);
    // Items dropped from the library while still in use.
    int lingeringCount() const { return int(m_lingering.size()); }

    // ---- cores ----
    void registerCore(VEngineObject* core, VCoreMediaCreator* creator);
    void unregisterCore(VEngineObject* core);
    std::shared_ptr<VMediaItemBase> creatorOfCore(VEngineObject* core) const;

    // ---- kinds and texts ----
    static int mediaTypeOfFile(const QString& path);
    static QStringList fileFilters();
    static QStringList extensionsOfType(int type);
    QString endActionText(int id) const { return m_endActionTexts.value(id); }
    static QString endActionIcon(int id);
    QString playModeText(int id) const { return m_playModeTexts.value(id); }
    QString groupTypeText(int type) const { return m_groupTypeTexts.value(type); }
    QString mediaKindText(int flag) const { return m_mediaKindTexts.value(flag); }
    static int mediaTypeTraits(int flag);
    static bool isVisualMediaType(int flag) { return mediaTypeTraits(flag) & 1; }
    static bool isFrameMediaType(int flag) { return mediaTypeTraits(flag) & 2; }
    static constexpr int generatedMediaTypeMask = 0x17C0810;
    static constexpr int sourceMediaTypeMask = 0x88B4E9;
    static int acceptedMaskOfGroupType(int type);

    QThreadPool* initPool() { return &m_initPool; }

    // ---- file watching ----
    VFileWatcher* fileWatcher() const { return m_fileWatcher; }
    void watchPath(const QString& folder);
    void recheckFile(const QString& path);
    void recheckFolder(const QString& folder);

    // ---- library persistence (media/medialibpersistence.cpp) ----
    // The "Medialibs" node: every top-level group but the preplan, tool and
    // effect groups, each as the node it writes itself.
    void saveMedialibs(VDataPack& out);
    // Reads a "Medialibs" node: groups and files first, playlists after all of
    // them. With merge, existing groups and items are reused by guid and
    // resource id and whatever the node no longer holds is removed; parent,
    // when given, takes the playlists that are reused.
    // False, with the reason logged and nothing changed, when the node is
    // refused (see checkMedialibs).
    bool loadMedialibs(VDataPack node, bool merge, VMediaGroup* parent);
    // Empty when loadMedialibs would take the node; otherwise what is wrong
    // with it (a misplaced node, unreadable numbers, nesting past any real
    // library, oversized texts).
    // Two items under one resource id (files, play lists, split children) are
    // refused too.
    static QString checkMedialibs(const VDataPack& node);
    // checkMedialibs, and ids of the node that the library already holds for
    // an item the load would not reuse (see loadMedialibs' merge).
    QString checkLoad(const VDataPack& node, bool merge) const;
    // Reads the children of one node into parent (recursive); the playlist
    // nodes are collected for loadMedialibs.
    void loadMediaGroup(VDataPack node, bool merge, QList<VMediaGroup*>& seenGroups,
                        QList<VMediaItemBase*>& seenItems, VMediaGroup* parent, QList<VDataPack>& playlistNodes);
    // The item a "file" node describes, added to group and registered; null
    // when no creator makes one.
    VMediaItemBase* loadMediaItem(VMediaGroup* group, VDataPack node);
    // Rewrites the node's "path" and "referPath" through the media file cache.
    void findCachedFile(VDataPack node);
    // The "PrePlanGroups" node: per preplan sub-group its preplans.
    void savePrePlanGroups(VDataPack& out);
    // Reads a "PrePlanGroups" node into the preplan group.
    void loadPrePlans(VDataPack node);
    static void setLibraryServices(VMediaLibraryServices services);
    static VMediaLibraryServices libraryServices();
    // The effect list text of an "Effects" node; the cover effect's
    // description goes into cover.
    static void writeEffectList(QString& out, const VDataPack& node, CoverShapeInfo& cover);
    // Fills out as "Effects" when the text holds at least one effect.
    static void readEffectList(const QString& text, VDataPack& out);

    // ---- preplans and main key visuals (mediamanagerpreplans.cpp) ----
    // A new preplan of the programs in the sub-group at index of the preplan
    // group (null for an index naming no sub-group); main key visuals (kvType 1
    // or 2) take the first free key of Alt+1..Alt+3.
    VPrePlanMediaItem* addPrePlan(const QString& resourceId, const QList<VProgramItem*>& programs,
                                  const QString& name, int index, int kvType, bool store);
    // A preplan of a loaded project; null (with the reason in the log) when its
    // stored content cannot be opened or the sub-group is null.
    VPrePlanMediaItem* loadPrePlan(VMediaGroup* subGroup, const st_PreplanMediaStru& record);
    // Sub-group name -> its preplans in child order.
    QMap<QString, QList<VPrePlanMediaItem*>> prePlansByGroup() const;
    // ("<group>-<preplan name>", preplan) in the preplan-group list's order.
    QVector<QPair<QString, VPrePlanMediaItem*>> orderedPrePlans() const;
    // The preplan after the current one in its sub-group, or null.
    VPrePlanMediaItem* nextMainKv() const;
    // The names of the preplan-group list in its order.
    QStringList prePlanGroupNames() const;
    // The preplan groups as the library holds them: the names of the preplan
    // group's sub-groups, in order (the list's rows follow them).
    QStringList libraryPrePlanGroupNames() const;
    // The main key visuals' preplan group ("主KV").
    static QString mainKvGroupName();
    VPrePlanMediaItem* currentPrePlan() const;
    VPrePlanMediaItem* pendingPrePlan() const;
    bool hasNoPendingPrePlan() const { return m_noPendingPrePlan; }
    void setCurrentPrePlan(VMediaItemBase* item);
    void setPendingPrePlan(VMediaItemBase* item);
    void commitPendingPrePlan();
    static QString mainKvShortcutText(int index);
    static int mainKvShortcutIndex(const QString& text);
    void bindMainKvShortcut(int index, VPrePlanMediaItem* preplan);
    VPrePlanMediaItem* prePlanForShortcut(const QString& text);
    // What the key Alt+<index+1> does: switches to its live preplan, or drops a
    // binding whose preplan is gone.
    void mainKvShortcutTriggered(int index);
    bool setPrePlanKvType(VPrePlanMediaItem* preplan, int kind, bool store, VProgramItem* program);
    // Moves the preplans of moved out of the media group holding prePlan into
    // the preplan sub-group named groupName, which they take as their group
    // name; false (nothing moved) when the preplan-group list has no such name
    // or prePlan is in no group.
    bool movePrePlansToGroup(VPrePlanMediaItem* prePlan, const QList<VPrePlanMediaItem*>& moved,
                             const QString& groupName);
    bool storePrePlanPrograms(VPrePlanMediaItem* preplan, bool store, VProgramItem* program);
    VMediaGroup* mainKvGroup();
    // A still picture of what the file item shows, added to the main-KV group
    // and deleted with its file once unused; null when it cannot be taken.
    VMediaItemBase* captureMainKvPicture(VProgramFileItemBase* fileItem);
    // The file name of a main-KV picture of a medium of that name: the name
    // with separators and control characters replaced.
    static QString mainKvPictureFileName(const QString& mediaName, const QString& guid);

public slots:
    // A watched file went or came back: the source states of the items that
    // show it follow.
    void onMediaSystemFileChanged(const QString& path, bool exists);

protected:
    void customEvent(QEvent* event) override;

private:
    // Unbinds Alt+1..Alt+3 and removes them from the shortcut manager.
    void clearMainKvShortcuts();
    // Forgets the current and pending marks of a preplan leaving the library.
    void forgetPrePlan(VMediaItemBase* item);

    VMediaManager();
    ~VMediaManager() override;
    void registerItem(VMediaItemBase* item);
    void announce(VMediaItemBase* item);
    // A new generated item into the group: its thumbnail asked for, registered,
    // initialised on the pool when initialize is set, announced.
    VMediaItemBase* placeGenerated(VMediaItemBase* item, VMediaGroup* group, bool initialize);
    // The steps of a new live item (capture device, network source): opening,
    // in the group, registered, held open, announced (mediamanagercapture.cpp).
    VMediaItemBase* addHeldOpen(VCoreSingleCoreMediaItemBase* item, VMediaGroup* group);
    void fillTables();
    void loadMediaGroup(VDataPack node, bool merge, QList<VMediaGroup*>& seenGroups,
                        QList<VMediaItemBase*>& seenItems, VMediaGroup* parent, QList<VDataPack>& playlistNodes,
                        int depth);
    void loadSplitChildren(VMediaItemBase* item, const QString& value);
    // Deletes the file of an item marked delete-when-unused, when it lies in a
    // folder this program owns.
    static void deleteOwnedFile(const QString& path);

    QMap<int, QString> m_endActionTexts;
    QMap<int, QString> m_groupTypeTexts;
    QMap<int, QString> m_mediaKindTexts;
    QMap<int, QString> m_playModeTexts;

    mutable QReadWriteLock m_groupsLock;
    QList<VMediaGroup*> m_topGroups;

    mutable QMutex m_coreMutex;
    std::map<VEngineObject*, std::shared_ptr<VMediaItemBase>> m_coreOwners;
    // Weak handles of the registered items, for registerCore (under coreMutex).
    QHash<VCoreMediaCreator*, std::weak_ptr<VMediaItemBase>> m_weakItems;

    mutable QMutex m_itemsMutex;
    std::map<QString, std::shared_ptr<VMediaItemBase>> m_items;
    // Items the library let go of while they were in use.
    std::map<VMediaItemBase*, std::shared_ptr<VMediaItemBase>> m_lingering;

    QThreadPool m_initPool;
    VFileWatcher* m_fileWatcher = nullptr;

    QPointer<VPrePlanMediaItem> m_currentPrePlan;
    QPointer<VMediaGroup> m_currentGroup;
    QPointer<VPrePlanMediaItem> m_pendingPrePlan;
    bool m_noPendingPrePlan = false;
    // "Alt+1", "Alt+2", "Alt+3" -> bound preplan (null when free).
    QPointer<VPrePlanMediaItem> m_mainKvShortcuts[3];
};

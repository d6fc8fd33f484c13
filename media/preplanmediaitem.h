#pragma once
// A preplan: a stored cue state of the media library. It holds the saved
// content of one or more programs (main program first) in its record, a
// snapshot thumbnail of the canvas, the name of its preplan group, its own
// keyboard shortcut and its main-key-visual kind. The media manager owns the
// items; activation (insert and switch) belongs to the preplan invoker.
//
// The program model, the preplan-group panel and the project's thumbnail map
// live in other parts of the program; they reach the item through the hooks
// of VPrePlanServices, installed at start-up. Keys are bound through the
// shortcut service and the operator is told of a taken key through the
// question service (core/).

#include "media/mediaitembase.h"

#include <QHash>
#include <QImage>
#include <QReadWriteLock>

#include <functional>

class VProgramItem;
class VProgramFileItemBase;
class VPrePlanMediaItem;
struct st_ProgramFileStru;

// The description record of a preplan.
struct st_PreplanMediaStru final : st_MediaInfoStru
{
    VDataPack content;       // children: the stored "Program" nodes
    int isusing = 0;         // using-state bits
    QString shortcut;        // the preplan's own key sequence
    QString planGroup;       // name of the preplan sub-group that holds it
    int kvshortcut = 0;      // main-KV key index: -1 none, 0..2 "Alt+1".."Alt+3"
    int kvtype = 0;          // 0 ordinary preplan, 1 or 2 main key visual

    // Writes "name", "path", "resourceid", "planGroup", "kvtype", "isusing",
    // "shortcut", "kvshortcut", then appends a copy of every stored program node.
    void save(VDataPack node) const override;
    // Reads the same keys (absent text: empty, absent number: 0) and appends a
    // copy of every child of the node to the content.
    void load(const VDataPack& node) override;
};

// What other parts of the program provide to preplans. An unset hook is said
// in the log when it is needed; the preplan goes on without it.
struct VPrePlanServices
{
    // ---- program model ----
    std::function<bool(VProgramItem* program)> isMainProgram;
    // The program's own saved "Program" node.
    std::function<VDataPack(VProgramItem* program)> saveProgram;
    // Kind-2 main key visuals: replaces the moving media of a stored "file"
    // node by a still picture (clones: picture item per clone id for one walk);
    // otherwise observes the file's media item.
    std::function<void(VPrePlanMediaItem* preplan, VDataPack fileNode, QHash<QString, VMediaItemBase*>& clones)>
        snapshotDynamicFile;
    // Captures the canvas into the snapshot file; its path, empty on failure.
    std::function<QString()> takeSnapshot;
    // The current program of the output canvas (output) or the edit canvas.
    std::function<VProgramItem*(bool output)> currentProgram;
    // The media item a file item shows.
    std::function<VMediaItemBase*(VProgramFileItemBase* fileItem)> mediaOfFileItem;
    // Has the engine write what the file item's first render rect shows into
    // the picture file; false without an engine render item or on failure.
    std::function<bool(VProgramFileItemBase* fileItem, const QString& path)> captureFileItem;

    // ---- activation ----
    std::function<void(VPrePlanMediaItem* preplan, bool toOutput, bool force)> switchPrePlan;

    // ---- preplan-group panel ----
    // The names of the preplan-group list in its order.
    std::function<QStringList()> groupNames;
    std::function<void(VPrePlanMediaItem* preplan)> setCurrentOutputPrePlan;
    std::function<void(VPrePlanMediaItem* preplan)> setCurrentEditPrePlan;
    // Moves the tiles of items of group within the panel's current view (list
    // or tiles) from start to end.
    std::function<void(VMediaGroup* group, const QList<VMediaItemBase*>& items, int start, int end)> moveItems;

    // ---- project ----
    // The project's thumbnail map (resource id -> image); a missing entry
    // reads as an empty image.
    std::function<QImage(const QString& resourceId)> thumbnail;
    std::function<void(const QString& resourceId, const QImage& image)> setThumbnail;
};
void setPrePlanServices(VPrePlanServices services);
// The installed set, for adding hooks without dropping the others.
VPrePlanServices prePlanServices();

class VPrePlanMediaItem : public VMediaItemBase
{
    Q_OBJECT
public:
    // Using-state bits.
    enum : int { OutputPreOpened = 1, EditPreOpened = 2, OutputUsing = 4, EditUsing = 8 };
    // The kvType values, as projects store them: an ordinary preplan, or a main
    // key visual (on Alt+1 to Alt+3), whose moving media may show as stills.
    enum KvType : int { KvOrdinary = 0, KvMain = 1, KvMainStill = 2 };
    static constexpr int kMediaType = 0x20000;

    // A new preplan capturing the programs (nothing is stored for an empty list).
    VPrePlanMediaItem(const QString& resourceId, const QString& name, const QList<VProgramItem*>& programs,
                      int kvType, bool store);
    // A preplan of a loaded project: the stored content as saved. The content
    // must have been checked with validateContent.
    VPrePlanMediaItem(const QString& resourceId, const VDataPack& content, const QString& name, int kvType);
    ~VPrePlanMediaItem() override;

    // Empty when the content can be opened: every child is a "Program" node
    // whose "LayerList" children are "layer" nodes holding "file" nodes with a
    // guid. Otherwise the reason, for the operator.
    static QString validateContent(const VDataPack& content);

    st_PreplanMediaStru& record() { return *m_record; }
    const st_PreplanMediaStru& record() const { return *m_record; }
    VDataPack content() const { return m_record->content; }

    // Captures the programs: the main program first (the only one of a
    // one-program list, else the first marked main), then the others.
    void storePrograms(const QList<VProgramItem*>& programs, bool store);
    void save(VDataPack node) override;

    QList<std::shared_ptr<st_ProgramFileStru>> mediaFiles() const;
    int storedFileCount() const;
    void updateStoredFile(const QString& guid, const st_ProgramFileStru& record);
    void renameMediaReferences(VMediaItemBase* media);

    // Binds the preplan's own shortcut, refusing a key that is taken (with a
    // message when warn is set). A key that is not a valid key sequence is refused.
    bool setShortcut(const QString& key, bool warn);
    // Binds without the taken-key check (project load); an invalid key sequence
    // leaves the preplan without a shortcut.
    void applyShortcut(const QString& key);
    QString shortcut() const { return m_shortcut; }

    int kvShortcutIndex() const { return m_kvShortcutIndex; }
    void setKvShortcut(int index);
    int kvType() const { return m_kvType; }
    void setKvType(int kind) { m_kvType = kind; }
    QString planGroup() const { return m_planGroup; }
    void setPlanGroup(const QString& name) { m_planGroup = name; }

    void setCacheState(int state);

    int usingBits() const { return m_usingBits; }
    void setPreOpened(bool on);
    void setEditPreOpened(bool on);
    void setOutputUsing(bool on);
    void setEditUsing(bool on);
    void setUsingState(int bits);

    // "预案<n>" (or "主KV<n>"), the first number no preplan's name takes.
    static QString uniquePrePlanName(bool mainKv);
    // Captures the canvas into the snapshot file; its path, empty on failure.
    static QString savePrePlanSnapshot();

    VEngineObject* createCore() override { return nullptr; }
    int openCore(VEngineObject* core) override;
    bool closeCore(VEngineObject* core) override;
    void onInitStateChanged(VCoreMediaCreator* creator, int state) override;
    void onSourceStateChanged(VCoreMediaCreator* creator, int state) override;

signals:
    void cacheStateChanged(int state);
    void shortCutChangedSignal(QString shortcut);
    void kvShortCutChangedSignal();
    void usingStateChanged();

protected:
    // Renamed media items this preplan observes (1604) rename its stored files.
    void customEvent(QEvent* event) override;

private:
    void adoptStoredFile(VDataPack node);
    void refreshThumbnailFromProject();
    void postSourceChanged();

    std::shared_ptr<st_PreplanMediaStru> m_record;
    int m_cacheState = 1;
    int m_usingBits = 0;
    QString m_planGroup;
    QString m_shortcut;
    int m_kvShortcutIndex = -1;
    int m_kvType = 0;
};

// Calls fn for every "file" node at any depth below node, in document order.
void forEachStoredFileNode(const VDataPack& node, const std::function<void(VDataPack)>& fn);

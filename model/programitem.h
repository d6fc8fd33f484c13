#pragma once
// A program: one engine program (render items on a common clock) with its
// attributes, its ordered layers of file items and its place on a canvas. The
// program manager owns every program; a program owns its layers and a layer
// its file items. Canvases list programs without owning them.

#include "core/playcommand.h"
#include "core/pointrect.h"
#include "core/programrecords.h"
#include "core/safeobject.h"
#include "engine/playrecords.h"

#include <QList>
#include <QMutex>
#include <QObject>

#include <functional>
#include <memory>

struct VEngineProgram;
struct VEngineObject;
struct VEngineRenderItem;
class VCanvasItem;
class VControlItem;
class VProgramItem;
class VProgramLayerItem;
class VProgramFileItemBase;

// What runs on a program while the edit canvas's shared media are detached:
// the play control's play, pause or stop, or a step seek.
enum E_PendingOperation : int {
    PendingNone = 0,
    PendingPlay = 1,
    PendingPause = 2,
    PendingStop = 3,
    PendingStepSeek = 4,
};
E_PendingOperation pendingOperationOf(E_PlayCommand command);

// What the command framework and the program manager provide to programs: the
// commands that peers repeat, installed at start-up. Unset, the operation that
// needs one is logged and left out.
struct VProgramCommands
{
    std::function<void(VProgramItem* program, bool play, qint64 engineTime)> playPause;
    std::function<void(VProgramItem* program, qint64 position, qint64 engineTime)> seek;
    std::function<void(VProgramFileItemBase* item, qint64 position)> seekFile;
    // Gives a file item engine media of its own.
    std::function<void(VProgramFileItemBase* item)> detachSharedMedia;
    std::function<void()> refreshEditCanvasFiles;
    std::function<void(int kind, const QString& guid, int timeoutMs, int flag)> waitPeersReady;
};
void setProgramCommands(VProgramCommands commands);
// The installed set, for adding one hook without dropping the others.
VProgramCommands programCommandHooks();

class VProgramItem : public QObject, public VSafeObject
{
    Q_OBJECT
public:
    explicit VProgramItem(const QString& guid, const QString& name = QString(), QObject* parent = nullptr);
    ~VProgramItem() override;

    // The program whose engine program this is, or null (any thread).
    static VProgramItem* byEngineProgram(const void* engineProgram);

    // Virtual operations in slot order.
    virtual void saveToPack(VDataPack pack, bool fullSave);
    virtual bool ensureEngineProgram();
    virtual bool clearFileItems();
    virtual int addRenderItem(VEngineRenderItem* item);
    virtual int deleteRenderItem(VEngineRenderItem* item);
    virtual int play(qint64 time);
    virtual int playFiles(int flag, const QList<VProgramFileItemBase*>& items, qint64 time);
    virtual int pause(qint64 time);
    virtual int pauseFiles(int flag, const QList<VProgramFileItemBase*>& items, qint64 time);
    virtual int seek(qint64 position, qint64 time);
    virtual int seekFiles(qint64 position, const QList<VProgramFileItemBase*>& items, qint64 time);
    virtual int stop(qint64 time);
    virtual bool insertFileItem(VProgramLayerItem* layer, VProgramFileItemBase* item, const PointRect& placement,
                                bool enabled);
    virtual bool removeFileItemFromEngine(VProgramFileItemBase* item);

    // Attributes.
    st_ProgramInfoStru programInfo() const { return m_info; }
    void setProgramInfo(const st_ProgramInfoStru& info);
    QString name() const { return m_info.name; }
    // The guid of the preplan whose stored program this is; empty otherwise.
    QString prePlanId() const { return m_prePlanId; }
    void setPrePlanId(const QString& id) { m_prePlanId = id; }
    int useFlag() const { return m_info.useFlag; }
    void setUseFlag(int flag);
    VCanvasItem* canvas() const { return m_canvas; }
    bool isMain() const { return m_info.isMain; }
    bool isLoop() const { return m_info.loop; }
    void setLoop(bool on) { m_info.loop = on; }
    bool isLocked() const { return m_info.lock; }
    void setLocked(bool on) { m_info.lock = on; }
    bool isPlaying() const { return m_playing; }
    void setPlaying(bool on) { m_playing = on; }
    float spacing() const { return m_info.spacing; }
    void setSpacing(float spacing) { m_info.spacing = spacing; }
    E_PendingOperation pendingOperation() const { return m_pendingOperation; }
    void setPendingOperation(E_PendingOperation op) { m_pendingOperation = op; }
    int lastStatus() const { return m_lastStatus; }
    bool isSeekComplete() const { return m_seekComplete; }
    bool isPushed() const { return m_pushed; }
    void setPushed(bool on) { m_pushed = on; }
    qint64 position() const { return m_position; }
    bool isOutputProgram() const { return m_info.useFlag & (UseFlagOutput | UseFlagProcessorOutput); }
    bool isPreeditProgram() const { return m_info.useFlag & (UseFlagPreedit | UseFlagProcessorPreedit); }
    bool isR6Program() const { return m_info.useFlag & (UseFlagProcessorOutput | UseFlagProcessorPreedit); }

    // Engine program.
    VEngineProgram* engineProgram() const { return m_engine; }
    void releaseEngineProgram();
    bool isEngineLoaded() const;
    qint64 duration();
    qint64 refreshDuration();
    void setDuration(qint64 duration);
    qint64 currentPosition();
    // 0 playing, 1 paused, 2 stopped.
    int playState();

    // Layers.
    VProgramLayerItem* addLayer(const QString& guid, const QString& name, int index = -1);
    VProgramLayerItem* addLayerFromPack(const VDataPack& layerPack, int flag);
    void removeLayer(VProgramLayerItem* layer);
    void moveLayer(VProgramLayerItem* layer, int index);
    VProgramLayerItem* layerAt(int index) const;
    int layerIndex(VProgramLayerItem* layer) const;
    QList<VProgramLayerItem*> layerList() const;
    VProgramLayerItem* currentLayer() const;
    void setCurrentLayer(VProgramLayerItem* layer);
    int filesBeforeLayer(VProgramLayerItem* layer) const;

    // File items.
    QList<VProgramFileItemBase*> fileItems(int mask = -1) const;
    QList<VProgramFileItemBase*> fileItemsMatching(const std::function<bool(VProgramFileItemBase*)>& pred) const;
    int fileItemCount(int mask = -1) const;
    int engineIndexOf(VProgramFileItemBase* item) const;
    VProgramFileItemBase* findAudibleFileItem(VProgramFileItemBase* except) const;
    VProgramFileItemBase* fileItemByCloneId(const QString& cloneId) const;
    // The item's render rect on this program's canvas, or null.
    class VRenderRectBase* createRenderRect(VProgramFileItemBase* item, const PointRect& placement, bool enabled);
    // Disables and removes every file item; with dropLayers the layers go too.
    void clear(bool dropLayers);

    // Labels (type-3 control items of this program's layers, not owned).
    void addControlItem(VControlItem* item);
    void removeControlItem(VControlItem* item);
    QList<VControlItem*> controlItems() const { return m_labels; }
    // Offset of the first label with that name; -1 when none.
    qint64 labelOffset(const QString& name) const;
    // Offset of the label with that name nearest to the current position; -1 when none.
    qint64 labelTime(const QString& name);
    // The first "<base><n>", n = 1, 2, ..., that no label bears.
    QString uniqueName(const QString& base) const;
    // The next label name no label of this program bears ("Label1", "Label2", ...).
    QString uniqueLabelName() const { return uniqueName(QStringLiteral("Label")); }

    // Pauses a playing program, seeks to ms (limited to 0 .. duration) and
    // reports the position as not advancing (1262).
    void setPosition(qint64 ms);
    // Moves every file item by ms from where it is.
    void seekStep(qint64 ms);
    // Each file item applies its own audio setting again.
    void reapplyAudio();

    // The 25 ms progress tick: announces the engine program's advance (1262),
    // on which the layers run the cues the playback passed. Playing starts it,
    // and so does the engine reporting the program playing (a pause leaves it
    // running, so a pause set for a later engine time still sees the cues
    // before it; once the program is paused and its position has stood still
    // for kProgressSettleMs the tick ends itself; playing with a position that
    // stood still that long it looks every kSettledTickMs, in the same wake-up
    // as the once-a-second timers on the grid, until the position moves or
    // playing starts again); stopping, seeking, clearing and
    // releasing stop it. Starting a tick that runs changes only its pace.
    static constexpr int kProgressTickMs = 25;
    static constexpr int kProgressSettleMs = 1000;
    static constexpr int kSettledTickMs = 1000;
    void startProgressTick();
    bool isProgressTicking() const;
    // One tick (what the timer runs).
    void progressTick();

protected:
    void customEvent(QEvent* event) override;

private:
    void applyNewProgramDefaults();
    class QTimer* m_tick = nullptr;
    int m_previousTick = 0;
    class QElapsedTimer* m_sinceTick = nullptr;
    // Where the reports' current span began and the clock time it has run:
    // the program cannot get further than the clock brings it.
    qint64 m_spanStart = 0;
    qint64 m_spanClock = 0;

    VEngineProgram* m_engine = nullptr;
    VCanvasItem* m_canvas = nullptr;
    mutable QMutex m_layerMutex;
    QList<std::shared_ptr<VProgramLayerItem>> m_layers;
    st_ProgramInfoStru m_info;
    bool m_playing = false;
    bool m_pushed = false;
    VProgramLayerItem* m_currentLayer = nullptr;
    bool m_syncMode = false;
    E_PendingOperation m_pendingOperation = PendingNone;
    int m_lastStatus = pellumar::kStatusPaused;
    bool m_seekComplete = true;
    qint64 m_position = 0;
    QList<VControlItem*> m_labels;
    QString m_prePlanId;
};

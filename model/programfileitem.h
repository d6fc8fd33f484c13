#pragma once
// A file item: one media item placed in one layer of a program. It owns its
// attribute record and its render rects (the first is the one shown), plays
// the engine media object it holds through the media sharing, keeps its play
// status as the engine reports it and runs the status actions registered for
// its end-of-play mode. Items that share one engine media object with the same
// clone id form a clone group whose attribute changes are passed on.

#include "core/programrecords.h"
#include "core/safeobject.h"
#include "effects/covermask.h"
#include "effects/effectcatalogue.h"
#include "media/coremedia.h"
#include "media/mediaitembase.h"
#include "model/renderrect.h"

#include <QMap>
#include <QStringList>
#include <QObject>

#include <functional>
#include <memory>

class VProgramItem;
class VProgramLayerItem;

// Registry of file items by guid (the program manager): an expired object is
// kept here when it is marked.
class VExpiredObject;
class VExpiredObjContainer
{
public:
    virtual ~VExpiredObjContainer() = default;
    virtual void add(VExpiredObject* object);
    virtual void remove(VExpiredObject* object);
    QMap<QString, VExpiredObject*> objects() const { return m_objects; }

private:
    QMap<QString, VExpiredObject*> m_objects;
};

class VExpiredObject : public VSafeObject
{
public:
    explicit VExpiredObject(VExpiredObjContainer* container = nullptr) : m_container(container) {}
    virtual void setExpired(bool expired);
    virtual bool isExpired() const { return m_expired; }

private:
    bool m_expired = false;
    VExpiredObjContainer* m_container;
};

// What the program manager and the preplans provide to file items; the
// program manager installs it. Unset parts do nothing.
struct VFileItemServices
{
    // The kind of the switch the busy detector sees (2 file replace, 3 output switch).
    std::function<int()> switchKind;
    // Runs the next-preplan / given-preplan switch at the end of play.
    std::function<void()> switchNextPreplan;
    std::function<void(const QString& preplanGuid)> switchPreplan;
    // The setting "AudioMode" (0: one audible item per program).
    std::function<int()> audioMode;
};
void setFileItemServices(VFileItemServices services);
// Changes some entries, as each part fills its own.
void updateFileItemServices(const std::function<void(VFileItemServices&)>& change);

// The effect commands of file items (item guid, effect id, ...); the command
// framework installs them so that peers repeat the change. Unset, the change
// is logged and left out.
struct VFileItemEffectCommands
{
    std::function<void(const QString& guid, int id, const EffectParams& params)> addEffect;
    // value: the cover description text for the cover effect, else empty.
    std::function<void(const QString& guid, int id, const EffectParams& params, const QString& value)> modifyEffect;
    std::function<void(const QString& guid, int id)> removeEffect;
    std::function<void(const QString& guid, int id, bool on)> enableEffect;
    std::function<void(const QString& guid, int id, bool on)> lineEditEffect;
};
void setFileItemEffectCommands(VFileItemEffectCommands commands);
VFileItemEffectCommands fileItemEffectCommands();

// The file item commands that giving items engine media of their own runs
// (so that peers repeat it); the command framework installs them. Unset, the
// detach is logged and does not happen.
struct VFileItemDetachCommands
{
    std::function<void(const QString& guid)> replaceNewCore;
    std::function<void(const QStringList& guids)> batchReplaceNewCore;
    std::function<void(const QString& guid, qint64 position)> seek;
    std::function<void(const QString& guid, bool play, qint64 time)> playPause;
    std::function<void(VProgramItem* program, bool play, bool programToo, const QStringList& guids, qint64 time)>
        playPauseFiles;
};
void setFileItemDetachCommands(VFileItemDetachCommands commands);
VFileItemDetachCommands fileItemDetachCommands();

class VProgramFileItemBase : public QObject,
                             public VExpiredObject,
                             public VRenderRectOwner,
                             public VCoreMediaUser,
                             public std::enable_shared_from_this<VProgramFileItemBase>
{
    Q_OBJECT
public:
    using PlayProperty = pellumar::PLAY_PROPERTY;

    VProgramFileItemBase(const QString& guid, VMediaItemBase* media, VExpiredObjContainer* container = nullptr);
    ~VProgramFileItemBase() override;

    // Virtual operations in slot order.
    virtual void mediaInfoChanged();
    virtual void onMediaOpened();
    virtual bool play(qint64 time);
    virtual bool pause(qint64 time);
    virtual bool seek(qint64 position, qint64 time);
    virtual bool isLoaded();
    virtual bool seekFailed() const { return m_seekFailed; }
    // True when no position is available.
    virtual bool currentPosition(qint64& position);
    virtual bool reloadMedia();
    virtual void saveToPack(VDataPack node, bool withPosition);
    virtual void setFileInfo(const st_ProgramFileStru& record, bool applyTimes);
    virtual void setTransparent(bool on, bool notify);
    virtual void setKeepAspect(bool on, bool notify);
    virtual void setAudioEnabled(bool on, bool notify) = 0;
    virtual bool setLoop(bool on);
    virtual void setLocked(bool on, bool notify);
    virtual void setStartAlpha(bool on, bool notify);
    virtual void setYCStretch(bool on, bool notify);
    virtual void setState(int status);
    virtual void notifyChanged(int mask);
    virtual qint64 playDuration() const;
    virtual qint64 position();

    // Media sharing: the core held is the item's engine media.
    VEngineObject* attachCore(VCoreMediaCreator* creator, VEngineObject* core) override;
    VEngineObject* acquireCore(VCoreMediaCreator* creator) override;
    bool releaseCore(VCoreMediaCreator* creator, VEngineObject* core) override;
    bool releaseAllCores() override;
    void onCoreEvent(VEngineObject* core, int code) override;
    void onMediaSizeChanged(VCoreMediaCreator* creator, bool first) override;
    void onMediaAreaChanged(VCoreMediaCreator* creator, int width, int height) override;
    void onMediaRenamed(VCoreMediaCreator* creator, const QString& name) override;

    st_ProgramFileStru& fileInfo();
    const st_ProgramFileStru& record() const { return *m_info; }
    VMediaItemBase* media() const { return m_media; }
    VEngineObject* engineMedia() const { return m_engineMedia; }
    VRenderRectBase* renderRect() const { return rectAt(0); }
    VEngineRenderItem* engineRenderItem() const;
    int mediaType() const { return m_info->type; }
    VProgramLayerItem* layer() const { return m_layer; }
    VProgramItem* program() const;
    int state() const { return m_state; }
    int endMode() const { return m_info->endMode; }
    int playMode() const { return m_info->playMode; }
    int playCount() const { return m_info->playCount; }
    bool isAudioEnabled() const { return m_info->enableaudio; }
    bool isTimeCut() const { return m_info->enableTimeCut; }
    bool keepAspect() const { return m_info->keepAspect; }
    bool isLocked() const { return m_info->locked; }
    QString cloneId() const { return m_info->cloneID; }
    bool continueProgress() const { return m_info->continueProgress; }
    int lostSignalState() const { return m_info->lostSigSrcState; }
    QString nextPlayResourceId() const { return m_info->nextPlayResourceId; }
    int volume() const { return m_volume; }
    VRenderParamBlock renderBlock() const { return m_renderBlock; }
    PlayProperty timeInfo() const { return m_playProperty; }
    PointRect placement() const;
    int resumeStatus() const { return m_resumeStatus; }
    int engineLayerIndex() const;
    bool sizeFromMedia() const { return m_sizeFromMedia; }
    void setSizeFromMedia(bool on) { m_sizeFromMedia = on; }
    // Whether the first open report of the engine media has been handled;
    // cleared, the next one is handled as the first.
    bool firstOpenHandled() const { return m_firstOpenDone; }
    void setFirstOpenHandled(bool done) { m_firstOpenDone = done; }
    bool notifyEnabled() const { return m_notifyEnabled; }
    void setNotifyEnabled(bool on) { m_notifyEnabled = on; }

    void setName(const QString& name) { m_info->name = name; }
    void setCloneId(const QString& id) { m_info->cloneID = id; }
    void setSize(int width, int height);
    void setResumeStatus(int status) { m_resumeStatus = status; }
    void setLayer(VProgramLayerItem* layer);

    bool setTimeInfo(const PlayProperty& block, bool notify);
    void setEndMode(int mode, bool force, bool exclusive, bool notify);
    void setPlayMode(int mode, bool force, bool notify);
    void setPlayCount(int count, bool notify);
    bool setTimeCut(bool on, bool force);
    void setContinueProgress(bool on, bool notify);
    void setLostSignalState(int value, bool notify);
    void setNextPlayResourceId(const QString& id, bool force, bool notify);
    bool setVolume(int volume, bool notify);
    bool applyRenderBlock(const VRenderParamBlock& block);
    bool setEnabled(bool on);
    void updateFrameVisible();

    void addStateAction(int status, std::function<void()> action) { m_stateActions[status] = std::move(action); }
    void clearStateActions() { m_stateActions.clear(); }
    bool hasStateAction(int status) const { return m_stateActions.contains(status); }

    // Effects of the first render rect (run through the effect commands).
    QString effectsText() const;
    void setEffectsText(const QString& text);
    // The cover effect's parameters from a description text (empty: the one
    // kept); the mask is built here (coverMask) and the engine takes its
    // picture from the item's own mask alone, never from a parameter value.
    EffectParams buildCoverParams(const QString& text);
    bool findEffectInstance(int id, EffectParams& params) const;
    void addEffect(int id, const EffectParams& params);
    void modifyEffect(int id, const EffectParams& params);
    void removeEffect(int id);
    void enableEffect(int id, bool on);
    void lineEditEffect(int id, bool on);
    const VCoverMask& coverMask() const { return m_coverMask; }

    // Other file items holding the same engine media object.
    QList<VProgramFileItemBase*> usersOfSameCore() const;
    // Whether this item's placement is its own: false without a first rect;
    // for the kinds that show one picture per place (pictures, captures,
    // documents, generated pictures ...) false when another item of the same
    // media shows on the same render target at the same destination. The
    // shown form leaves rects of kind 2 out of the comparison.
    bool isOnlyPlacement() const;
    bool isOnlyShownPlacement() const;
    // Another user of the engine media object (with ignoreClones, a file item
    // counts only when it is not in this item's clone group; other users always count).
    bool hasOtherUser(bool ignoreClones) const;
    // Takes the media item's engine media object core; every render rect shows
    // it and the object held before is released.
    bool switchToCore(VEngineObject* core);
    // Gives the listed items that share their engine media object with a
    // non-clone an object of their own, keeping their position and playing
    // state (the edit canvas's refresh).
    static void detachSharedMediaBatch(const QList<VProgramFileItemBase*>& items);
    // A new item on this item's engine media object in another layer, under
    // guid, described by record with this item's play settings and fixed
    // length; null without a layer.
    VProgramFileItemBase* copyToLayer(const QString& guid, VProgramLayerItem* layer, const st_ProgramFileStru& record);
    // A clone on the same engine media object at destination, in targetLayer
    // (null: this item's layer) at index (-1: on top); both end up in one
    // clone group. Null when the item could not be made or placed.
    VProgramFileItemBase* clone(const QString& guid, const PointRect& destination, VProgramLayerItem* targetLayer,
                                int index);
    bool isCloneOf(const VProgramFileItemBase* other) const;

signals:
    void playStateChanged(int status);

protected:
    void postNotice(int code);
    // The media's duration for the time settings.
    qint64 mediaDuration() const;
    bool isSingleCoreMedia() const;

    std::shared_ptr<st_ProgramFileStru> m_info;
    VMediaItemBase* m_media;
    VProgramLayerItem* m_layer = nullptr;
    bool m_notifyEnabled = true;
    bool m_sizeFromMedia = true;
    VEngineObject* m_engineMedia = nullptr;
    PlayProperty m_playProperty{};
    VRenderParamBlock m_renderBlock;
    int m_volume = 100;
    QMap<int, std::function<void()>> m_stateActions;
    int m_state = 0;
    int m_resumeStatus = 9;
    bool m_actionsSuspended = false;
    bool m_firstOpenDone = false;
    bool m_seekFailed = true;
    VCoverMask m_coverMask;
};

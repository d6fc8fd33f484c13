#pragma once
// Engine media sharing. A creator (every media item) makes engine media objects
// ("cores") for its medium and records which users hold which core; a user
// (program file items, media items, temporary holders) records which cores it
// holds from which creator and which creators it observes.
//
// Lock order: a user's mutexes, then the creator's lock, then the core
// registry's mutex. The creator's lock is never held while a user's or an
// observer's operation runs, nor while a core is created, opened or closed.
// Neither destructor releases anything: owners release first.

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QReadWriteLock>
#include <QRecursiveMutex>

#include <atomic>
#include <functional>
#include <map>

struct VEngineObject;
struct _PlaylistEventStru;
class QThreadPool;
class VCoreMediaCreator;
class VCoreMediaUser;

// Which creator owns a core, for addressing engine events. The media manager
// will hold it; until then this process-wide registry stands in.
class VCoreRegistry
{
public:
    static VCoreRegistry& instance();
    void registerCore(VEngineObject* core, VCoreMediaCreator* creator);
    void unregisterCore(VEngineObject* core);
    // Forgets every core of a creator that goes away, so that no engine event
    // is addressed to it afterwards.
    void unregisterCreator(VCoreMediaCreator* creator);
    VCoreMediaCreator* creatorOf(VEngineObject* core) const;
    // Which registration of the address holds now: the engine frees a media
    // object and may hand its address to the next one made, while reports
    // about the old one are still queued. A report carries the serial read
    // when it was addressed and is dropped when the serial no longer holds.
    // 0 for an address not registered.
    quint64 serialOf(VEngineObject* core) const;

private:
    struct Entry
    {
        VCoreMediaCreator* creator = nullptr;
        quint64 serial = 0;
    };
    mutable QMutex m_mutex;
    QMap<VEngineObject*, Entry> m_cores;
    quint64 m_lastSerial = 0;
};

enum VInitState : int { InitOpening = 2, InitReady = 3, InitFailed = 4 };
enum VSourceState : int { SourceMissing = 6, SourcePresent = 7 };

class VCoreMediaCreator : public QObject
{
    Q_OBJECT
public:
    // Applied on the main thread with the creator still alive.
    using ApplyFn = std::function<void(VCoreMediaCreator&)>;
    // Runs on a pool thread; touches nothing of the creator.
    using ProbeFn = std::function<ApplyFn()>;

    VCoreMediaCreator();
    ~VCoreMediaCreator() override;

    // Probes the medium on the calling thread and applies the result.
    virtual bool initialize();
    virtual VEngineObject* attachCore(VCoreMediaUser* user, VEngineObject* core);
    virtual VEngineObject* acquireCore(VCoreMediaUser* user);
    virtual void releaseCore(VCoreMediaUser* user, VEngineObject* core);
    virtual void addObserver(VCoreMediaUser* user);
    virtual void removeObserver(VCoreMediaUser* user);
    virtual VEngineObject* createCore() = 0;
    virtual int openCore(VEngineObject* core) = 0;
    virtual bool closeCore(VEngineObject* core) = 0;
    virtual void onCoreEvent(VEngineObject* core, int code) = 0;
    virtual void releaseAllCores();

    // Starts the probe on the pool: the probe works on what makeProbe()
    // captured and its result is applied on the main thread, and only while
    // this creator still exists. isProbing() is true until then.
    void startInitialize(QThreadPool* pool);
    bool isProbing() const { return m_probing.load() > 0; }

    void setInitState(int state);
    void setSourceState(int state);
    int initState() const { return m_initState.load(); }
    int sourceState() const { return m_sourceState.load(); }

    QList<VCoreMediaUser*> usersOfCore(VEngineObject* core) const;
    QList<VCoreMediaUser*> allUsers() const;
    QList<VCoreMediaUser*> observers() const;
    QList<VEngineObject*> cores() const;
    bool hasUsers() const;
    bool hasObservers() const;
    VCoreMediaUser* findUser(VEngineObject* core, const std::function<bool(VCoreMediaUser*)>& predicate) const;

    bool deleteWhenUnused() const { return m_deleteWhenUnused; }
    void setDeleteWhenUnused(bool on) { m_deleteWhenUnused = on; }

signals:
    void initStateChangedSignal();
    void sourceStateChangedSignal();

protected:
    // Called on the main thread: what the pool thread runs. The base makes the
    // medium ready.
    virtual ProbeFn makeProbe();
    void customEvent(QEvent* event) override;
    // A play-list event of one of this creator's cores: users first, then the
    // play-progress views (1285 paused, 1273 entry playing, 1274 finished).
    void onPlaylistEvent(const _PlaylistEventStru& record);
    // Under the write lock: asks for the deletion of an unused creator.
    void postDeleteIfUnusedLocked();
    // Posts 1603 with this creator as the payload its receivers expect.
    virtual void requestDeletion();

    mutable QReadWriteLock m_lock;
    std::map<VEngineObject*, QList<VCoreMediaUser*>> m_cores;
    QList<VCoreMediaUser*> m_observers;

private:
    bool m_deleteWhenUnused = false;
    std::atomic<int> m_initState{InitReady};
    std::atomic<int> m_sourceState{SourcePresent};
    std::atomic<int> m_probing{0};
};

class VCoreMediaUser
{
public:
    virtual ~VCoreMediaUser();
    virtual VEngineObject* attachCore(VCoreMediaCreator* creator, VEngineObject* core);
    virtual VEngineObject* acquireCore(VCoreMediaCreator* creator);
    virtual void connectCreator(VCoreMediaCreator* creator);
    virtual bool releaseCore(VCoreMediaCreator* creator, VEngineObject* core);
    virtual bool disconnectCreator(VCoreMediaCreator* creator);
    virtual bool releaseAllCores();
    virtual bool holdsCoresOf(VCoreMediaCreator* creator) const;
    virtual void onCoreEvent(VEngineObject* core, int code);
    virtual void onInitStateChanged(VCoreMediaCreator* creator, int state);
    virtual void onSourceStateChanged(VCoreMediaCreator* creator, int state);
    // The medium's size changed (first: the first report since the item was
    // made); users that place the medium re-place it.
    virtual void onMediaSizeChanged(VCoreMediaCreator* creator, bool first);
    // The medium now shows an area of width x height (a subtitle's display
    // area): users that place it take that area as their source and grow a box
    // smaller than it to its size, at the box's top-left corner and angle.
    virtual void onMediaAreaChanged(VCoreMediaCreator* creator, int width, int height);
    // The medium was renamed; users that show its name take the new one.
    virtual void onMediaRenamed(VCoreMediaCreator* creator, const QString& name);
    // The medium now shows another file (a picture switched to or from its
    // reduced copy); users that play it reopen their engine media.
    virtual void reloadCreatorMedia(VCoreMediaCreator* creator);
    // True for a media item split from another: it follows its parent's core events.
    virtual bool isSplitChildObserver() const;

    QList<VEngineObject*> heldCores(VCoreMediaCreator* creator) const;

protected:
    mutable QRecursiveMutex m_coresMutex;
    std::map<VCoreMediaCreator*, QList<VEngineObject*>> m_heldCores;
    mutable QRecursiveMutex m_creatorsMutex;
    QList<VCoreMediaCreator*> m_connectedCreators;
};

// Runs the event loop until pred() is true, the creator is gone or the time-out
// passes. The creator's liveness is checked after every pass; false when the
// wait ended without pred() being true.
bool waitForCreator(const QPointer<VCoreMediaCreator>& creator, const std::function<bool()>& pred, int timeoutMs);

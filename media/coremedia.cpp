/*
 * Shares engine media objects between users and passes engine events on to them. A user acquires
 * through a creator, which makes the core, enters it in the process-wide registry and lists the
 * user under it; the user keeps a matching record, so both sides must change together. When the
 * last user lets a core go, the creator unregisters and closes it. Engine messages come in through
 * customEvent(), are checked against the cores the creator still has, and go on to the users.
 */
#include "media/coremedia.h"

#include "media/mediamanager.h"

#include "core/commandmanager.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediaengine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <string>

// ---- core registry ---------------------------------------------------------

VCoreRegistry& VCoreRegistry::instance()
{
    static VCoreRegistry registry;
    return registry;
}

void VCoreRegistry::registerCore(VEngineObject* core, VCoreMediaCreator* creator)
{
    {
        QMutexLocker locker(&m_mutex);
        // Each registration gets a new serial, starting at 1, so 0 can mean not registered. If an
        // address is registered as 5, removed and registered again as 6, a queued report still
        // carrying 5 no longer matches serialOf() and customEvent() drops it.
        m_cores.insert(core, Entry{creator, ++m_lastSerial});
    }
    // The library keeps the item that made a core alive while the core lives.
    if (VMediaManager::exists())
        VMediaManager::instance()->registerCore(core, creator);
}

void VCoreRegistry::unregisterCore(VEngineObject* core)
{
    {
        QMutexLocker locker(&m_mutex);
        m_cores.remove(core);
    }
    if (VMediaManager::exists())
        VMediaManager::instance()->unregisterCore(core);
}

void VCoreRegistry::unregisterCreator(VCoreMediaCreator* creator)
{
    QMutexLocker locker(&m_mutex);
    for (auto it = m_cores.begin(); it != m_cores.end();)
        it = it.value().creator == creator ? m_cores.erase(it) : std::next(it);
}

VCoreMediaCreator* VCoreRegistry::creatorOf(VEngineObject* core) const
{
    QMutexLocker locker(&m_mutex);
    return m_cores.value(core).creator;
}

quint64 VCoreRegistry::serialOf(VEngineObject* core) const
{
    QMutexLocker locker(&m_mutex);
    return m_cores.value(core).serial;
}

// ---- creator -----------------------------------------------------------------

VCoreMediaCreator::VCoreMediaCreator()
{
    VMsgEngine::instance()->subscribe(this, MsgId::EngineMediaEvent);
    VMsgEngine::instance()->subscribe(this, MsgId::EnginePlaylistEvent);
}

VCoreMediaCreator::~VCoreMediaCreator()
{
    // Cores still listed are not closed here: closeCore() belongs to the derived class, which is
    // already destroyed at this point.
    VCoreRegistry::instance().unregisterCreator(this);
    VMsgEngine::instance()->unsubscribeAll(this);
}

bool VCoreMediaCreator::initialize()
{
    // The first call makes the probe, the second runs it on the caller's thread. The outcome is in
    // initState(), not in the return value.
    ApplyFn apply = makeProbe()();
    if (apply)
        apply(*this);
    return true;
}

VCoreMediaCreator::ProbeFn VCoreMediaCreator::makeProbe()
{
    return [] { return ApplyFn([](VCoreMediaCreator& c) { c.setInitState(InitReady); }); };
}

void VCoreMediaCreator::startInitialize(QThreadPool* pool)
{
    // Asked for here, not in the task, because makeProbe() is a virtual call on an item that may
    // be gone by the time the task runs.
    ProbeFn probe = makeProbe();
    QPointer<VCoreMediaCreator> guard(this);
    // A count, not a flag: with two probes started, isProbing() stays true until both results have
    // come back.
    ++m_probing;
    // The pool task owns copies of what it needs; the item may be removed
    // while it runs, so the result goes back to the main thread and is only
    // applied there when the item still lives.
    QtConcurrent::run(pool, [probe = std::move(probe), guard] {
        ApplyFn apply = probe();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [apply = std::move(apply), guard] {
                if (!guard)
                    return;
                // Taken down before applying, so that code reacting to the new state no longer
                // sees this probe as running.
                --guard->m_probing;
                if (apply)
                    apply(*guard);
            },
            Qt::QueuedConnection);
    });
}

VEngineObject* VCoreMediaCreator::attachCore(VCoreMediaUser* user, VEngineObject* core)
{
    if (!user || !core)
        return nullptr;
    QWriteLocker locker(&m_lock);
    auto it = m_cores.find(core);
    if (it == m_cores.end())
        return nullptr;
    it->second.append(user);
    return core;
}

VEngineObject* VCoreMediaCreator::acquireCore(VCoreMediaUser* user)
{
    if (!user)
        return nullptr;
    VEngineObject* core = createCore();
    if (!core)
        return nullptr;
    VCoreRegistry::instance().registerCore(core, this);
    QWriteLocker locker(&m_lock);
    m_cores[core].append(user);
    return core;
}

void VCoreMediaCreator::releaseCore(VCoreMediaUser* user, VEngineObject* core)
{
    if (!user || !core)
        return;
    bool removed = false;
    {
        QWriteLocker locker(&m_lock);
        auto it = m_cores.find(core);
        if (it != m_cores.end()) {
            // Removes one entry only: a user that attached twice keeps the core open until its
            // second release.
            it->second.removeOne(user);
            if (it->second.isEmpty()) {
                m_cores.erase(it);
                VCoreRegistry::instance().unregisterCore(core);
                removed = true;
            }
        }
    }
    if (removed)
        closeCore(core);
    // Locked anew because closeCore() had to run without the lock. m_cores may have changed in
    // between; a core acquired meanwhile keeps the creator from being reported unused.
    QWriteLocker locker(&m_lock);
    postDeleteIfUnusedLocked();
}

void VCoreMediaCreator::postDeleteIfUnusedLocked()
{
    // Tested whenever a core or an observer goes. With one core and one observer left, releasing
    // the core posts nothing yet; removing the observer then finds both lists empty and posts the
    // request.
    if (m_deleteWhenUnused && m_cores.empty() && m_observers.isEmpty())
        requestDeletion();
}

void VCoreMediaCreator::requestDeletion()
{
    VMsgEngine::instance()->postAny(MsgId::DeleteWhenUnused, this, true);
}

void VCoreMediaCreator::addObserver(VCoreMediaUser* user)
{
    QWriteLocker locker(&m_lock);
    // Unlike the users of a core, an observer is listed once, so one removeObserver() undoes
    // repeated calls.
    if (user && !m_observers.contains(user))
        m_observers.append(user);
}

void VCoreMediaCreator::removeObserver(VCoreMediaUser* user)
{
    QWriteLocker locker(&m_lock);
    m_observers.removeOne(user);
    postDeleteIfUnusedLocked();
}

void VCoreMediaCreator::releaseAllCores()
{
    // The pointers are copied out because closeCore() must run without m_lock. Users are not told,
    // and their own records keep these cores until they release them.
    QList<VEngineObject*> cores;
    {
        QWriteLocker locker(&m_lock);
        for (const auto& entry : m_cores)
            cores.append(entry.first);
        m_cores.clear();
    }
    for (VEngineObject* core : cores) {
        VCoreRegistry::instance().unregisterCore(core);
        closeCore(core);
    }
}

void VCoreMediaCreator::setInitState(int state)
{
    // Stored before anyone is told, so observers and slots read the new value from initState().
    // observers() returns a copy, so a handler may add or remove observers without disturbing the
    // loop.
    m_initState = state;
    for (VCoreMediaUser* observer : observers())
        observer->onInitStateChanged(this, state);
    emit initStateChangedSignal();
}

void VCoreMediaCreator::setSourceState(int state)
{
    m_sourceState = state;
    for (VCoreMediaUser* observer : observers())
        observer->onSourceStateChanged(this, state);
    emit sourceStateChangedSignal();
}

QList<VCoreMediaUser*> VCoreMediaCreator::usersOfCore(VEngineObject* core) const
{
    QReadLocker locker(&m_lock);
    auto it = m_cores.find(core);
    return it == m_cores.end() ? QList<VCoreMediaUser*>() : it->second;
}

QList<VCoreMediaUser*> VCoreMediaCreator::allUsers() const
{
    QReadLocker locker(&m_lock);
    QList<VCoreMediaUser*> users;
    for (const auto& entry : m_cores)
        users += entry.second;
    return users;
}

QList<VCoreMediaUser*> VCoreMediaCreator::observers() const
{
    QReadLocker locker(&m_lock);
    return m_observers;
}

QList<VEngineObject*> VCoreMediaCreator::cores() const
{
    QReadLocker locker(&m_lock);
    QList<VEngineObject*> cores;
    for (const auto& entry : m_cores)
        cores.append(entry.first);
    return cores;
}

bool VCoreMediaCreator::hasUsers() const
{
    QReadLocker locker(&m_lock);
    // A core may be kept open with an empty list, so a non-empty m_cores does not prove there are
    // users.
    for (const auto& entry : m_cores)
        if (!entry.second.isEmpty())
            return true;
    return false;
}

bool VCoreMediaCreator::hasObservers() const
{
    QReadLocker locker(&m_lock);
    return !m_observers.isEmpty();
}

VCoreMediaUser* VCoreMediaCreator::findUser(VEngineObject* core,
                                            const std::function<bool(VCoreMediaUser*)>& predicate) const
{
    // A null core searches the users of all cores. The list is a copy, so predicate runs without
    // the lock.
    const QList<VCoreMediaUser*> users = core ? usersOfCore(core) : allUsers();
    for (VCoreMediaUser* user : users)
        if (predicate(user))
            return user;
    return nullptr;
}

void VCoreMediaCreator::onPlaylistEvent(const _PlaylistEventStru& record)
{
    auto* core = static_cast<VEngineObject*>(record.playlist);
    {
        QReadLocker locker(&m_lock);
        if (m_cores.find(core) == m_cores.end())
            return;
    }
    const int code = int(record.code);
    // A handler may release cores or delete this creator, so both are checked again before each
    // user: self first, since usersOfCore() needs a living object.
    QPointer<VCoreMediaCreator> self(this);
    for (VCoreMediaUser* user : usersOfCore(core))
        if (self && usersOfCore(core).contains(user))
            user->onCoreEvent(core, code);
    // No member is used from here on, so the messages go out even when a user deleted the creator.
    // Entry 3 playing posts "3", entry 3 complete posts nothing, and completion with entry -1
    // posts PlaylistFinished.
    const qint32 entry = qint32(record.entryId);
    VMsgEngine* bus = VMsgEngine::instance();
    if (code == pellumar::kStatusPaused)
        bus->postData(MsgId::PlaylistPaused, core, true);
    else if (code == pellumar::kStatusPlaying && entry != -1)
        bus->postString(MsgId::PlaylistEntryPlaying, core, std::to_string(entry), true);
    else if (code == pellumar::kStatusPlayComplete && entry == -1)
        bus->postData(MsgId::PlaylistFinished, core, true);
}

void VCoreMediaCreator::customEvent(QEvent* event)
{
    if (int(event->type()) == MsgId::EnginePlaylistEvent) {
        // The binding hands over its copy of the engine's record: freed here in every case.
        std::unique_ptr<_PlaylistEventStru> record(VMsgEngine::dataOf(MsgId::EnginePlaylistEvent, event));
        if (record)
            onPlaylistEvent(*record);
        return;
    }
    if (int(event->type()) != MsgId::EngineMediaEvent)
        return QObject::customEvent(event);
    _PlayEventCode_Stru payload;
    try {
        payload = VMsgEngine::anyData(MsgId::EngineMediaEvent, event);
    } catch (const Any::bad_cast_exception&) {
        return;
    }
    auto* core = static_cast<VEngineObject*>(payload.core);
    {
        QReadLocker locker(&m_lock);
        if (m_cores.find(core) == m_cores.end())
            return;
    }
    // A report about an engine object released since, whose address a new
    // core of this item has taken, is not this core's.
    if (payload.serial != 0 && payload.serial != VCoreRegistry::instance().serialOf(core))
        return;
    // The creator handles the event first and may be deleted by it. The lists below are read
    // afterwards, so they include what its handler changed.
    QPointer<VCoreMediaCreator> self(this);
    onCoreEvent(core, payload.code);
    if (!self)
        return;
    const QList<VCoreMediaUser*> users = usersOfCore(core);
    // Observers come after the users, and only those that answer true to isSplitChildObserver()
    // get the event.
    const QList<VCoreMediaUser*> watchers = observers();
    for (VCoreMediaUser* user : users) {
        // A user may let the core go while an earlier one handles the event.
        if (self && usersOfCore(core).contains(user))
            user->onCoreEvent(core, payload.code);
    }
    for (VCoreMediaUser* observer : watchers)
        if (self && observers().contains(observer) && observer->isSplitChildObserver())
            observer->onCoreEvent(core, payload.code);
}

// ---- user --------------------------------------------------------------------

VCoreMediaUser::~VCoreMediaUser() = default;

VEngineObject* VCoreMediaUser::attachCore(VCoreMediaCreator* creator, VEngineObject* core)
{
    if (!creator)
        return nullptr;
    // Held across the creator's call so that both records change together. The mutex is recursive,
    // so a callback on this thread may enter this user again.
    QMutexLocker locker(&m_coresMutex);
    VEngineObject* held = creator->attachCore(this, core);
    if (held)
        m_heldCores[creator].append(held);
    return held;
}

VEngineObject* VCoreMediaUser::acquireCore(VCoreMediaCreator* creator)
{
    if (!creator)
        return nullptr;
    QMutexLocker locker(&m_coresMutex);
    VEngineObject* core = creator->acquireCore(this);
    if (core)
        m_heldCores[creator].append(core);
    return core;
}

void VCoreMediaUser::connectCreator(VCoreMediaCreator* creator)
{
    QMutexLocker locker(&m_creatorsMutex);
    if (!creator || m_connectedCreators.contains(creator))
        return;
    creator->addObserver(this);
    m_connectedCreators.append(creator);
}

bool VCoreMediaUser::releaseCore(VCoreMediaCreator* creator, VEngineObject* core)
{
    QMutexLocker locker(&m_coresMutex);
    auto it = m_heldCores.find(creator);
    // creator is only dereferenced when cores are held from it; for any other pointer nothing
    // happens and the result is still true.
    if (it != m_heldCores.end()) {
        creator->releaseCore(this, core);
        it->second.removeOne(core);
        // holdsCoresOf() only looks for the key, so an empty list must not stay behind.
        if (it->second.isEmpty())
            m_heldCores.erase(it);
    }
    return true;
}

bool VCoreMediaUser::disconnectCreator(VCoreMediaCreator* creator)
{
    QMutexLocker locker(&m_creatorsMutex);
    if (m_connectedCreators.contains(creator)) {
        creator->removeObserver(this);
        m_connectedCreators.removeOne(creator);
    }
    return true;
}

bool VCoreMediaUser::releaseAllCores()
{
    {
        QMutexLocker locker(&m_coresMutex);
        // Calls the creator directly, since this class's own releaseCore() would erase from the
        // map being walked.
        for (const auto& [creator, cores] : m_heldCores)
            for (VEngineObject* core : cores)
                creator->releaseCore(this, core);
        m_heldCores.clear();
    }
    // Observers go last, so removeObserver() no longer finds cores held by this user and can ask
    // for the deletion of a creator left unused.
    QMutexLocker locker(&m_creatorsMutex);
    for (VCoreMediaCreator* creator : m_connectedCreators)
        creator->removeObserver(this);
    m_connectedCreators.clear();
    return true;
}

bool VCoreMediaUser::holdsCoresOf(VCoreMediaCreator* creator) const
{
    QMutexLocker locker(&m_coresMutex);
    return m_heldCores.find(creator) != m_heldCores.end();
}

QList<VEngineObject*> VCoreMediaUser::heldCores(VCoreMediaCreator* creator) const
{
    QMutexLocker locker(&m_coresMutex);
    auto it = m_heldCores.find(creator);
    return it == m_heldCores.end() ? QList<VEngineObject*>() : it->second;
}

// Empty defaults rather than pure ones: a user overrides just what it needs, and a plain holder
// nothing.
void VCoreMediaUser::onCoreEvent(VEngineObject*, int) {}
void VCoreMediaUser::onInitStateChanged(VCoreMediaCreator*, int) {}
void VCoreMediaUser::onSourceStateChanged(VCoreMediaCreator*, int) {}
void VCoreMediaUser::onMediaSizeChanged(VCoreMediaCreator*, bool) {}
void VCoreMediaUser::onMediaAreaChanged(VCoreMediaCreator*, int, int) {}
void VCoreMediaUser::onMediaRenamed(VCoreMediaCreator*, const QString&) {}
void VCoreMediaUser::reloadCreatorMedia(VCoreMediaCreator*) {}
bool VCoreMediaUser::isSplitChildObserver() const { return false; }

bool waitForCreator(const QPointer<VCoreMediaCreator>& creator, const std::function<bool()>& pred, int timeoutMs)
{
    // Commands arriving while a running command waits here run after it.
    VCMD::VCommandWait commandWait;
    // A time-out of -1 never expires; with 0, pred() is still tested once, because it comes before
    // the deadline check.
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // First in each pass: the events processed below may delete the creator, which pred() may
        // depend on.
        if (!creator)
            return false;
        if (pred())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Keeps the loop from spinning when no events are pending. The deadline is checked once a
        // pass, so a slow event handler can make the wait overrun.
        QThread::msleep(2);
    }
}

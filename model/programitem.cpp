/*
 * Runs one program: its layers of file items, its cue labels, its engine program and the timer
 * that reports its position. Transport calls go to the engine program and, when there is none,
 * change only the program's own state and return 1. While playing, the timer reads the engine's
 * position and posts the stretch covered since the last report; engine statuses come back through
 * customEvent, which wakes the timer and announces the matching play command. setPosition and
 * seekStep work through installed command hooks instead, and do nothing but warn when the ones
 * they need are unset. Layers are shared pointers in a list that m_layerMutex guards, and are
 * destroyed outside that lock.
 */
#include "model/programitem.h"

#include "core/configer.h"
#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/timergrid.h"
#include "media/mediaitembase.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/controlitem.h"
#include "model/engineapi.h"
#include "model/programengine.h"
#include "model/programfileitem.h"
#include "model/programlayeritem.h"
#include "model/rendereffector.h"
#include "model/renderrectmanager.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <QUuid>
#include <QSizeF>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace {

// Function-local, so that start-up initialisers of other files may install hooks.
QMutex& commandsMutex()
{
    static QMutex mutex;
    return mutex;
}

// Hands out the stored set itself, so callers hold commandsMutex while they use it.
VProgramCommands& installedCommands()
{
    static VProgramCommands commands;
    return commands;
}

// Returns a copy made under the lock. The hooks then run with the mutex free, so a hook may itself
// install commands without a deadlock.
VProgramCommands programCommands()
{
    QMutexLocker locker(&commandsMutex());
    return installedCommands();
}

// Programs by their engine program, for addressing the engine's program statuses.
QMutex g_programsMutex;
// The values are plain pointers that keep nothing alive; the destructor therefore removes its
// program from the table before anything else.
QHash<const void*, VProgramItem*> g_programs;

void registerProgram(VEngineProgram* engineProgram, VProgramItem* program)
{
    if (!engineProgram)
        return;
    QMutexLocker locker(&g_programsMutex);
    g_programs.insert(engineProgram, program);
}

void unregisterProgram(VProgramItem* program)
{
    QMutexLocker locker(&g_programsMutex);
    // Searches by value, since a program may stand under more than one engine program. erase()
    // already returns the next iterator, so each branch advances the loop exactly once.
    for (auto it = g_programs.begin(); it != g_programs.end();)
        it = it.value() == program ? g_programs.erase(it) : std::next(it);
}

} // namespace

E_PendingOperation pendingOperationOf(E_PlayCommand command)
{
    switch (command) {
    case PlayCommandPlay:
        return PendingPlay;
    case PlayCommandPause:
        return PendingPause;
    case PlayCommandStop:
        return PendingStop;
    }
    return PendingNone;
}

VProgramCommands programCommandHooks()
{
    return programCommands();
}

// Replaces the whole set: a hook left empty in the new set is no longer installed.
void setProgramCommands(VProgramCommands commands)
{
    QMutexLocker locker(&commandsMutex());
    installedCommands() = std::move(commands);
}

VProgramItem* VProgramItem::byEngineProgram(const void* engineProgram)
{
    // The lock covers the lookup only; the returned program is not kept alive by it.
    QMutexLocker locker(&g_programsMutex);
    return engineProgram ? g_programs.value(engineProgram, nullptr) : nullptr;
}

VProgramItem::VProgramItem(const QString& guid, const QString& name, QObject* parent) : QObject(parent)
{
    setGuid(guid);
    m_info.guid = guid;
    m_info.name = name;
    applyNewProgramDefaults();
    auto* engine = VProgramEngine::current();
    // A missing engine does not stop construction. The program then exists without an engine
    // program, and ensureEngineProgram() can make one later.
    m_engine = engine ? engine->createProgram() : nullptr;
    registerProgram(m_engine, this);
    if (!m_engine) {
        qDebug() << "VProgramManager:创建节目失败";
    } else {
        const bool sync = VConfiger::instance()->getBool(QStringLiteral("ProgramSync"));
        // A non-null m_engine implies a non-null engine, so engine is used here without a further
        // check. The call is made only when the configured mode differs from the one already held.
        if (sync != m_syncMode) {
            engine->setSyncMode(m_engine, sync);
            m_syncMode = sync;
        }
    }
    // On the grid of the main thread's other repeating timers: a settled tick
    // falls in the same wake-up as the once-a-second ones.
    m_tick = new QTimer(this);
    VTimerGrid::attach(m_tick);
    VTimerGrid::setInterval(m_tick, kProgressTickMs);
    connect(m_tick, &QTimer::timeout, this, &VProgramItem::progressTick);
    m_sinceTick = new QElapsedTimer;
    m_sinceTick->start();
    // customEvent handles these three messages; the destructor ends the subscriptions.
    auto* bus = VMsgEngine::instance();
    bus->subscribe(this, MsgId::MediaItemChanged);
    bus->subscribe(this, MsgId::ProgramStatus);
    bus->subscribe(this, MsgId::ProgramProgress);
}

VProgramItem::~VProgramItem()
{
    // First of all, so that byEngineProgram() cannot hand out a program that is being taken apart.
    unregisterProgram(this);
    // A canvas never lists a program that is gone.
    if (m_canvas && VSafeObjectRegistry::instance().isAlive(m_canvas))
        m_canvas->removeProgram(this);
    VMsgEngine::instance()->unsubscribeAll(this);
    invalidate();
    QList<std::shared_ptr<VProgramLayerItem>> layers;
    {
        // The list is emptied under the lock but the layers are destroyed after it, so code run by
        // a layer's destruction may take m_layerMutex without waiting on itself.
        QMutexLocker locker(&m_layerMutex);
        layers.swap(m_layers);
    }
    layers.clear();
    // Comes after the layers, so their teardown still finds the engine program. It also stops
    // m_tick, which is a child object and lives until the QObject destructor; m_sinceTick has no
    // parent and is deleted by hand.
    releaseEngineProgram();
    delete m_sinceTick;
}

void VProgramItem::startProgressTick()
{
    // A running tick keeps its span and its clock; only the pace is restored. Restarting them here
    // would lose the time since the last report.
    if (m_tick->isActive()) {
        // A tick slowed down while the position stood still takes up its pace again.
        if (VTimerGrid::interval(m_tick) != kProgressTickMs)
            VTimerGrid::setInterval(m_tick, kProgressTickMs);
        return;
    }
    // The reports start from where the program stands now (a seek sets it),
    // so a restart never covers the time before a pause or a seek.
    m_previousTick = int(m_position);
    // progressTick measures jumps against this start and the clock that runs from it, so the two
    // are reset together.
    m_spanStart = m_position;
    m_spanClock = 0;
    m_sinceTick->restart();
    // Starts with the interval last set; progressTick goes back to kProgressTickMs once the
    // position moves.
    VTimerGrid::start(m_tick, VTimerGrid::interval(m_tick));
}

bool VProgramItem::isProgressTicking() const { return m_tick->isActive(); }

void VProgramItem::progressTick()
{
    auto* engine = VProgramEngine::current();
    if (!engine || !m_engine)
        return;
    m_position = engine->currentPosition(m_engine);
    // Reports carry the position as int milliseconds, so comparisons are made on the narrowed
    // value too.
    const int position = int(m_position);
    if (position == m_previousTick) {
        // m_sinceTick is restarted only when the position moves, so its elapsed time is how long
        // the position has stood still.
        if (m_sinceTick->elapsed() >= kProgressSettleMs) {
            // Paused and settled: nothing more to report until the program plays again.
            // Playing with the position standing still (nothing in it moves the clock
            // past its end), it looks less often until the position moves again.
            if (!m_playing && m_lastStatus != pellumar::kStatusPlaying)
                m_tick->stop();
            else if (VTimerGrid::interval(m_tick) != kSettledTickMs)
                VTimerGrid::setInterval(m_tick, kSettledTickMs);
        }
        return;
    }
    if (VTimerGrid::interval(m_tick) != kProgressTickMs)
        VTimerGrid::setInterval(m_tick, kProgressTickMs);
    // restart() returns the milliseconds since the last movement and begins the next measurement
    // in one step.
    const int elapsed = int(m_sinceTick->restart());
    m_spanClock += elapsed;
    // Further than the clock could have brought the program since the span
    // began is a jump: the cues passed over do not run, and a new span starts.
    // A busy engine's reports come late and then in a burst, so the bound is
    // the span's clock, not the time since the last report.
    if (m_spanStart + m_spanClock + 100 < position) {
        // With a span begun at 1000 and 500 ms on its clock, positions up to 1600 count as played.
        // A position of 5000 is a jump: if 40 ms have elapsed, the report covers 4960 to 5000 and
        // the new span starts at 5000.
        m_previousTick = position - elapsed;
        m_spanStart = position;
        m_spanClock = 0;
    }
    // The true marks a report from the running clock. setPosition posts the same message with
    // false and a previous time of 0.
    VMsgEngine::instance()->postAny(MsgId::ProgramProgress,
                                    std::tuple<VProgramItem*, bool, int, int>(this, true, m_previousTick, position),
                                    false);
    m_previousTick = position;
}

// Leaves guid and name alone, which the constructor has set just before.
void VProgramItem::applyNewProgramDefaults()
{
    m_info.useFlag = UseFlagOutput;
    m_info.duration = 1;
    m_info.bAutoPlay = false;
    m_info.loop = false;
    m_info.enable = true;
    m_info.volume = 100;
    m_info.alpha = 1.0f;
    m_info.brightness = 0.0f;
    m_info.contrast = 0.0f;
    m_info.saturation = 0.0f;
    m_info.eclosion = -1.0f;
    m_info.spacing = 200.0f;
    m_info.lock = false;
    m_info.isMain = true;
    m_info.insertOffset = 0;
}

// Replaces the record only. The canvas is not looked up again for a changed useFlag; setUseFlag
// does that.
void VProgramItem::setProgramInfo(const st_ProgramInfoStru& info)
{
    m_info = info;
}

void VProgramItem::setUseFlag(int flag)
{
    m_info.useFlag = flag;
    QString name;
    switch (flag) {
    case UseFlagOutput: name = QStringLiteral("OutputCanvas"); break;
    case UseFlagPreedit: name = QStringLiteral("EditCanvas"); break;
    case UseFlagProcessorOutput: name = QStringLiteral("OutputCanvas_R6"); break;
    case UseFlagProcessorPreedit: name = QStringLiteral("EditCanvas_R6"); break;
    default: break;
    }
    // A flag outside the four cases leaves the name empty and so the canvas null, after which
    // createRenderRect makes no rects for this program.
    m_canvas = name.isEmpty() ? nullptr : VCanvasManager::instance()->canvasByName(name);
    if (m_canvas)
        m_canvas->addProgram(this);
}

// ---- engine program ------------------------------------------------------------

bool VProgramItem::ensureEngineProgram()
{
    // Safe to call repeatedly: an existing engine program is kept. False means that there is no
    // engine or that it made no program; registerProgram ignores the null in that case.
    if (m_engine)
        return true;
    auto* engine = VProgramEngine::current();
    m_engine = engine ? engine->createProgram() : nullptr;
    registerProgram(m_engine, this);
    return m_engine != nullptr;
}

void VProgramItem::releaseEngineProgram()
{
    auto* engine = VProgramEngine::current();
    // The tick and the table entry go even when there is no engine to release from, so neither can
    // lead back to this program afterwards.
    m_tick->stop();
    unregisterProgram(this);
    if (!m_engine || !engine)
        return;
    // The program is taken out of the engine while its handle is still held, and the handle is
    // given up last.
    engine->removeProgram(m_engine);
    engine->release(m_engine);
    m_engine = nullptr;
}

bool VProgramItem::isEngineLoaded() const
{
    auto* engine = VProgramEngine::current();
    int loaded = 0;
    // The order matters: loaded is read only after the query has succeeded with a result of 0 or
    // more.
    return m_engine && engine && engine->isLoaded(m_engine, loaded) >= 0 && loaded != 0;
}

qint64 VProgramItem::duration() { return refreshDuration(); }

// The record doubles as a cache: without an engine program the last known duration is returned.
qint64 VProgramItem::refreshDuration()
{
    if (auto* engine = VProgramEngine::current(); engine && m_engine)
        m_info.duration = engine->duration(m_engine);
    return m_info.duration;
}

void VProgramItem::setDuration(qint64 duration)
{
    if (auto* engine = VProgramEngine::current(); engine && m_engine)
        engine->setDuration(m_engine, duration);
    // Stored in either case, so that a program without an engine program still answers with the
    // new duration.
    m_info.duration = duration;
}

// Falls back to the last known position, such as the target of the last seek, when there is no
// engine program to ask.
qint64 VProgramItem::currentPosition()
{
    if (auto* engine = VProgramEngine::current(); engine && m_engine)
        m_position = engine->currentPosition(m_engine);
    return m_position;
}

// Gives 0 for playing, 2 for standing at the start and 1 for standing anywhere else, so a program
// paused at 1500 gives 1. It goes by the last engine status, not by m_playing.
int VProgramItem::playState()
{
    if (m_lastStatus == pellumar::kStatusPlaying)
        return 0;
    return currentPosition() == 0 ? 2 : 1;
}

bool VProgramItem::clearFileItems()
{
    m_tick->stop();
    // Empties the layers but keeps them. The items leave before the engine program is released, so
    // removing them can still reach it; ensureEngineProgram() must run before the program can show
    // anything again.
    clear(false);
    releaseEngineProgram();
    return true;
}

int VProgramItem::addRenderItem(VEngineRenderItem* item)
{
    auto* engine = VProgramEngine::current();
    // Without an engine program the answer is 1, which counts as success like any result of 0 or
    // more.
    return m_engine && engine ? engine->addRenderItem(m_engine, item) : 1;
}

int VProgramItem::deleteRenderItem(VEngineRenderItem* item)
{
    auto* engine = VProgramEngine::current();
    return m_engine && engine ? engine->deleteRenderItem(m_engine, item) : 1;
}

namespace {
// Makes one entry for each item, in the given order, and filters nothing out.
QList<VEngineObject*> mediaOf(const QList<VProgramFileItemBase*>& items)
{
    QList<VEngineObject*> media;
    for (VProgramFileItemBase* item : items)
        media << item->engineMedia();
    return media;
}

// Without an engine program (the engine refused to make one, or has shut
// down) a play operation changes only the program's own state and reports
// success (1): nothing is shown, which the log says.
void noteNoEngineProgram(const VProgramItem* program, const char* operation)
{
    qWarning().noquote() << "VProgramItem:" << program->name() << "has no engine program;" << operation
                         << "changes only its state and shows nothing";
}
} // namespace

int VProgramItem::play(qint64 time)
{
    auto* engine = VProgramEngine::current();
    if (!m_engine || !engine)
        noteNoEngineProgram(this, "play");
    const int result = m_engine && engine ? engine->play(m_engine, time) : 1;
    // Negative results are failures and leave both the playing flag and the tick as they were.
    if (result >= 0) {
        m_playing = true;
        startProgressTick();
    }
    return result;
}

int VProgramItem::playFiles(int flag, const QList<VProgramFileItemBase*>& items, qint64 time)
{
    auto* engine = VProgramEngine::current();
    if (!m_engine || !engine)
        noteNoEngineProgram(this, "play");
    const int result = m_engine && engine ? engine->playFiles(m_engine, time, flag, mediaOf(items)) : 1;
    if (result >= 0) {
        // Playing some of the files marks the whole program as playing, just as play() does.
        m_playing = true;
        startProgressTick();
    }
    return result;
}

int VProgramItem::pause(qint64 time)
{
    auto* engine = VProgramEngine::current();
    const int result = m_engine && engine ? engine->pause(m_engine, time) : 1;
    // The tick is left running. progressTick stops it once the position has stood still for
    // kProgressSettleMs, so a last movement after the pause is still reported.
    if (result >= 0)
        m_playing = false;
    return result;
}

int VProgramItem::pauseFiles(int flag, const QList<VProgramFileItemBase*>& items, qint64 time)
{
    auto* engine = VProgramEngine::current();
    const int result = m_engine && engine ? engine->pauseFiles(m_engine, time, flag, mediaOf(items)) : 1;
    if (result >= 0)
        m_playing = false;
    return result;
}

int VProgramItem::seek(qint64 position, qint64 time)
{
    // Stopped so that the next start takes the target as its origin; otherwise the skipped stretch
    // would be measured as a movement. It starts again with play() or with a playing status.
    m_tick->stop();
    m_seekComplete = false;
    m_position = position;
    auto* engine = VProgramEngine::current();
    if (!m_engine || !engine)
        return 1;
    const int result = engine->seek(m_engine, position, time);
    // A refused seek brings no completion status, so the flag is set back here. After an accepted
    // one, customEvent sets it when kStatusSeekComplete arrives.
    if (result < 0)
        m_seekComplete = true;
    return result;
}

int VProgramItem::seekFiles(qint64 position, const QList<VProgramFileItemBase*>& items, qint64 time)
{
    // With no files to seek, the call becomes a pause of the program at the given time.
    if (items.isEmpty())
        return pause(time);
    auto* engine = VProgramEngine::current();
    if (!m_engine || !engine)
        return 1;
    return engine->seekFiles(m_engine, position, time, mediaOf(items));
}

int VProgramItem::stop(qint64)
{
    auto* engine = VProgramEngine::current();
    // The engine stops at once; the given time is not used.
    const int result = m_engine && engine ? engine->stop(m_engine, 0) : 1;
    // A refused stop changes nothing and announces nothing, so the program still counts as
    // playing.
    if (result < 0)
        return result;
    m_playing = false;
    m_tick->stop();
    VMsgEngine::instance()->postAny(MsgId::ProgramPlayCommand,
                                    std::pair<QString, E_PlayCommand>(guid(), PlayCommandStop), false);
    return result;
}

// ---- layers ------------------------------------------------------------------------

namespace {

// The guid of a loaded cue whose node has none, or one a live object bears
// (a stored program recalled twice): derived from its layer's guid and its
// place among the layer's cues, so that every host loading the same layer
// gives the cue the same guid, and commands find the one meant.
QString derivedCueGuid(const QString& layerGuid, int index)
{
    // A version 5 UUID depends only on its namespace and name, which is what makes the result
    // equal on each host. For index 2 the names tried are ctrl2, ctrl2-1, ctrl2-2 and so on, until
    // no live object bears the guid.
    const QUuid space = QUuid::fromString(layerGuid);
    for (int attempt = 0;; ++attempt) {
        const QString name = attempt == 0 ? QStringLiteral("ctrl%1").arg(index)
                                          : QStringLiteral("ctrl%1-%2").arg(index).arg(attempt);
        const QString guid = QUuid::createUuidV5(space, name).toString();
        if (!VSafeObjectRegistry::instance().find(guid))
            return guid;
    }
}

}  // namespace

VProgramLayerItem* VProgramItem::addLayer(const QString& guid, const QString& name, int index)
{
    auto layer = std::make_shared<VProgramLayerItem>(guid, name, this);
    // With a parent, QObject would delete the layer as well as the shared pointer.
    layer->setParent(nullptr);  // owned through the list
    {
        QMutexLocker locker(&m_layerMutex);
        // -1 and indices past the end append; other negative values go to the front. With three
        // layers, 7 appends and -2 inserts at 0.
        if (index == -1 || index >= m_layers.size())
            m_layers.append(layer);
        else
            m_layers.insert(qMax(0, index), layer);
    }
    // Posted after the lock is released, so a receiver that reads the layer list does not wait on
    // this call.
    VMsgEngine::instance()->postData(MsgId::LayerAdded, layer.get(), false);
    return layer.get();
}

VProgramLayerItem* VProgramItem::addLayerFromPack(const VDataPack& layerPack, int flag)
{
    st_LayerInfoStru record;
    unpackLayerRecord(record, layerPack);
    auto layer = std::make_shared<VProgramLayerItem>(record, this);
    layer->setParent(nullptr);
    {
        QMutexLocker locker(&m_layerMutex);
        m_layers.append(layer);
    }
    // Receivers learn of the layer before its files and cues are loaded, so at this point it may
    // still be empty.
    VMsgEngine::instance()->postData(MsgId::LayerAdded, layer.get(), false);
    int n = 0;
    for (const VDataPack& child : layerPack.children()) {
        if (child.name() != QLatin1String("file"))
            continue;
        // Moved to the place its node has among the file nodes. n also counts nodes that yield no
        // item, so it follows the pack and not the number of items made.
        if (VProgramFileItemBase* item = layer->addFileItem(child, flag))
            layer->moveFileItemTo(item, n);
        ++n;
    }
    int cue = 0;
    // The cues are read in a second pass, after the files, whatever order the nodes have in the
    // pack.
    for (const VDataPack& child : layerPack.children()) {
        if (child.name() != QLatin1String("ctrl"))
            continue;
        const QString stored = child.attribute(QStringLiteral("guid")).toString();
        // Looked up before the control is made, as a control already bearing the stored guid could
        // otherwise be found as its own rival.
        const bool taken = stored.isEmpty() || VSafeObjectRegistry::instance().find(stored);
        VControlItem* control = VControlItem::fromPackage(child);
        if (taken)
            control->setGuid(derivedCueGuid(layer->guid(), cue));
        // Counts cues that keep their stored guid too, so a derived guid depends on the node's
        // place alone.
        ++cue;
        // Set before the message goes out, so that receivers can reach the layer from the cue.
        control->setLayer(layer.get());
        VMsgEngine::instance()->postAny(MsgId::ControlItemAdded, control, false);
    }
    return layer.get();
}

void VProgramItem::removeLayer(VProgramLayerItem* layer)
{
    // Posted while the layer still exists and is still in the list.
    VMsgEngine::instance()->postData(MsgId::LayerRemoved, layer, false);
    const int index = layerIndex(layer);
    // Carries the layer out of the locked block, so that it is not destroyed under m_layerMutex.
    // If the layer is not in this program, held stays empty and nothing is removed.
    std::shared_ptr<VProgramLayerItem> held;
    {
        QMutexLocker locker(&m_layerMutex);
        if (index >= 0 && index < m_layers.size())
            held = m_layers.takeAt(index);
    }
    // Cleared before the list's reference is dropped, so that currentLayer() cannot return a
    // destroyed layer.
    if (m_currentLayer == layer)
        m_currentLayer = nullptr;
    held.reset();
}

void VProgramItem::moveLayer(VProgramLayerItem* layer, int index)
{
    {
        QMutexLocker locker(&m_layerMutex);
        int from = -1;
        for (int i = 0; i < m_layers.size(); ++i)
            if (m_layers.at(i).get() == layer)
                from = i;
        if (from < 0)
            return;
        // The target is clamped to the list: with three layers, 9 becomes 2 and -1 becomes 0.
        m_layers.move(from, qBound(0, index, int(m_layers.size()) - 1));
    }
    auto* engine = VProgramEngine::current();
    // filesBeforeLayer takes m_layerMutex itself, so the lock above must have ended. With layers
    // of 2, 3 and 1 files, moving the third to index 1 gives 2, and its file gets engine index 2.
    const int before = filesBeforeLayer(layer);
    int k = 0;
    for (VProgramFileItemBase* item : layer->fileItems()) {
        if (item->renderRect() && engine && m_engine)
            engine->setRenderItemLayer(m_engine, item->engineRenderItem(), before + k);
        // Items without a render rect use up a number as well, which keeps the indices equal to
        // those of engineIndexOf().
        ++k;
    }
}

VProgramLayerItem* VProgramItem::layerAt(int index) const
{
    QMutexLocker locker(&m_layerMutex);
    return index >= 0 && index < m_layers.size() ? m_layers.at(index).get() : nullptr;
}

int VProgramItem::layerIndex(VProgramLayerItem* layer) const
{
    for (int i = 0; i < m_layers.size(); ++i)
        if (m_layers.at(i).get() == layer)
            return i;
    return -1;
}

QList<VProgramLayerItem*> VProgramItem::layerList() const
{
    // The lock protects the copying. The returned pointers do not keep their layers alive.
    QMutexLocker locker(&m_layerMutex);
    QList<VProgramLayerItem*> layers;
    for (const auto& layer : m_layers)
        layers << layer.get();
    return layers;
}

VProgramLayerItem* VProgramItem::currentLayer() const
{
    if (m_currentLayer)
        return m_currentLayer;
    // The first layer stands in when none is chosen, but m_currentLayer stays null.
    return m_layers.isEmpty() ? nullptr : m_layers.first().get();
}

void VProgramItem::setCurrentLayer(VProgramLayerItem* layer)
{
    // Compares with the stored choice, not with currentLayer(). Choosing the first layer
    // explicitly while none is set therefore still posts the change.
    if (layer == m_currentLayer)
        return;
    m_currentLayer = layer;
    VMsgEngine::instance()->postData(MsgId::CurrentLayerChanged, layer, false);
}

int VProgramItem::filesBeforeLayer(VProgramLayerItem* layer) const
{
    QMutexLocker locker(&m_layerMutex);
    int count = 0;
    for (const auto& l : m_layers) {
        // A layer that is not in the list never ends the loop early, so the result is then the
        // file count of the whole program.
        if (l.get() == layer)
            break;
        count += l->fileItems().size();
    }
    return count;
}

// ---- file items ------------------------------------------------------------------

QList<VProgramFileItemBase*> VProgramItem::fileItems(int mask) const
{
    // A mask of -1 has all bits set and so matches any item whose type is not 0.
    return fileItemsMatching([mask](VProgramFileItemBase* item) { return (item->mediaType() & mask) != 0; });
}

QList<VProgramFileItemBase*> VProgramItem::fileItemsMatching(
    const std::function<bool(VProgramFileItemBase*)>& pred) const
{
    QList<std::shared_ptr<VProgramLayerItem>> layers;
    {
        QMutexLocker locker(&m_layerMutex);
        // Copying the shared pointers keeps the layers alive while pred runs, and lets pred call
        // methods that take m_layerMutex.
        layers = m_layers;
    }
    QList<VProgramFileItemBase*> items;
    for (const auto& layer : layers)
        for (VProgramFileItemBase* item : layer->fileItems())
            if (pred(item))
                items << item;
    return items;
}

int VProgramItem::fileItemCount(int mask) const { return int(fileItems(mask).size()); }

int VProgramItem::engineIndexOf(VProgramFileItemBase* item) const
{
    VProgramLayerItem* layer = item ? item->layer() : nullptr;
    // Null, an item without a layer and an item of another program give 0, the same as the first
    // item.
    if (!layer || layer->program() != this)
        return 0;
    // With layers of 2 and 3 files, the second file of the second layer has index 2 + 1 = 3.
    return filesBeforeLayer(layer) + layer->indexOf(item);
}

VProgramFileItemBase* VProgramItem::findAudibleFileItem(VProgramFileItemBase* except) const
{
    for (VProgramFileItemBase* item : fileItems(-1)) {
        // The cheap tests come first; only an item of a matching kind with its audio on has its
        // render rect looked at.
        if (item == except || !(item->mediaType() & 0x4a3) || !item->isAudioEnabled())
            continue;
        VRenderRectBase* rect = item->renderRect();
        // Items without a rect, or whose rect is leaving in a switch, do not count. The first
        // match in layer order wins.
        if (rect && rect->switchRole() != SwitchLeaves)
            return item;
    }
    return nullptr;
}

VProgramFileItemBase* VProgramItem::fileItemByCloneId(const QString& cloneId) const
{
    for (VProgramFileItemBase* item : fileItems(-1)) {
        VRenderRectBase* rect = item->renderRect();
        // When two items share the clone id and one of them is leaving in a switch, the other is
        // returned.
        if (item->cloneId() == cloneId && rect && rect->switchRole() != SwitchLeaves)
            return item;
    }
    return nullptr;
}

VRenderRectBase* VProgramItem::createRenderRect(VProgramFileItemBase* item, const PointRect& placement, bool enabled)
{
    // The canvas supplies the render target below, so setUseFlag must have found one before rects
    // can be made.
    if (!item || !m_canvas)
        return nullptr;
    const st_ProgramFileStru& record = item->record();
    st_RenderRectInfoStru info;
    // A play list's name is cut to its first 8 characters.
    info.name = record.type == MediaType::PlayList ? record.name.left(8) : record.name;
    info.owner = item;
    info.engineObject = item->engineMedia();
    info.targetObject = m_canvas->renderTarget();
    info.objectKind = 0;
    info.framePlacement = 0;
    info.sourceRect = item->media() ? item->media()->region() : PointRect();
    info.destRect = placement;
    info.switchRole = 0;
    float radians = 0;
    placement.angle(radians);
    float degrees = float(radians * 180.0 / 3.141592653589);
    // Rounding decides: 359.7 rounds to 360 and becomes 0, while 359.4 stays as it is.
    if (std::lround(degrees) >= 360)
        degrees = 0;
    info.rotation = degrees;
    info.frameStyle = VFrameStyle{0xFF00FFFFu, 1, 1, degrees, 3, 1};
    info.frameVisible = true;
    info.playProperty = {};
    info.enabled = enabled;
    info.frameEnabled = false;
    info.ownerKind = m_canvas->name() == QLatin1String("OutputCanvas") ? OwnerOutputFileItem : OwnerEditFileItem;
    // Content size: the media's aspect fitted into the record's size, even-rounded.
    float ratio = record.fAspect;
    fitSizeKeepAspect(record.width, record.height, ratio, info.contentWidth, info.contentHeight);
    info.locked = false;
    VRenderRectBase* rect = nullptr;
    auto* manager = VRenderRectManager::instance();
    if (record.type == MediaType::Audio) {
        rect = manager->createWindowDelegate(info);
        // Sound has no picture: its switches change only the volume.
        for (int key = EffectCut; rect && key <= EffectBlack; ++key)
            if (auto effector = rect->effector(key))
                effector->setPictureEnabled(false);
    } else
        rect = manager->createRenderRect(info);
    // info.playProperty was left empty, so the item's own times are set on the finished rect.
    if (rect)
        rect->setPlayProperty(item->timeInfo());
    return rect;
}

bool VProgramItem::insertFileItem(VProgramLayerItem* layer, VProgramFileItemBase* item, const PointRect& placement,
                                  bool enabled)
{
    VRenderRectBase* rect = createRenderRect(item, placement, enabled);
    // Checked before the layer is touched: without a rect and its engine item, the item does not
    // join the layer.
    if (!rect || !rect->engineItem())
        return false;
    if (auto* api = VEngineApi::current())
        api->removeRenderItem(rect->engineItem());
    // With no engine program this does nothing and returns 1, and the item still joins the layer.
    addRenderItem(item->engineRenderItem());
    return layer->takeFileItem(item);
}

bool VProgramItem::removeFileItemFromEngine(VProgramFileItemBase* item)
{
    if (!item)
        return false;
    if (m_engine)
        deleteRenderItem(item->engineRenderItem());
    // Sound is switched off only when no other item uses the same core, since they would fall
    // silent too. Notification is off meanwhile, so that the removal is not announced as an audio
    // change.
    if (item->usersOfSameCore().isEmpty()) {
        item->setNotifyEnabled(false);
        item->setAudioEnabled(false, true);
        item->setNotifyEnabled(true);
    }
    VProgramLayerItem* layer = item->layer();
    // held keeps the item alive between leaving the layer and being parked. An item without a
    // layer gives false, although its render item has by then been taken from the engine.
    std::shared_ptr<VProgramFileItemBase> held = layer ? layer->takeOut(item) : nullptr;
    if (!held)
        return false;
    item->setLayer(nullptr);
    // Kept until it is placed again or the program manager deletes it.
    parkDetachedFileItem(std::move(held));
    return true;
}

void VProgramItem::clear(bool dropLayers)
{
    const QList<VProgramFileItemBase*> items = fileItems(-1);
    // All items are disabled before the first is removed, so none is still enabled while its
    // neighbours go.
    for (VProgramFileItemBase* item : items)
        item->setEnabled(false);
    for (VProgramFileItemBase* item : items)
        if (VProgramLayerItem* layer = item->layer())
            layer->removeFileItem(item);
    if (dropLayers) {
        QList<std::shared_ptr<VProgramLayerItem>> layers;
        {
            QMutexLocker locker(&m_layerMutex);
            layers.swap(m_layers);
        }
        // The swapped-out layers live until the end of this block, so the current layer is
        // forgotten before they are destroyed.
        m_currentLayer = nullptr;
    }
}

// ---- saving and bus ------------------------------------------------------------

void VProgramItem::saveToPack(VDataPack pack, bool fullSave)
{
    // Brings the record's duration up to date before it is packed.
    if (m_engine)
        refreshDuration();
    pack.setName(QStringLiteral("Program"));
    packProgramRecord(m_info, pack);
    // Written after the record, so in a full save the attribute tells whether the program is
    // playing at this moment.
    if (fullSave)
        pack.setAttribute(QStringLiteral("bAutoPlay"), m_playing);
    VDataPack list;
    list.setName(QStringLiteral("LayerList"));
    for (VProgramLayerItem* layer : layerList()) {
        VDataPack node;
        layer->saveToPack(node, fullSave);
        list.appendChild(node);
    }
    pack.appendChild(list);
}

// ---- labels ------------------------------------------------------------------------

void VProgramItem::addControlItem(VControlItem* item)
{
    // Null and repeated items are ignored. The list holds plain pointers that labelOffset reads,
    // so a control must leave through removeControlItem before it is deleted.
    if (item && !m_labels.contains(item))
        m_labels.append(item);
}

void VProgramItem::removeControlItem(VControlItem* item)
{
    m_labels.removeOne(item);
}

// Returns the first match in list order, or -1 when no label has the name; uniqueName relies on
// the -1.
qint64 VProgramItem::labelOffset(const QString& name) const
{
    for (VControlItem* label : m_labels)
        if (label->name() == name)
            return label->offsetTime();
    return -1;
}

qint64 VProgramItem::labelTime(const QString& name)
{
    // Nearest label of that name to the current position first.
    std::stable_sort(m_labels.begin(), m_labels.end(), [this](VControlItem* a, VControlItem* b) {
        // The sort reorders m_labels itself, so the first match afterwards is the nearest one. At
        // position 5000, equal names at 1000 and 7000 are 4000 and 2000 away, and 7000 is
        // returned; labels equally far away keep their order.
        return std::llabs(a->offsetTime() - m_position) < std::llabs(b->offsetTime() - m_position);
    });
    return labelOffset(name);
}

QString VProgramItem::uniqueName(const QString& base) const
{
    // Counting starts at 1: with Cue1 and Cue2 taken, the base Cue gives Cue3.
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1%2").arg(base).arg(n);
        if (labelOffset(candidate) == -1)
            return candidate;
    }
}

// ---- position ----------------------------------------------------------------------

void VProgramItem::setPosition(qint64 ms)
{
    const VProgramCommands c = programCommands();
    // Both hooks are required up front, so that a program is not paused and then left without its
    // seek.
    if (!c.playPause || !c.seek) {
        qWarning() << "VProgramItem: no play and seek commands installed;" << name() << "stays where it is";
        return;
    }
    if (m_playing)
        c.playPause(this, false, 0);
    qint64 position = std::max<qint64>(ms, 0);
    // The upper bound is applied last, with a freshly read duration. For a duration of 60000,
    // 75000 becomes 60000 and -500 becomes 0.
    position = std::min(position, refreshDuration());
    c.seek(this, position, 0);
    // seek() stops the tick, so the new position is reported from here; the false tells receivers
    // that it was not reached by playing.
    VMsgEngine::instance()->postAny(
        MsgId::ProgramProgress, std::tuple<VProgramItem*, bool, int, int>(this, false, 0, int(position)), false);
}

void VProgramItem::seekStep(qint64 ms)
{
    qDebug() << "seekStep" << ms;
    const QList<VProgramFileItemBase*> playing =
        fileItemsMatching([](VProgramFileItemBase* item) { return item->state() == pellumar::kStatusPlaying; });
    const VProgramCommands c = programCommands();
    if (!c.seekFile) {
        qWarning() << "VProgramItem: no file seek command installed;" << name() << "does not step";
        return;
    }
    // Set only around the refresh, so code run by it can tell a step seek from other operations.
    m_pendingOperation = PendingStepSeek;
    if (c.refreshEditCanvasFiles)
        c.refreshEditCanvasFiles();
    else
        qWarning() << "VProgramItem: no program manager re-applies the edit canvas files for a step seek";
    m_pendingOperation = PendingNone;
    qDebug() << "seekStep is playing " << m_playing << playing.size();
    VCanvasItem* edit = VCanvasManager::instance()->canvasByName(QStringLiteral("EditCanvas"));
    VProgramItem* editCurrent = edit ? edit->currentProgram() : nullptr;
    for (VProgramFileItemBase* item : fileItems(-1)) {
        if (c.detachSharedMedia) {
            bool editShares = false;
            // An item's media is detached from its other users unless one of them belongs to the
            // edit canvas's current program, in which case the sharing stays.
            for (VProgramFileItemBase* other : item->usersOfSameCore())
                editShares = editShares || (editCurrent && other->program() == editCurrent);
            if (!editShares)
                c.detachSharedMedia(item);
        }
        // Each file steps from its own position, and p stays 0 when none is given.
        qint64 p = 0;
        item->currentPosition(p);
        // A step never goes before the start or past the end of the media.
        const qint64 length = item->media() ? item->media()->info().duration : 0;
        qint64 target = std::max<qint64>(0, p + ms);
        // In media 10000 long, a step of 3000 from 9000 ends at 10000, and a step of -12000 ends
        // at 0. A length of 0 is taken as unknown and sets no upper bound.
        if (length > 0)
            target = std::min(target, length);
        c.seekFile(item, target);
    }
    // The waits come only after each file has been told to seek.
    if (c.waitPeersReady) {
        c.waitPeersReady(1, guid(), 5000, 1);
        c.waitPeersReady(1, guid(), 2000, 0);
    }
}

// Sets each item to the value it already has. The repeat is the point: it sends the flag through
// the notices and to the engine again.
void VProgramItem::reapplyAudio()
{
    for (VProgramFileItemBase* item : fileItems(-1))
        item->setAudioEnabled(item->isAudioEnabled(), true);
}

void VProgramItem::customEvent(QEvent* event)
{
    const int id = int(event->type());
    if (id == MsgId::ProgramStatus) {
        int code = 0;
        // An event whose payload has another type is dropped, and the program's status stays as it
        // was.
        try {
            code = VMsgEngine::anyData(MsgId::ProgramStatus, event);
        } catch (const Any::bad_cast_exception&) {
            return;
        }
        m_lastStatus = code;
        if (code == pellumar::kStatusSeekComplete)
            m_seekComplete = true;
        // Playing started another way than play() (a cue, the LAN, the engine itself).
        if (code == pellumar::kStatusPlaying && m_engine)
            startProgressTick();
        // Stays empty for statuses that match no play command, such as a completed seek; those
        // post only ProgramStatusChanged.
        std::optional<E_PlayCommand> command;
        if (code == pellumar::kStatusPaused)
            command = PlayCommandPause;
        else if (code == pellumar::kStatusPlaying)
            command = PlayCommandPlay;
        else if (code == pellumar::kStatusStopped)
            command = PlayCommandStop;
        if (command)
            VMsgEngine::instance()->postAny(MsgId::ProgramPlayCommand,
                                            std::pair<QString, E_PlayCommand>(guid(), *command), false);
        VMsgEngine::instance()->postData(MsgId::ProgramStatusChanged, this, true);
    } else if (id == MsgId::ProgramProgress) {
        std::tuple<VProgramItem*, bool, int, int> progress;
        try {
            progress = VMsgEngine::anyData(MsgId::ProgramProgress, event);
        } catch (const Any::bad_cast_exception&) {
            return;
        }
        // The program subscribes to progress in general, so reports about other programs arrive
        // here and are skipped.
        if (std::get<0>(progress) != this)
            return;
        // With RealMode on only output programs refresh their frames, and with it off only the
        // others do.
        if (isOutputProgram() != VConfiger::instance()->getBool(QStringLiteral("RealMode")))
            return;
        for (VProgramFileItemBase* item : fileItems(-1))
            item->updateFrameVisible();
    } else if (id == MsgId::MediaItemChanged) {
        VMediaItemBase* media = VMsgEngine::dataOf(MsgId::MediaItemChanged, event);
        if (!media)
            return;
        // A changed media hands its name to each item showing it, overwriting the name the item
        // had.
        for (VProgramFileItemBase* item : fileItems(-1))
            if (item->media() == media)
                item->setName(media->name());
    }
}


// The hooks above, in the hook ledger.
namespace {

// The getter asks for the current set on each call, so hooks installed later are seen as well. A
// hook added to VProgramCommands is listed only once it has a line of its own here.
const VHookGroup kModelProgramCommandsHooks(
    "model.programCommands",
    [] { return programCommandHooks(); },
    OST_HOOK(VProgramCommands, playPause),
    OST_HOOK(VProgramCommands, seek),
    OST_HOOK(VProgramCommands, seekFile),
    OST_HOOK(VProgramCommands, detachSharedMedia),
    OST_HOOK(VProgramCommands, refreshEditCanvasFiles),
    OST_HOOK(VProgramCommands, waitPeersReady));

}  // namespace

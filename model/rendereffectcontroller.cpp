/*
 * Runs the timed switch between leaving and entering render rects. Rects are first registered with
 * an action; a start method then sets key frames on their effectors where the effect needs them,
 * and run notes the start time, wakes the engine and arms a timer. Meanwhile applyFrame fills each
 * item's effect block from the elapsed time. When the timer fires, complete resets the effectors,
 * empties the pending map and only then runs the actions and the done callback. The map is guarded
 * by a lock, which is not held while a registered action or the done callback runs.
 */
#include "model/rendereffectcontroller.h"

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/programfileitem.h"
#include "model/renderrect.h"
#include "model/renderrectmanager.h"
#include "model/videoplayerloader.h"
#include "engine/include/pellumar.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

namespace {

qint64 nowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed() + 1;  // never 0: 0 means "no switch"
}

// The quadrilateral collapsed onto an edge or a corner: corners given as
// indices 0 TL, 1 TR, 2 BL, 3 BR of q, written in corner order.
PointRect collapsed(const PointRect& q, int a, int b, int c, int d)
{
    const QPointF corners[4] = {q.topLeft(), q.topRight(), q.bottomLeft(), q.bottomRight()};
    return {corners[a].x(), corners[a].y(), corners[b].x(), corners[b].y(),
            corners[c].x(), corners[c].y(), corners[d].x(), corners[d].y()};
}

// The source and destination a rect slides from (entering) or to (leaving).
bool slidePair(const PointRect& s, const PointRect& d, int direction, bool entering, PointRect& src, PointRect& dst)
{
    enum { TL, TR, BL, BR };
    struct Shape
    {
        int c[4];
    };
    const Shape top{TL, TR, TL, TR}, bottom{BL, BR, BL, BR}, left{TL, TL, BL, BL}, right{TR, TR, BR, BR};
    const Shape ptl{TL, TL, TL, TL}, ptr{TR, TR, TR, TR}, pbl{BL, BL, BL, BL}, pbr{BR, BR, BR, BR};
    // Per direction: entering source, entering destination; leaving takes the opposites.
    const Shape table[8][2] = {{top, bottom}, {bottom, top}, {left, right}, {right, left},
                               {ptl, pbr},    {pbl, ptr},    {ptr, pbl},    {pbr, ptl}};
    if (direction < 0 || direction > 7)
        return false;
    // In direction 0 an entering rect starts with the top line of its source on the bottom edge of
    // its destination, and a leaving one ends with its bottom line on the top edge, so the picture
    // moves up. A direction outside 0 to 7 has left src and dst as they were.
    const Shape& fs = table[direction][entering ? 0 : 1];
    const Shape& fd = table[direction][entering ? 1 : 0];
    src = collapsed(s, fs.c[0], fs.c[1], fs.c[2], fs.c[3]);
    dst = collapsed(d, fd.c[0], fd.c[1], fd.c[2], fd.c[3]);
    return true;
}

}  // namespace

VRenderEffectController* VRenderEffectController::instance()
{
    static VRenderEffectController* controller = [] {
        auto* c = new VRenderEffectController;
        // The first call may come from another thread, while the completion timer runs in the
        // thread this object belongs to.
        if (QCoreApplication::instance())
            c->moveToThread(QCoreApplication::instance()->thread());
        return c;
    }();
    return controller;
}

VRenderEffectController::VRenderEffectController()
{
    VMsgEngine::instance()->subscribe(this, MsgId::RenderRectDestroying);
}

VRenderEffectController::~VRenderEffectController()
{
    VMsgEngine::instance()->unsubscribeAll(this);
}

void VRenderEffectController::addPendingAction(VRenderRectBase* rect, Action action)
{
    if (!rect || !VRenderRectManager::instance()->contains(rect))
        return;
    QWriteLocker locker(&m_lock);
    // The first entry for an engine item wins; a second action for the same item is dropped.
    m_pending.try_emplace(rect->engineItem(), Entry{rect, std::move(action)});
}

void VRenderEffectController::removePendingAction(VRenderRectBase* rect, bool runAction)
{
    if (!rect)
        return;
    Action action;
    {
        QWriteLocker locker(&m_lock);
        auto it = m_pending.find(rect->engineItem());
        if (it == m_pending.end())
            return;
        // Moved out here and run after the lock is released, because an action may call back into
        // the controller and need the same lock.
        if (runAction)
            action = std::move(it->second.action);
        m_pending.erase(it);
        // With the last item gone applyFrame stops playing the effect, but a timer already armed
        // still completes the switch and calls the done callback.
        if (m_pending.empty())
            m_runningType = 0;
    }
    if (action)
        action();
}

bool VRenderEffectController::hasPending() const
{
    QReadLocker locker(&m_lock);
    return !m_pending.empty();
}

void VRenderEffectController::startCut(Action done)
{
    m_done = std::move(done);
    run(EffectCut);
}

void VRenderEffectController::startSwitch(Action done)
{
    const int type = VConfiger::instance()->getInt(QStringLiteral("SwtichEffType"));
    m_done = std::move(done);
    if (type == EffectCut) {
        run(EffectCut);
    } else if (type == EffectFade) {
        // The key frames go in before run starts the clock, and only rects already pending receive
        // them.
        setFadeKeyFrames(EffectFade, VConfiger::instance()->getInt(QStringLiteral("SwitchEffLen")));
        run(EffectFade);
    }
}

void VRenderEffectController::startEffect(Action done)
{
    m_done = std::move(done);
    setFadeKeyFrames(EffectBlack, VConfiger::instance()->getInt(QStringLiteral("SwitchEffLen")));
    run(EffectBlack);
}

void VRenderEffectController::forEachPendingEffector(
    int key, const std::function<void(VRenderRectBase*, VRenderEffectorBase&)>& fn) const
{
    // The read lock is held while fn runs, so fn must not add or remove pending actions, which
    // would wait for the write lock.
    QReadLocker locker(&m_lock);
    for (const auto& [item, entry] : m_pending) {
        VRenderRectBase* rect = entry.rect;
        if (!VRenderRectManager::instance()->contains(rect))
            continue;
        if (auto effector = rect->effector(key))
            fn(rect, *effector);
    }
}

void VRenderEffectController::setFadeKeyFrames(int key, int length)
{
    forEachPendingEffector(key, [length](VRenderRectBase* rect, VRenderEffectorBase& effector) {
        int volume = 100;
        if (auto* file = dynamic_cast<VProgramFileItemBase*>(rect->owner()))
            volume = file->volume();
        // An entering rect goes from the default block to full alpha and its volume, a leaving one
        // the other way; a rect with neither role gets two default blocks.
        VEffectBlock k0, k1;
        if (rect->switchRole() == SwitchEnters) {
            k1.params.alpha = 1.0f;
            k1.volume = volume;
        } else if (rect->switchRole() == SwitchLeaves) {
            k0.params.alpha = 1.0f;
            k0.volume = volume;
        }
        effector.addKeyFrame(0, k0);
        effector.addKeyFrame(length, k1);
    });
}

void VRenderEffectController::startPush(int direction)
{
    setPushKeyFrames(EffectPush, direction, VConfiger::instance()->getInt(QStringLiteral("SwitchEffLen")));
    run(EffectPush);
}

void VRenderEffectController::startCover(int direction)
{
    setPushKeyFrames(EffectCover, direction, VConfiger::instance()->getInt(QStringLiteral("SwitchEffLen")));
    run(EffectCover);
}

void VRenderEffectController::setPushKeyFrames(int key, int direction, int length)
{
    forEachPendingEffector(key, [key, direction, length](VRenderRectBase* rect, VRenderEffectorBase& effector) {
        // Only the difference of the key-frame times counts.
        VEffectBlock k0, k1;
        const PointRect s = rect->sourceRect(), d = rect->destRect();
        if (rect->switchRole() == SwitchEnters) {
            slidePair(s, d, direction, true, k0.source, k0.dest);
            k1.source = s;
            k1.dest = d;
        } else if (rect->switchRole() == SwitchLeaves) {
            k0.source = s;
            k0.dest = d;
            // In a cover the leaving rect has its full area in both key frames and only the
            // entering one moves. Otherwise it collapses onto the side opposite the one the
            // entering rect comes from.
            if (key == EffectCover) {
                k1.source = s;
                k1.dest = d;
            } else {
                slidePair(s, d, direction, false, k1.source, k1.dest);
            }
        }
        effector.addKeyFrame(0, k0);
        effector.addKeyFrame(length, k1);
    });
}

void VRenderEffectController::run(int type)
{
    QList<VRenderRectBase*> leaving;
    {
        QReadLocker locker(&m_lock);
        if (m_pending.empty()) {
            // With nothing to switch the callback runs at once and no timer is armed. The lock is
            // released first so that the callback may register new rects.
            locker.unlock();
            if (const Action done = m_done)
                done();
            return;
        }
        // Only collected here: setFrameVisible is called after the lock is released, and each rect
        // is checked again because it may be gone by then.
        for (const auto& [item, entry] : m_pending)
            if (entry.rect->switchRole() == SwitchLeaves)
                leaving.append(entry.rect);
    }
    m_runningType = type;
    // A cut has no length and completes after the margin alone.
    const int length = type >= EffectFade ? VConfiger::instance()->getInt(QStringLiteral("SwitchEffLen")) : 0;
    for (VRenderRectBase* rect : leaving)
        if (VRenderRectManager::instance()->contains(rect))
            rect->setFrameVisible(false, true);
    m_startTick = nowMs();
    wakeEngine();
    // The timer remembers the number of its run. If run 5 starts before the timer of run 4 fires,
    // that timer finds 5 instead of 4 and does nothing, and the items still pending from both are
    // completed with run 5.
    const int number = ++m_switchNumber;
    m_completionDue = true;
    // A precise timer: a coarse one may fire up to 5% early, which for a long
    // switch is more than the margin and would cut the fade short.
    QTimer::singleShot(length + kCompletionMarginMs, Qt::PreciseTimer, this, [this, number] {
        if (number == m_switchNumber)
            complete();
    });
}

void VRenderEffectController::finishNow()
{
    // Raising the number first makes a waiting timer outdated, so the switch is not completed
    // twice. With no completion due, the stored callback is dropped without being called.
    ++m_switchNumber;
    if (m_completionDue)
        complete();
    m_done = nullptr;
}

void VRenderEffectController::complete()
{
    // Cleared first, so that a finishNow called from an action or the callback does not complete
    // the same switch again.
    m_completionDue = false;
    QList<Action> actions;
    {
        QWriteLocker locker(&m_lock);
        const int type = m_runningType.load();
        for (auto& [item, entry] : m_pending) {
            if (VRenderRectBase* rect = VRenderRectManager::instance()->findRenderRect(item)) {
                if (auto effector = rect->effector(type))
                    effector->reset();
            }
            if (entry.action)
                actions.append(std::move(entry.action));
        }
        m_runningType = 0;
        m_startTick = 0;
        // Emptied before the actions run, so that items they register for the next switch are not
        // lost here.
        m_pending.clear();
    }
    // The items take their resting values on the next tick.
    wakeEngine();
    for (const Action& action : actions)
        action();
    // A copy: the callback may start the next switch and store its own.
    if (const Action done = m_done)
        done();
}

void VRenderEffectController::wakeEngine()
{
    // A running engine that rests while nothing moves asks for the effect blocks again;
    // one not started yet asks when it starts.
    if (VVideoPlayerLoader::exists())
        if (pellumar::IVideoPlayerCOM* player = VVideoPlayerLoader::player())
            player->RequestRedraw();
}

bool VRenderEffectController::applyFrame(VEngineRenderItem* item, qint64 value, void* blockData)
{
    Q_UNUSED(value);
    // While a switch runs, every item's block may change with the time alone.
    const int running = m_runningType.load();
    auto rect = VRenderRectManager::instance()->sharedRenderRect(item);
    if (!rect || !blockData)
        return running != 0;
    auto& block = *static_cast<VEffectBlock*>(blockData);
    // Effectors that are not running are asked for their value at time -1. The running one follows
    // after the loop, so that it has the last word on the block.
    for (int key = EffectCut; key <= EffectBlack; ++key) {
        auto effector = rect->effector(key);
        if (effector && effector->type() != running)
            effector->valueAt(-1, block);
    }
    if (running == 0)
        return false;
    auto effector = rect->effector(running);
    if (!effector)
        return true;
    qint64 elapsed = -1;
    {
        // An item outside the switch keeps -1, while a pending one gets the milliseconds since the
        // start, the same scale as the key-frame times: 300 ms into the switch it is asked for its
        // value at 300.
        QReadLocker locker(&m_lock);
        if (m_pending.count(item))
            elapsed = nowMs() - m_startTick.load();
    }
    effector->valueAt(elapsed, block);
    if (elapsed >= 0) {
        const auto& predicate = effector->enablePredicate();
        if ((predicate && predicate()) || effector->isPictureEnabled())
            rect->setEnabled(true);
    }
    return true;
}

void VRenderEffectController::customEvent(QEvent* event)
{
    if (int(event->type()) != MsgId::RenderRectDestroying)
        return;
    VRenderRectBase* rect = VMsgEngine::dataOf(MsgId::RenderRectDestroying, event);
    if (!rect)
        return;
    QWriteLocker locker(&m_lock);
    // The action is dropped without being run. The rect must still be alive when this event
    // arrives, since its engine item is the key.
    m_pending.erase(rect->engineItem());
    if (m_pending.empty())
        m_runningType = 0;
}

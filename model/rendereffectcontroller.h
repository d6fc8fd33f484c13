#pragma once
// The switch-effect controller: collects the render rects that take part in
// the next program switch with the action to run when it ends, starts the
// switch (cut, fade, black) and fills, on the engine's render thread, the
// effect block of each render item with the values of the running effector.
//
// Completion resets the effectors and takes the pending entries under the
// lock, then runs the actions and the done callback after releasing it, so an
// action may destroy render rects or register new entries.

#include "model/rendereffector.h"

#include <QObject>
#include <QReadWriteLock>

#include <atomic>
#include <functional>
#include <map>

struct VEngineRenderItem;

class VRenderEffectController : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void()>;
    // Extra time after the effect length before a switch completes.
    static constexpr int kCompletionMarginMs = 400;

    static VRenderEffectController* instance();

    void addPendingAction(VRenderRectBase* rect, Action action);
    void removePendingAction(VRenderRectBase* rect, bool run);
    bool hasPending() const;
    bool isRunning() const { return m_runningType.load() != 0; }
    int runningType() const { return m_runningType.load(); }

    void startCut(Action done);
    // Cut or fade by the "SwtichEffType" setting.
    void startSwitch(Action done);
    // Fade to or from black.
    void startEffect(Action done);
    // The entering rects slide in from a direction (0 up, 1 down, 2 left,
    // 3 right, 4..7 the diagonals); with push the leaving ones slide out, with
    // cover they stay. The done callback stored by an earlier start is called.
    void startPush(int direction);
    void startCover(int direction);
    // Ends a running switch at once (its actions and done callback run now,
    // its timer is void) and forgets the stored done callback: the programs
    // it switched between are going away.
    void finishNow();

    // Render thread: fills the block of one item for this frame; true while a
    // switch runs (the blocks change with the time alone).
    bool applyFrame(VEngineRenderItem* item, qint64 value, void* block);

protected:
    void customEvent(QEvent* event) override;

private:
    VRenderEffectController();
    ~VRenderEffectController() override;
    struct Entry
    {
        VRenderRectBase* rect = nullptr;
        Action action;
    };
    // Under the read lock: fn for the effector under key of every pending rect still registered.
    void forEachPendingEffector(int key, const std::function<void(VRenderRectBase*, VRenderEffectorBase&)>& fn) const;
    void setFadeKeyFrames(int key, int length);
    void setPushKeyFrames(int key, int direction, int length);
    void run(int type);
    void complete();
    // A switch started or ended: the engine takes the effect blocks up at once.
    static void wakeEngine();

    std::atomic<int> m_runningType{0};
    std::atomic<qint64> m_startTick{0};
    // Numbers each started switch; a completion timer of an earlier one is void.
    int m_switchNumber = 0;
    bool m_completionDue = false;
    mutable QReadWriteLock m_lock;
    std::map<VEngineRenderItem*, Entry> m_pending;
    Action m_done;
};

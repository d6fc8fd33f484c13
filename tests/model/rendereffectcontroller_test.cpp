// The switch-effect controller with rects of the program's registry against a
// recording engine: a fade's key-frame values at sample times, completion
// times, pending entries and completion actions that destroy rects.
#include "core/configer.h"
#include "model/rendereffectcontroller.h"
#include "model/renderrectmanager.h"
#include "recordingengine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

PointRect axisRect(double l, double t, double r, double b)
{
    return {l, t, r, t, l, b, r, b};
}

class SwitchEffects : public ::testing::Test
{
protected:
    SwitchEffects()
    {
        VConfiger::instance()->setValue("SwtichEffType", 2);
        VConfiger::instance()->setValue("SwitchEffLen", 500);
    }
    ~SwitchEffects() override
    {
        for (VRenderRectBase* r : manager()->renderRectsMatching({}))
            manager()->destroyRenderRect(r);
    }
    static VRenderRectManager* manager() { return VRenderRectManager::instance(); }
    static VRenderEffectController* controller() { return VRenderEffectController::instance(); }

    VRenderRectBase* rect(int role)
    {
        st_RenderRectInfoStru r;
        r.name = "Clip";
        r.engineObject = engine.newFile();
        r.targetObject = target;
        r.sourceRect = axisRect(0, 0, 64, 36);
        r.destRect = axisRect(0, 0, 64, 36);
        VRenderRectBase* made = manager()->createRenderRect(r);
        made->setSwitchRole(role);
        return made;
    }
    // Runs the event loop until the switch is over; the time it took.
    qint64 waitIdle()
    {
        QElapsedTimer t;
        t.start();
        while (controller()->isRunning() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return t.elapsed();
    }

    RecordingEngine engine;
    VEngineObject* target = engine.createRenderTarget();
};

TEST_F(SwitchEffects, StartWithoutPendingRectsOnlyCallsBack)
{
    int done = 0;
    controller()->startSwitch([&] { ++done; });
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(controller()->isRunning());
    VConfiger::instance()->setValue("SwtichEffType", 3);
    controller()->startSwitch([&] { ++done; });
    EXPECT_EQ(done, 1);
}

TEST_F(SwitchEffects, FadeFollowsItsKeyFramesAndCompletesAfterLengthAndMargin)
{
    VConfiger::instance()->setValue("SwitchEffLen", 1000);
    VRenderRectBase* in = rect(SwitchEnters);
    VRenderRectBase* out = rect(SwitchLeaves);
    int actions = 0, done = 0;
    controller()->addPendingAction(in, [&] { ++actions; });
    controller()->addPendingAction(in, [&] { actions += 100; });  // the first registration stays
    controller()->addPendingAction(out, [&] { ++actions; });
    QElapsedTimer clock;
    clock.start();
    controller()->startSwitch([&] { ++done; });
    ASSERT_TRUE(controller()->isRunning());
    EXPECT_EQ(controller()->runningType(), EffectFade);

    // Samples: alpha follows the elapsed time, volume reaches its target at half the length.
    for (qint64 at : {250, 600}) {
        while (clock.elapsed() < at)
            QThread::msleep(1);
        VEffectBlock inBlock, outBlock;
        controller()->applyFrame(in->engineItem(), 0, &inBlock);
        controller()->applyFrame(out->engineItem(), 0, &outBlock);
        const qint64 after = clock.elapsed();
        SCOPED_TRACE(at);
        EXPECT_NEAR(inBlock.params.alpha, at / 1000.0, (after - at + 20) / 1000.0);
        EXPECT_NEAR(outBlock.params.alpha, 1.0 - at / 1000.0, (after - at + 20) / 1000.0);
        const int volume = at >= 500 ? 100 : int(at * 100 * 2 / 1000);
        EXPECT_NEAR(inBlock.volume, volume, (after - at) / 5 + 5);
        EXPECT_NEAR(outBlock.volume, 100 - volume, (after - at) / 5 + 5);
    }
    const qint64 took = waitIdle() + 600;
    EXPECT_GE(clock.elapsed(), 1000 + VRenderEffectController::kCompletionMarginMs);
    EXPECT_LT(took, 3000);
    EXPECT_EQ(actions, 2);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(controller()->hasPending());
    EXPECT_EQ(in->effector(EffectFade)->keyFrameCount(), 0);
}

TEST_F(SwitchEffects, CompletionActionMayDestroyRects)
{
    VRenderRectBase* out = rect(SwitchLeaves);
    VRenderRectBase* other = rect(SwitchEnters);
    int done = 0;
    controller()->addPendingAction(out, [&] { manager()->destroyRenderRect(out); });
    controller()->addPendingAction(other, [&] { manager()->destroyRenderRect(other); });
    QElapsedTimer clock;
    clock.start();
    controller()->startCut([&] { ++done; });
    waitIdle();
    EXPECT_GE(clock.elapsed(), VRenderEffectController::kCompletionMarginMs);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(manager()->count(), 0);
}

TEST_F(SwitchEffects, DestroyingTheOnlyPendingRectEndsTheSwitch)
{
    VRenderRectBase* in = rect(SwitchEnters);
    int done = 0;
    controller()->addPendingAction(in, [] {});
    controller()->startSwitch([&] { ++done; });
    ASSERT_TRUE(controller()->isRunning());
    manager()->destroyRenderRect(in);
    EXPECT_FALSE(controller()->isRunning());
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(done, 1);
}

}  // namespace

namespace {

TEST_F(SwitchEffects, PushSlidesInFromItsDirectionAndKeepsTheStoredCallback)
{
    int done = 0;
    controller()->startCut([&] { ++done; });  // stores the callback, nothing pending
    ASSERT_EQ(done, 1);
    VRenderRectBase* in = rect(SwitchEnters);
    VRenderRectBase* out = rect(SwitchLeaves);
    VRenderRectBase* lost = rect(SwitchEnters);
    controller()->addPendingAction(in, {});
    controller()->addPendingAction(out, {});
    controller()->startPush(2);  // left: in from the right edge, out to the left edge
    ASSERT_EQ(controller()->runningType(), EffectPush);
    VEffectBlock inBlock, outBlock;
    controller()->applyFrame(in->engineItem(), 0, &inBlock);
    controller()->applyFrame(out->engineItem(), 0, &outBlock);
    // At the start: the entering source is collapsed onto the left edge of S,
    // its destination onto the right edge of D; the leaving one is whole.
    EXPECT_NEAR(inBlock.source.rtx, 0, 3);
    EXPECT_NEAR(inBlock.dest.ltx, 64, 3);
    EXPECT_NEAR(outBlock.dest.rtx, 64, 3);
    waitIdle();
    EXPECT_EQ(done, 2);

    // Direction 9 starts the entering rect from all-zero quadrilaterals.
    controller()->addPendingAction(lost, {});
    controller()->startCover(9);
    VEffectBlock lostBlock;
    lostBlock.dest = axisRect(1, 1, 1, 1);
    controller()->applyFrame(lost->engineItem(), 0, &lostBlock);
    EXPECT_NEAR(lostBlock.dest.rbx, 0, 3);
    waitIdle();
    EXPECT_EQ(done, 3);
}

}  // namespace

namespace {

// Closing a project while its switch still fades: the switch ends at once,
// and its timer does nothing when it fires in whatever is open by then.
TEST_F(SwitchEffects, FinishNowEndsTheSwitchOnceAndItsTimerIsVoid)
{
    VConfiger::instance()->setValue("SwitchEffLen", 100);
    VRenderRectBase* in = rect(SwitchEnters);
    int actions = 0, done = 0;
    controller()->addPendingAction(in, [&] { ++actions; });
    controller()->startSwitch([&] { ++done; });
    ASSERT_TRUE(controller()->isRunning());
    controller()->finishNow();
    EXPECT_FALSE(controller()->isRunning());
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(done, 1);

    // The next switch of the same length: the void timer fires first and
    // neither calls the first switch again nor ends the next one early.
    VRenderRectBase* next = rect(SwitchEnters);
    int nextDone = 0;
    controller()->addPendingAction(next, {});
    controller()->startSwitch([&] { ++nextDone; });
    QElapsedTimer clock;
    clock.start();
    while (!nextDone && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_GE(clock.elapsed(), 100 + VRenderEffectController::kCompletionMarginMs - 50);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(nextDone, 1);
    EXPECT_FALSE(controller()->isRunning());

    // Nothing running: the stored callback is forgotten, not called.
    controller()->finishNow();
    EXPECT_EQ(nextDone, 1);
}

}  // namespace

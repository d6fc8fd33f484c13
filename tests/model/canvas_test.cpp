// Canvases and the canvas manager against a recording engine.
#include "core/busrecorder.h"
#include "core/msgids.h"
#include "core/registrations/fixedids.h"
#include "model/canvasmanager.h"
#include "model/programitem.h"
#include "recordingengine.h"

#include <gtest/gtest.h>

#include <future>

namespace {

// The engine is declared first, so it is there when the manager is built and outlives it; canvases
// call the engine to give back their render targets when they go.
class Canvases : public ::testing::Test
{
protected:
    RecordingEngine engine;
    VCanvasManager manager;
};

}  // namespace

TEST_F(Canvases, StartCreatesAllFourFixedCanvasesWithoutPictures)
{
    BusRecorder bus({MsgId::CanvasCreated});
    manager.createStartCanvases();

    // Names and guids are spelled out instead of taken from the constants, so a change to one of
    // these fixed ids fails here.
    const struct
    {
        QString name, guid;
    } expected[] = {{"OutputCanvas", "{FCEC0580-50F0-42C2-8D29-84658E497CC3}"},
                    {"EditCanvas", "{B229D2B7-4EFC-45AF-A555-64658CA973B9}"},
                    {"OutputCanvas_R6", "{12F84CE2-BF24-49B7-8359-EB342CF9F2D2}"},
                    {"EditCanvas_R6", "{D9633B9E-121E-4306-9A71-11A9117C0376}"}};
    ASSERT_EQ(manager.canvases().size(), 4);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name.toStdString());
        VCanvasItem* c = manager.canvasByName(e.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->guid(), e.guid);
        EXPECT_EQ(VSafeObjectRegistry::instance().find(e.guid), c);
        EXPECT_EQ(c->width(), 49920u);
        EXPECT_EQ(c->height(), 27904u);
        EXPECT_EQ(manager.canvasByTarget(c->renderTarget()), c);
    }
    // Four canvases were made, and the output canvas is the current one; creating the others after
    // it did not move that.
    EXPECT_EQ(manager.currentCanvas(), manager.canvasByName("OutputCanvas"));

    // Each canvas: target bound as a canvas of the largest size, named, then the background.
    EXPECT_EQ(engine.calls.mid(0, 7),
              (QStringList{"createRenderTarget()->target1", "targetBindCanvas(target1)",
                           "targetSetCanvasSize(target1,49920,27904)", "targetSetName(target1,OutputCanvas)",
                           "targetSetBackColor(target1,181c25)", "targetSetName(target1,OutputCanvas)",
                           "createRenderTarget()->target2"}));
    EXPECT_EQ(engine.callsStartingWith("targetSetBackColor").size(), 4);

    // Only the output and edit canvases are announced, once each.
    QList<VCanvasItem*> announced;
    for (const auto& p : bus.posts)
        announced << p.value.cast<VCanvasItem*>();
    // The list is compared in order: the output canvas is announced before the edit canvas, and
    // the two _R6 canvases do not appear.
    EXPECT_EQ(announced, (QList<VCanvasItem*>{manager.canvasByName("OutputCanvas"), manager.canvasByName("EditCanvas")}));

    manager.createStartCanvases();
    EXPECT_EQ(manager.canvases().size(), 4);
    EXPECT_EQ(bus.posts.size(), 2) << "an existing name returns the existing canvas";
}

TEST_F(Canvases, ReceiversOfCanvasAnnouncementsMayLookCanvasesUp)
{
    // Calls back into the manager from inside the announcement, which would block if the manager
    // still held its lock at that point.
    struct LookUp : QObject
    {
        VCanvasManager* manager = nullptr;
        QList<VCanvasItem*> seen;
        // Starts at a value no list can have, so the 1 expected below also proves that a change of
        // the current canvas was announced.
        int canvasCount = -1;
        void customEvent(QEvent* e) override
        {
            if (int(e->type()) == MsgId::CanvasCreated)
                seen << manager->canvasByName(QStringLiteral("EditCanvas"));
            else
                canvasCount = manager->canvases().size();
        }
    } receiver;
    receiver.manager = &manager;
    VMsgEngine::instance()->subscribe(&receiver, MsgId::CanvasCreated);
    VMsgEngine::instance()->subscribe(&receiver, MsgId::CurrentCanvasChanged);

    // Run on another thread so that a lock held across the announcement would show as a time-out.
    auto done = std::async(std::launch::async, [&] {
        // The edit canvas is used because its creation is announced, which a canvas of any other
        // name need not be. Clearing the current canvas then brings the second kind of message.
        manager.createCanvas(kEditCanvasGuid, kEditCanvasName, 1920, 1080);
        manager.setCurrentCanvas(nullptr);
    });
    const bool finished = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Comes before the assertion, which may leave the test early; the receiver must not stay
    // subscribed once it is gone.
    VMsgEngine::instance()->unsubscribeAll(&receiver);
    ASSERT_TRUE(finished) << "a canvas lock was held while announcing";
    // This thread ran no events while waiting, so the message was handled inside the announcing
    // call, just where a held lock would matter.
    ASSERT_EQ(receiver.seen.size(), 1);
    EXPECT_EQ(receiver.seen.first(), manager.canvasByName(kEditCanvasName));
    EXPECT_EQ(receiver.canvasCount, 1);
}

TEST_F(Canvases, CurrentCanvasIsAnnouncedOnlyWhenItChanges)
{
    VCanvasItem* a = manager.createCanvas(VSafeObjectRegistry::createGuid(), "A", 100, 100);
    VCanvasItem* b = manager.createCanvas(VSafeObjectRegistry::createGuid(), "B", 100, 100);
    BusRecorder bus({MsgId::CurrentCanvasChanged});
    // The first canvas made becomes current by itself, and the second does not replace it. The
    // recorder starts after both, so it counts only the explicit changes below.
    EXPECT_EQ(manager.currentCanvas(), a);
    manager.setCurrentCanvas(a);
    EXPECT_TRUE(bus.posts.isEmpty());
    manager.setCurrentCanvas(b);
    EXPECT_EQ(bus.posts.size(), 1);
    EXPECT_EQ(manager.currentCanvas(), b);
}

TEST_F(Canvases, ProgramListAndCurrentProgram)
{
    VCanvasItem* canvas = manager.createCanvas(VSafeObjectRegistry::createGuid(), "C", 1920, 1080);
    VProgramItem first(VSafeObjectRegistry::createGuid());
    VProgramItem second(VSafeObjectRegistry::createGuid());
    VProgramItem stranger(VSafeObjectRegistry::createGuid());
    BusRecorder bus({MsgId::CurrentProgramChanged});

    canvas->addProgram(&first);
    // Adding a program also makes it current. The repeat neither lists it twice nor announces a
    // change, so the count of posts stays at one.
    canvas->addProgram(&first);
    EXPECT_EQ(canvas->programs(), QList<VProgramItem*>{&first});
    EXPECT_EQ(bus.posts.size(), 1) << "a second add announces nothing";
    EXPECT_EQ(bus.posts.first().value.cast<VCanvasItem*>(), canvas);
    canvas->addProgram(&second);
    EXPECT_EQ(canvas->currentProgram(), &second);

    // Only a program in the canvas's list can become current: the call leaves the second program
    // in place and the posts at two.
    canvas->setCurrentProgram(&stranger);
    EXPECT_EQ(canvas->currentProgram(), &second);
    EXPECT_EQ(bus.posts.size(), 2);

    // A program that no longer lives is not added.
    VProgramItem gone(VSafeObjectRegistry::createGuid());
    // The object still exists here but no longer counts as living, and addProgram() goes by that.
    gone.invalidate();
    canvas->addProgram(&gone);
    EXPECT_EQ(canvas->programs().size(), 2);

    // Removing the current program clears the current program, then drops it.
    bus.posts.clear();
    // Notes how long the program list is at the moment of the announcement. The 2 expected below
    // means the program going away is still listed while receivers hear that it is no longer
    // current.
    struct CurrentWhenAnnounced : QObject
    {
        VCanvasItem* canvas = nullptr;
        QList<int> listed;
        void customEvent(QEvent*) override { listed << canvas->programs().size(); }
    } probe;
    probe.canvas = canvas;
    VMsgEngine::instance()->subscribe(&probe, MsgId::CurrentProgramChanged);
    // The canvas learns of the removal from the bus, not from a direct call, and has dealt with it
    // before postAny() returns; the probe is unsubscribed right after.
    VMsgEngine::instance()->postAny(MsgId::ProgramRemoving, &second, false);
    VMsgEngine::instance()->unsubscribeAll(&probe);
    EXPECT_EQ(probe.listed, QList<int>{2});
    EXPECT_EQ(canvas->currentProgram(), nullptr);
    EXPECT_EQ(canvas->programs(), QList<VProgramItem*>{&first});
    EXPECT_EQ(bus.posts.size(), 1);

    // A program the canvas does not list changes nothing, neither the list nor the number of
    // announcements.
    VMsgEngine::instance()->postAny(MsgId::ProgramRemoving, &stranger, false);
    EXPECT_EQ(canvas->programs(), QList<VProgramItem*>{&first});
    EXPECT_EQ(bus.posts.size(), 1);
}

TEST_F(Canvases, WithoutARenderTargetTheCanvasKeepsItsDefaults)
{
    // From here the engine hands out no render target, and the calls made so far are dropped so
    // that only the canvas's own are seen.
    engine.createTargets = false;
    engine.clearCalls();
    {
        VCanvasItem canvas(VSafeObjectRegistry::createGuid(), 640, 480);
        canvas.setName("Named");
        canvas.setBackColor(Qt::red);
        EXPECT_EQ(canvas.name(), "Canvas");
        EXPECT_EQ(canvas.renderTarget(), nullptr);
    }
    // Compared after the block, so the destructor is covered too: without a target neither the
    // setters nor the destruction call the engine.
    EXPECT_EQ(engine.calls, QStringList{"createRenderTarget()"});
}

TEST_F(Canvases, DestructionRemovesAndReleasesTheTarget)
{
    // The outcome of the removal makes no difference: the target is released even when the engine
    // reports that removing it failed.
    for (bool removeWorks : {true, false}) {
        SCOPED_TRACE(removeWorks);
        engine.removeTargetResult = removeWorks;
        const QString guid = VSafeObjectRegistry::createGuid();
        VEngineObject* target = nullptr;
        {
            VCanvasItem canvas(guid, 640, 480);
            target = canvas.renderTarget();
            EXPECT_TRUE(VSafeObjectRegistry::instance().contains(guid));
            // Drops the calls of the creation, so what is left afterwards comes from the
            // destructor alone.
            engine.clearCalls();
        }
        const QString name = engine.nameOf(target);
        // The order matters: the target is taken out of the engine first and its reference given
        // up last.
        EXPECT_EQ(engine.calls, (QStringList{"removeRenderTarget(" + name + ")", "release(" + name + ")"}));
        EXPECT_FALSE(VSafeObjectRegistry::instance().contains(guid));
    }
}

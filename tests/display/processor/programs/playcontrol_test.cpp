// Play, pause and stop of processor programs as the stand-in processor sees
// them, with the processor commands on and held back, and the canvas copy
// that holds them back while it builds its programs.
#include "tests/display/processor/programs/processorfixture.h"

#include "model/programlayeritem.h"

#include <QPointer>

using namespace processortest;

namespace {

// Collects the play commands programs announce (1261).
struct PlayCommands : QObject
{
    // Subscribes for as long as the object lives; the destructor unsubscribes, so the bus keeps no
    // receiver that is gone.
    PlayCommands() { VMsgEngine::instance()->subscribe(this, MsgId::ProgramPlayCommand); }
    ~PlayCommands() override { VMsgEngine::instance()->unsubscribeAll(this); }
    void customEvent(QEvent* e) override
    {
        // anyData throws when the event does not carry the expected type. Such an event is
        // skipped, and the test goes on.
        try {
            seen << VMsgEngine::anyData(MsgId::ProgramPlayCommand, e).second;
        } catch (const Any::bad_cast_exception&) {
        }
    }
    QList<E_PlayCommand> seen;
};

}  // namespace

TEST_F(ProcessorPrograms, PlayPauseAndStopSendTheProcessorsPlayState)
{
    R6ProgramItem* program = processorProgram(4);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->processorControl());
    ASSERT_NE(place(input(0, 0), program->layerAt(0), axisRect(0, 0, 100, 100)), nullptr);
    VEngineApi* api = VEngineApi::current();
    PlayCommands announced;

    const struct {
        const char* what;
        std::function<int()> run;
        int state;
        bool playing;
    } cases[] = {
        {"play", [&] { return program->play(api->alignedTime(1)); }, 0, true},
        {"pause", [&] { return program->pause(api->alignedTime(1)); }, 1, false},
        {"play again", [&] { return program->play(api->alignedTime(1)); }, 0, true},
        {"stop", [&] { return program->stop(api->alignedTime(1)); }, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted before the command runs, so the wait below needs one more play-state command
        // than before and an earlier one cannot satisfy it. The state is read only after that
        // wait.
        const int sets = setCount(9);
        EXPECT_GE(c.run(), 0);
        ASSERT_TRUE(sim_.waitFor(0xAA, 9, 10000, sets + 1));
        EXPECT_EQ(sim_.state().playState, c.state);
        EXPECT_EQ(program->isPlaying(), c.playing);
    }
    // Stopping paused the engine program: no stop was announced.
    drain();
    EXPECT_FALSE(announced.seen.contains(PlayCommandStop));
}

// The engine program must still play, pause and stop while the count of play-state commands stays
// the same.
TEST_F(ProcessorPrograms, WithProcessorControlClearedOnlyTheEnginePlays)
{
    R6ProgramItem* program = processorProgram(8);
    ASSERT_NE(program, nullptr);
    program->setProcessorControl(false);
    VEngineApi* api = VEngineApi::current();
    const int sets = setCount(9);
    EXPECT_GE(program->play(api->alignedTime(1)), 0);
    EXPECT_TRUE(program->isPlaying());
    EXPECT_GE(program->pause(api->alignedTime(1)), 0);
    EXPECT_GE(program->stop(api->alignedTime(1)), 0);
    EXPECT_FALSE(program->isPlaying());
    // The query sent here travels behind all earlier commands, so an unchanged count afterwards
    // means that nothing was sent, not that it is still on its way.
    ASSERT_TRUE(settle());
    EXPECT_EQ(setCount(9), sets);

    // Items placed meanwhile get no window; the processor binding sends them all later.
    ASSERT_NE(place(input(1, 1), program->layerAt(0), axisRect(0, 0, 50, 50)), nullptr);
    EXPECT_EQ(processor()->GetWindowCount(1), 0);
    program->setProcessorControl(true);
    program->sendAllWindows();
    EXPECT_TRUE(windowsArrive(1, {window(0, 0, 50, 50, 1, 1, 0)}));
}

TEST_F(ProcessorPrograms, CanvasCopyHoldsTheProcessorCommandsBackUntilItsProgramIsBuilt)
{
    VCanvasItem* output = VCanvasManager::instance()->canvasByName(kOutputCanvasR6Name);
    VCanvasItem* edit = VCanvasManager::instance()->canvasByName(kEditCanvasR6Name);
    ASSERT_TRUE(output && edit);
    R6ProgramItem* source = processorProgram(4);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(place(input(1, 0), source->layerAt(0), axisRect(0, 0, 200, 100)), nullptr);
    ASSERT_TRUE(windowsArrive(0, {window(0, 0, 200, 100, 1, 0, 0)}));
    ASSERT_TRUE(settle());
    // Both baselines are taken once the source's window has arrived and the link is quiet, so a
    // later difference can come only from the copy.
    const int plays = setCount(9);
    const int edits = processor()->GetWindowCount(1);

    // The guid is chosen beforehand and paired with the source's guid, which lets the test find
    // the copy in the registry afterwards.
    const QString copyGuid = VSafeObjectRegistry::createGuid();
    ASSERT_TRUE(output->copyContentTo({{source->guid(), copyGuid}}, edit, true));
    auto* copy = VSafeObjectRegistry::instance().findAs<R6ProgramItem>(copyGuid);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->canvas(), edit);
    EXPECT_EQ(copy->fileItems(-1).size(), 1);
    EXPECT_TRUE(copy->processorControl()) << "the copy takes up its processor commands once built";
    // The copy was paused and given its items without a word to the processor.
    EXPECT_EQ(processor()->GetWindowCount(1), edits);
    // The window count above is read at once, but a play-state command could still be under way,
    // hence the wait before comparing.
    ASSERT_TRUE(settle());
    EXPECT_EQ(setCount(9), plays);
}

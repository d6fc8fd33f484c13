// Cue and canvas commands applied on host A and replayed on host B leave both
// hosts' models alike; a cue crossed on host A moves host B's program as well.

#include "commandfixture.h"
#include "modeldump.h"
#include "twohostfixture.h"

#include "commands/canvascommands.h"
#include "commands/controlcommands.h"
#include "commands/programcommands.h"
#include "model/controlitem.h"
#include "model/programmanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <tuple>

using namespace CmdImpl;

namespace {

// Drives commands through this host's models and holds the peer's models against them as text.
// sharedProgram makes one program on both hosts under the same guids, so that a replayed command
// finds its target there; after each command settledDumps polls until the two dumps agree. The
// second test feeds progress messages to the output program instead and compares the engine calls
// recorded on each side.
class CanvasControlTwoHosts : public TwoHostCommandTest
{
protected:
    void TearDown() override
    {
        // Programs from sharedProgram are made by the program manager and not entered in
        // m_programs, so the removal loop in CommandTest does not reach them.
        VProgramManager::instance()->clearAll();
        TwoHostCommandTest::TearDown();
    }

    // The same managed program on both hosts: use flag 1 output, 2 edit.
    VProgramItem* sharedProgram(int useFlag, int layers)
    {
        const QString guid = VSafeObjectRegistry::createGuid();
        QStringList layerGuids;
        for (int n = 0; n < layers; ++n)
            layerGuids << VSafeObjectRegistry::createGuid();
        const QString name = "P" + QString::number(useFlag);
        // Creation here is no command and so is not replayed; the peer is told directly, with the
        // guids made above.
        m_link.call("program.createManaged",
                    {{"guid", guid}, {"useFlag", useFlag}, {"name", name}, {"layers", layerGuids}});
        return VProgramManager::instance()->createProgram(
            VProgramManager::buildProgramPack(guid, useFlag, name, layerGuids), true);
    }

    // Both dumps, once they agree or after a while (a switch ends on its own time).
    std::pair<QString, QString> settledDumps()
    {
        // No show-level setting is changed by these commands.
        const QStringList settings;
        QElapsedTimer waited;
        waited.start();
        QString mine, peer;
        // Polls about every 20 ms for up to 10 s. On a timeout the last, differing pair is
        // returned, so the caller's comparison fails with both texts shown.
        do {
            // This thread is the one waiting, so its own queued work has to be run here or the
            // local model could not settle.
            QCoreApplication::processEvents();
            // The programs: the media library of this process holds what other tests added.
            auto programs = [](const QString& dump) { return dump.left(dump.indexOf("<Medialibs")); };
            // A dump without the media library tag is kept whole, since indexOf then gives -1 and
            // left(-1) returns the entire string.
            mine = programs(modelDump(settings));
            peer = programs(m_link.call("model.dump", {{"settings", settings}}).value("dump").toString());
            if (mine == peer)
                break;
            QThread::msleep(20);
        } while (waited.elapsed() < 10000);
        return {mine, peer};
    }

    // Null for a missing layer as well as for an index past the last cue.
    static VControlItem* cueOn(VProgramLayerItem* layer, int index)
    {
        return layer ? layer->controlItems().value(index) : nullptr;
    }
};

}  // namespace

TEST_F(CanvasControlTwoHosts, EachCommandAppliedOnOneHostAndReplayedOnThePeerLeavesBothModelsAlike)
{
    VProgramItem* edit = sharedProgram(2, 2);
    VProgramItem* output = sharedProgram(1, 1);
    ASSERT_TRUE(edit && output);
    // Looked up anew at each use, because rows that copy or clear a canvas may replace its
    // programs.
    auto editLayer = [this](int n) {
        VProgramItem* p = m_edit->programs().value(0);
        return p ? p->layerAt(n) : nullptr;
    };
    auto run = [](VCMD::CommandPtr command) { VCMD::runCommand(command); };

    struct Row
    {
        const char* what;
        int type;
        std::function<void()> apply;
    };
    // The rows run in order on one model and build on each other. The label goes to layer 0 and
    // the jump to layer 1; the move leaves two cues on layer 0, and the removal leaves one. The
    // changed cue uses its plain setter, which has to lead to a forwarded command by itself.
    const QList<Row> rows = {
        {"add a label", Control::Add::Type, [&] { run(std::make_shared<Control::Add>(editLayer(0), ControlLabel, 400)); }},
        {"add a jump", Control::Add::Type, [&] { run(std::make_shared<Control::Add>(editLayer(1), ControlJump, 900)); }},
        {"change a cue", Control::ChangeControl::Type, [&] { cueOn(editLayer(1), 0)->setJumpLabel("Label1"); }},
        {"move a cue", Control::ChangeLayer::Type,
         [&] { run(std::make_shared<Control::ChangeLayer>(cueOn(editLayer(1), 0), editLayer(0))); }},
        {"remove a cue", Control::Remove::Type, [&] { run(std::make_shared<Control::Remove>(cueOn(editLayer(0), 0))); }},
        {"copy the output to editing", Canvas::CopyOutputToPreedit::Type,
         [&] {
             // The output needs a cue of its own first, so that the copy has something to carry
             // over.
             run(std::make_shared<Control::Add>(output->layerAt(0), ControlPause, 250));
             run(std::make_shared<Canvas::CopyOutputToPreedit>(m_output));
         }},
        {"output the edit canvas", Canvas::PreeditOutput::Type,
         [&] { run(std::make_shared<Canvas::PreeditOutput>(300, 1)); }},
        {"clear the edit canvas", Canvas::ClearCanvas::Type,
         [&] { run(std::make_shared<Canvas::ClearCanvas>(m_edit)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Only types forwarded after this point count for the row; otherwise the second add would
        // pass on the first one's entry.
        const int before = m_link.forwardedTypes().size();
        row.apply();
        EXPECT_TRUE(m_link.forwardedTypes().mid(before).contains(row.type));
        const auto [mine, peer] = settledDumps();
        EXPECT_EQ(peer, mine);
    }
    // The rows changed what the dumps hold: a cue on the output, none left on the edit canvas.
    EXPECT_EQ(m_edit->programs().size(), 1);
    EXPECT_TRUE(editLayer(0)->controlItems().isEmpty());
    EXPECT_EQ(m_output->programs().value(0)->layerAt(0)->controlItems().size(), 1);
}

TEST_F(CanvasControlTwoHosts, ACueCrossedOnOneHostActsOnThePeersProgramToo)
{
    VProgramItem* output = sharedProgram(1, 1);
    ASSERT_NE(output, nullptr);
    // The length is set on both hosts, so that the cues up to 1500 and the jump target 3000 lie
    // within the program on each.
    m_engine.program(output->engineProgram())->duration = 20000;
    ASSERT_TRUE(m_link.call("program.setDuration", {{"guid", output->guid()}, {"ms", 20000}}).value("ok").toBool());
    VProgramLayerItem* layer = output->layerAt(0);
    auto add = [&](int type, int offset) {
        auto command = std::make_shared<Control::Add>(layer, type, offset);
        VCMD::runCommand(command);
        return VSafeObjectRegistry::instance().findAs<VControlItem>(command->controlGuid());
    };
    VControlItem* jump = add(ControlJump, 500);
    ASSERT_TRUE(jump && add(ControlPause, 1000) && add(ControlStop, 1500));
    jump->setJumpTime(3000);
    auto peerCalls = [&] {
        return m_link.call("program.state", {{"guid", output->guid()}}).value("engineCalls").toStringList();
    };
    // Calls the peer recorded during the setup are left out by counting from here.
    const int before = peerCalls().size();

    // The aligned time two frames ahead is 1080 on this host's recording engine.
    struct Step
    {
        const char* what;
        int previous;
        int current;
        QStringList calls;
    };
    // Each step spans exactly one cue: 480 to 520 crosses the jump at 500, 990 to 1010 the pause
    // at 1000, and 1490 to 1510 the stop at 1500.
    const QList<Step> steps{
        {"the jump, with play", 480, 520, {"seek(3000,0)", "play(1080)"}},
        {"the pause", 990, 1010, {"pause(1080)"}},
        {"the stop", 1490, 1510, {"stop(0)"}},
    };
    QStringList expected;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Stands in for playback: the message reports the old and new position, and the cue's
        // engine calls must be recorded by the time postAny returns.
        VMsgEngine::instance()->postAny(
            MsgId::ProgramProgress,
            std::tuple<VProgramItem*, bool, int, int>(output, true, step.previous, step.current), false);
        expected << step.calls;
        // Here only the tail is compared, while the peer's list is checked in full since the
        // start, growing from two entries to three and four, so an extra or repeated call there
        // shows up.
        EXPECT_EQ(engineCalls(output).mid(engineCalls(output).size() - step.calls.size()), step.calls);
        EXPECT_EQ(peerCalls().mid(before), expected) << "the peer's program does as this host's";
    }
    const QList<int> forwarded = m_link.forwardedTypes();
    // Three steps give four commands, because the jump forwards both a seek and a play.
    EXPECT_EQ(forwarded.mid(forwarded.size() - 4),
              (QList<int>{Program::SetPointTime::Type, Program::PlayPause::Type, Program::PlayPause::Type,
                          Program::Stop::Type}));
}

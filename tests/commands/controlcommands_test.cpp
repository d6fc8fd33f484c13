// Cue commands: guids chosen by the issuer, label names, the bus reports, a
// change that only a peer applies, peers' packs refused before they run, and
// the program commands a cue's action issues.

#include "commandfixture.h"

#include "commands/controlcommands.h"
#include "model/controlitem.h"
#include "tests/logcapture.h"
#include "tests/recordinglink.h"

#include <QObject>

#include <tuple>
#include <utility>

using namespace CmdImpl;

namespace {

// Records the cue reports of the bus in order, with what each carried.
class CueBus : public QObject
{
public:
    CueBus()
    {
        // Subscribing on construction means only later reports are recorded, so a test makes its
        // starting cues first and creates the bus just before the step it measures.
        for (int id : std::initializer_list<int>{MsgId::ControlItemAdded, MsgId::ControlItemRemoving, MsgId::ControlItemChanged,
                       MsgId::ControlItemLayerChanged})
            VMsgEngine::instance()->subscribe(this, id);
    }
    ~CueBus() override { VMsgEngine::instance()->unsubscribeAll(this); }
    // One entry per report in arrival order, layer changes included, whereas items and moves each
    // take just their own kind.
    QList<int> ids;
    // Bare pointers, not owned: after a removal the entry dangles and may be compared but not
    // dereferenced.
    QList<VControlItem*> items;
    // The cue with the layer it came from, not the one it went to.
    QList<std::pair<VControlItem*, VProgramLayerItem*>> moves;
    // Stays false until a removal is reported, then holds the result for the latest one.
    bool registeredWhenRemoving = false;

protected:
    void customEvent(QEvent* event) override
    {
        const int id = int(event->type());
        ids << id;
        // This report carries a pair instead of a single cue, so it is unpacked apart and must
        // return before the code below reads it as a cue.
        if (id == MsgId::ControlItemLayerChanged) {
            moves << VMsgEngine::anyData(MsgId::ControlItemLayerChanged, event);
            return;
        }
        // The payload is read with the id it was sent under. The last branch can only be a change,
        // as the constructor subscribes to no further id.
        VControlItem* item = id == MsgId::ControlItemAdded     ? VMsgEngine::anyData(MsgId::ControlItemAdded, event)
                             : id == MsgId::ControlItemRemoving ? VMsgEngine::anyData(MsgId::ControlItemRemoving, event)
                                                                : VMsgEngine::anyData(MsgId::ControlItemChanged, event);
        items << item;
        // Has to be asked during the report: once the command has returned the cue is gone, and a
        // lookup could no longer tell whether it was still registered when announced.
        if (id == MsgId::ControlItemRemoving)
            registeredWhenRemoving = VSafeObjectRegistry::instance().findAs<VControlItem>(item->guid()) == item;
    }
};

class ControlCommands : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        // One program with two layers gives every test a home layer and a second one to move cues
        // to.
        program = addProgram(m_edit, "P");
        layer = program->addLayer(VSafeObjectRegistry::createGuid(), "first");
        other = program->addLayer(VSafeObjectRegistry::createGuid(), "second");
    }

    // Goes through the add command and finds the cue again by the guid that command chose, so the
    // result also depends on the cue being registered. Without a layer given, the cue goes on the
    // first one.
    VControlItem* add(int type, int offset, VProgramLayerItem* on = nullptr)
    {
        auto command = std::make_shared<Control::Add>(on ? on : layer, type, offset);
        VCMD::runCommand(command);
        return VSafeObjectRegistry::instance().findAs<VControlItem>(command->controlGuid());
    }

    // Replays the command as a peer would receive it.
    static void replay(const VCMD::CommandPtr& command)
    {
        // The base64 round trip leaves the receiving side nothing but the serialized arguments; no
        // state of the issuing command object can help it.
        VCMD::VCommandManager::instance()->onPeerCommand(command->typeId(),
                                                         VDataPack::fromBase64(command->arguments().toBase64()));
    }

    VProgramItem* program = nullptr;
    VProgramLayerItem* layer = nullptr;
    VProgramLayerItem* other = nullptr;
};

}  // namespace

TEST_F(ControlCommands, AddCreatesTheCueUnderTheCarriedGuidAndNamesOnlyLabels)
{
    CueBus bus;
    struct Case
    {
        int type;
        int offset;
        QString name;
    };
    const QList<Case> cases = {
        {ControlLabel, 500, "Label1"}, {ControlLabel, 900, "Label2"}, {ControlJump, 100, ""}, {ControlStop, 300, ""}};
    for (const Case& c : cases) {
        auto command = std::make_shared<Control::Add>(layer, c.type, c.offset);
        // Checked before the command runs: the name is settled when the command is built. Each
        // command is built after the one before it ran, so the second label finds "Label1" taken
        // and becomes "Label2".
        EXPECT_EQ(command->controlName(), c.name);
        VCMD::runCommand(command);
        auto* cue = VSafeObjectRegistry::instance().findAs<VControlItem>(command->controlGuid());
        ASSERT_NE(cue, nullptr) << c.type;
        EXPECT_EQ(cue->type(), c.type);
        EXPECT_EQ(cue->offsetTime(), c.offset);
        EXPECT_EQ(cue->name(), c.name);
        EXPECT_TRUE(cue->play());
        EXPECT_TRUE(cue->isSeekTime());
        EXPECT_EQ(cue->layer(), layer);
        EXPECT_EQ(bus.items.last(), cue);
    }
    // Four cases give exactly four added reports, so creating a cue must not send a change report
    // as well.
    EXPECT_EQ(bus.ids, QVector<int>(cases.size(), MsgId::ControlItemAdded).toList());
    EXPECT_EQ(layer->controlItems().size(), 4);
    EXPECT_EQ(program->controlItems().size(), 2) << "only labels join the label list";

    // Rebuilt from its pack (as a peer does) it makes the same cue under the same guid.
    auto issued = std::make_shared<Control::Add>(other, ControlLabel, 42);
    // The issued command is never run itself, so a cue found under its guid can only come from the
    // replayed pack.
    replay(issued);
    auto* peerCue = VSafeObjectRegistry::instance().findAs<VControlItem>(issued->controlGuid());
    ASSERT_NE(peerCue, nullptr);
    // The second layer held no label before, so the number 3 shows that names are counted across
    // the whole program and not per layer.
    EXPECT_EQ(peerCue->name(), "Label3");
    EXPECT_EQ(peerCue->layer(), other);
}

TEST_F(ControlCommands, RemoveReportsTheLivingCueThenDestroysItAndARepeatDoesNothing)
{
    VControlItem* label = add(ControlLabel, 100);
    ASSERT_TRUE(label);
    // Copied now because the label must not be touched once the removal has run.
    const QString guid = label->guid();
    CueBus bus;
    auto remove = std::make_shared<Control::Remove>(label);
    VCMD::runCommand(remove);
    EXPECT_EQ(bus.ids, QList<int>{MsgId::ControlItemRemoving});
    EXPECT_TRUE(bus.registeredWhenRemoving);
    EXPECT_FALSE(VSafeObjectRegistry::instance().contains(guid));
    EXPECT_TRUE(layer->controlItems().isEmpty());
    EXPECT_TRUE(program->controlItems().isEmpty());
    EXPECT_EQ(program->labelOffset("Label1"), -1);

    // Rebuilt from the first command's pack, since the cue pointer is dead by now. The guid in it
    // finds nothing, and the report count stays at 1.
    VCMD::runCommand(std::make_shared<Control::Remove>(VDataPack::fromBase64(remove->arguments().toBase64())));
    EXPECT_EQ(bus.ids.size(), 1) << "a removed cue is not reported again";
}

TEST_F(ControlCommands, ChangeLayerMovesTheCueAndReportsItsFormerLayer)
{
    VControlItem* jump = add(ControlJump, 100);
    ASSERT_TRUE(jump);
    {
        // The scope ends this bus before the real move, whose reports are counted on a fresh one.
        CueBus bus;
        VCMD::runCommand(std::make_shared<Control::ChangeLayer>(jump, layer));
        EXPECT_EQ(bus.ids, QList<int>{MsgId::ControlItemLayerChanged}) << "its own layer: no change command";
        EXPECT_EQ(bus.moves.value(0), std::make_pair(jump, layer));
    }
    CueBus bus;
    auto move = std::make_shared<Control::ChangeLayer>(jump, other);
    VCMD::runCommand(move);
    EXPECT_EQ(jump->layer(), other);
    EXPECT_TRUE(layer->controlItems().isEmpty());
    EXPECT_EQ(other->controlItems(), QList<VControlItem*>{jump});
    // A real move sends the change first and the layer report second; the move to its own layer
    // above sent the layer report alone.
    EXPECT_EQ(bus.ids, (QList<int>{MsgId::ControlItemChanged, MsgId::ControlItemLayerChanged}));
    // By now the cue itself answers with its new layer, so this report is where a listener still
    // learns the old one.
    EXPECT_EQ(bus.moves.value(0), std::make_pair(jump, layer));

    // A label moved to another program's layer leaves the old label list for the new one.
    VProgramItem* second = addProgram(m_edit, "Q");
    VProgramLayerItem* far = second->addLayer(VSafeObjectRegistry::createGuid(), "far");
    VControlItem* label = add(ControlLabel, 700);
    VCMD::runCommand(std::make_shared<Control::ChangeLayer>(label, far));
    EXPECT_TRUE(program->controlItems().isEmpty());
    EXPECT_EQ(second->controlItems(), QList<VControlItem*>{label});

    // A layer that went: the move does not run.
    const QString farGuid = far->guid();
    // Built while the layer exists and run after it went, so the target has to be checked when the
    // command runs, not only when it is made.
    auto stale = std::make_shared<Control::ChangeLayer>(jump, far);
    second->removeLayer(far);
    ASSERT_FALSE(VSafeObjectRegistry::instance().contains(farGuid));
    CueBus quiet;
    // The quiet bus was created after the layer was removed, so nothing reported by that removal,
    // which took the moved label's layer away, can blur this check.
    VCMD::runCommand(stale);
    EXPECT_EQ(jump->layer(), other);
    EXPECT_TRUE(quiet.ids.isEmpty());
}

TEST_F(ControlCommands, AChangeIsLoadedOnlyWhenReplayedAndReportedOnBothSides)
{
    VControlItem* cue = add(ControlJump, 100);
    ASSERT_TRUE(cue);
    CueBus bus;
    // The setter changes the cue and issues the command carrying the new state.
    cue->rename("intro");
    cue->setJumpLabel("outro");
    cue->rename("intro");  // unchanged: nothing issued
    // Three setter calls, two reports: the second rename to "intro" changes nothing and stays
    // silent.
    EXPECT_EQ(bus.ids, QVector<int>(2, MsgId::ControlItemChanged).toList());

    // The snapshot is taken here, with the offset still at 100. The later move to 250 is therefore
    // missing from it, which is what tells keeping the item from loading the node.
    auto change = std::make_shared<Control::ChangeControl>(cue);
    EXPECT_EQ(change->snapshot().attribute("name").toString(), "intro");
    EXPECT_EQ(change->snapshot().attribute("layerIndex").toInt(), 0);
    // Changed again after the command was built: the issuing host keeps the item as it is.
    cue->setOffsetTime(250);
    VCMD::runCommand(change);
    EXPECT_EQ(cue->offsetTime(), 250);

    // Replayed, the node is loaded, the label list follows the type, the layer stays.
    VDataPack pack = VDataPack::fromBase64(change->arguments().toBase64());
    // Argument 1 is the index of the child that wraps the cue's node. Writing through this handle
    // alters the pack itself, so the edits below travel with it.
    VDataPack node = pack.childAt(pack.arg(1).toInt()).firstChild();
    node.setAttribute("type", int(ControlLabel));
    // Index 1 would point at the second layer; the check below expects the cue to stay on the
    // first, as a change never moves it.
    node.setAttribute("layerIndex", 1);
    node.setAttribute("play", false);
    // The setters and the local run have reported too; clearing leaves just the replay to count.
    bus.ids.clear();
    VCMD::VCommandManager::instance()->onPeerCommand(Control::ChangeControl::Type, pack);
    EXPECT_EQ(bus.ids, QList<int>{MsgId::ControlItemChanged});
    EXPECT_EQ(cue->type(), int(ControlLabel));
    // Back from 250 to the 100 in the snapshot: this time the node was loaded.
    EXPECT_EQ(cue->offsetTime(), 100);
    EXPECT_EQ(cue->name(), "intro");
    EXPECT_FALSE(cue->play());
    EXPECT_FALSE(cue->isSeekTime());
    EXPECT_EQ(cue->seekLabel(), "outro");
    EXPECT_EQ(cue->layer(), layer);
    // As a jump the cue was not in this list; becoming a label through the loaded type has to
    // enter it.
    EXPECT_EQ(program->controlItems(), QList<VControlItem*>{cue});
    EXPECT_EQ(program->labelOffset("intro"), 100);
}

// ---- cues acting on their program ------------------------------------------------

namespace {

class CueActions : public ControlCommands
{
protected:
    void SetUp() override
    {
        ControlCommands::SetUp();
        VCMD::VCommandManager::instance()->setLanLink(&link);
        // Long enough for the jump targets used below, 3000 and 5000, to lie inside the program.
        m_engine.program(program->engineProgram())->duration = 20000;
    }
    void TearDown() override
    {
        // The link is a member of this fixture, so it is detached before the base tears down and
        // before it is destroyed.
        VCMD::VCommandManager::instance()->setLanLink(nullptr);
        ControlCommands::TearDown();
    }

    // Playback passing from previous to current, as the program reports it.
    void pass(int previous, int current)
    {
        // The tuple reads program, playing, previous, current. Callers check the engine right
        // after, so the cues must have run by the time this returns.
        VMsgEngine::instance()->postAny(
            MsgId::ProgramProgress, std::tuple<VProgramItem*, bool, int, int>(program, true, previous, current),
            false);
    }

    RecordingLink link;
};

}  // namespace

TEST_F(CueActions, EachCueActsThroughHostOnlyProgramCommandsThatABackupDrivenByItsMasterDrops)
{
    VControlItem* jump = add(ControlJump, 100);
    VControlItem* pause = add(ControlPause, 200);
    VControlItem* stop = add(ControlStop, 300);
    VControlItem* label = add(ControlLabel, 400);
    ASSERT_TRUE(jump && pause && stop && label);
    jump->setJumpTime(3000);
    program->play(0);
    ASSERT_TRUE(program->isPlaying());

    // The aligned time two frames ahead is 1080 on the recording engine.
    struct Case
    {
        const char* name;
        VControlItem* cue;
        // Expected commands as type id and host-only flag, in the order the link receives them.
        QList<std::pair<int, bool>> offered;
        QStringList engine;
    };
    const QList<Case> cases{
        {"a jump with play on a playing program: pause, seek, play again",
         jump,
         {{413, true}, {404, true}},
         {"pause(0)", "seek(3000,0)", "play(1080)"}},
        {"a pause at the aligned time", pause, {{404, true}}, {"pause(1080)"}},
        {"a stop at once", stop, {{408, true}}, {"stop(0)"}},
        {"a label: nothing", label, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The local run comes first and may leave the program paused or stopped; the backup run
        // expects nothing to happen, whatever that state is.
        for (bool backup : {false, true}) {
            SCOPED_TRACE(backup ? "backup driven by its master" : "acting locally");
            link.linkBackup(backup);
            // Both records are emptied so they hold the work of one execute call, without the play
            // that preceded it.
            link.clear();
            m_engine.calls.clear();
            c.cue->execute(program);
            QList<std::pair<int, bool>> offered;  // type id, host-only
            for (const VCMD::CommandPtr& command : link.commands)
                offered << std::pair(command->typeId(), command->isHostOnly());
            // A backup must be silent on both sides: no command offered to the link and no call
            // made on its own engine.
            EXPECT_EQ(offered, (backup ? QList<std::pair<int, bool>>{} : c.offered));
            EXPECT_EQ(engineCalls(program), backup ? QStringList{} : c.engine);
        }
        // Backup mode goes off before the restart. The pause and stop cases leave the program not
        // playing, and the next case starts from a playing one.
        link.linkBackup(false);
        if (!program->isPlaying())
            program->play(0);
    }
}

TEST_F(CueActions, CuesInOneWindowRunInTheOrderTheyWereAttached)
{
    // Attached first but later in time, the jump runs before the pause.
    VControlItem* jump = add(ControlJump, 600);
    ASSERT_NE(add(ControlPause, 550), nullptr);
    ASSERT_NE(jump, nullptr);
    jump->setJumpTime(5000);
    // With play off the jump shows up as a single seek, which keeps the expected order easy to
    // read.
    jump->setPlay(false);
    // The window includes its start and excludes its end: 550 is inside, 600 is not.
    pass(500, 599);
    EXPECT_EQ(engineCalls(program), QStringList{"pause(1080)"}) << "600 lies outside [500, 599)";
    m_engine.calls.clear();
    // Both cues lie in [550, 625), 550 by the inclusive start. The jump goes first because it was
    // attached first, and its seek does not keep the pause from running.
    pass(550, 625);
    EXPECT_EQ(engineCalls(program), (QStringList{"seek(5000,0)", "pause(1080)"}));
    m_engine.calls.clear();
    // A step backwards and a step of no length: neither runs the cue at 600, although that
    // position is touched both times.
    pass(625, 600);
    pass(600, 600);
    EXPECT_TRUE(engineCalls(program).isEmpty()) << "no advance, no cue";
}

// ---- peers' packs ----------------------------------------------------------------

TEST_F(ControlCommands, PeerCueCommandsWithoutLiveTargetsOrWithBentPacksAreRefusedBeforeTheyRun)
{
    VControlItem* cue = add(ControlJump, 100);
    VControlItem* label = add(ControlLabel, 200);
    ASSERT_TRUE(cue && label);
    // One guid stands for a target that does not exist, the other for a cue to be created; the
    // second must remain unregistered through all refused packs.
    const QString unknown = VSafeObjectRegistry::createGuid();
    const QString fresh = VSafeObjectRegistry::createGuid();
    const QString null = kNullObjectGuid;
    auto pack = [](auto... values) {
        VDataPack p;
        VDataPack::packArgs(p, values...);
        return p;
    };
    // A change of the cue as its own command carries it, offset moved to 777.
    auto change = [&](VControlItem* of) {
        // The offset differs from the live cue's 100, so a change that slipped through would be
        // visible in the cue and not just in the reports.
        VDataPack p = VDataPack::fromBase64(std::make_shared<Control::ChangeControl>(of)->arguments().toBase64());
        p.childAt(p.arg(1).toInt()).firstChild().setAttribute("offsettime", 777);
        return p;
    };
    VDataPack changeOfNull = change(cue);
    // Only the target argument is replaced; the node stays well formed, so the null guid alone
    // must cause the refusal.
    VDataPack::packArg<0>(changeOfNull, null);
    VDataPack changeNoCtrl = change(cue);
    changeNoCtrl.childAt(changeNoCtrl.arg(1).toInt()).firstChild().setName("file");
    VDataPack changeOfOther = change(label);
    // The label's node addressed to the jump. Loaded, it would turn the jump into a label at 777,
    // which the type and offset checks below would catch.
    VDataPack::packArg<0>(changeOfOther, cue->guid());

    struct Case
    {
        const char* name;
        int typeId;
        VDataPack pack;
    };
    // Each pack bends one thing and is otherwise usable, so a failing case names the check that
    // let it through.
    const QList<Case> cases{
        {"a cue on the null layer", Control::Add::Type, pack(null, fresh, 0, 10, QString())},
        {"a cue on a layer not here", Control::Add::Type, pack(unknown, fresh, 0, 10, QString())},
        {"a cue without type and time", Control::Add::Type, pack(layer, fresh)},
        {"a cue without a guid", Control::Add::Type, pack(layer, QString(), 0, 10, QString())},
        {"a cue under the null guid", Control::Add::Type, pack(layer, null, 0, 10, QString())},
        {"a cue under a live cue's guid", Control::Add::Type, pack(layer, cue->guid(), 0, 10, QString())},
        {"removing the null cue", Control::Remove::Type, pack(null)},
        {"removing a cue not here", Control::Remove::Type, pack(unknown)},
        {"moving the null cue", Control::ChangeLayer::Type, pack(null, other)},
        {"moving to the null layer", Control::ChangeLayer::Type, pack(cue, null)},
        {"moving to a layer not here", Control::ChangeLayer::Type, pack(cue, unknown)},
        {"changing the null cue", Control::ChangeControl::Type, changeOfNull},
        {"changing without a node", Control::ChangeControl::Type, pack(cue)},
        {"changing with a node that is no cue", Control::ChangeControl::Type, changeNoCtrl},
        {"changing with another cue's node", Control::ChangeControl::Type, changeOfOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bus and log are new for each case, so an earlier refusal cannot satisfy a later one.
        CueBus bus;
        LogCapture log;
        VCMD::VCommandManager::instance()->onPeerCommand(c.typeId, VDataPack::fromBase64(c.pack.toBase64()));
        EXPECT_TRUE(bus.ids.isEmpty()) << "nothing ran";
        EXPECT_FALSE(log.matching({"refused"}).isEmpty()) << "the refusal is logged";
        // The same two cues serve all cases, so their state is compared after each pack and damage
        // shows at the case that did it.
        EXPECT_EQ(layer->controlItems(), (QList<VControlItem*>{cue, label}));
        EXPECT_TRUE(other->controlItems().isEmpty());
        EXPECT_EQ(cue->offsetTime(), 100);
        EXPECT_EQ(cue->type(), int(ControlJump));
        EXPECT_FALSE(VSafeObjectRegistry::instance().contains(fresh));
    }
    // The same commands well formed still run.
    CueBus bus;
    // The same helper, unbent, is accepted, so the refusals above come from the defects and not
    // from how the packs are built.
    VCMD::VCommandManager::instance()->onPeerCommand(Control::ChangeControl::Type, change(cue));
    EXPECT_EQ(cue->offsetTime(), 777);
    // The guid is still free because no refused add registered it.
    VCMD::VCommandManager::instance()->onPeerCommand(Control::Add::Type, pack(layer, fresh, 1, 10, QString()));
    EXPECT_TRUE(VSafeObjectRegistry::instance().contains(fresh));
    EXPECT_EQ(bus.ids, (QList<int>{MsgId::ControlItemChanged, MsgId::ControlItemAdded}));
}

// Cue commands: guids chosen by the issuer, label names, the bus reports, and
// a change that only a peer applies.

#include "commandfixture.h"

#include "commands/controlcommands.h"
#include "model/controlitem.h"

#include <QObject>

using namespace CmdImpl;

namespace {

// Records the cue reports of the bus in order, with what each carried.
class CueBus : public QObject
{
public:
    CueBus()
    {
        for (int id : {MsgId::ControlItemAdded, MsgId::ControlItemRemoving, MsgId::ControlItemChanged,
                       MsgId::ControlItemLayerChanged})
            VMsgEngine::instance()->subscribe(this, id);
    }
    ~CueBus() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QList<int> ids;
    QList<VControlItem*> items;
    QList<std::pair<VControlItem*, VProgramLayerItem*>> moves;
    bool registeredWhenRemoving = false;

protected:
    void customEvent(QEvent* event) override
    {
        const int id = int(event->type());
        ids << id;
        if (id == MsgId::ControlItemLayerChanged) {
            moves << VMsgEngine::anyData<std::pair<VControlItem*, VProgramLayerItem*>>(event);
            return;
        }
        VControlItem* item = VMsgEngine::anyData<VControlItem*>(event);
        items << item;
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
        program = addProgram(m_edit, "P");
        layer = program->addLayer(VSafeObjectRegistry::createGuid(), "first");
        other = program->addLayer(VSafeObjectRegistry::createGuid(), "second");
    }

    VControlItem* add(int type, int offset, VProgramLayerItem* on = nullptr)
    {
        auto command = std::make_shared<Control::Add>(on ? on : layer, type, offset);
        VCMD::runCommand(command);
        return VSafeObjectRegistry::instance().findAs<VControlItem>(command->controlGuid());
    }

    // Replays the command as a peer would receive it.
    static void replay(const VCMD::CommandPtr& command)
    {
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
    EXPECT_EQ(bus.ids, QVector<int>(cases.size(), MsgId::ControlItemAdded).toList());
    EXPECT_EQ(layer->controlItems().size(), 4);
    EXPECT_EQ(program->controlItems().size(), 2) << "only labels join the label list";

    // Rebuilt from its pack (as a peer does) it makes the same cue under the same guid.
    auto issued = std::make_shared<Control::Add>(other, ControlLabel, 42);
    replay(issued);
    auto* peerCue = VSafeObjectRegistry::instance().findAs<VControlItem>(issued->controlGuid());
    ASSERT_NE(peerCue, nullptr);
    EXPECT_EQ(peerCue->name(), "Label3");
    EXPECT_EQ(peerCue->layer(), other);
}

TEST_F(ControlCommands, RemoveReportsTheLivingCueThenDestroysItAndARepeatDoesNothing)
{
    VControlItem* label = add(ControlLabel, 100);
    ASSERT_TRUE(label);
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

    VCMD::runCommand(std::make_shared<Control::Remove>(VDataPack::fromBase64(remove->arguments().toBase64())));
    EXPECT_EQ(bus.ids.size(), 1) << "a removed cue is not reported again";
}

TEST_F(ControlCommands, ChangeLayerMovesTheCueAndReportsItsFormerLayer)
{
    VControlItem* jump = add(ControlJump, 100);
    ASSERT_TRUE(jump);
    {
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
    EXPECT_EQ(bus.ids, (QList<int>{MsgId::ControlItemChanged, MsgId::ControlItemLayerChanged}));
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
    auto stale = std::make_shared<Control::ChangeLayer>(jump, far);
    second->removeLayer(far);
    ASSERT_FALSE(VSafeObjectRegistry::instance().contains(farGuid));
    CueBus quiet;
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
    EXPECT_EQ(bus.ids, QVector<int>(2, MsgId::ControlItemChanged).toList());

    auto change = std::make_shared<Control::ChangeControl>(cue);
    EXPECT_EQ(change->snapshot().attribute("name").toString(), "intro");
    EXPECT_EQ(change->snapshot().attribute("layerIndex").toInt(), 0);
    // Changed again after the command was built: the issuing host keeps the item as it is.
    cue->setOffsetTime(250);
    VCMD::runCommand(change);
    EXPECT_EQ(cue->offsetTime(), 250);

    // Replayed, the node is loaded, the label list follows the type, the layer stays.
    VDataPack pack = VDataPack::fromBase64(change->arguments().toBase64());
    VDataPack node = pack.childAt(pack.arg(1).toInt()).firstChild();
    node.setAttribute("type", int(ControlLabel));
    node.setAttribute("layerIndex", 1);
    node.setAttribute("play", false);
    bus.ids.clear();
    VCMD::VCommandManager::instance()->onPeerCommand(Control::ChangeControl::Type, pack);
    EXPECT_EQ(bus.ids, QList<int>{MsgId::ControlItemChanged});
    EXPECT_EQ(cue->type(), int(ControlLabel));
    EXPECT_EQ(cue->offsetTime(), 100);
    EXPECT_EQ(cue->name(), "intro");
    EXPECT_FALSE(cue->play());
    EXPECT_FALSE(cue->isSeekTime());
    EXPECT_EQ(cue->seekLabel(), "outro");
    EXPECT_EQ(cue->layer(), layer);
    EXPECT_EQ(program->controlItems(), QList<VControlItem*>{cue});
    EXPECT_EQ(program->labelOffset("intro"), 100);
}

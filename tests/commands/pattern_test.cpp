// The command class pattern: factories by type id, positional packs, target
// preconditions, and refusal of packs without the command's layout.

#include "commandfixture.h"

#include "commands/layercommands.h"
#include "commands/programcommands.h"
#include "core/packargs.h"

#include <functional>

using namespace CmdImpl;

namespace {

// Looks the factory up by value, so an id that was never registered gives an empty creator instead
// of adding an entry. Callers therefore assert the creator before they call it.
VCMD::CommandCreator creatorOf(int typeId)
{
    return VCMD::VCommandManager::instance()->commandFactories.value(typeId);
}

}  // namespace

using CommandPattern = CommandTest;

// Each command goes through its own pack, Base64 text and the factory for its type id, and must
// come back with the same id and equal arguments. Nothing is run here, so the test covers layout
// only, not what the commands do.
TEST_F(CommandPattern, EachTypedCommandIsRebuiltFromTypeIdAndPack)
{
    VProgramItem* program = addProgram(m_output, "P");
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "L");
    st_LayerInfoStru record;
    record.name = "renamed";
    // The values include awkward ones on purpose: a null entry in the file list, "{x}" as a second
    // guid beside a real one, a null swap partner and -1 as a layer position. A new typed command
    // gets this check by being added to the list.
    const QList<VCMD::CommandPtr> typed = {
        std::make_shared<Program::PlayPause>(program, true, 1234),
        std::make_shared<Program::PlayPauseEx>(program, false, true, QList<VProgramFileItemBase*>{nullptr}, 99),
        std::make_shared<Program::Stop>(program, 5),
        std::make_shared<Program::Seek>(program, 700, 5),
        std::make_shared<Program::ClearProgram>(QStringList{program->guid(), "{x}"}, true),
        std::make_shared<Program::SetPointTime>(program, 250),
        std::make_shared<Program::RemoveProgram>(program),
        std::make_shared<Program::SwapProgram>(program, nullptr),
        std::make_shared<Layer::Add>(program, "new", -1),
        std::make_shared<Layer::Remove>(layer),
        std::make_shared<Layer::Change>(layer, record),
        std::make_shared<Layer::Move>(layer, 0),
    };
    for (const VCMD::CommandPtr& command : typed) {
        // Names the command in every failure below; without it a failed assertion in the loop
        // would not say which type id it belongs to.
        SCOPED_TRACE(command->typeId());
        const auto creator = creatorOf(command->typeId());
        ASSERT_TRUE(creator);
        // Through the wire form, as a peer receives it.
        const VDataPack received = VDataPack::fromBase64(command->arguments().toBase64());
        const VCMD::CommandPtr rebuilt = creator(received);
        ASSERT_TRUE(rebuilt);
        EXPECT_EQ(rebuilt->typeId(), command->typeId());
        EXPECT_TRUE(rebuilt->arguments() == command->arguments());
    }
    // 401 has no typed form: built from an empty pack, it changes nothing.
    ASSERT_TRUE(creatorOf(Program::AddProgram::Type));
    EXPECT_EQ(creatorOf(Program::AddProgram::Type)(VDataPack())->typeId(), 401);
}

TEST_F(CommandPattern, ReservedIdsHaveNoFactory)
{
    // Tests for the key itself, so an id registered with an empty factory would fail too.
    for (int id : {406, 407, 410, 411, 454})
        EXPECT_FALSE(VCMD::VCommandManager::instance()->commandFactories.contains(id)) << id;
}

// Each malformed pack is tried twice: straight through the factory, which must return null, and
// then through the manager's entry for peer commands, which must leave the engine's call list as
// it was.
TEST_F(CommandPattern, PacksWithoutTheLayoutAreRefused)
{
    VProgramItem* program = addProgram(m_output, "P");
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "L");
    // One malformed pack: the text shown on failure, the type id it is offered under, and a
    // function that fills a fresh pack. The functions capture p and l by reference, so the cases
    // must not outlive this test body.
    struct Case
    {
        const char* what;
        int typeId;
        std::function<void(VDataPack&)> fill;
    };
    const QString p = program->guid();
    const QString l = layer->guid();
    // Argument types count as much as their number. A seek pack (guid, qint64, qint64) has three
    // entries like a play pack (guid, bool, time), so only the second entry's type gives it away,
    // and stop is refused for an int 5. The two 403 cases pack a valid list first and then
    // overwrite "_key0" with 3 or -1.
    const QList<Case> cases = {
        {"play without its time", 404, [&](VDataPack& k) { VDataPack::packArgs(k, p, true); }},
        {"a seek pack under the play id", 404,
         [&](VDataPack& k) { VDataPack::packArgs(k, p, qint64(500), qint64(0)); }},
        {"stop with an int time", 408, [&](VDataPack& k) { VDataPack::packArgs(k, p, 5); }},
        {"no pack content at all", 409, [](VDataPack&) {}},
        {"clear list index beyond the children", 403,
         [&](VDataPack& k) { VDataPack::packArgs(k, QStringList{p}, true); k.setAttribute("_key0", 3); }},
        {"clear list index negative", 403,
         [&](VDataPack& k) { VDataPack::packArgs(k, QStringList{p}, true); k.setAttribute("_key0", -1); }},
        {"play-files list given as a text", 405,
         [&](VDataPack& k) { VDataPack::packArgs(k, p, true, QStringLiteral("0"), true, qint64(0)); }},
        {"layer add position as a text", 451,
         [&](VDataPack& k) { VDataPack::packArgs(k, QStringLiteral("{n}"), p, QStringLiteral("L"), QStringLiteral("1")); }},
        {"layer move without position", 455, [&](VDataPack& k) { VDataPack::packArgs(k, l); }},
        {"layer change record index naming no child", 453,
         [&](VDataPack& k) { VDataPack::packArgs(k, l, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VDataPack pack;
        c.fill(pack);
        // Separates the two ways of getting nothing: a missing factory stops the test here, so a
        // null result on the next line can only mean the pack was refused.
        ASSERT_TRUE(creatorOf(c.typeId));
        EXPECT_FALSE(creatorOf(c.typeId)(pack));
        // Received from a peer: nothing is built, nothing runs, the manager goes on.
        const int callsBefore = m_engine.calls.size();
        VCMD::VCommandManager::instance()->onPeerCommand(c.typeId, pack);
        EXPECT_EQ(m_engine.calls.size(), callsBefore);
    }
    // The engine's call count alone might miss a change to the model. Had the 451 pack been
    // accepted, the program would now have two layers.
    EXPECT_EQ(program->layerList().size(), 1);
    // A change without its record is whole: it applies the preset record.
    VDataPack noRecord;
    VDataPack::packArgs(noRecord, l);
    // Compare the refused 453 case: a record index that leads to no child is an error, while
    // leaving the record out altogether is allowed.
    EXPECT_TRUE(creatorOf(453)(noRecord));
}

TEST_F(CommandPattern, TargetsAreFoundAgainByGuidBeforeRunning)
{
    VProgramItem* program = addProgram(m_output, "P");
    // Both commands are built while the program still exists and are used only after its removal,
    // so they must notice that their target has gone.
    auto stale = std::make_shared<Program::Seek>(program, 100, 0);
    auto staleLayer = std::make_shared<Layer::Add>(program, "L", -1);
    removeProgram(program);
    // Counted after the removal, so engine calls made by the removal itself are not held against
    // the commands.
    const int callsBefore = m_engine.calls.size();
    EXPECT_FALSE(stale->canExecute());
    VCMD::runCommand(stale);
    EXPECT_EQ(m_engine.calls.size(), callsBefore);
    EXPECT_EQ(VCMD::runCommand(staleLayer).cast<VProgramLayerItem*>(), nullptr);

    // A null target is carried as "{nullptr_guid}" and passes with a null pointer.
    auto none = std::make_shared<Program::PlayPause>(nullptr, true, 10);
    EXPECT_EQ(none->arguments().arg(0).toString(), kNullObjectGuid);
    EXPECT_TRUE(none->canExecute());
    VCMD::runCommand(none);
    // Still measured from the count taken before the stale seek, so it also shows that the
    // null-target command passes its check and yet reaches no engine program.
    EXPECT_EQ(m_engine.calls.size(), callsBefore);
}

TEST_F(CommandPattern, UndoChangesNothing)
{
    VProgramItem* program = addProgram(m_output, "P");
    auto add = std::make_shared<Layer::Add>(program, "L", -1);
    VCMD::runCommand(add);
    add->undo();
    // Running the command gives one layer, and one must remain after undo; an undo that took the
    // layer back would leave 0.
    EXPECT_EQ(program->layerList().size(), 1);
}

// The preplan recall commands as a LAN peer rebuilds them: an insert pairs
// each stored program with the new guid the issuer gave it, whatever order the
// entries arrive in, and what a peer's pack names but this host cannot carry
// out is refused before redo.

#include "commandfixture.h"

#include "commands/preplancommands.h"
#include "commands/preplangroupcommands.h"
#include "commands/preplanshortcutcommands.h"
#include "core/configer.h"
#include "core/packargs.h"
#include "core/packseeker.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/fileswitchdetector.h"
#include "model/preplanprograms.h"
#include "model/programfileitem.h"
#include "tests/media/fakemediaengine.h"

#include <QCoreApplication>

#include <algorithm>

using namespace CmdImpl;
using namespace CmdImpl::Preplan;

namespace {

class PreplanRecall : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        VConfiger::instance()->setValue("RealMode", false);
        auto* library = VMediaManager::instance();
        library->createDefaultGroups();
        library->addGroup(VSafeObjectRegistry::createGuid(), "组1", 8, library->getMediaGroup(8), -1, true, true);
        clip = library->addFile(VSafeObjectRegistry::createGuid(), library->getMediaGroup(1), "/library/a.mp4", 10,
                                false);
        library->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        ASSERT_NE(clip, nullptr);
        clip->setInitState(InitReady);
    }
    void TearDown() override
    {
        VProgramManager::instance()->clearAll();
        VMediaManager::instance()->clear();
        QCoreApplication::sendPostedEvents();
        CommandTest::TearDown();
    }

    // A preplan storing one program per name, each showing the clip files times.
    VPrePlanMediaItem* storedPreplan(const QStringList& names, int files = 1)
    {
        auto* manager = VProgramManager::instance();
        QList<VProgramItem*> programs;
        for (const QString& name : names) {
            VProgramItem* program = managedProgram(1, name);
            for (int i = 0; i < files; ++i)
                manager->addFileItem(QString(), clip, nullptr, program->layerAt(0), PointRect{0, 0, 64, 0, 0, 36, 64, 36},
                                     true, false, 0);
            programs << program;
        }
        VPrePlanMediaItem* preplan =
            VMediaManager::instance()->addPrePlan(VSafeObjectRegistry::createGuid(), programs, "Cue", 0, 0, true);
        for (VProgramItem* program : programs)
            manager->removeProgram(program);
        return preplan;
    }

    // The pack as a peer receives it, marked remote.
    static VDataPack received(const VCMD::CommandPtr& sent)
    {
        VDataPack pack = VDataPack::fromBase64(sent->arguments().toBase64());
        pack.setAttribute(QStringLiteral("remote"), true);
        return pack;
    }

    FakeMediaEngine media;
    FakeProgramEngine programEngine;
    VMediaItemBase* clip = nullptr;
};

}  // namespace

TEST_F(PreplanRecall, APeerGivesEachStoredProgramTheGuidItsIssuerPairedWithItInAnyEntryOrder)
{
    VPrePlanMediaItem* preplan = storedPreplan({"First", "Second", "Third"}, 2);
    ASSERT_NE(preplan, nullptr);
    const QList<VDataPack> stored = storedPrePlanPrograms(preplan);
    ASSERT_EQ(stored.size(), 3);

    // Built on the issuing host, never run there: the peer is the only one to make the programs.
    auto issued = std::make_shared<Insert>(preplan);
    const ProgramFlags flags = issued->programFlags();
    const QMap<QString, QString> guidMap = issued->guidMap();
    ASSERT_EQ(flags.size(), 3);

    // The entries arrive in another order than the stored programs.
    VDataPack pack = received(issued);
    VDataPack entries = pack.childAt(pack.attribute(PackArgs::key(1)).toInt());
    QVector<VDataPack> reordered = entries.children();
    std::reverse(reordered.begin(), reordered.end());
    entries.clearChildren();
    for (const VDataPack& entry : reordered)
        entries.appendChild(entry);

    auto peer = createChecked<Insert>(pack);
    ASSERT_TRUE(peer);
    const Any result = VCMD::runCommand(peer);
    ASSERT_EQ(result.type(), typeid(QList<VProgramItem*>));
    const auto created = result.cast<QList<VProgramItem*>>();
    ASSERT_EQ(created.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // In stored order, each under the guid and flag paired with it, its layer and files under the map's ids.
        EXPECT_EQ(created[i]->name(), stored[i].attribute("name").toString());
        EXPECT_EQ(created[i]->guid(), flags[i].first);
        EXPECT_EQ(created[i]->useFlag(), flags[i].second);
        EXPECT_EQ(created[i]->canvas(), m_edit);
        const VDataPack storedLayer = PackSeeker(stored[i]).descendants().nameIs(QStringLiteral("layer")).first();
        ASSERT_TRUE(storedLayer.isValid());
        ASSERT_FALSE(created[i]->layerList().isEmpty());
        EXPECT_EQ(created[i]->layerList().first()->guid(), guidMap.value(storedLayer.attribute("guid").toString()));
        const auto files = created[i]->fileItems(-1);
        ASSERT_EQ(files.size(), 2);
        for (VProgramFileItemBase* file : files)
            EXPECT_TRUE(guidMap.values().contains(file->guid()));
    }
}

TEST_F(PreplanRecall, WhatAPeerNamesButThisHostCannotRecallIsRefusedBeforeRedo)
{
    VPrePlanMediaItem* preplan = storedPreplan({"Only"});
    ASSERT_NE(preplan, nullptr);
    const auto insert = std::make_shared<Insert>(preplan);
    const auto preOpen = std::make_shared<PreOpen>(preplan, true);
    VDataPack insertPack = received(insert);
    VDataPack preOpenPack = received(preOpen);
    // A preplan this host does not have.
    for (VDataPack* pack : {&insertPack, &preOpenPack})
        pack->setAttribute(PackArgs::key(0), VSafeObjectRegistry::createGuid());
    std::vector<VCMD::CommandPtr> refused = {
        createChecked<Insert>(insertPack),
        createChecked<PreOpen>(preOpenPack),
        std::make_shared<Insert>(nullptr),
        std::make_shared<PreOpen>(nullptr, false),
        std::make_shared<PushOut>(QList<VProgramItem*>{}, QList<VCanvasItem*>{m_output}),
    };
    VDataPack emptyPushOut;
    VDataPack::packArgs(emptyPushOut, QList<QString>{}, QList<QString>{});
    refused.push_back(createChecked<PushOut>(emptyPushOut));
    for (const auto& command : refused) {
        ASSERT_TRUE(command);
        EXPECT_FALSE(command->canExecute()) << command->typeId();
        VCMD::runCommand(command);
    }
    EXPECT_EQ(m_edit->programs().size(), 0);
    EXPECT_EQ(m_output->programs().size(), 0);
    // The same commands for the preplan that is here run.
    EXPECT_TRUE(createChecked<Insert>(received(insert))->canExecute());
    EXPECT_TRUE(createChecked<PreOpen>(received(preOpen))->canExecute());
}

TEST_F(PreplanRecall, TheKeyVisualBindingHasItsOwnIdAndAPeerRebuildsItAsSuch)
{
    VPrePlanMediaItem* preplan = storedPreplan({"KV"});
    ASSERT_NE(preplan, nullptr);
    auto* commands = VCMD::VCommandManager::instance();
    EXPECT_NE(int(KVShortCutBind2::Type), int(Insert::Type));
    EXPECT_NE(int(KVShortCutBind2::Type), int(KVShortCutBind::Type));

    // Sent under its own id, a peer binds and unbinds the key-visual shortcut.
    commands->onPeerCommand(KVShortCutBind2::Type, received(std::make_shared<KVShortCutBind2>(preplan, 1)));
    EXPECT_EQ(preplan->kvShortcutIndex(), 1);
    EXPECT_EQ(VMediaManager::instance()->prePlanForShortcut("Alt+2"), preplan);
    commands->onPeerCommand(KVShortCutBind2::Type, received(std::make_shared<KVShortCutBind2>(preplan, -1)));
    EXPECT_EQ(preplan->kvShortcutIndex(), -1);
    EXPECT_EQ(VMediaManager::instance()->prePlanForShortcut("Alt+2"), nullptr);

    // Its pack under the insert's id (what a peer got before the ids were told
    // apart) has not the insert's layout: nothing is built, nothing inserted.
    VDataPack asInsert = received(std::make_shared<KVShortCutBind2>(preplan, 0));
    EXPECT_FALSE(createChecked<Insert>(asInsert));
    commands->onPeerCommand(Insert::Type, asInsert);
    EXPECT_EQ(preplan->kvShortcutIndex(), -1);
    EXPECT_TRUE(m_edit->programs().isEmpty());

    // A preplan that is none, or a number outside the three shortcuts, is refused before redo.
    EXPECT_FALSE(std::make_shared<KVShortCutBind2>(nullptr, 0)->canExecute());
    EXPECT_FALSE(std::make_shared<KVShortCutBind2>(preplan, 3)->canExecute());
    EXPECT_FALSE(std::make_shared<KVShortCutBind>(preplan, -1)->canExecute());
    EXPECT_FALSE(std::make_shared<BindMainKV>(nullptr, QStringLiteral("F9"))->canExecute());
    EXPECT_FALSE(createChecked<KVShortCutBind2>(received(std::make_shared<KVShortCutBind2>(preplan, 5))));
    VDataPack noPrePlan = received(std::make_shared<KVShortCutBind2>(preplan, 2));
    noPrePlan.setAttribute(PackArgs::key(0), kNullObjectGuid);
    auto unbound = createChecked<KVShortCutBind2>(noPrePlan);
    ASSERT_TRUE(unbound);
    EXPECT_FALSE(unbound->canExecute());
}

TEST_F(PreplanRecall, PreOpeningTakesTheMarkFromThePreplanTheListHeldAsPreOpened)
{
    VPrePlanMediaItem* before = storedPreplan({"Before"});
    VPrePlanMediaItem* next = storedPreplan({"Next"});
    ASSERT_TRUE(before && next);
    before->setPreOpened(true);
    before->setEditPreOpened(true);
    VPrePlanGroupListHooks& hooks = prePlanGroupListHooks();
    const VPrePlanGroupListHooks saved = hooks;
    hooks.currentOutputPrePlan = [before] { return before; };
    hooks.currentEditPrePlan = [before] { return before; };

    const Any result = VCMD::runCommand(std::make_shared<PreOpen>(next, true));
    hooks = saved;
    ASSERT_EQ(result.type(), typeid(QList<VProgramItem*>));
    EXPECT_EQ(result.cast<QList<VProgramItem*>>().size(), 1);
    // The output side changes hands; the edit side's mark is not this switch's.
    EXPECT_FALSE(before->usingBits() & VPrePlanMediaItem::OutputPreOpened);
    EXPECT_TRUE(before->usingBits() & VPrePlanMediaItem::EditPreOpened);
    EXPECT_TRUE(next->usingBits() & VPrePlanMediaItem::OutputPreOpened);
    // No push-out follows here: its end message closes the switch the pre-open began.
    EXPECT_FALSE(VFileSwitchDetector::instance()->canSwitch());
    VMsgEngine::instance()->postMessage(MsgId::PreplanSwitchRefused, false);
    EXPECT_TRUE(VFileSwitchDetector::instance()->canSwitch());
}

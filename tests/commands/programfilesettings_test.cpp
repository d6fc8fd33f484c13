// The settings and effect commands of file items: what each applies to the
// item, what it announces, and that a peer replaying it ends with the same model.

#include "commandfixture.h"
#include "fakeeffectengine.h"
#include "fileitemsetup.h"
#include "modeldump.h"
#include "twohost.h"

#include "commands/programfileeffectcommands.h"
#include "commands/programfileplacement.h"
#include "commands/programfileplayback.h"
#include "commands/programfilesettingcommands.h"
#include "effects/covermask.h"
#include "effects/rendereffectobj.h"
#include "model/programlayeritem.h"
#include "model/renderrect.h"
#include "tests/media/fakemediaengine.h"

#include <functional>

using namespace CmdImpl::ProgramFile;

namespace {

// The guids are fixed because the commands address items by guid, and FileItemTwoHosts creates the
// same objects on the peer under the same ones.
const QString kProgram = QStringLiteral("{00000000-0000-0000-0000-0000000f0001}");
const QString kLayer = QStringLiteral("{00000000-0000-0000-0000-0000000f0002}");
const QString kMedia = QStringLiteral("{00000000-0000-0000-0000-0000000f0003}");
const QString kItem = QStringLiteral("{00000000-0000-0000-0000-0000000f0004}");
// The second set belongs to the Word document, which lives in its own program and layer.
const QString kDocProgram = QStringLiteral("{00000000-0000-0000-0000-0000000f0011}");
const QString kDocLayer = QStringLiteral("{00000000-0000-0000-0000-0000000f0012}");
const QString kDocMedia = QStringLiteral("{00000000-0000-0000-0000-0000000f0013}");
const QString kDocItem = QStringLiteral("{00000000-0000-0000-0000-0000000f0014}");

// Records the ids and payloads of the file item messages this test reads.
class BusListener : public QObject
{
public:
    BusListener()
    {
        for (int id : {int(MsgId::EffectAdded), int(MsgId::EffectRemoved), int(MsgId::EffectChanged),
                       int(MsgId::FileItemPropertyChanged), int(MsgId::LotteryModeChanged)})
            VMsgEngine::instance()->subscribe(this, id);
    }
    ~BusListener() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QStringList posts;

protected:
    // Each message becomes "id:value" in order of arrival. The dynamic_cast is to a reference, so
    // an event of another class would throw rather than be skipped.
    void customEvent(QEvent* event) override
    {
        const int id = int(event->type());
        // This message's payload is not read as an int, so a fixed word is noted in its place.
        if (id == MsgId::LotteryModeChanged)
            posts << QStringLiteral("%1:item").arg(id);
        else
            posts << QStringLiteral("%1:%2").arg(id).arg(dynamic_cast<VAnyDataEvent&>(*event).value().cast<int>());
    }
};

// Sends a command through its base64 text and the factory registered for its type, which makes a
// second object from nothing but the packed arguments.
VCMD::CommandPtr rebuild(const VCMD::CommandPtr& command)
{
    // value() yields an empty creator for a type without a factory. The function then returns
    // null, which callers check before they call redo.
    const VCMD::CommandCreator creator = VCMD::VCommandManager::instance()->commandFactories.value(command->typeId());
    return creator ? creator(VDataPack::fromBase64(command->arguments().toBase64())) : nullptr;
}

// The first catalogue effect with parameters other than the cover.
int plainEffectId()
{
    for (const EffectDefinition& d : effectCatalogue)
        if (d.id != kCoverEffectId && !d.params.isEmpty())
            return d.id;
    // 0 reports that no catalogue entry fits; the test of the effect messages stops on it with
    // ASSERT_GT.
    return 0;
}

// Starts from the effect's defaults and overwrites only its float parameters. Two values give
// different lists only if the effect has a float parameter, which the tests that tell 0.25 from
// 0.5 rely on.
EffectParams changedParams(int id, double value)
{
    EffectParams params = getEffectParams(id);
    for (EffectParam& p : params)
        if (p.kind == EffectParamFloat)
            p.value = value;
    return params;
}

// Gives the tests a video item and a Word document in separate programs, built anew for each test,
// with fake media and effect engines behind them.
class FileItemCommands : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        // Media left in the singleton manager would otherwise mix with the two items created next.
        VMediaManager::instance()->clear();
        m_item = fileitemsetup::create(kProgram, kLayer, kMedia, kItem, MediaType::Video, "/library/clip.mp4");
        m_doc = fileitemsetup::create(kDocProgram, kDocLayer, kDocMedia, kDocItem, MediaType::Word, "/library/a.docx");
        ASSERT_TRUE(m_item && m_doc);
        // effect() goes through the render rect without a null check, so a missing rect has to
        // stop the set-up here.
        ASSERT_TRUE(m_item->renderRect());
    }
    void TearDown() override
    {
        VProgramManager::instance()->clearAll();
        VMediaManager::instance()->clear();
        // Whatever clearing has posted is delivered while the fixture and its fake engines still
        // exist.
        QCoreApplication::sendPostedEvents();
        CommandTest::TearDown();
    }

    // Posted events are delivered right after the command, so a BusListener has its messages by
    // the time the next expectation reads them.
    static void run(VCMD::CommandPtr command)
    {
        VCMD::runCommand(command);
        QCoreApplication::sendPostedEvents();
    }
    void setting(int mask, const std::function<void(st_ProgramFileStru&)>& change, const QString& guid = kItem)
    {
        // The record is a copy of the video item's present settings, even if guid names something
        // else. Fields that change does not touch therefore carry their current values.
        st_ProgramFileStru record = m_item->fileInfo();
        change(record);
        run(std::make_shared<BaseSetting>(guid, mask, record));
    }
    // Null means that the rect does not carry the effect, which the tests use as the sign of a
    // removal.
    std::shared_ptr<VRenderEffectObj> effect(int id) const { return m_item->renderRect()->effectInstance(id); }

    // The fake engines are members, so they outlive the TearDown body that clears programs and
    // media.
    FakeMediaEngine m_mediaEngine;
    FakeEffectEngine m_effectEngine;
    VProgramFileItemBase* m_item = nullptr;
    VProgramFileItemBase* m_doc = nullptr;
};

}  // namespace

TEST_F(FileItemCommands, EachSettingMaskAppliesOnlyItsOwnFields)
{
    struct Case
    {
        const char* what;
        int mask;
        std::function<void(st_ProgramFileStru&)> change;
        // Checks the row's own fields only; that foreign fields are left alone is shown by locked
        // and startPage below.
        std::function<bool(const st_ProgramFileStru&)> applied;
    };
    const st_ProgramFileStru before = m_item->fileInfo();
    const Case cases[] = {
        {"end mode", SettingEndMode, [](st_ProgramFileStru& r) { r.endMode = 1; r.nextPlayResourceId = "next"; },
         [](const st_ProgramFileStru& r) { return r.endMode == 1 && r.nextPlayResourceId == "next"; }},
        {"YC stretch", SettingYCStretch, [](st_ProgramFileStru& r) { r.enableYCStretch = false; },
         [](const st_ProgramFileStru& r) { return !r.enableYCStretch; }},
        {"start alpha", SettingStartAlpha, [](st_ProgramFileStru& r) { r.startAlpha = false; },
         [](const st_ProgramFileStru& r) { return !r.startAlpha; }},
        {"keep aspect", SettingKeepAspect, [](st_ProgramFileStru& r) { r.keepAspect = true; },
         [](const st_ProgramFileStru& r) { return r.keepAspect; }},
        {"continue progress", SettingContinueProgress, [](st_ProgramFileStru& r) { r.continueProgress = true; },
         [](const st_ProgramFileStru& r) { return r.continueProgress; }},
        {"transparency", SettingTransparency, [](st_ProgramFileStru& r) { r.transparent = false; },
         [](const st_ProgramFileStru& r) { return !r.transparent; }},
        {"lost signal", SettingLostSignal, [](st_ProgramFileStru& r) { r.lostSigSrcState = 1; },
         [](const st_ProgramFileStru& r) { return r.lostSigSrcState == 1; }},
    };
    // The rows run on one item and add up: a setting taken in one pass stays for the following
    // ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every field changed in the record; only the mask's are taken.
        setting(c.mask, [&](st_ProgramFileStru& r) {
            for (const Case& other : cases)
                other.change(r);
            // No row's mask covers locked or startPage, so both have to keep their values in every
            // pass although the record changes them.
            r.locked = true;
            r.startPage = 7;
        });
        EXPECT_TRUE(c.applied(m_item->fileInfo()));
        EXPECT_FALSE(m_item->fileInfo().locked);
        EXPECT_EQ(m_item->fileInfo().startPage, before.startPage);
    }
    // A mask without a branch, and a guid naming nothing, change nothing.
    const QString after = modelDump({});
    setting(128, [](st_ProgramFileStru& r) { r.lostSigSrcState = 3; });
    setting(SettingKeepAspect, [](st_ProgramFileStru& r) { r.keepAspect = false; }, "{no-such-item}");
    // This guid is registered but belongs to a program, so finding an object is not enough: it has
    // to be a file item as well.
    setting(SettingKeepAspect, [](st_ProgramFileStru& r) { r.keepAspect = false; }, m_item->program()->guid());
    EXPECT_EQ(modelDump({}), after);
}

TEST_F(FileItemCommands, TimeCutTakesAChangedFlagAloneAndTheTimesInASecondCommand)
{
    // Flag and times change in the same record, but only the flag is taken: the in point must not
    // become 1000 yet.
    setting(SettingTimeCut, [](st_ProgramFileStru& r) {
        r.enableTimeCut = true;
        r.starttime = 1000;
        r.endtime = 3000;
    });
    EXPECT_TRUE(m_item->isTimeCut());
    EXPECT_NE(m_item->timeInfo().llIn, 1000);
    // The record is copied from the item again and so holds the flag as already set. With no
    // change in the flag, the times are now applied.
    setting(SettingTimeCut, [](st_ProgramFileStru& r) {
        r.starttime = 1000;
        r.endtime = 3000;
    });
    EXPECT_EQ(m_item->timeInfo().llIn, 1000);
    EXPECT_EQ(m_item->timeInfo().llOut, 3000);
    EXPECT_EQ(m_item->fileInfo().starttime, 1000);
}

TEST_F(FileItemCommands, PlayModeWritesThePlayTimeOnlyForAFixedLength)
{
    // With mode 2 the count of 3 is stored while the play time of 1234 is dropped.
    setting(SettingPlayMode, [](st_ProgramFileStru& r) {
        r.playMode = 2;
        r.playCount = 3;
        r.playtime = 1234;
    });
    EXPECT_EQ(m_item->playMode(), 2);
    EXPECT_EQ(m_item->playCount(), 3);
    EXPECT_NE(m_item->timeInfo().llPlayTime, 1234);
    // Mode 1 is the case in which the play time is written, so 4321 reaches the time info.
    setting(SettingPlayMode, [](st_ProgramFileStru& r) {
        r.playMode = 1;
        r.playtime = 4321;
    });
    EXPECT_EQ(m_item->playMode(), 1);
    EXPECT_EQ(m_item->timeInfo().llPlayTime, 4321);
}

TEST_F(FileItemCommands, OfficeSettingStoresTheStartPageOfDocumentsOnly)
{
    BusListener bus;
    // The video item refuses the setting as a whole: the flag stays off, the page stays 1 and no
    // message is posted.
    run(std::make_shared<OfficeSetting>(kItem, 1, 4));
    EXPECT_FALSE(m_item->fileInfo().enableSpecifyStartPage);
    EXPECT_EQ(m_item->fileInfo().startPage, 1);
    EXPECT_TRUE(bus.posts.isEmpty());
    run(std::make_shared<OfficeSetting>(kDocItem, 1, 4));
    EXPECT_TRUE(m_doc->fileInfo().enableSpecifyStartPage);
    EXPECT_EQ(m_doc->fileInfo().startPage, 4);
    // One command on the document posts two property messages, and their order is part of the
    // expectation.
    EXPECT_EQ(bus.posts, (QStringList{"1270:4096", "1270:2048"}));
}

TEST_F(FileItemCommands, LotteryModeChangeAnnouncesEvenWhenNothingChanged)
{
    BusListener bus;
    VDataPack pack;
    // The pack holds the item's guid and mode 0. The announcement is expected even though this is
    // the mode the item already has.
    VDataPack::packArgs(pack, kItem, 0);
    run(std::make_shared<LotteryModeChange>(pack));
    EXPECT_EQ(bus.posts, QStringList{"1621:item"});
    // A vanished item fails the precondition: nothing is posted.
    VDataPack gone;
    VDataPack::packArgs(gone, QStringLiteral("{gone}"), 1);
    // The message of the first command is dropped, so the empty list below speaks for the second
    // one alone.
    bus.posts.clear();
    run(std::make_shared<LotteryModeChange>(gone));
    EXPECT_TRUE(bus.posts.isEmpty());
}

TEST_F(FileItemCommands, EffectsAreAddedOnceChangedSwitchedAndRemovedWithTheirMessages)
{
    const int id = plainEffectId();
    ASSERT_GT(id, 0);
    BusListener bus;
    // The first add fixes the parameters at 0.25; the second, with 0.75, must not replace them.
    run(std::make_shared<AddEffect>(kItem, id, changedParams(id, 0.25)));
    ASSERT_TRUE(effect(id));
    // Added twice: the first parameters stay, the effect is marked enabled again.
    effect(id)->setEnabled(false);
    run(std::make_shared<AddEffect>(kItem, id, changedParams(id, 0.75)));
    EXPECT_EQ(effect(id)->params(), changedParams(id, 0.25));
    EXPECT_TRUE(effect(id)->isEnabled());
    // An existing effect gets new parameters through ModifyEffect, and not through adding it
    // again.
    run(std::make_shared<ModifyEffect>(kItem, id, changedParams(id, 0.5), QVariant()));
    EXPECT_EQ(effect(id)->params(), changedParams(id, 0.5));
    run(std::make_shared<EnableEffect>(kItem, id, 0));
    EXPECT_FALSE(effect(id)->isEnabled());
    run(std::make_shared<LineEditEffect>(kItem, id, 1));
    EXPECT_TRUE(effect(id)->isLineEdit());
    // An id the rect does not carry changes nothing but is announced all the same.
    run(std::make_shared<EnableEffect>(kItem, 27 == id ? 28 : 27, 1));
    run(std::make_shared<RemoveEffect>(kItem, id));
    EXPECT_FALSE(effect(id));
    const QString n = QString::number(id);
    // Picks 27 or 28, whichever is not the effect under test, so that the id is one the rect does
    // not carry.
    const QString other = QString::number(27 == id ? 28 : 27);
    // Two adds, then three changes from modify, enable and line edit, then the change for the
    // absent id, then the removal. The direct setEnabled(false) call on the object posts nothing.
    EXPECT_EQ(bus.posts, (QStringList{"1291:" + n, "1291:" + n, "1293:" + n, "1293:" + n, "1293:" + n,
                                      "1293:" + other, "1292:" + n}));
    // Without the item nothing happens and nothing is posted.
    bus.posts.clear();
    run(std::make_shared<AddEffect>("{no-such-item}", id, EffectParams{}));
    run(std::make_shared<RemoveEffect>("{no-such-item}", id));
    EXPECT_TRUE(bus.posts.isEmpty());
}

TEST_F(FileItemCommands, TheCoverIsBuiltFromTheItemsOwnCoverSettings)
{
    EffectParams wrong = getEffectParams(kCoverEffectId);
    // Every cover parameter gets a useless text. If the command used what it is handed, the
    // comparison with the item's own cover parameters would fail.
    for (EffectParam& p : wrong)
        p.value = QStringLiteral("nonsense");
    run(std::make_shared<AddEffect>(kItem, kCoverEffectId, wrong));
    ASSERT_TRUE(effect(kCoverEffectId));
    EXPECT_EQ(effect(kCoverEffectId)->params(), m_item->buildCoverParams(QString()));
    // A description is stored on the item first; empty, the stored one is applied again.
    CoverShapeInfo cover;
    cover.kind = 3;
    cover.reverse = true;
    // The useless parameters are passed again next to the description, and only the description
    // may have an effect.
    run(std::make_shared<ModifyEffect>(kItem, kCoverEffectId, wrong, coverShapeInfoToString(cover)));
    EXPECT_EQ(m_item->fileInfo().coverShape.kind, 3);
    EXPECT_TRUE(m_item->fileInfo().coverShape.reverse);
    const EffectParams stored = effect(kCoverEffectId)->params();
    // An empty QVariant means that no description is given: the item keeps kind 3, and the cover's
    // parameters come out the same as before.
    run(std::make_shared<ModifyEffect>(kItem, kCoverEffectId, wrong, QVariant()));
    EXPECT_EQ(effect(kCoverEffectId)->params(), stored);
    EXPECT_EQ(m_item->fileInfo().coverShape.kind, 3);
}

TEST_F(FileItemCommands, ARebuiltPackCarriesTheParametersAndRecordInOrder)
{
    const int id = plainEffectId();
    EffectParams params = changedParams(id, 0.5);
    // A bool and an int entry are appended, so the pack has to carry these kinds as well, each at
    // its place in the list.
    params.append({QStringLiteral("flag"), EffectParamBool, QStringLiteral("TRUE")});
    params.append({QStringLiteral("count"), EffectParamInt, 9});
    auto add = std::make_shared<AddEffect>(kItem, id, params);
    const VCMD::CommandPtr rebuilt = rebuild(add);
    ASSERT_TRUE(rebuilt);
    // redo is called on the rebuilt object directly, without the command manager, so the result
    // depends on the unpacked arguments alone.
    rebuilt->redo();
    EXPECT_EQ(effect(id)->params(), params);

    st_ProgramFileStru record = m_item->fileInfo();
    record.keepAspect = true;
    auto base = std::make_shared<BaseSetting>(kItem, SettingKeepAspect, record, QMap<int, bool>{{2, true}, {1, false}});
    const VCMD::CommandPtr again = rebuild(base);
    ASSERT_TRUE(again);
    // The rebuilt command has to give the same text again, with the record and the map of flags
    // included.
    EXPECT_EQ(again->arguments().toBase64(), base->arguments().toBase64());
    again->redo();
    EXPECT_TRUE(m_item->keepAspect());
    // A pack without the record applies the preset record's value.
    VDataPack bare;
    // Only the guid and the mask are packed. keepAspect is true at this point, so the false
    // expected at the end can come only from the preset record.
    VDataPack::packArgs(bare, kItem);
    VDataPack::packArg<2>(bare, int(SettingKeepAspect));
    const VCMD::CommandPtr preset = VCMD::VCommandManager::instance()->commandFactories.value(BaseSetting::Type)(bare);
    ASSERT_TRUE(preset);
    preset->redo();
    EXPECT_FALSE(m_item->keepAspect());
}

// ---- two hosts -------------------------------------------------------------------------

namespace {

// Runs host A in this process and host B behind m_link. Both start with the same canvases and
// items under the same guids, so a difference between the two states must come from a command.
class FileItemTwoHosts : public FileItemCommands
{
protected:
    void SetUp() override
    {
        FileItemCommands::SetUp();
        // Without a running peer nothing else here makes sense, so the set-up stops and prints the
        // link's error.
        ASSERT_TRUE(m_link.start()) << m_link.error().toStdString();
        // name is a plain character pointer; wrapping the literal in a QString makes this a
        // comparison of text and not of addresses.
        for (const auto& [guid, name] : {std::pair{kOutputGuid, "OutputCanvas"}, std::pair{kEditGuid, "EditCanvas"}})
            m_link.call("canvas.create", {{"guid", guid}, {"name", name}, {"current", name == QString("OutputCanvas")}});
        // Guids, type and path repeat those of FileItemCommands::SetUp. If one is changed there,
        // it has to be changed here too, or the first comparison of states fails.
        ASSERT_TRUE(m_link.call("fileitem.create", {{"program", kProgram}, {"layer", kLayer}, {"media", kMedia},
                                                    {"item", kItem}, {"type", int(MediaType::Video)},
                                                    {"path", "/library/clip.mp4"}})
                        .value("ok")
                        .toBool());
        ASSERT_TRUE(m_link.call("fileitem.create", {{"program", kDocProgram}, {"layer", kDocLayer},
                                                    {"media", kDocMedia}, {"item", kDocItem},
                                                    {"type", int(MediaType::Word)}, {"path", "/library/a.docx"}})
                        .value("ok")
                        .toBool());
    }
    void TearDown() override
    {
        // Taken down in reverse order: the link stops first, then the base class clears the local
        // model.
        m_link.stop();
        FileItemCommands::TearDown();
    }
    // The model and the video item's applied effects, which the model dump leaves out.
    QString peerState()
    {
        // The empty settings list matches modelDump({}) in state(), and the effects text follows
        // the dump there as well. Both functions must keep the same layout to be comparable.
        return m_link.call("model.dump", {{"settings", QStringList{}}}).value("dump").toString()
            + m_link.call("fileitem.effects", {{"item", kItem}}).value("text").toString();
    }
    QString state() const { return modelDump({}) + m_item->effectsText(); }

    TwoHostLink m_link;
};

}  // namespace

TEST_F(FileItemTwoHosts, EachCommandAppliedOnHostAAndReplayedOnHostBLeavesBothModelsEqual)
{
    const int id = plainEffectId();
    CoverShapeInfo cover;
    cover.kind = 5;
    struct Row
    {
        const char* what;
        // A function and not a finished command: it is called when the row's turn comes, so its
        // record already includes what the earlier rows changed.
        std::function<VCMD::CommandPtr()> make;
        // False marks a command that leaves the compared state as it was, which is so for the
        // lottery mode.
        bool changes = true;
    };
    auto base = [this](int mask, std::function<void(st_ProgramFileStru&)> change) {
        // The inner lambda runs long after base has returned, so it holds mask and change as
        // copies.
        return [this, mask, change] {
            st_ProgramFileStru record = m_item->fileInfo();
            change(record);
            return std::make_shared<BaseSetting>(kItem, mask, record);
        };
    };
    // The order matters. The flag for the time cut precedes the times, because times are taken
    // only when the flag does not change, and the rows that modify, switch or remove an effect
    // need the one added before them.
    const Row rows[] = {
        {"time cut flag", base(SettingTimeCut, [](st_ProgramFileStru& r) { r.enableTimeCut = true; })},
        {"time cut times", base(SettingTimeCut, [](st_ProgramFileStru& r) { r.starttime = 500; r.endtime = 2500; })},
        {"play mode", base(SettingPlayMode, [](st_ProgramFileStru& r) { r.playMode = 1; r.playtime = 7000; })},
        {"end mode", base(SettingEndMode, [](st_ProgramFileStru& r) { r.endMode = 1; r.nextPlayResourceId = "n"; })},
        {"YC stretch", base(SettingYCStretch, [](st_ProgramFileStru& r) { r.enableYCStretch = false; })},
        {"start alpha", base(SettingStartAlpha, [](st_ProgramFileStru& r) { r.startAlpha = false; })},
        {"keep aspect", base(SettingKeepAspect, [](st_ProgramFileStru& r) { r.keepAspect = true; })},
        {"continue progress", base(SettingContinueProgress, [](st_ProgramFileStru& r) { r.continueProgress = true; })},
        {"transparency", base(SettingTransparency, [](st_ProgramFileStru& r) { r.transparent = false; })},
        {"lost signal", base(SettingLostSignal, [](st_ProgramFileStru& r) { r.lostSigSrcState = 1; })},
        {"office start page", [] { return std::make_shared<OfficeSetting>(kDocItem, 1, 3); }},
        {"lottery mode",
         [] {
             VDataPack pack;
             VDataPack::packArgs(pack, kItem, 2);
             return std::make_shared<LotteryModeChange>(pack);
         },
         false},
        {"add effect", [id] { return std::make_shared<AddEffect>(kItem, id, changedParams(id, 0.25)); }},
        {"modify effect", [id] { return std::make_shared<ModifyEffect>(kItem, id, changedParams(id, 0.5), QVariant()); }},
        {"enable effect", [id] { return std::make_shared<EnableEffect>(kItem, id, 0); }},
        {"line-edit effect", [id] { return std::make_shared<LineEditEffect>(kItem, id, 1); }},
        {"add cover", [] { return std::make_shared<AddEffect>(kItem, kCoverEffectId, EffectParams{}); }},
        {"modify cover",
         [cover] {
             // The parameters are left empty on purpose, since a cover is built from the
             // description and the item's settings.
             return std::make_shared<ModifyEffect>(kItem, kCoverEffectId, EffectParams{}, coverShapeInfoToString(cover));
         }},
        {"remove effect", [id] { return std::make_shared<RemoveEffect>(kItem, id); }},
    };
    // The hosts must be equal before the first row, or a later difference could not be put down to
    // a command.
    ASSERT_EQ(peerState(), state());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString before = state();
        const VCMD::CommandPtr command = row.make();
        run(command);
        // The newest forwarded type must be this row's. With nothing forwarded the index is -1,
        // for which value() returns 0 and the check fails without reading out of bounds.
        EXPECT_EQ(m_link.forwardedTypes().value(m_link.forwardedTypes().size() - 1), command->typeId());
        const QString after = state();
        // Two equal hosts prove little if the command did nothing, so each row also has to change
        // the state on host A, or leave it alone where the row says so.
        EXPECT_EQ(after != before, row.changes);
        EXPECT_EQ(peerState(), after);
    }
    // The item's own effect operations run as the commands start-up installs.
    m_item->addEffect(id, changedParams(id, 0.125));
    // addEffect is called on the item and not through run(), so the posted events have to be
    // delivered here.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(effect(id));
    EXPECT_EQ(m_link.forwardedTypes().value(m_link.forwardedTypes().size() - 1), int(AddEffect::Type));
    EXPECT_EQ(peerState(), state());
}

// The placement and playback commands on the same two hosts: each applied on
// host A and replayed on host B leaves both models alike.
TEST_F(FileItemTwoHosts, EachPlacementAndPlaybackCommandLeavesBothModelsEqual)
{
    auto& registry = VSafeObjectRegistry::instance();
    VProgramLayerItem* layer = registry.findAs<VProgramLayerItem>(kLayer);
    VProgramLayerItem* docLayer = registry.findAs<VProgramLayerItem>(kDocLayer);
    ASSERT_TRUE(layer && docLayer && m_item->media());
    // The clone's guid is chosen in advance, because the render level, move and remove rows
    // address the clone by it.
    const QString cloneGuid = QStringLiteral("{00000000-0000-0000-0000-0000000f00c1}");
    QString addedGuid;
    struct Row
    {
        const char* what;
        std::function<VCMD::CommandPtr()> make;
    };
    // The rows build on each other: the clone has to be made before it is given a level, moved to
    // the document's layer and removed.
    const Row rows[] = {
        {"volume", [] { return std::make_shared<SetVolume>(kItem, 40); }},
        {"mute", [] { return std::make_shared<SetMute>(kItem, true); }},
        {"lock", [] { return std::make_shared<Lock>(kItem, true); }},
        {"unlock", [] { return std::make_shared<Lock>(kItem, false); }},
        {"placement",
         [] {
             // The corners follow the order left-top, right-top, left-bottom, right-bottom, which
             // makes a rectangle of 64 by 36 placed at 10,10.
             return std::make_shared<ChangeRenderRect>(
                 QList<ChangeRenderRect::Entry>{{kItem, PointRect{10, 10, 74, 10, 10, 46, 74, 46}, 0}});
         }},
        {"play", [] { return std::make_shared<PlayPause>(kItem, true, 0); }},
        {"seek", [] { return std::make_shared<Seek>(kItem, 500); }},
        {"pause", [] { return std::make_shared<PlayPause>(kItem, false, 0); }},
        {"reload", [] { return std::make_shared<Reload>(kItem); }},
        {"play property",
         [] {
             pellumar::PLAY_PROPERTY block;
             block.llIn = 1000;
             block.llOut = 4000;
             block.iUseRange = 1;
             block.iPlayMode = 2;
             block.llLoopCount = 3;
             return std::make_shared<SetPlayProperty>(kItem, block);
         }},
        {"play-list entry", [] { return std::make_shared<PlayListSpecifyPlayPause>(kItem, true, 0, 0); }},
        {"clone", [this, layer, cloneGuid] { return std::make_shared<Clone>(cloneGuid, m_item, layer, 1); }},
        {"render level", [cloneGuid] { return std::make_shared<SetRenderLevel>(cloneGuid, 0); }},
        {"move layer",
         [&registry, docLayer, cloneGuid] {
             // The clone does not exist yet while the table is built, so it is looked up only when
             // this row runs.
             return std::make_shared<MoveLayer>(registry.findAs<VProgramFileItemBase>(cloneGuid), docLayer);
         }},
        {"remove", [cloneGuid] { return std::make_shared<Remove>(cloneGuid); }},
        {"add",
         [this, layer] {
             // No guid is passed in, unlike for the clone. The new item's guid arises on host A,
             // and the states can match only if host B takes it over.
             return std::make_shared<Add>(m_item->media(), layer, PointRect{0, 0, 32, 0, 0, 18, 32, 18}, 0);
         }},
    };
    ASSERT_EQ(peerState(), state());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const VCMD::CommandPtr command = row.make();
        run(command);
        // Unlike in the test above, no row states whether it changes the model; forwarding and
        // equal hosts are what is checked.
        EXPECT_EQ(m_link.forwardedTypes().value(m_link.forwardedTypes().size() - 1), command->typeId());
        EXPECT_EQ(peerState(), state());
    }
    // The dropped item exists on both hosts under the issuer's guid.
    EXPECT_EQ(layer->fileItems().size(), 2);
}

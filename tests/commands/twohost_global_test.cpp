// Global controls, the engine clock and the time-line effects, applied on
// host A and replayed on host B, leave both hosts alike.

#include "commandfixture.h"
#include "fakeeffects.h"
#include "modeldump.h"
#include "twohost.h"

#include "commands/enginecommands.h"
#include "commands/globalcommands.h"
#include "core/configer.h"
#include "model/engineapi.h"

#include <functional>

using namespace CmdImpl;

namespace {

// The settings both hosts put into their model dumps. A key missing from this list is not
// compared.
const QStringList kSettings{"Mute",     "Volume",        "RT_BlackOutput", "RT_MuteQuitBlack",    "RT_Locked",
                            "RealMode", "R6Mode",        "WindowLayout",   "SwitchEffLen",        "OutputSlogan",
                            "BlackNoAudio", "OstrevaneDeviceRole"};

// A command built through its type id's creator, as for a command no local code issues.
VCMD::CommandPtr fromPack(int typeId, const VDataPack& pack)
{
    // Looks up the creator registered for the type id and hands it the pack, so the id must be
    // registered.
    return VCMD::VCommandManager::instance()->commandFactories.value(typeId)(pack);
}

// Gives both hosts the same canvases and settings, and puts fakes in place of host A's volume and
// time-effect services. These services are global to the process, so the old ones are kept and put
// back in TearDown.
class TwoHostGlobals : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        VCanvasManager::instance()->createCanvas(kOutputR6Guid, "OutputCanvas_R6", 1920, 1080);
        VCanvasManager::instance()->createCanvas(kEditR6Guid, "EditCanvas_R6", 1920, 1080);
        ASSERT_TRUE(m_link.start()) << m_link.error().toStdString();
        // B needs all four canvases under the guids host A uses. The comparison with a QString
        // compares text, not pointers, and makes OutputCanvas the one current canvas.
        for (const auto& [guid, name] : {std::pair{kOutputGuid, "OutputCanvas"}, std::pair{kEditGuid, "EditCanvas"},
                                         std::pair{kOutputR6Guid, "OutputCanvas_R6"},
                                         std::pair{kEditR6Guid, "EditCanvas_R6"}})
            m_link.call("canvas.create", {{"guid", guid}, {"name", name}, {"current", name == QString("OutputCanvas")}});
        GlobalCtrl::VGlobalCtrlServices s;
        // Reports success without touching the volume of the machine that runs the test.
        s.setSystemVolume = [](int) { return true; };
        m_savedServices = GlobalCtrl::globalCtrlServices();
        // Must be read before m_effects.install() below puts the fakes in, or TearDown would
        // restore the fakes.
        m_savedTimeEffects = timeEffectServices();
        GlobalCtrl::setGlobalCtrlServices(s);
        m_effects.install();
        // The same starting state on both hosts.
        const QVariantMap start{{"Mute", false},          {"Volume", 60},        {"RT_BlackOutput", false},
                                {"RT_MuteQuitBlack", false}, {"RT_Locked", false}, {"RealMode", true},
                                {"R6Mode", false},        {"BlackNoAudio", true}, {"SwitchEffLen", 500},
                                {"OutputSlogan", ""},     {"WindowLayout", ""},   {"OstrevaneDeviceRole", 0}};
        // Written straight to the settings and not by commands, so nothing is forwarded; B gets
        // the same map in one call.
        for (auto it = start.cbegin(); it != start.cend(); ++it)
            VConfiger::instance()->setValue(it.key(), it.value());
        ASSERT_TRUE(m_link.call("settings.set", {{"values", start}}).value("ok").toBool());
    }
    void TearDown() override
    {
        // Taken down first, so the resets below stay on host A.
        m_link.stop();
        setTimeEffectServices(m_savedTimeEffects);
        GlobalCtrl::setGlobalCtrlServices(m_savedServices);
        // These go back to fixed values, not to values read earlier; the rows leave RT_Locked and
        // R6Mode switched on, for example.
        for (const char* name : {"RT_BlackOutput", "RT_Locked", "R6Mode", "BlackNoAudio"})
            VConfiger::instance()->setValue(name, false);
        VConfiger::instance()->setValue("RealMode", true);
        VConfiger::instance()->setValue("Volume", 100);
        VConfiger::instance()->setValue("Mute", false);
        // Host A ends as empty as it started: the case's program and library file go.
        VProgramManager::instance()->clearAll();
        // Pool jobs end before the items are cleared, and the second wait covers any left after
        // that.
        VMediaManager::instance()->initPool()->waitForDone();
        VMediaManager::instance()->clear();
        VMediaManager::instance()->initPool()->waitForDone();
        CommandTest::TearDown();
    }

    static inline const QString kOutputR6Guid = QStringLiteral("{00000000-0000-0000-0000-00000000c003}");
    static inline const QString kEditR6Guid = QStringLiteral("{00000000-0000-0000-0000-00000000c004}");
    TwoHostLink m_link;
    FakeTimeEffects m_effects;
    GlobalCtrl::VGlobalCtrlServices m_savedServices;
    VTimeEffectServices m_savedTimeEffects;
};

}  // namespace

// Runs each row on host A and compares the hosts after it, so the first row that sets them apart
// is named. The rows build on each other: "unmute while black" needs "black on" before it, so
// their order is part of the test.
TEST_F(TwoHostGlobals, EachCommandAppliedOnOneHostAndReplayedOnTheOtherLeavesBothModelsEqual)
{
    // A file item under the same guids on both hosts, for the effect commands.
    auto* manager = VProgramManager::instance();
    // Host A starts as empty as host B.
    manager->clearAll();
    VMediaManager::instance()->clear();
    // Made once on host A and handed to B, because a replayed command finds its program and item
    // by guid.
    const QString programGuid = VSafeObjectRegistry::createGuid();
    const QString layerGuid = VSafeObjectRegistry::createGuid();
    const QString mediaGuid = VSafeObjectRegistry::createGuid();
    const QString itemGuid = VSafeObjectRegistry::createGuid();
    ASSERT_TRUE(manager->createProgram(VProgramManager::buildProgramPack(programGuid, 2, "Edit", {layerGuid}), true));
    ASSERT_TRUE(m_link.call("program.createManaged",
                            {{"guid", programGuid}, {"useFlag", 2}, {"name", "Edit"}, {"layers", QStringList{layerGuid}}})
                    .value("ok")
                    .toBool());
    VProgramFileItemBase* item = FakeTimeEffects::placeItem(mediaGuid, itemGuid, programGuid);
    ASSERT_TRUE(item);
    ASSERT_TRUE(m_link.call("timeline.fileitem.create", {{"media", mediaGuid}, {"item", itemGuid}, {"program", programGuid}})
                    .value("ok")
                    .toBool());
    auto* engine = dynamic_cast<RecordingEngine*>(VEngineApi::installed());
    ASSERT_TRUE(engine);
    // Forgets the engine calls made while setting up, so the list checked at the end holds those
    // of the rows.
    engine->clearCalls();

    // The pack of a base time command, with 250 as its one argument; the value comes back in the
    // peer's engine calls at the end.
    VDataPack baseTime;
    VDataPack::packArgs(baseTime, 250);
    struct Row
    {
        const char* name;
        // A function and not a finished command, so each command is built when its turn comes, on
        // the state the rows before it left. The key points row also uses this to change the
        // fake's points just before its command is made.
        std::function<VCMD::CommandPtr()> make;
    };
    const Row rows[] = {
        {"volume", [] { return std::make_shared<GlobalCtrl::SetVolume>(40); }},
        {"mute", [] { return std::make_shared<GlobalCtrl::SetMute>(true); }},
        {"volume above the range", [] { return std::make_shared<GlobalCtrl::SetVolume>(150); }},
        {"black on", [] { return std::make_shared<GlobalCtrl::BlackScreen>(true); }},
        {"unmute while black", [] { return std::make_shared<GlobalCtrl::SetMute>(false); }},
        {"black off", [] { return std::make_shared<GlobalCtrl::BlackScreen>(false); }},
        {"lock", [] { return std::make_shared<GlobalCtrl::Lock>(true); }},
        {"settings",
         [] {
             return std::make_shared<GlobalCtrl::SysSetting>(
                 QVariantMap{{"SwitchEffLen", 800}, {"OutputSlogan", "tonight"}, {"OstrevaneDeviceRole", 0}});
         }},
        {"window layout", [] { return std::make_shared<GlobalCtrl::SetWindowLayout>("two rows"); }},
        {"pre-edit mode", [] { return std::make_shared<GlobalCtrl::SetWorkMode>(false, false); }},
        {"processor mode", [] { return std::make_shared<GlobalCtrl::SetR6Mode>(true, false); }},
        {"forced real-time mode", [] { return std::make_shared<GlobalCtrl::SetWorkMode>(true, true); }},
        {"host information", [] { return std::make_shared<GlobalCtrl::SendHostInfo>(QStringList{"a", "127.0.0.1"}); }},
        {"quit", [] { return fromPack(GlobalCtrl::Quit::Type, VDataPack()); }},
        {"clock type", [] { return std::make_shared<Core::SetClockType>(0); }},
        {"render base time", [&] { return fromPack(Core::SetRenderBaseTime::Type, baseTime); }},
        {"effect on", [&] { return std::make_shared<Effect::EffectOnOff>(item, 8, true); }},
        {"effect key points",
         [&] {
             m_effects.points[itemGuid][8] = "fade 0..100";
             return std::make_shared<Effect::EffectUpdate>(item, 8);
         }},
        {"second effect on", [&] { return std::make_shared<Effect::EffectOnOff>(item, 2, true); }},
        {"second effect off", [&] { return std::make_shared<Effect::EffectOnOff>(item, 2, false); }},
    };
    for (const Row& row : rows) {
        const VCMD::CommandPtr command = row.make();
        ASSERT_TRUE(command) << row.name;
        VCMD::runCommand(command);
        // The newest forwarded message must be this row's command, which shows that it went out as
        // itself.
        EXPECT_EQ(m_link.forwardedTypes().last(), command->typeId()) << row.name;
        // Answered after the command sent before it, so B has replayed the row by now.
        const QVariantMap peer = m_link.call("global.state");
        EXPECT_EQ(m_link.call("model.dump", {{"settings", kSettings}}).value("dump").toString(), modelDump(kSettings))
            << row.name;
        // The active effects are held by the fakes, so they are compared apart from the model
        // dump.
        EXPECT_EQ(peer.value("effects").toStringList(), m_effects.state()) << row.name;
    }
    // What the rows left, read on host A (host B equals it).
    EXPECT_EQ(VConfiger::instance()->getInt("Volume"), 100);
    // Muted by the second row and unmuted while the screen was black; turning black off again did
    // not bring the mute back.
    EXPECT_FALSE(VConfiger::instance()->getBool("Mute"));
    EXPECT_TRUE(VConfiger::instance()->getBool("RT_Locked"));
    EXPECT_EQ(VConfiger::instance()->getString("WindowLayout"), "two rows");
    // Set by the processor mode row and not undone by the forced real-time row after it.
    EXPECT_TRUE(VConfiger::instance()->getBool("R6Mode"));
    // Effect 8 stays on with the key points it was given. Effect 2 was switched on and off again
    // and leaves no entry.
    EXPECT_EQ(m_effects.state(), QStringList{itemGuid + ":8=fade 0..100"});
    // The clock reaches both engines; the base time only the peer's.
    EXPECT_EQ(engine->calls.filter(QRegExp("^set")), QStringList{"setClockType(0)"});
    EXPECT_EQ(m_link.call("global.state").value("engineCalls").toStringList(),
              (QStringList{"setClockType(0)", "setRenderBaseTime(250)"}));
    manager->clearAll();
}

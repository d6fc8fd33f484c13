// Global controls, the engine clock and the time-line effect commands on one host.

#include "commandfixture.h"
#include "fakeeffects.h"

#include "commands/enginecommands.h"
#include "commands/globalcommands.h"
#include "core/configer.h"
#include "model/engineapi.h"
#include "tests/recordinglink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace CmdImpl;
using namespace CmdImpl::GlobalCtrl;

namespace {

// Runs a command's pack as a LAN peer would send it.
void replay(const VCMD::CommandPtr& command)
{
    // Going through base64 text and back means the receiving side gets no more than what
    // arguments() packs. The command object passed in is not run itself; the manager is given only
    // its type id and the unpacked bytes.
    VCMD::VCommandManager::instance()->onPeerCommand(command->typeId(),
                                                      VDataPack::fromBase64(command->arguments().toBase64()));
}

// Records the bus messages of these commands.
class BusRecorder : public QObject
{
public:
    // Subscribing in the constructor means a test sees nothing sent before it declares its
    // recorder, so tests create it after the set-up they don't want counted.
    BusRecorder()
    {
        for (int id : std::initializer_list<int>{MsgId::GlobalMuteChanged, MsgId::TabletMuteChanged, MsgId::GlobalVolumeChanged,
                       MsgId::TabletVolumeChanged, MsgId::UiLockChanged, MsgId::SettingsApplied,
                       MsgId::WorkModeChanged, MsgId::ProcessorModeChanged})
            VMsgEngine::instance()->subscribe(this, id);
    }
    // The recorder is a local of a test while the engine lives on behind instance(), so it has to
    // unsubscribe before it goes.
    ~BusRecorder() override { VMsgEngine::instance()->unsubscribeAll(this); }
    // One entry per message in order of arrival: the bare id, such as "1009", or id and value,
    // such as "2604:1".
    QStringList seen;
    // Holds the names from the latest SettingsApplied message alone; each new one replaces the
    // list.
    QStringList applied;

protected:
    // Qt hands events of user-defined types to customEvent(), and the event type doubles as the
    // message id. Messages that are posted arrive only once the event queue is worked off, which
    // is why some tests call sendPostedEvents() before reading the lists.
    void customEvent(QEvent* event) override
    {
        const int id = int(event->type());
        QString line = QString::number(id);
        // The value is turned into an int so that a mute state reads as 0 or 1 in the line.
        if (id == MsgId::TabletMuteChanged)
            line += ":" + QString::number(int(VMsgEngine::dataOf(MsgId::TabletMuteChanged, event)));
        // Both mode messages carry a value, and each is read under its own id; the other messages
        // are noted by id alone.
        if (id == MsgId::WorkModeChanged || id == MsgId::ProcessorModeChanged)
            line += ":" + QString::number(id == MsgId::WorkModeChanged ? VMsgEngine::anyData(MsgId::WorkModeChanged, event)
                                                          : VMsgEngine::anyData(MsgId::ProcessorModeChanged, event));
        if (id == MsgId::SettingsApplied)
            applied = VMsgEngine::anyData(MsgId::SettingsApplied, event);
        seen << line;
    }
};

// Swaps every service set below for a lambda that writes a line to log, so a test can check the
// stored settings and the order of outward calls separately. The configuration is shared between
// tests, hence the same keys are set to known values both before and after each one.
class GlobalControls : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        // With the two canvases of the base fixture there is now one for each combination of work
        // mode and processor mode, which the mode test steps through.
        VCanvasManager::instance()->createCanvas(kOutputR6Guid, "OutputCanvas_R6", 1920, 1080);
        VCanvasManager::instance()->createCanvas(kEditR6Guid, "EditCanvas_R6", 1920, 1080);
        VCMD::VCommandManager::instance()->setLanLink(&m_lan);
        VGlobalCtrlServices s;
        // Reports success without changing the volume of the machine that runs the tests.
        s.setSystemVolume = [this](int v) {
            log << "system " + QString::number(v);
            return true;
        };
        s.sendMute = [this](bool v) { log << "udp mute " + QString::number(v); };
        s.sendVolume = [this](int v) { log << "udp volume " + QString::number(v); };
        s.sendBlackScreen = [this](bool v) { log << "udp black " + QString::number(v); };
        s.sendLock = [this](bool v) { log << "udp lock " + QString::number(v); };
        s.sendEditMode = [this](bool v) { log << "udp mode " + QString::number(v); };
        s.blackScreen = [this](bool black) {
            log << "display black " + QString::number(black);
            VConfiger::instance()->setValue("RT_BlackOutput", black);
        };
        s.masterConnected = [this](const QStringList& info) { log << "master " + info.join(','); };
        // Must be read before the line below replaces the services, or TearDown() would put the
        // lambdas back instead of the originals.
        m_savedServices = globalCtrlServices();
        setGlobalCtrlServices(s);
        set({{"Mute", false}, {"Volume", 60}, {"RT_BlackOutput", false}, {"RT_MuteQuitBlack", false},
             {"BlackNoAudio", false}, {"RealMode", true}, {"R6Mode", false}, {"RT_Locked", false}});
    }
    void TearDown() override
    {
        set({{"Mute", false}, {"Volume", 100}, {"RT_BlackOutput", false}, {"RT_MuteQuitBlack", false},
             {"BlackNoAudio", false}, {"RealMode", true}, {"R6Mode", false}, {"RT_Locked", false}});
        // The lambdas capture this fixture, so they must be out of the global services before it
        // is destroyed.
        setGlobalCtrlServices(m_savedServices);
        // m_lan is a member of the fixture, so the manager must not keep a pointer to it past this
        // test.
        VCMD::VCommandManager::instance()->setLanLink(nullptr);
        // The mode commands switch the current canvas; it is put back while the base fixture's
        // canvases are still there.
        VCanvasManager::instance()->setCurrentCanvas(m_output);
        CommandTest::TearDown();
    }
    // Writes straight to the configuration instead of running commands, so a test can build a
    // starting state without adding lines to log.
    static void set(const QVariantMap& values)
    {
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            VConfiger::instance()->setValue(it.key(), it.value());
    }
    static bool flag(const char* name) { return VConfiger::instance()->getBool(name); }
    static int number(const char* name) { return VConfiger::instance()->getInt(name); }
    static inline const QString kOutputR6Guid = QStringLiteral("{00000000-0000-0000-0000-00000000c003}");
    static inline const QString kEditR6Guid = QStringLiteral("{00000000-0000-0000-0000-00000000c004}");
    // Tests set its role and server members to play a host, another role or the LAN server.
    RecordingLink m_lan;
    QStringList log;
    VGlobalCtrlServices m_savedServices;
};

}  // namespace

TEST_F(GlobalControls, VolumeIsKeptWithinItsRangeAndKeepsMuteConsistent)
{
    // One row: the volume asked for and the mute state before it, then the volume, mute state and
    // system calls expected after it.
    struct Case
    {
        int given;
        bool mutedBefore;
        int applied;
        bool mutedAfter;
        QStringList system;
    };
    // -5 becomes 0, and volume 0 turns mute on, which brings a second system call. 150 becomes 100
    // and, being above 0, ends the mute; the last system call carries the real level. 30 on an
    // unmuted host needs a single call.
    const Case cases[] = {
        {-5, false, 0, true, {"system 0", "system 0"}},
        {150, true, 100, false, {"system 0", "system 100"}},
        {30, false, 30, false, {"system 30"}},
    };
    for (const Case& c : cases) {
        set({{"Mute", c.mutedBefore}, {"Volume", 60}});
        log.clear();
        auto command = std::make_shared<SetVolume>(c.given);
        // The range is already applied when the command is built, so for -5 the packed argument is
        // 0 and a peer is sent the corrected value.
        EXPECT_EQ(command->arguments().arg(0).toInt(), c.applied) << c.given;
        VCMD::runCommand(command);
        EXPECT_EQ(number("Volume"), c.applied) << c.given;
        EXPECT_EQ(flag("Mute"), c.mutedAfter) << c.given;
        EXPECT_EQ(log.filter("system"), c.system) << c.given;
    }
    // A peer's value out of range is kept within it too.
    VDataPack pack;
    // Packed by hand, 250 bypasses the constructor that took the plain int, so this checks the
    // receiving path on its own.
    VDataPack::packArgs(pack, 250);
    VCMD::VCommandManager::instance()->onPeerCommand(SetVolume::Type, pack);
    EXPECT_EQ(number("Volume"), 100);
}

TEST_F(GlobalControls, MuteAndVolumeAnnounceThemselvesAndReachTheSlavesOnlyFromAHost)
{
    BusRecorder bus;
    VCMD::runCommand(std::make_shared<SetMute>(true));
    VCMD::runCommand(std::make_shared<SetVolume>(70));  // unmutes through a nested mute
    QCoreApplication::sendPostedEvents();
    // The first pair belongs to the mute. The volume command then gives the nested unmute's pair,
    // ending in "2604:0", before its own two messages.
    EXPECT_EQ(bus.seen, (QStringList{"1010", "2604:1", "1010", "2604:0", "1009", "2603"}));
    // In the second command both system calls come before anything is sent, and the nested unmute
    // is sent ahead of the volume.
    EXPECT_EQ(log, (QStringList{"system 0", "udp mute 1", "system 0", "system 70", "udp mute 0", "udp volume 70"}));
    // With this role the commands still work locally, as the system call and RT_Locked show, but
    // no "udp" line may appear for either of them.
    m_lan.role = 2;
    log.clear();
    VCMD::runCommand(std::make_shared<SetMute>(true));
    VCMD::runCommand(std::make_shared<Lock>(true));
    EXPECT_EQ(log, QStringList{"system 0"});
    EXPECT_TRUE(flag("RT_Locked"));
}

TEST_F(GlobalControls, BlackOutputMutesWhenAskedAndRestoresTheLatestMuteChoice)
{
    set({{"BlackNoAudio", true}});
    VCMD::runCommand(std::make_shared<BlackScreen>(true));
    EXPECT_TRUE(flag("RT_BlackOutput"));
    EXPECT_TRUE(flag("Mute"));
    // RT_MuteQuitBlack keeps the mute state to return to when the black output ends. Sound was on
    // before, so it is false although Mute is now true.
    EXPECT_FALSE(flag("RT_MuteQuitBlack"));
    // The filter leaves out the lines of the nested mute; the slaves are told before the local
    // display goes black.
    EXPECT_EQ(log.filter(QRegExp("^(udp black|display)")), (QStringList{"udp black 1", "display black 1"}));

    // The same state again does nothing at all.
    log.clear();
    VCMD::runCommand(std::make_shared<BlackScreen>(true));
    // The whole log is checked, so a repeated mute or system call would fail here as well.
    EXPECT_TRUE(log.isEmpty()) << log.join('|').toStdString();

    // Muted before and unmuted while black: ending the black output leaves the sound on.
    set({{"RT_MuteQuitBlack", true}});
    // An unmute during black output must also clear the remembered state. If RT_MuteQuitBlack
    // stayed true, ending the black output would mute the sound again.
    VCMD::runCommand(std::make_shared<SetMute>(false));
    EXPECT_FALSE(flag("RT_MuteQuitBlack"));
    VCMD::runCommand(std::make_shared<BlackScreen>(false));
    EXPECT_FALSE(flag("RT_BlackOutput"));
    EXPECT_FALSE(flag("Mute"));

    // Without "BlackNoAudio" the sound is not touched.
    set({{"BlackNoAudio", false}, {"Mute", false}});
    VCMD::runCommand(std::make_shared<BlackScreen>(true));
    EXPECT_FALSE(flag("Mute"));
    VCMD::runCommand(std::make_shared<BlackScreen>(false));
}

TEST_F(GlobalControls, WorkAndProcessorModesSelectTheirCanvasOnlyWhenChangedOrForced)
{
    auto* canvases = VCanvasManager::instance();
    BusRecorder bus;
    // SetUp() left RealMode true and R6Mode false, so both commands ask for the present state, and
    // their second argument, false, does not force them.
    VCMD::runCommand(std::make_shared<SetWorkMode>(true, false));
    VCMD::runCommand(std::make_shared<SetR6Mode>(false, false));
    EXPECT_TRUE(bus.seen.isEmpty());
    EXPECT_TRUE(log.isEmpty());

    struct Step
    {
        VCMD::CommandPtr command;
        QString canvas;
        QString message;
    };
    // The steps build on each other, so their order matters. Work and processor mode go from 1/0
    // to 0/0, 0/1, 1/1, 1/1 forced, 1/0 and 1/0 forced, and the canvas follows the pair.
    const Step steps[] = {
        {std::make_shared<SetWorkMode>(false, false), "EditCanvas", "1107:0"},
        {std::make_shared<SetR6Mode>(true, false), "EditCanvas_R6", "1108:1"},
        {std::make_shared<SetWorkMode>(true, false), "OutputCanvas_R6", "1107:1"},
        {std::make_shared<SetR6Mode>(true, true), "OutputCanvas_R6", "1108:1"},
        {std::make_shared<SetR6Mode>(false, false), "OutputCanvas", "1108:0"},
        {std::make_shared<SetWorkMode>(true, true), "OutputCanvas", "1107:1"},
    };
    for (const Step& step : steps) {
        // Starting each step from m_edit makes the forced repeats visible: the fourth and sixth
        // change no mode, yet must select an output canvas again.
        canvases->setCurrentCanvas(m_edit);
        bus.seen.clear();
        VCMD::runCommand(step.command);
        EXPECT_EQ(canvases->currentCanvas()->name(), step.canvas) << step.message.toStdString();
        // Read without working off the event queue, so the message must have arrived by the time
        // runCommand() returns.
        EXPECT_EQ(bus.seen, QStringList{step.message});
    }
    // The three lines come from the three SetWorkMode steps, the forced one included; SetR6Mode
    // sends nothing through this service.
    EXPECT_EQ(log, (QStringList{"udp mode 0", "udp mode 1", "udp mode 1"}));
}

TEST_F(GlobalControls, SettingsFromAPeerAreTakenOnlyForTheShow)
{
    QTemporaryDir dir;
    const QString backups = VConfiger::instance()->getString("AutoBackupPath");
    const int role = number("OstrevaneDeviceRole");
    const QString remote = VConfiger::instance()->getString("OstrevaneRemotePath");
    BusRecorder bus;
    // Every refused entry differs from an accepted one by name only: the folder exists and the
    // role is a real change, so a bad value cannot be the reason for leaving it out.
    const QVariantMap changes{{"OstrevaneDeviceRole", role + 1},
                              {"AutoBackupPath", dir.path()},
                              {"OstrevaneRemotePath", dir.path()},
                              {"PushStreamAddress", "rtmp://example.invalid/live"},
                              {"SwitchEffLen", 900},
                              {"OutputSlogan", "tonight"},
                              {"NoSuchSetting", 1}};
    replay(std::make_shared<SysSetting>(changes));
    QCoreApplication::sendPostedEvents();
    // QVariantMap is sorted by key, so the names are listed alphabetically whatever order they
    // were given in.
    EXPECT_EQ(bus.applied, (QStringList{"OutputSlogan", "SwitchEffLen"}));
    EXPECT_EQ(number("SwitchEffLen"), 900);
    EXPECT_EQ(VConfiger::instance()->getString("OutputSlogan"), "tonight");
    EXPECT_EQ(number("OstrevaneDeviceRole"), role);
    EXPECT_EQ(VConfiger::instance()->getString("AutoBackupPath"), backups);
    EXPECT_EQ(VConfiger::instance()->getString("OstrevaneRemotePath"), remote);

    // Locally every named setting is written and listed, unknown names too.
    auto local = std::make_shared<SysSetting>(QVariantMap{{"SwitchEffLen", 500}, {"NoSuchSetting", 1}});
    VCMD::runCommand(local);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(bus.applied, (QStringList{"NoSuchSetting", "SwitchEffLen"}));
    EXPECT_EQ(number("SwitchEffLen"), 500);

    // The window layout goes through a nested settings command.
    VCMD::runCommand(std::make_shared<SetWindowLayout>("two rows"));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(VConfiger::instance()->getString("WindowLayout"), "two rows");
    EXPECT_EQ(bus.applied, QStringList{"WindowLayout"});
    EXPECT_FALSE(peerMayChangeSetting("OstrevaneDeviceRole"));
    EXPECT_FALSE(peerMayChangeSetting("LastOpenDir"));
    EXPECT_TRUE(peerMayChangeSetting("WindowLayout"));
}

TEST_F(GlobalControls, SecretsAreAppliedHereButNeverPackedForAPeer)
{
    VConfiger* config = VConfiger::instance();
    // TearDown() does not reset these three settings, so the test keeps their values and writes
    // them back at its end.
    const QString password = config->getString("OstrevanePassword");
    const QString secret = config->getString("LanLinkSecret");
    const int length = number("SwitchEffLen");
    const auto command = std::make_shared<SysSetting>(
        QVariantMap{{"OstrevanePassword", "pw-4711"}, {"LanLinkSecret", "s3cr3t-link"}, {"SwitchEffLen", 700}});
    // What the command manager hands to the LAN is the packed arguments, in
    // every form they travel in.
    const QByteArray wire = QByteArray::fromBase64(command->arguments().toBase64().toLatin1());
    EXPECT_FALSE(wire.contains("pw-4711"));
    EXPECT_FALSE(wire.contains("s3cr3t-link"));
    QString peerText;
    for (const VCMD::VPeerMessage& message : VCMD::peerMessages(command))
        peerText += message.packText;
    EXPECT_FALSE(QByteArray::fromBase64(peerText.toLatin1()).contains("pw-4711"));
    QVariantMap packed;
    // Unpacking gives the map a peer would read: of three entries only SwitchEffLen is left.
    VDataPack::unpackArg<0>(command->arguments(), packed);
    EXPECT_EQ(packed, (QVariantMap{{"SwitchEffLen", 700}}));

    // This host takes them all.
    BusRecorder bus;
    // The same command object applies all three, so it must hold the full map apart from its
    // packed arguments.
    VCMD::runCommand(command);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(config->getString("OstrevanePassword"), "pw-4711");
    EXPECT_EQ(config->getString("LanLinkSecret"), "s3cr3t-link");
    EXPECT_EQ(number("SwitchEffLen"), 700);
    EXPECT_EQ(bus.applied, (QStringList{"LanLinkSecret", "OstrevanePassword", "SwitchEffLen"}));

    config->setValue("OstrevanePassword", password);
    config->setValue("LanLinkSecret", secret);
    config->setValue("SwitchEffLen", length);
}

TEST_F(GlobalControls, ChangingTheBackupFolderMovesOnlyProjectBackupsAndOnlyIntoAFolderThatTakesThem)
{
    QTemporaryDir dir;
    const QString from = dir.filePath("old");
    const QString to = dir.filePath("new");
    // A directory with the backup suffix, to show that the name alone does not make something a
    // backup.
    QDir().mkpath(from + "/folder.orv");
    // Each file contains its own path, so its content later tells where it was first written.
    auto write = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(path.toUtf8());
    };
    // Two real backups, two names that merely resemble the suffix, and an unrelated file.
    for (const char* name : {"a.orv", "b.orv", "notes.orv.txt", "c.orvx", "plain.txt"})
        write(from + "/" + name);
    ASSERT_TRUE(QFile::link(from + "/a.orv", from + "/link.orv"));

    // A folder that does not exist takes nothing, and is not made.
    const QString absent = dir.filePath("absent");
    // The return value names the backups that were not moved; the directory and the link are not
    // counted among them.
    EXPECT_EQ(moveBackupFiles(from, absent), (QStringList{"a.orv", "b.orv"}));
    EXPECT_FALSE(QFileInfo::exists(absent));

    // A backup of the same name already in the new folder stays, and so does
    // its original; the others move.
    QDir().mkpath(to);
    write(to + "/b.orv");
    EXPECT_EQ(moveBackupFiles(from, to), QStringList{"b.orv"});
    EXPECT_FALSE(QFile::exists(from + "/a.orv"));
    EXPECT_TRUE(QFile::exists(to + "/a.orv"));
    EXPECT_TRUE(QFile::exists(from + "/b.orv"));
    QFile alreadyThere(to + "/b.orv");
    ASSERT_TRUE(alreadyThere.open(QIODevice::ReadOnly));
    // The content is still the path in the new folder, so the old b.orv has not overwritten it.
    EXPECT_EQ(alreadyThere.readAll(), (to + "/b.orv").toUtf8());
    alreadyThere.close();

    // Through the command, with the way clear.
    QFile::remove(to + "/b.orv");
    const QString kept = VConfiger::instance()->getString("AutoBackupPath");
    // Set directly, so that the command below finds the old folder as the current one. Only b.orv
    // is left to move, since a.orv went with the direct call above.
    VConfiger::instance()->setValue("AutoBackupPath", from);
    VCMD::runCommand(std::make_shared<SysSetting>(QVariantMap{{"AutoBackupPath", to}}));
    EXPECT_EQ(VConfiger::instance()->getString("AutoBackupPath"), to);
    QStringList moved = QDir(to).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(moved, (QStringList{"a.orv", "b.orv"}));
    // Moving a.orv leaves link.orv pointing at nothing, and QDir lists a broken link only with the
    // System filter.
    QStringList left = QDir(from).entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left, (QStringList{"c.orvx", "folder.orv", "link.orv", "notes.orv.txt", "plain.txt"}));

    // The folder it already has: nothing moves.
    VCMD::runCommand(std::make_shared<SysSetting>(QVariantMap{{"AutoBackupPath", to + "/"}}));
    EXPECT_EQ(QDir(to).entryList(QDir::Files, QDir::Name), (QStringList{"a.orv", "b.orv"}));

    // A folder that cannot take the backups is not stored: they and the setting stay.
    const QString before = VConfiger::instance()->getString("AutoBackupPath");
    VCMD::runCommand(std::make_shared<SysSetting>(QVariantMap{{"AutoBackupPath", absent}}));
    EXPECT_EQ(VConfiger::instance()->getString("AutoBackupPath"), before);
    EXPECT_EQ(QDir(to).entryList(QDir::Files, QDir::Name), (QStringList{"a.orv", "b.orv"}));
    // The temporary folder is deleted when the test ends, so the setting must not go on pointing
    // into it.
    VConfiger::instance()->setValue("AutoBackupPath", kept);
}

TEST_F(GlobalControls, HostInfoIsRecordedOnlyWhereTheLanServerRunsAndQuitDoesNothing)
{
    VCMD::runCommand(std::make_shared<SendHostInfo>(QStringList{"stage-left", "127.0.0.1"}));
    EXPECT_TRUE(log.isEmpty());
    m_lan.server = true;
    // With the server running, the received strings reach masterConnected, whose lambda joins them
    // with a comma.
    replay(std::make_shared<SendHostInfo>(QStringList{"stage-left", "127.0.0.1"}));
    EXPECT_EQ(log, QStringList{"master stage-left,127.0.0.1"});

    const QString before = VConfiger::instance()->getString("Volume");
    VCMD::VCommandManager::instance()->onPeerCommand(Quit::Type, VDataPack());
    EXPECT_EQ(VConfiger::instance()->getString("Volume"), before);
    // The one line is still that of the host info, so Quit has called none of the logged services.
    EXPECT_EQ(log.size(), 1);
}

TEST_F(GlobalControls, PresetsStandInForMissingArguments)
{
    // Received without arguments: mute on, volume 100, black on, unlocked, network clock.
    VCMD::VCommandManager::instance()->onPeerCommand(SetMute::Type, VDataPack());
    EXPECT_TRUE(flag("Mute"));
    // Follows on from the mute just received: the preset volume of 100 is above 0 and so ends it
    // as well.
    VCMD::VCommandManager::instance()->onPeerCommand(SetVolume::Type, VDataPack());
    EXPECT_EQ(number("Volume"), 100);
    EXPECT_FALSE(flag("Mute"));
    VCMD::VCommandManager::instance()->onPeerCommand(BlackScreen::Type, VDataPack());
    EXPECT_TRUE(flag("RT_BlackOutput"));
    set({{"RT_Locked", true}});
    VCMD::VCommandManager::instance()->onPeerCommand(Lock::Type, VDataPack());
    EXPECT_FALSE(flag("RT_Locked"));
    // Not forced: the unchanged pre-edit mode is left as it is.
    set({{"RealMode", false}});
    BusRecorder bus;
    VCMD::VCommandManager::instance()->onPeerCommand(SetWorkMode::Type, VDataPack());
    EXPECT_TRUE(bus.seen.isEmpty());
}

// ---- the engine clock ------------------------------------------------------------

TEST_F(GlobalControls, TheClockTypeReachesTheEngineAndTheBaseTimeOnlyFromAPeer)
{
    // The base fixture is expected to have installed a recording engine; the cast gives access to
    // its call list, and the assertion stops the test if another engine is in place.
    auto* engine = dynamic_cast<RecordingEngine*>(VEngineApi::installed());
    ASSERT_TRUE(engine);
    engine->clearCalls();
    VCMD::runCommand(std::make_shared<Core::SetClockType>(0));
    VCMD::VCommandManager::instance()->onPeerCommand(Core::SetClockType::Type, VDataPack());
    VDataPack baseTime;
    VDataPack::packArgs(baseTime, 250);
    // Built through the registered factory and run as a local command, the 250 must not reach the
    // engine.
    auto local = VCMD::VCommandManager::instance()->commandFactories.value(Core::SetRenderBaseTime::Type)(baseTime);
    ASSERT_TRUE(local);
    VCMD::runCommand(local);
    VDataPack received;
    VDataPack::packArgs(received, 320);
    VCMD::VCommandManager::instance()->onPeerCommand(Core::SetRenderBaseTime::Type, received);
    // 0 was given, 1 is the preset for the missing argument, and 320 came from the peer. The
    // absence of 250 is the point of the local run.
    EXPECT_EQ(engine->calls.filter(QRegExp("^set")), (QStringList{"setClockType(0)", "setClockType(1)", "setRenderBaseTime(320)"}));
}

// ---- time-line effects -----------------------------------------------------------

class TimeEffects : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        // Saved before install() replaces the services, so that TearDown() can put them back.
        m_savedTimeEffects = timeEffectServices();
        m_effects.install();
        m_program = managedProgram(2, "Edit");
        // A fatal failure here skips the test body but not TearDown(), which is why that checks
        // m_program before removing it.
        ASSERT_TRUE(m_program);
        m_item = FakeTimeEffects::placeItem(VSafeObjectRegistry::createGuid(), VSafeObjectRegistry::createGuid(),
                                            m_program->guid());
        ASSERT_TRUE(m_item);
    }
    void TearDown() override
    {
        setTimeEffectServices(m_savedTimeEffects);
        if (m_program)
            VProgramManager::instance()->removeProgram(m_program);
        // The item's library file goes too: later cases start from an empty library.
        VMediaManager::instance()->initPool()->waitForDone();
        // The pool is drained before the clear so that no initialisation job is still at work on
        // the library, and again afterwards before the base fixture takes its turn.
        VMediaManager::instance()->clear();
        VMediaManager::instance()->initPool()->waitForDone();
        CommandTest::TearDown();
    }
    // value() inserts nothing, so asking for a missing effect gives "none" and leaves the map as
    // it was. Needs a living m_item.
    QString points(int type) const { return m_effects.points.value(m_item->guid()).value(type, "none"); }

    FakeTimeEffects m_effects;
    VTimeEffectServices m_savedTimeEffects;
    // Null once a test has removed the program itself, so that TearDown() does not remove it
    // twice.
    VProgramItem* m_program = nullptr;
    VProgramFileItemBase* m_item = nullptr;
};

TEST_F(TimeEffects, SwitchingAnEffectOnKeepsAnExistingOneAndOffRemovesIt)
{
    VCMD::runCommand(std::make_shared<Effect::EffectOnOff>(m_item, 4, true));
    EXPECT_EQ(points(4), "seeded");
    // A marker set behind the command's back: had the second switch-on made the effect anew, the
    // points would read "seeded" again.
    m_effects.points[m_item->guid()][4] = "edited";
    VCMD::runCommand(std::make_shared<Effect::EffectOnOff>(m_item, 4, true));
    EXPECT_EQ(points(4), "edited");
    VCMD::runCommand(std::make_shared<Effect::EffectOnOff>(m_item, 4, false));
    EXPECT_EQ(points(4), "none");
    VCMD::runCommand(std::make_shared<Effect::EffectOnOff>(m_item, 4, false));
    EXPECT_EQ(points(4), "none");
    // Four commands give four entries, including the repeated on and the repeated off that changed
    // nothing.
    EXPECT_EQ(m_effects.log.filter(" 1").size(), 4);  // each with notification
}

TEST_F(TimeEffects, AnUpdateCarriesTheKeyPointsTakenWhenBuiltAndOnlyAPeerLoadsThem)
{
    // Built for an item without the effect: the effect is made at once.
    auto update = std::make_shared<Effect::EffectUpdate>(m_item, 2);
    EXPECT_EQ(points(2), "seeded");
    EXPECT_EQ(update->values().attribute("points").toString(), "seeded");

    m_effects.points[m_item->guid()][2] = "curve A";
    // The points are copied at construction. With "curve A" inside the command and "changed since"
    // on the item, the checks below can tell which of the two was used.
    auto carried = std::make_shared<Effect::EffectUpdate>(m_item, 2);
    m_effects.points[m_item->guid()][2] = "changed since";
    VCMD::runCommand(carried);
    EXPECT_EQ(points(2), "changed since");  // the issuing side keeps its own
    replay(carried);
    EXPECT_EQ(points(2), "curve A");

    // A peer without the effect skips the load; a removed item stops the command.
    m_effects.points[m_item->guid()].remove(2);
    replay(carried);
    EXPECT_EQ(points(2), "none");
    // Built while the item still exists, so that the removal falls between building and running.
    auto stale = std::make_shared<Effect::EffectOnOff>(m_item, 2, true);
    // Copied now because points() would go through m_item, which must not be used after its
    // program is removed.
    const QString guid = m_item->guid();
    VProgramManager::instance()->removeProgram(m_program);
    m_program = nullptr;
    EXPECT_FALSE(stale->canExecute());
    // Run in spite of canExecute() being false, to show that runCommand() creates no effect for
    // the removed item either.
    VCMD::runCommand(stale);
    EXPECT_FALSE(m_effects.points.value(guid).contains(2));
}

// The monitor commands on the display manager: ports and screens added,
// changed and removed by guid, the automatic screen of a new port, the
// processor port records as a peer rebuilds them, and a port added on host A
// as host B replays it.

#include "commandfixture.h"
#include "twohost.h"

#include "commands/monitorcommands.h"
#include "core/configer.h"
#include "display/monitoritem.h"
#include "display/monitormanager.h"
#include "tests/keepservices.h"
#include "tests/recordinglink.h"

#include <QCoreApplication>

#include <cstring>

using namespace CmdImpl;

namespace {

// Gives the command as a receiving host would build it: its arguments pass through base64 text, so
// only what is really written into the pack survives. The result is not run. A type with no
// registered creator, or a creator that refuses the pack, gives null.
VCMD::CommandPtr received(const VCMD::CommandPtr& command)
{
    VDataPack pack = VDataPack::fromBase64(command->arguments().toBase64());
    // Set before the creator sees the pack, so that a creator which treats received packs
    // differently takes that path.
    pack.setAttribute("remote", true);
    const auto creator = VCMD::VCommandManager::instance()->commandFactories.value(command->typeId());
    return creator ? creator(pack) : VCMD::CommandPtr();
}

// Sets the fields given here and leaves the others as the structure initialises them, so a case
// has to set the guid, angle or position itself when it depends on them.
st_MonitorInfoStru record(const QString& name, float width = 1920, float height = 1080)
{
    st_MonitorInfoStru r;
    r.name = name;
    r.width = width;
    r.height = height;
    return r;
}

// Records the 1203 posts one receiver gets.
class ChangeReceiver : public QObject
{
public:
    // The filter is the item whose changes are wanted; with a null filter the receiver hears the
    // changes of any item.
    explicit ChangeReceiver(void* filter) { VMsgEngine::instance()->subscribe(this, MsgId::MonitorChanged, filter); }
    ~ChangeReceiver() override { VMsgEngine::instance()->unsubscribeAll(this); }
    int received = 0;

protected:
    // Just counts, whatever the event holds, so the cases can tell both that a change was
    // announced and how often.
    void customEvent(QEvent*) override { ++received; }
};

// Puts a recording link in place of the network, so a case can read which command types would have
// been forwarded without a second host.
class MonitorCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        VMonitorManager::instance()->clear();
        // The role decides whether the automatic screen is forwarded, and one case leaves it at 2,
        // so each case starts again from 0.
        VConfiger::instance()->setValue("OstrevaneDeviceRole", 0);
        VCMD::VCommandManager::instance()->setLanLink(&m_link);
    }
    void TearDown() override
    {
        // The link is a member of the fixture and goes with it, so the command manager must let go
        // of its pointer first.
        VCMD::VCommandManager::instance()->setLanLink(nullptr);
        VMonitorManager::instance()->clear();
        m_keepServices.restore();
        // Changes are announced by posted events. Those still queued are delivered now, or a
        // receiver in the next case might count them.
        QCoreApplication::sendPostedEvents();
    }
    static VMonitorManager* manager() { return VMonitorManager::instance(); }

    // The services a case fills are put back after it.
    KeepServices<Monitor::VMonitorCommandServices> m_keepServices{Monitor::monitorCommandServices(),
                                                                  Monitor::setMonitorCommandServices};
    RecordingLink m_link;
};

}  // namespace

TEST_F(MonitorCommands, ANewPortGetsAScreenOverItWhileFewerThanThreeScreensExist)
{
    // The numbers 1 and 3 leave a gap on purpose: naming by count would give 屏幕3 again, while the
    // first free number is 2.
    for (const char* name : {"屏幕1", "屏幕3"})
        VCMD::runCommand(std::make_shared<Monitor::AddScreen>(VSafeObjectRegistry::createGuid(), record(name)));
    ASSERT_EQ(manager()->screenCount(), 2);

    st_MonitorInfoStru port = record("显示口1", 800, 600);
    port.angle = 90;
    // The four corners of an 800x600 area placed at (10, 20), as pairs in the order top left, top
    // right, bottom left, bottom right: 10 + 800 = 810 and 20 + 600 = 620.
    port.position = PointRect{10, 20, 810, 20, 10, 620, 810, 620};
    const QString guid = VSafeObjectRegistry::createGuid();
    auto add = std::make_shared<Monitor::AddMonitor>(guid, port, true);
    const Any result = VCMD::runCommand(add);
    // created() is filled by the run, so it is asked after runCommand; the port's pointer is also
    // what the command returns.
    ASSERT_NE(add->created(), nullptr);
    EXPECT_EQ(result.cast<VMonitorItem*>(), add->created());
    EXPECT_EQ(add->created()->guid(), guid);
    EXPECT_EQ(add->created()->getInfo().guid, guid);
    EXPECT_FALSE(isScreenItem(add->created()));

    // There were two screens before, which is fewer than three, so the flag brought a third. The
    // new one is last in the list, which the following checks rely on.
    ASSERT_EQ(manager()->screenCount(), 3);
    const st_MonitorInfoStru& screen = manager()->screens().last()->getInfo();
    EXPECT_EQ(screen.name, "屏幕2");
    EXPECT_EQ(screen.width, 800);
    EXPECT_EQ(screen.height, 600);
    EXPECT_EQ(screen.angle, 90);
    EXPECT_TRUE(screen.position == port.position);
    // The port's place is copied to both positions a screen has, the one on the output and the one
    // used by the managing dialog.
    EXPECT_TRUE(screen.posInSrceenMangeDlg == port.position);
    EXPECT_FALSE(screen.bNameHidden);
    // The screen is an item of its own: giving it the port's guid would leave two items under one
    // name for the commands that look them up.
    EXPECT_NE(manager()->screens().last()->guid(), guid);

    // At three screens, and without the flag, a port comes alone.
    VCMD::runCommand(std::make_shared<Monitor::AddMonitor>(VSafeObjectRegistry::createGuid(), port, true));
    manager()->clear();
    VCMD::runCommand(std::make_shared<Monitor::AddMonitor>(VSafeObjectRegistry::createGuid(), port, false));
    // The manager was cleared just before, so there was room for a screen; it is the missing flag
    // that keeps it from being made.
    EXPECT_EQ(manager()->screenCount(), 0);
    EXPECT_EQ(manager()->getMonitors().size(), 1);
}

TEST_F(MonitorCommands, TheAutomaticScreenIsHostOnlyExceptOnRoleTwo)
{
    struct Case
    {
        int role;
        QList<int> forwarded;
    };
    // With role 0 or 1 the screen's own command, 702, follows the port's 701 to the peer. With
    // role 2 just 701 is forwarded and the screen stays a local matter. In all three cases this
    // host ends with one screen.
    for (const Case& c : {Case{0, {701, 702}}, Case{1, {701, 702}}, Case{2, {701}}}) {
        SCOPED_TRACE(c.role);
        manager()->clear();
        // The link keeps its record over the whole case, so it is emptied for each role; the
        // manager is cleared too, as screens from an earlier role would count towards the limit of
        // three.
        m_link.clear();
        VConfiger::instance()->setValue("OstrevaneDeviceRole", c.role);
        VCMD::runCommand(std::make_shared<Monitor::AddMonitor>(VSafeObjectRegistry::createGuid(), record("p"), true));
        EXPECT_EQ(m_link.types(), c.forwarded);
        EXPECT_EQ(manager()->screenCount(), 1);
    }
}

TEST_F(MonitorCommands, ModifyAnnouncesTheChangeAfterItsRunToTheItemsReceiversOnly)
{
    auto addScreen = std::make_shared<Monitor::AddScreen>(VSafeObjectRegistry::createGuid(), record("屏幕1"));
    VCMD::runCommand(addScreen);
    VScreenItem* screen = addScreen->created();
    ASSERT_NE(screen, nullptr);
    auto addPort = std::make_shared<Monitor::AddMonitor>(VSafeObjectRegistry::createGuid(), record("p"), false);
    VCMD::runCommand(addPort);
    // Delivers what the two adds may have queued before the receivers exist, so that their counts
    // start at nothing.
    QCoreApplication::sendPostedEvents();

    // Three views of one change: a receiver for the changed screen, one without a filter and one
    // for the port, which must stay at zero.
    ChangeReceiver mine(screen), unfiltered(nullptr), other(addPort->created());
    st_MonitorInfoStru changed = record("舞台", 640, 480);
    // Modify takes the record as it is, guid included, so the screen's own guid has to be filled
    // in.
    changed.guid = screen->guid();
    VCMD::runCommand(std::make_shared<Monitor::Modify>(screen->guid(), changed));
    EXPECT_EQ(screen->getInfo().name, "舞台");
    EXPECT_EQ(screen->getInfo().width, 640);
    // The record has already changed at this point, but its announcement is still queued. A
    // receiver thus finds the new values when it is called, and not a change half made.
    EXPECT_EQ(mine.received + unfiltered.received, 0) << "announced before the run returned";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(mine.received, 1);
    EXPECT_EQ(unfiltered.received, 1);
    EXPECT_EQ(other.received, 0);

    // A guid naming no port or screen changes and announces nothing.
    VCMD::runCommand(std::make_shared<Monitor::Modify>("{no-such-item}", changed));
    VCMD::runCommand(std::make_shared<Monitor::Remove>("{no-such-item}"));
    QCoreApplication::sendPostedEvents();
    // Still the one from the valid change; neither of the two commands with an unknown guid added
    // to it.
    EXPECT_EQ(unfiltered.received, 1);
    EXPECT_EQ(manager()->screenCount(), 1);
}

TEST_F(MonitorCommands, RemoveTakesAwayWhatTheGuidNames)
{
    auto addPort = std::make_shared<Monitor::AddMonitor>(VSafeObjectRegistry::createGuid(), record("p"), true);
    VCMD::runCommand(addPort);
    ASSERT_EQ(manager()->screenCount(), 1);
    // Both guids are copied out now, because the items they are read from are removed below.
    const QString portGuid = addPort->created()->guid();
    const QString screenGuid = manager()->screens().first()->guid();

    // One command serves both kinds of item. Taking away the automatic screen leaves the port it
    // was made for, so the two are not tied together after creation.
    VCMD::runCommand(std::make_shared<Monitor::Remove>(screenGuid));
    EXPECT_EQ(manager()->screenCount(), 0);
    EXPECT_EQ(manager()->getMonitors().size(), 1);
    VCMD::runCommand(std::make_shared<Monitor::Remove>(portGuid));
    EXPECT_TRUE(manager()->getMonitors().isEmpty());
}

TEST_F(MonitorCommands, APeerRebuildsTheRecordsItIsSent)
{
    st_MonitorInfoStru port = record("显示口2", 1280, 720);
    port.angle = 180;
    port.bNameHidden = false;
    auto add = std::make_shared<Monitor::AddMonitor>("{port-guid}", port, true);
    auto copy = std::dynamic_pointer_cast<Monitor::AddMonitor>(received(add));
    ASSERT_NE(copy, nullptr);
    // The record was given no guid here; the command put its first argument into it, so the peer
    // creates the port under the same guid.
    EXPECT_EQ(copy->record().guid, "{port-guid}") << "the record carries the port's guid";
    EXPECT_EQ(copy->record().name, "显示口2");
    EXPECT_EQ(copy->record().width, 1280);
    EXPECT_EQ(copy->record().angle, 180);
    EXPECT_FALSE(copy->record().bNameHidden);
    EXPECT_TRUE(copy->withScreen());

    // Without the flag a received port comes alone; without its record nothing is built.
    VDataPack bare;
    // Built by hand to leave the flag out: a missing flag has to be read as no screen.
    bare.setAttribute("_key0", "{bare}");
    VDataPack child;
    port.save(child);
    bare.setAttribute("_key1", 0);
    bare.appendChild(child);
    bare.setAttribute("remote", true);
    auto noFlag = std::dynamic_pointer_cast<Monitor::AddMonitor>(
        VCMD::VCommandManager::instance()->commandFactories.value(Monitor::AddMonitor::Type)(bare));
    ASSERT_NE(noFlag, nullptr);
    EXPECT_FALSE(noFlag->withScreen());
    VDataPack noRecord;
    noRecord.setAttribute("_key0", "{x}");
    // Without a record there is no port to describe, so the creator answers null instead of
    // building one from defaults.
    EXPECT_EQ(VCMD::VCommandManager::instance()->commandFactories.value(Monitor::AddMonitor::Type)(noRecord), nullptr);

    st_MonitorInfoStru changed = record("屏幕9");
    // Differs from the guid the command is addressed to, so the check below can tell which of the
    // two ended up in the record.
    changed.guid = "{kept}";
    auto modify = std::dynamic_pointer_cast<Monitor::Modify>(
        received(std::make_shared<Monitor::Modify>("{other}", changed)));
    ASSERT_NE(modify, nullptr);
    EXPECT_EQ(modify->record().guid, "{kept}") << "Modify leaves the record's guid alone";
    EXPECT_EQ(modify->record().name, "屏幕9");
}

TEST_F(MonitorCommands, AProcessorPortChangeTravelsAsTheRecordOfItsKind)
{
    QList<std::tuple<std::shared_ptr<st_R6Port>, int, bool>> applied;
    Monitor::VMonitorCommandServices services;
    // Stands in for the function that applies the settings and notes what it was called with. It
    // refers to the local list applied, so it must not stay installed after the case; the fixture
    // puts the former services back.
    services.applyR6PortSettings = [&](const std::shared_ptr<st_R6Port>& port, int kind, bool refresh) {
        applied << std::tuple{port, kind, refresh};
        return true;
    };
    Monitor::setMonitorCommandServices(services);

    auto output = std::make_shared<st_R6OutputPortInfo>();
    output->iCard = 2;
    output->iPort = 3;
    output->sName = "OUT-3";
    output->m_iDisplayRight = 1920;
    output->m_nBContrast = 77;
    output->m_bEnableOutput = false;
    output->screen = 4;
    // Fills the raw bytes with a pattern in which neighbours differ, so a shifted or shortened
    // copy shows in the memcmp below. The cast keeps the low byte: index 2 stores 14, and a
    // product of 259 would be stored as 3.
    for (int i = 0; i < int(sizeof output->m_libraryData); ++i)
        output->m_libraryData[i] = static_cast<unsigned char>(i * 7);
    auto sent = std::make_shared<Monitor::R6CardPortModify>(output, 1, true);
    auto copy = std::dynamic_pointer_cast<Monitor::R6CardPortModify>(received(sent));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->portKind(), 1);
    EXPECT_TRUE(copy->refresh());
    // The port travels as a base-type record, and the kind in the pack decides which structure is
    // rebuilt. The cast succeeds only if kind 1 led to the output structure.
    auto rebuilt = std::dynamic_pointer_cast<st_R6OutputPortInfo>(copy->portRecord());
    ASSERT_NE(rebuilt, nullptr) << "kind 1 rebuilds an output-port record";
    EXPECT_EQ(rebuilt->iCard, 2);
    EXPECT_EQ(rebuilt->iPort, 3);
    EXPECT_EQ(rebuilt->sName, "OUT-3");
    EXPECT_EQ(rebuilt->m_iDisplayRight, 1920);
    EXPECT_EQ(rebuilt->m_nBContrast, 77);
    EXPECT_FALSE(rebuilt->m_bEnableOutput);
    EXPECT_EQ(rebuilt->screen, 4);
    EXPECT_EQ(std::memcmp(rebuilt->m_libraryData, output->m_libraryData, sizeof output->m_libraryData), 0);
    // redo() is called on the rebuilt command itself, without the command manager, so what is
    // tested is the command's own work on a record that came from a pack.
    copy->redo();
    ASSERT_EQ(applied.size(), 1);
    // Compares shared pointers: the service is handed the very record the command holds, not a
    // copy.
    EXPECT_EQ(std::get<0>(applied.first()), copy->portRecord());
    EXPECT_EQ(std::get<1>(applied.first()), 1);
    EXPECT_TRUE(std::get<2>(applied.first()));

    auto input = std::make_shared<st_R6InputPortInfo>();
    input->iCard = 1;
    input->m_nHotBackupEn = 1;
    input->m_enableEdid = true;
    // Kind 0 is the input side, and refresh is false this time, so neither value can be a constant
    // of the rebuilding.
    auto inCopy = std::dynamic_pointer_cast<Monitor::R6CardPortModify>(
        received(std::make_shared<Monitor::R6CardPortModify>(input, 0, false)));
    ASSERT_NE(inCopy, nullptr);
    auto inRebuilt = std::dynamic_pointer_cast<st_R6InputPortInfo>(inCopy->portRecord());
    ASSERT_NE(inRebuilt, nullptr);
    EXPECT_EQ(inRebuilt->iCard, 1);
    EXPECT_EQ(inRebuilt->m_nHotBackupEn, 1);
    EXPECT_TRUE(inRebuilt->m_enableEdid);
    EXPECT_FALSE(inCopy->refresh());

    // Another kind, or a pack without kind or record, changes nothing.
    applied.clear();
    VCMD::runCommand(std::make_shared<Monitor::R6CardPortModify>(output, 2, false));
    VDataPack lacking;
    lacking.setAttribute("_key0", 1);
    lacking.setAttribute("remote", true);
    auto empty = std::dynamic_pointer_cast<Monitor::R6CardPortModify>(
        VCMD::VCommandManager::instance()->commandFactories.value(Monitor::R6CardPortModify::Type)(lacking));
    // Unlike a port to be added, this command is still built when its record is missing. It then
    // holds a null record, and redo() has to cope with that by not calling the service.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->portRecord(), nullptr);
    empty->redo();
    EXPECT_TRUE(applied.isEmpty());
}

// ---- two hosts -------------------------------------------------------------------------

TEST(MonitorTwoHosts, AReplayedPortBearsTheIssuersGuidWhileEachHostsScreenHasItsOwn)
{
    // This case has no fixture, so it prepares the invoker and the empty manager itself, and
    // tidies up at its end.
    InvokerHelper::instance()->enable();
    VMonitorManager::instance()->clear();
    TwoHostLink link;
    ASSERT_TRUE(link.start()) << link.error().toStdString();
    // Role 2: each host makes its own automatic screen.
    VConfiger::instance()->setValue("OstrevaneDeviceRole", 2);
    // The role is a setting of each host and is not shared by the link, so the peer is given it
    // separately, and the answer is checked before the case relies on it.
    ASSERT_TRUE(link.call("settings.set", {{"values", QVariantMap{{"OstrevaneDeviceRole", 2}}}}).value("ok").toBool());

    const QString guid = VSafeObjectRegistry::createGuid();
    VCMD::runCommand(std::make_shared<Monitor::AddMonitor>(guid, record("显示口1", 1024, 768), true));
    // One command crossed the link. The peer's screen found below was therefore made by the peer
    // while it replayed the port.
    EXPECT_EQ(link.forwardedTypes(), QList<int>{Monitor::AddMonitor::Type});
    ASSERT_EQ(VMonitorManager::instance()->screenCount(), 1);
    const QString screenHere = VMonitorManager::instance()->screens().first()->guid();

    const QVariantMap peer = link.call("monitor.state");
    ASSERT_FALSE(peer.isEmpty());
    EXPECT_EQ(peer.value("ports").toStringList(), QStringList{guid});
    const QStringList peerScreens = peer.value("screens").toStringList();
    ASSERT_EQ(peerScreens.size(), 1);
    // Each host drew a guid for its own screen, so the two must differ although the port's guid is
    // the same on both.
    EXPECT_NE(peerScreens.first(), screenHere);
    // The size comes from the port's record, which shows that the record arrived whole enough to
    // place a screen over it.
    EXPECT_EQ(peer.value("screenSizes").toStringList(), QStringList{"1024x768"});

    // The link is stopped before the role and the manager are reset, so the clean-up is done on
    // this host alone.
    link.stop();
    VConfiger::instance()->setValue("OstrevaneDeviceRole", 0);
    VMonitorManager::instance()->clear();
}

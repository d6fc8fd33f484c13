// The tablet link with real WebSocket clients over loopback: the password
// gate, authentication and seizing, the pings and the drop of a silent
// tablet, the bus's send-away, the time limit of strangers, recording, and
// the rules that start and stop the server (settings, device role, project).
#include "tests/core/busrecorder.h"
#include "tests/tablet/linktestkit.h"
#include "tests/ui/guitestkit.h"

#include "commands/programfileservices.h"
#include "core/any.h"
#include "core/logmsgmanage.h"
#include "core/msgids.h"
#include "tablet/tabletservices.h"
#include "ui/tipdlg.h"

#include <QElapsedTimer>
#include <QLabel>

using namespace linktest;

namespace {

// A single pass that waits for nothing: it delivers what is already queued in this thread. Data
// still on its way through a socket may arrive later, so tests that need it use QTest::qWaitFor
// instead.
void drain()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Gives each test its own server. The tests are clients and observers at once: they talk through
// the sockets of the tablet objects and look at the manager directly to see what the server made
// of it.
class LinkTest : public ::testing::Test
{
protected:
    // The settings member is built before SetUp runs, so the password is in place when start()
    // decides whether to listen. A failed assertion here makes googletest skip the test body.
    void SetUp() override
    {
        manager = VWebSocketManager::instance();
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The real
        // number exists only once the server listens, which is why it is read back last.
        manager->setPort(0);
        manager->start();
        ASSERT_TRUE(manager->isListening());
        port = manager->serverPort();
    }
    void TearDown() override
    {
        // The tablets are locals of the test body and are gone by now, while the settings member
        // still lives. Draining afterwards keeps leftover events from reaching the next test.
        VWebSocketManager::destroyInstance();
        drain();
    }

    // The server's end of the socket that authenticated last.
    QWebSocket* serverSide() const { return manager->controlling(); }

    // Opens the tablet and, given a device id, authenticates it.
    void join(Tablet& tablet, const char* deviceId = nullptr)
    {
        // A fatal assertion returns from this helper alone, not from the test. Callers therefore
        // wrap join() in ASSERT_NO_FATAL_FAILURE; without it the test would run on with a tablet
        // that never connected.
        ASSERT_TRUE(tablet.open(port));
        // With a null device id the socket stays connected but unauthenticated, which is how the
        // tests get a stranger or a second tablet that has yet to ask for control.
        if (deviceId)
            ASSERT_EQ(tablet.authenticate(QLatin1String(deviceId)).value(QStringLiteral("code")).toInt(), 1);
    }

    LinkSettings settings;
    // Not owned by the fixture: this is the singleton, and the pointer is invalid once TearDown
    // has destroyed the instance.
    VWebSocketManager* manager = nullptr;
    quint16 port = 0;
};

QString name(const char* rest)
{
    return TabletWire::name(rest);
}

// A message without "data", or an empty message, gives an empty object, so a missing answer shows
// up as a failed comparison and not as a crash.
QJsonObject dataOf(const QJsonObject& message)
{
    return message.value(QStringLiteral("data")).toObject();
}

}  // namespace

// One socket passes through the stages in turn: requests before any password, authentication
// without parameters, a wrong password, the right one, and then a request that was refused before.
// The order matters, because each stage relies on the socket having survived the previous one.
TEST_F(LinkTest, OnlyAuthenticationAndHeartBeatAreAnsweredBeforeThePassword)
{
    Tablet tablet;
    ASSERT_TRUE(tablet.open(port));

    struct Case
    {
        // The answer can carry another message name than the request: UpdateBlackScreen, for
        // example, comes back as BlackScreen. Both names are given without their common beginning,
        // which name() supplies.
        const char* request;
        const char* answeredAs;  // null: no answer at all
    };
    const Case cases[] = {
        {"Play", "Play"},
        {"MediaLibs", "MediaLibs"},
        {"WriteLog", "WriteLog"},
        {"UpdateBlackScreen", "BlackScreen"},
        {"GetPretidingMode", "LayerAdjust"},
        {"GetPrePlanUsingMark", "UpdatePrePlanUsingMark"},
        {"RefreshAll", nullptr},
        {"DisconnectWebSocket", nullptr},
        {"CloseProject", nullptr},
    };
    // The counter gives the nine requests the ids u0 to u8. It is reset before the checking loop,
    // so that the same ids are produced again in the same order.
    int n = 0;
    for (const Case& c : cases)
        tablet.send(name(c.request), QStringLiteral("u%1").arg(n++), {{QStringLiteral("volume"), 20}});
    // Written out in full, since no such message exists. It must be met with silence, not with the
    // "not authenticated" refusal.
    tablet.send(QStringLiteral("OstrevaneMsg_NoSuchThing"), QStringLiteral("unknown"));
    // Requests are answered in their order: once the heart beat is answered,
    // every earlier request has had its answer.
    tablet.send(name("HeartBeat"), QStringLiteral("beat"), {{QStringLiteral("deviceid"), QStringLiteral("pad-0")}});
    // The heart beat serves as a fence. Once its answer is here, a request without an answer is
    // known to have been ignored, and no waiting time has to be guessed.
    const QJsonObject beat = tablet.reply(QStringLiteral("beat"));
    EXPECT_EQ(beat.value(QStringLiteral("code")).toInt(), 1);
    EXPECT_EQ(dataOf(beat), (QJsonObject{{QStringLiteral("deviceid"), QStringLiteral("pad-0")}}));
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const QJsonObject answer = tablet.withId(QStringLiteral("u%1").arg(n++));
        if (!c.answeredAs) {
            EXPECT_TRUE(answer.isEmpty());
            continue;
        }
        EXPECT_EQ(answer.value(QStringLiteral("OstrevaneMsg")).toString(), name(c.answeredAs));
        // The default of -1 keeps a missing code apart from a real 0; with a plain toInt() an
        // answer lacking the field would pass as a refusal.
        EXPECT_EQ(answer.value(QStringLiteral("code")).toInt(-1), 0);
        // Comparing the whole object also catches fields too many, not just wrong or missing ones.
        EXPECT_EQ(dataOf(answer), (QJsonObject{{QStringLiteral("error"), TabletWire::kNotAuthenticated},
                                               {QStringLiteral("msg"), QStringLiteral("not authenticated")}}));
    }
    EXPECT_TRUE(tablet.withId(QStringLiteral("unknown")).isEmpty());
    EXPECT_EQ(manager->controlling(), nullptr);

    // Authentication without its parameters, and with a wrong password.
    tablet.send(name("Authentication"), QStringLiteral("bare"));
    const QJsonObject bare = tablet.reply(QStringLiteral("bare"));
    EXPECT_EQ(bare.value(QStringLiteral("code")).toInt(-1), 0);
    // Missing parameters give a bare refusal, whereas a wrong password is refused with an error
    // number, a text and the product data.
    EXPECT_FALSE(bare.contains(QStringLiteral("data")));
    const QJsonObject wrong = tablet.authenticate(QStringLiteral("pad-1"), false, QStringLiteral("PW-4711"));
    EXPECT_EQ(wrong.value(QStringLiteral("code")).toInt(-1), 0);
    EXPECT_EQ(dataOf(wrong), (QJsonObject{{QStringLiteral("error"), 1},
                                          {QStringLiteral("msg"), QStringLiteral("密码错误")},
                                          {QStringLiteral("protocolVersion"), QStringLiteral("1.0")},
                                          {QStringLiteral("productName"), QStringLiteral("Ostrevane M7")},
                                          {QStringLiteral("showPreediting"), false}}));
    // One wrong password does not cost the tablet its connection; the right one is sent over this
    // same socket further down.
    EXPECT_FALSE(tablet.closed);
    EXPECT_EQ(manager->controlling(), nullptr);

    // The right password: the tablet controls; the device id reaches the bus.
    BusRecorder bus({MsgId::TabletConnected});
    const QJsonObject ok = tablet.authenticate(QStringLiteral("pad-1"));
    EXPECT_EQ(ok.value(QStringLiteral("code")).toInt(), 1);
    EXPECT_EQ(dataOf(ok),
              (QJsonObject{{QStringLiteral("serverName"),
                            readRegistryValue(QStringLiteral("OstrevaneName"), QStringLiteral("OstrevaneServer")).toString()},
                           {QStringLiteral("playUrl"), QString()},
                           {QStringLiteral("protocolVersion"), QStringLiteral("1.0")},
                           {QStringLiteral("productName"), QStringLiteral("Ostrevane M7")},
                           {QStringLiteral("showPreediting"), false}}));
    ASSERT_NE(manager->controlling(), nullptr);
    EXPECT_TRUE(manager->isAuthenticated(manager->controlling()));
    // The bus message may come later than the answer on the socket, so it is waited for and not
    // read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bus.posts.isEmpty(); }, kWaitMs));
    EXPECT_EQ(bus.posts.first().text, QByteArray("pad-1"));
    EXPECT_EQ(manager->deviceId(), QStringLiteral("pad-1"));

    // Now the same request passes the gate.
    tablet.send(name("Play"), QStringLiteral("again"));
    tablet.send(name("HeartBeat"), QStringLiteral("beat2"), {{QStringLiteral("deviceid"), QStringLiteral("pad-1")}});
    ASSERT_FALSE(tablet.reply(QStringLiteral("beat2")).isEmpty());
    // This looks at the gate alone: the error must not be the gate's. Whether Play succeeds
    // without a project is left open.
    EXPECT_NE(dataOf(tablet.withId(QStringLiteral("again"))).value(QStringLiteral("error")).toInt(),
              TabletWire::kNotAuthenticated);
}

// Control belongs to one socket at a time. The second tablet first asks politely and is refused,
// then seizes control, and finally authenticates again while it already holds it.
TEST_F(LinkTest, ASecondTabletTakesControlOnlyWhenItSeizesIt)
{
    Tablet first;
    Tablet second;
    ASSERT_NO_FATAL_FAILURE(join(first, "pad-A"));
    ASSERT_NO_FATAL_FAILURE(join(second));
    // Kept to compare addresses with later on. It must not be dereferenced after the seizure, when
    // the server has let go of that socket.
    QWebSocket* firstSide = serverSide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->deviceId() == QStringLiteral("pad-A"); }, kWaitMs));

    const QJsonObject refused = second.authenticate(QStringLiteral("pad-B"));
    EXPECT_EQ(refused.value(QStringLiteral("code")).toInt(-1), 0);
    // Error 2 names the device in control, pad-A, so the refused tablet can tell its user whom a
    // seizure would push out.
    EXPECT_EQ(dataOf(refused), (QJsonObject{{QStringLiteral("error"), 2},
                                            {QStringLiteral("msg"), QStringLiteral("已有用户连接")},
                                            {QStringLiteral("deviceid"), QStringLiteral("pad-A")},
                                            {QStringLiteral("protocolVersion"), QStringLiteral("1.0")},
                                            {QStringLiteral("productName"), QStringLiteral("Ostrevane M7")},
                                            {QStringLiteral("showPreediting"), false}}));
    EXPECT_EQ(serverSide(), firstSide);

    // Both messages are recorded so that the check on the ids below also proves an absence: a
    // seizure announces the new tablet but posts no TabletLost for the old one.
    BusRecorder bus({MsgId::TabletConnected, MsgId::TabletLost});
    const QJsonObject seized = second.authenticate(QStringLiteral("pad-B"), true);
    EXPECT_EQ(seized.value(QStringLiteral("code")).toInt(), 1);
    // The first tablet hears who it was when it is sent away, then its link closes.
    const QJsonObject away = first.push(name("DisconnectWebSocket"));
    EXPECT_EQ(away.value(QStringLiteral("code")).toInt(), 1);
    EXPECT_EQ(dataOf(away), (QJsonObject{{QStringLiteral("discode"), 3}, {QStringLiteral("deviceid"), QStringLiteral("pad-A")}}));
    EXPECT_TRUE(first.waitClosed());
    EXPECT_NE(serverSide(), nullptr);
    EXPECT_NE(serverSide(), firstSide);
    EXPECT_EQ(manager->connections().size(), 1);

    // The same tablet again: it keeps control, and the bus hears of it again;
    // its id reaches the operator without direction or control characters.
    EXPECT_EQ(second.authenticate(QString(QChar(0x202E)) + QStringLiteral("pad-B") + QChar(0x2066) + QChar(0x0D))
                  .value(QStringLiteral("code"))
                  .toInt(),
              1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.posts.size() >= 2; }, kWaitMs));
    EXPECT_EQ(bus.ids(), (QList<int>{MsgId::TabletConnected, MsgId::TabletConnected}));
    // U+202E, "pad-B", U+2066 and a carriage return went in; plain "pad-B" is what the manager
    // keeps.
    EXPECT_EQ(manager->deviceId(), QStringLiteral("pad-B"));
    EXPECT_FALSE(second.closed);
}

// Takes about half a minute by design, since it runs against the real ping interval of two
// seconds: 12 s for the silent tablet, then about 14 s for the one that answers.
TEST_F(LinkTest, ATabletThatAnswersNoPingIsDroppedAtTheSixthTick)
{
    BusRecorder bus({MsgId::TabletLost});
    BareTablet silent;
    ASSERT_TRUE(silent.open(port));
    silent.sendText(requestText(name("Authentication"), QStringLiteral("a"), authParams(kPassword, QStringLiteral("mute"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !silent.texts.isEmpty(); }, kWaitMs));
    EXPECT_EQ(silent.texts.first().value(QStringLiteral("code")).toInt(), 1);
    // Started when the answer has been seen, which may be slightly after the server's ping timer
    // began. The lower bound is therefore 11 s and not the full 12.
    QElapsedTimer since;
    since.start();
    ASSERT_NE(manager->controlling(), nullptr);

    // Pings at 2, 4, 6, 8 and 10 s, the drop at 12 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.closed; }, 12000 + kWaitMs));
    EXPECT_GE(since.elapsed(), 11000);
    // Five ticks send a ping each; the sixth, at 6 x 2 = 12 s, drops the connection instead of
    // sending another.
    EXPECT_EQ(silent.pings, 5);
    EXPECT_EQ(manager->controlling(), nullptr);
    EXPECT_TRUE(manager->connections().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bus.posts.isEmpty(); }, kWaitMs));
    EXPECT_EQ(bus.ids(), QList<int>{MsgId::TabletLost});

    // A tablet that answers keeps control past that time.
    Tablet answering;
    ASSERT_NO_FATAL_FAILURE(join(answering, "live"));
    int pongs = 0;
    QObject::connect(serverSide(), &QWebSocket::pong, [&pongs] { ++pongs; });
    // Seven pongs at one every two seconds take about 14 s, which is beyond the 12 s at which the
    // silent tablet was dropped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pongs >= 7; }, 14000 + kWaitMs));
    EXPECT_NE(manager->controlling(), nullptr);
    // One ping may be under way at the moment of the check, so a count of 1 is as good as 0.
    EXPECT_LE(manager->unansweredPings(), 1);
    EXPECT_FALSE(answering.closed);
}

// A deliberate send-away differs from a loss: the tablet is told the reason and closed, but
// TabletLost is not posted, unlike after unanswered pings.
TEST_F(LinkTest, TheBusSendsTheControllingTabletAwayWithItsReason)
{
    Tablet tablet;
    Tablet other;
    ASSERT_NO_FATAL_FAILURE(join(tablet, "pad-1"));
    ASSERT_NO_FATAL_FAILURE(join(other));
    BusRecorder bus({MsgId::TabletLost});
    VMsgEngine::instance()->postAny(MsgId::TabletDisconnect, WebSocketDisconnectCode::Disconnected, true);
    const QJsonObject away = tablet.push(name("DisconnectWebSocket"));
    // Reason 1 stands alone here. The message sent on a seizure carries reason 3 together with the
    // device id.
    EXPECT_EQ(dataOf(away), (QJsonObject{{QStringLiteral("discode"), 1}}));
    EXPECT_TRUE(tablet.waitClosed());
    EXPECT_EQ(manager->controlling(), nullptr);
    // The other socket was no controller: it stays, and nothing was "lost".
    EXPECT_EQ(manager->connections().size(), 1);
    // Gives a TabletLost that is still queued the chance to be recorded; without this the check
    // for an empty list could pass too early.
    drain();
    EXPECT_TRUE(bus.posts.isEmpty());
    EXPECT_FALSE(other.closed);
    EXPECT_TRUE(other.push(name("DisconnectWebSocket"), 0).isEmpty());
}

TEST_F(LinkTest, ASocketWithoutThePasswordIsClosedWhenItsTimeIsUp)
{
    // Set before either socket opens, so that the short limit covers both. The known tablet has to
    // authenticate within these 500 ms.
    manager->setAuthenticationTimeout(500);
    Tablet stranger;
    Tablet known;
    ASSERT_NO_FATAL_FAILURE(join(stranger));
    ASSERT_NO_FATAL_FAILURE(join(known, "pad-1"));
    ASSERT_TRUE(stranger.waitClosed());
    EXPECT_EQ(stranger.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    // Both timers have run by now (the known socket came second).
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->connections().size() == 1; }, kWaitMs));
    QElapsedTimer since;
    since.start();
    // The result is ignored on purpose. This watches for one second, twice the limit, and stops
    // early if the known tablet is closed; the next line decides.
    QTest::qWaitFor([&] { return known.closed || since.elapsed() > 1000; }, kWaitMs);
    EXPECT_FALSE(known.closed);
}

TEST_F(LinkTest, WhileTheOutputIsRecordedNoRequestIsHeard)
{
    Tablet tablet;
    ASSERT_NO_FATAL_FAILURE(join(tablet, "pad-1"));
    int received = 0;
    // A listener of the test's own on the server's socket. It shows that the request did arrive,
    // so that the missing answer means it was ignored and not merely late.
    QObject::connect(serverSide(), &QWebSocket::textMessageReceived, [&received] { ++received; });
    settings.settings()->setValue(QStringLiteral("RT_VideoRecording"), true);
    tablet.send(name("HeartBeat"), QStringLiteral("during"), {{QStringLiteral("deviceid"), QStringLiteral("pad-1")}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return received == 1; }, kWaitMs));
    // Pushes still go out.
    EXPECT_TRUE(manager->sendToControlling(TabletWire::envelope(name("Mute"), nullptr, 1)));
    settings.settings()->setValue(QStringLiteral("RT_VideoRecording"), false);
    tablet.send(name("HeartBeat"), QStringLiteral("after"), {{QStringLiteral("deviceid"), QStringLiteral("pad-1")}});
    // Answers keep the order of the requests, so an answer to "during" would be here by now. The
    // request was dropped, not saved up until the recording ended.
    ASSERT_FALSE(tablet.reply(QStringLiteral("after")).isEmpty());
    EXPECT_TRUE(tablet.withId(QStringLiteral("during")).isEmpty());
    EXPECT_FALSE(tablet.push(name("Mute")).isEmpty());
}

// ---- when the server runs ------------------------------------------------------------

namespace {

struct StartCase
{
    bool enabled;
    int role;
    const char* password;
    bool listens;
};

// Polls the operation log until a record contains the text or the time runs out, because the line
// need not be there yet when the caller asks. A match anywhere within a record counts.
bool logHolds(const QString& text)
{
    return QTest::qWaitFor(
        [&] {
            for (const VLogMsgInfoPtr& r : VLogMsgManage::instance()->records())
                if (r->text.contains(text))
                    return true;
            return false;
        },
        kWaitMs);
}

}  // namespace

TEST(LinkStart, TheServerListensOnlyWhenSwitchedOnInRoleZeroWithAPassword)
{
    // The first row meets every condition and listens; each further row breaks exactly one of
    // them, so a failure points at a single rule.
    const StartCase cases[] = {
        {true, 0, "pw-4711", true},
        {false, 0, "pw-4711", false},
        {true, 1, "pw-4711", false},
        {true, 2, "pw-4711", false},
        {true, 0, "", false},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << " " << c.role << " '" << c.password << "'");
        LinkSettings settings(QString::fromUtf8(c.password));
        settings.settings()->setValue(QStringLiteral("CouldControlEnable"), c.enabled);
        settings.settings()->setValue(QStringLiteral("OstrevaneDeviceRole"), c.role);
        VWebSocketManager* manager = VWebSocketManager::instance();
        manager->setPort(0);
        manager->start();
        EXPECT_EQ(manager->isListening(), c.listens);
        // The manager goes before the settings of this round do, and the next row begins with a
        // new instance that carries nothing over.
        VWebSocketManager::destroyInstance();
    }
    // Without a password the operator finds why in the operation log.
    EXPECT_TRUE(logHolds(QStringLiteral("尚未设置连接密码")));
}

// Drives the server through bus messages and settings instead of calling start(), which tests the
// wiring made by installTabletServices(). The steps build on each other: every one needs the state
// the one before left behind.
TEST(LinkStart, TheServerFollowsTheProjectTheSettingsAndTheDeviceRole)
{
    LinkSettings settings;
    // Hooks and services are shared by the whole process. They are copied before
    // installTabletServices() changes them and put back at the end, or later tests would run with
    // the tablet's wiring.
    const VConfigerHooks savedHooks = VConfiger::hooks();
    const VProgramFileCommandServices savedServices = programFileCommandServices();
    installTabletServices();
    VWebSocketManager* manager = VWebSocketManager::instance();
    manager->setPort(0);
    VMsgEngine* bus = VMsgEngine::instance();

    // A project opened or created starts it; a project closing stops it, the tablet stays.
    bus->postAny(MsgId::ProjectOpened, true, false);
    // Can be checked without waiting, because a message posted with false as its last argument is
    // handled within the call. Those posted with true are handled later, hence the waits further
    // down.
    ASSERT_TRUE(manager->isListening());
    Tablet tablet;
    ASSERT_TRUE(tablet.open(manager->serverPort()));
    ASSERT_EQ(tablet.authenticate(QStringLiteral("pad-1")).value(QStringLiteral("code")).toInt(), 1);
    // Only the listening ends here; the socket in control stays open. ProjectClosing, despite its
    // name, is the message after which the server listens again.
    bus->postData(MsgId::ProjectCloseStarted, nullptr, false);
    EXPECT_FALSE(manager->isListening());
    EXPECT_NE(manager->controlling(), nullptr);
    bus->postMessage(MsgId::ProjectClosing, false);
    EXPECT_TRUE(manager->isListening());

    // The operator switches the tablet off: the server and every socket go.
    settings.settings()->setValue(QStringLiteral("CouldControlEnable"), false);
    bus->postAny(MsgId::SettingsApplied, QStringList{QStringLiteral("CouldControlEnable")}, true);
    const QJsonObject away = tablet.push(name("DisconnectWebSocket"));
    EXPECT_EQ(dataOf(away), (QJsonObject{{QStringLiteral("discode"), 1}}));
    EXPECT_TRUE(tablet.waitClosed());
    EXPECT_FALSE(manager->isListening());
    EXPECT_TRUE(manager->connections().isEmpty());
    settings.settings()->setValue(QStringLiteral("CouldControlEnable"), true);
    bus->postAny(MsgId::SettingsApplied, QStringList{QStringLiteral("CouldControlEnable")}, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->isListening(); }, kWaitMs));

    // Another role stops it (through the setting's own hook), role 0 starts it again.
    settings.settings()->setValue(QStringLiteral("OstrevaneDeviceRole"), 1);
    // No SettingsApplied is posted for the role: writing the value is enough, and the effect is
    // there when setValue() returns.
    EXPECT_FALSE(manager->isListening());
    settings.settings()->setValue(QStringLiteral("OstrevaneDeviceRole"), 0);
    EXPECT_TRUE(manager->isListening());

    // A new password ends the sessions of the old one.
    Tablet again;
    // The port is asked for again, since with port 0 a restarted server may listen on a different
    // one.
    ASSERT_TRUE(again.open(manager->serverPort()));
    ASSERT_EQ(again.authenticate(QStringLiteral("pad-2")).value(QStringLiteral("code")).toInt(), 1);
    settings.settings()->setValue(QStringLiteral("OstrevanePassword"), QStringLiteral("n3w"));
    bus->postAny(MsgId::SettingsApplied, QStringList{QStringLiteral("OstrevanePassword")}, true);
    // Changing the password closes even a tablet that had authenticated properly; the server then
    // listens again, now with the new password.
    EXPECT_TRUE(again.waitClosed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->isListening(); }, kWaitMs));

    // Switched on without a password: nothing listens and the operator is told at once.
    manager->shutDown();
    settings.settings()->setValue(QStringLiteral("OstrevanePassword"), QString());
    QString shown;
    // Must be set up before the message is posted: the box runs its own event loop, and this
    // handler is what reads its text and presses Ok. Without it the test would hang at the open
    // box.
    UiTest::whenRunning<VTipDlg>([&shown](VTipDlg* box) {
        shown = box->textLabel()->text();
        QWidget* window = box->window();
        (void)QTest::qWaitForWindowExposed(window);
        window->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/tablet_password_missing.png"));
        QTest::mouseClick(UiTest::buttonWithCode(box, VFrameDialog::Ok), Qt::LeftButton);
    });
    bus->postAny(MsgId::SettingsApplied, QStringList{QStringLiteral("CouldControlEnable")}, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, kWaitMs));
    EXPECT_TRUE(shown.contains(QStringLiteral("尚未设置连接密码")));
    EXPECT_FALSE(manager->isListening());

    // The manager is destroyed while the tablet's hooks are still installed; only then do the
    // saved hooks and services return.
    VWebSocketManager::destroyInstance();
    VConfiger::hooks() = savedHooks;
    updateProgramFileCommandServices([&](VProgramFileCommandServices& s) { s = savedServices; });
    drain();
}

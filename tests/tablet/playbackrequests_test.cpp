// The tablet's playback and global-control requests on a real project: play,
// pause and stop reach the engine's programs of the working canvas; black
// output, mute, volume and work mode go through their commands (which the LAN
// link sees) and answer the state; the user mode lands in the registry and on
// the serial controllers' bus message; the largest texture comes from the
// engine's adapter or falls back to 15000 x 15000.
#include "tests/tablet/tabletrequestfixture.h"

#include "engine/base/strings.h"
#include "engine/include/pellumar.h"
#include "model/fileswitchdetector.h"
#include "tablet/tablettexture.h"

namespace {

using namespace tablettest;

// The texts of the serial controllers' user-mode message (1008), as delivered.
class UserModeListener : public QObject
{
public:
    // The message engine holds this object by address, so the destructor has to withdraw it. With
    // that pairing a listener can be a local variable in a test and go out of scope at the end of
    // the case.
    UserModeListener() { VMsgEngine::instance()->subscribe(this, MsgId::TabletUserMode); }
    ~UserModeListener() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QStringList texts;

protected:
    // Messages arrive as Qt custom events, which QObject hands to customEvent(), so posting a
    // message reaches this override without any signal or slot.
    void customEvent(QEvent* event) override
    {
        // An event of another class gives a null cast and is passed over. The text is read in the
        // local 8-bit encoding, up to its first NUL.
        if (auto* e = dynamic_cast<VStringDataEvent*>(event))
            texts << QString::fromLocal8Bit(e->text().c_str());
    }
};

// Adds nothing to the shared fixture. It gives these cases a suite name of their own.
class PlaybackRequests : public TabletRequestTest
{
};

TEST_F(PlaybackRequests, EveryReplyCarriesItsNameCodeAndTheRequestsId)
{
    // The reply names are written out in full because they can't be derived from the request:
    // UpdateBlackScreen is answered as BlackScreen, GetPretidingMode as LayerAdjust and
    // GetPrePlanUsingMark as UpdatePrePlanUsingMark.
    const struct
    {
        const char* request;
        Handler handler;
        const char* reply;
    } cases[] = {
        {"Play", &VWebSocketResponeHandler::onPlay, "OstrevaneMsg_Play"},
        {"Pause", &VWebSocketResponeHandler::onPause, "OstrevaneMsg_Pause"},
        {"Stop", &VWebSocketResponeHandler::onStop, "OstrevaneMsg_Stop"},
        {"BlackScreen", &VWebSocketResponeHandler::onBlackScreen, "OstrevaneMsg_BlackScreen"},
        {"UpdateBlackScreen", &VWebSocketResponeHandler::onBlackScreen, "OstrevaneMsg_BlackScreen"},
        {"GetBlackScreen", &VWebSocketResponeHandler::onGetBlackScreen, "OstrevaneMsg_GetBlackScreen"},
        {"Mute", &VWebSocketResponeHandler::onMute, "OstrevaneMsg_Mute"},
        {"Volume", &VWebSocketResponeHandler::onVolume, "OstrevaneMsg_Volume"},
        {"SetPretidingMode", &VWebSocketResponeHandler::onSetPretidingMode, "OstrevaneMsg_SetPretidingMode"},
        {"GetPretidingMode", &VWebSocketResponeHandler::onGetPretidingMode, "OstrevaneMsg_LayerAdjust"},
        {"UpdateUserMode", &VWebSocketResponeHandler::onUpdateUserMode, "OstrevaneMsg_UpdateUserMode"},
        {"GetUserMode", &VWebSocketResponeHandler::onGetUserMode, "OstrevaneMsg_GetUserMode"},
        {"GetMaxTexture", &VWebSocketResponeHandler::onGetMaxTexture, "OstrevaneMsg_GetMaxTexture"},
        {"PlayPrePlan", &VWebSocketResponeHandler::onPlayPrePlan, "OstrevaneMsg_PlayPrePlan"},
        {"UpdatePreplan", &VWebSocketResponeHandler::onUpdatePreplan, "OstrevaneMsg_UpdatePreplan"},
        {"GetPrePlanUsingMark", &VWebSocketResponeHandler::onGetPrePlanUsingMark,
         "OstrevaneMsg_UpdatePrePlanUsingMark"},
        {"ProjectInfo", &VWebSocketResponeHandler::onProjectInfo, "OstrevaneMsg_ProjectInfo"},
        {"Monitors", &VWebSocketResponeHandler::onMonitors, "OstrevaneMsg_Monitors"},
        {"UpdateScreenList", &VWebSocketResponeHandler::onUpdateScreenList, "OstrevaneMsg_UpdateScreenList"},
        {"GetLotteryState", &VWebSocketResponeHandler::onGetLotteryState, "OstrevaneMsg_GetLotteryState"},
        {"UpdateLotteryState", &VWebSocketResponeHandler::onUpdateLotteryState, "OstrevaneMsg_UpdateLotteryState"},
        {"WriteLog", &VWebSocketResponeHandler::onWriteLog, "OstrevaneMsg_WriteLog"},
    };
    // The result is dropped here: reading the list clears away what the set-up ran, so the
    // comparison at the end counts the commands of these requests alone.
    newCommands();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // Without "params": queries answer, changes change nothing.
        const QJsonObject reply = ask(c.handler, request(c.request));
        EXPECT_EQ(reply.value("OstrevaneMsg").toString(), QString::fromLatin1(c.reply));
        EXPECT_EQ(reply.value("identificationID").toString(), kRequestId);
        // A reply with no numeric code reads as -1, so the failure message tells it apart from a
        // real code of 0.
        EXPECT_EQ(reply.value("code").toInt(-1), 1);
    }
    // AddPreplan without "params" answers the bare envelope.
    const QJsonObject bare = ask(&VWebSocketResponeHandler::onAddPreplan, request("AddPreplan", QJsonObject()));
    // The whole object is compared, so an additional key such as "code" or "data" would fail the
    // case.
    EXPECT_EQ(bare, (QJsonObject{{"OstrevaneMsg", "OstrevaneMsg_AddPreplan"}, {"identificationID", kRequestId}}));
    drain();
    // Play, pause and stop ran their program commands; nothing else ran a command.
    EXPECT_EQ(newCommands(), (QList<int>{404, 404, 408}));
}

TEST_F(PlaybackRequests, PlayPauseAndStopDriveTheWorkingCanvasOnTheEngine)
{
    // Both programs are fetched once and kept for the whole case. The assertions below stop it
    // before a null one is used.
    VProgramItem* onOutput = output->currentProgram();
    VProgramItem* onEdit = edit->currentProgram();
    ASSERT_NE(onOutput, nullptr);
    ASSERT_NE(onEdit, nullptr);
    // The same clip goes on both canvases, so either program has something to play. Which of them
    // starts then depends on the work mode and not on an empty canvas.
    ASSERT_NE(placeOn(onOutput, clip), nullptr);
    ASSERT_NE(placeOn(onEdit, clip), nullptr);
    drain();
    // "RealMode" selects the canvas the requests work on: true means the output canvas, false the
    // edit canvas.
    VConfiger::instance()->setValue("RealMode", true);

    // Play: the output canvas's program runs on the engine and its position advances.
    QJsonObject reply = ask(&VWebSocketResponeHandler::onPlay, request("Play"));
    EXPECT_EQ(reply.value("code").toInt(), 1);
    EXPECT_FALSE(reply.contains("data"));
    // The checks in this case use three play states: 0 for playing, 1 for paused and 2 for
    // stopped. State 0 alone would not prove playback, so the position must pass 200 too. This is
    // an assertion because the pause and stop steps need a program that is really running.
    ASSERT_TRUE(waitFor([&] { return onOutput->playState() == 0 && onOutput->currentPosition() > 200; }, kWaitMs))
        << "state " << onOutput->playState() << " at " << onOutput->currentPosition();
    EXPECT_NE(onEdit->playState(), 0) << "the edit canvas is left alone in real-time mode";

    // Pause: the engine reports it paused and the position stands.
    ask(&VWebSocketResponeHandler::onPause, request("Pause"));
    ASSERT_TRUE(waitFor([&] { return onOutput->playState() == 1; }, kWaitMs));
    // Taken only after the state reads 1, since the position may still move between the request
    // and the engine's report of the pause.
    const qint64 pausedAt = onOutput->currentPosition();
    const qint64 later = pausedAt + 300;
    // This wait is expected to run out, so its result is ignored. It gives the program up to 600
    // ms to move on wrongly and ends early if it does. With a pause at 1000 it watches for a
    // position above 1300, and the check below accepts up to 1080, which leaves room for a small
    // step after the pause was reported.
    waitFor([&] { return onOutput->currentPosition() > later; }, 600);
    EXPECT_LE(onOutput->currentPosition(), pausedAt + 80) << "a paused program does not advance";

    // Stop: back at the start.
    ask(&VWebSocketResponeHandler::onStop, request("Stop"));
    // The output has to be at state 2 before the mode changes: the later check that it still reads
    // 2 is what shows that the second Play went elsewhere.
    ASSERT_TRUE(waitFor([&] { return onOutput->playState() == 2; }, kWaitMs))
        << "state " << onOutput->playState() << " at " << onOutput->currentPosition();

    // In pre-edit mode the same request plays the edit canvas and not the output.
    VConfiger::instance()->setValue("RealMode", false);
    ask(&VWebSocketResponeHandler::onPlay, request("Play"));
    ASSERT_TRUE(waitFor([&] { return onEdit->playState() == 0 && onEdit->currentPosition() > 200; }, kWaitMs));
    EXPECT_EQ(onOutput->playState(), 2);
    // Stop follows the work mode just as Play does, so this one reaches the edit canvas.
    ask(&VWebSocketResponeHandler::onStop, request("Stop"));
    EXPECT_TRUE(waitFor([&] { return onEdit->playState() == 2; }, kWaitMs));
}

TEST_F(PlaybackRequests, BlackMuteAndVolumeRunTheirCommandsAndAnswerTheState)
{
    VConfiger* config = VConfiger::instance();
    // The starting values differ from what the first row for each setting sends: volume 50 against
    // 35, mute off against on, black off against on. Had black been on already, the first row
    // would run no command and fail.
    config->setValue("Volume", 50);
    config->setValue("Mute", false);
    config->setValue("RT_BlackOutput", false);
    drain();
    newCommands();
    // The command numbers as newCommands() reports them, named here for the "commands" column.
    constexpr int kSetMute = 1, kSetVolume = 2, kBlackScreen = 3;
    // The rows run in order on one shared configuration, and each starts from what the row before
    // it left. "mute again runs nothing" holds because "mute" has just switched it on, and "volume
    // asked" answers 35 because of the two rows above it. Inserting or moving a row can therefore
    // change what the later ones must expect.
    const struct
    {
        const char* name;
        const char* request;
        Handler handler;
        QJsonValue params;  // undefined: none sent
        QJsonObject data;   // the reply's "data"
        // An empty list means that no command at all may run. Otherwise the entry is the command
        // that must come first.
        QList<int> commands;
        // Polled after the reply, as the setting may follow later than the answer. The rows that
        // merely ask return true, because the reply's data already tells the state.
        std::function<bool()> state;
    } steps[] = {
        {"black on", "BlackScreen", &VWebSocketResponeHandler::onBlackScreen, QJsonObject{{"blackscreen", true}},
         {{"blackscreen", true}}, {kBlackScreen}, [config] { return config->getBool("RT_BlackOutput"); }},
        {"black on while black runs nothing", "BlackScreen", &VWebSocketResponeHandler::onBlackScreen,
         QJsonObject{{"blackscreen", true}}, {{"blackscreen", true}}, {},
         [config] { return config->getBool("RT_BlackOutput"); }},
        {"black asked", "BlackScreen", &VWebSocketResponeHandler::onBlackScreen, QJsonValue(QJsonValue::Undefined),
         {{"blackscreen", true}}, {}, [] { return true; }},
        {"black off by the update name", "UpdateBlackScreen", &VWebSocketResponeHandler::onBlackScreen,
         QJsonObject{{"blackscreen", false}}, {{"blackscreen", false}}, {kBlackScreen},
         [config] { return !config->getBool("RT_BlackOutput"); }},
        {"mute", "Mute", &VWebSocketResponeHandler::onMute, QJsonObject{{"mute", true}}, {{"mute", true}}, {kSetMute},
         [config] { return config->getBool("Mute"); }},
        {"mute again runs nothing", "Mute", &VWebSocketResponeHandler::onMute, QJsonObject{{"mute", true}},
         {{"mute", true}}, {}, [config] { return config->getBool("Mute"); }},
        {"mute asked", "Mute", &VWebSocketResponeHandler::onMute, QJsonValue(QJsonValue::Undefined), {{"mute", true}},
         {}, [] { return true; }},
        {"params without mute unmute", "Mute", &VWebSocketResponeHandler::onMute, QJsonObject{{"other", 1}},
         {{"mute", false}}, {kSetMute}, [config] { return !config->getBool("Mute"); }},
        {"volume 35", "Volume", &VWebSocketResponeHandler::onVolume, QJsonObject{{"volume", 35}}, {{"volume", 35}},
         {kSetVolume}, [config] { return config->getInt("Volume") == 35; }},
        {"volume 35 again still runs the command", "Volume", &VWebSocketResponeHandler::onVolume,
         QJsonObject{{"volume", 35}}, {{"volume", 35}}, {kSetVolume}, [config] { return config->getInt("Volume") == 35; }},
        {"volume asked", "Volume", &VWebSocketResponeHandler::onVolume, QJsonValue(QJsonValue::Undefined),
         {{"volume", 35}}, {}, [] { return true; }},
        {"volume above 100 is held at 100", "Volume", &VWebSocketResponeHandler::onVolume,
         QJsonObject{{"volume", 250}}, {{"volume", 100}}, {kSetVolume},
         [config] { return config->getInt("Volume") == 100; }},
        {"volume of a huge number is held at 100", "Volume", &VWebSocketResponeHandler::onVolume,
         QJsonObject{{"volume", 2147483647}}, {{"volume", 100}}, {kSetVolume},
         [config] { return config->getInt("Volume") == 100; }},
        {"a fractional volume reads as 0", "Volume", &VWebSocketResponeHandler::onVolume,
         QJsonObject{{"volume", 35.5}}, {{"volume", 0}}, {kSetVolume}, [config] { return config->getInt("Volume") == 0; }},
        {"volume below 0 is held at 0", "Volume", &VWebSocketResponeHandler::onVolume, QJsonObject{{"volume", -40}},
         {{"volume", 0}}, {kSetVolume}, [config] { return config->getInt("Volume") == 0; }},
    };
    // Volume and mute treat a repeated value differently: sending 35 twice runs the volume command
    // twice, while a second "mute on" runs nothing. A volume of 35.5 is expected as 0, not as 35
    // or 36, so fractions are neither cut nor rounded.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const QJsonObject reply = ask(step.handler, request(step.request, step.params));
        // Every row's reply name is the request name behind the prefix, except that
        // UpdateBlackScreen is answered as BlackScreen. Wrapping the name in a QByteArray makes
        // this compare the text; two plain char pointers would be compared by address.
        EXPECT_EQ(reply.value("OstrevaneMsg").toString(), "OstrevaneMsg_" + QString::fromLatin1(
                                                              QByteArray(step.request) == "UpdateBlackScreen"
                                                                  ? "BlackScreen" : step.request));
        EXPECT_EQ(reply.value("code").toInt(), 1);
        EXPECT_EQ(reply.value("data").toObject(), step.data);
        EXPECT_TRUE(waitFor(step.state, kWaitMs));
        drain();
        // The command runs once; a volume change may bring the mute command after it.
        const QList<int> ran = newCommands();
        // Just the first command is compared for a changing row: a volume change that ran 2 and
        // then 1 still matches {2}. If nothing ran, mid(0, 1) is empty and the check fails.
        if (step.commands.isEmpty())
            EXPECT_EQ(ran, QList<int>());
        else
            EXPECT_EQ(ran.mid(0, 1), step.commands) << "ran " << ran.size() << " commands";
    }
}

TEST_F(PlaybackRequests, GetBlackScreenTellsWhileABlackSwitchRuns)
{
    VFileSwitchDetector* detector = VFileSwitchDetector::instance();
    // A switch kind of 0 means that no switch is running. Waiting for it keeps a switch left over
    // from the set-up out of the first answer.
    ASSERT_TRUE(waitFor([detector] { return detector->switchKind() == 0; }, kWaitMs));
    VConfiger::instance()->setValue("RT_BlackOutput", false);
    // Sends a fresh request at each call, so every answer reflects the state at that moment.
    auto asked = [] { return ask(&VWebSocketResponeHandler::onGetBlackScreen, request("GetBlackScreen")); };
    EXPECT_EQ(asked().value("data").toObject(),
              (QJsonObject{{"blackscreenSwitching", false}, {"blackscreen", false}}));
    // The display manager announces a black switch as 2106 ... 2107.
    VMsgEngine::instance()->postData(MsgId::BlackSwitchBegin, true, false);
    // The message above and this setting stand for two separate things: the first drives
    // "blackscreenSwitching", the second "blackscreen". The last answer shows them apart, with
    // switching over and black still on.
    VConfiger::instance()->setValue("RT_BlackOutput", true);
    EXPECT_EQ(asked().value("data").toObject(), (QJsonObject{{"blackscreenSwitching", true}, {"blackscreen", true}}));
    VMsgEngine::instance()->postData(MsgId::BlackSwitchEnd, false, false);
    // Asking again only once the detector is back at 0 keeps the last check from racing the end of
    // the switch.
    EXPECT_TRUE(waitFor([detector] { return detector->switchKind() == 0; }, kWaitMs));
    EXPECT_EQ(asked().value("data").toObject(),
              (QJsonObject{{"blackscreenSwitching", false}, {"blackscreen", true}}));
}

TEST_F(PlaybackRequests, WorkModeSwitchesTheWorkingCanvas)
{
    // The order matters. The row without params comes while real-time mode is on, so its expected
    // true shows that the mode was left alone. An object lacking the key is different: it counts
    // as false and switches to pre-edit mode.
    const struct
    {
        const char* name;
        QJsonValue params;
        bool realMode;
    } steps[] = {
        {"to real-time mode", QJsonObject{{"realMode", true}}, true},
        {"no params changes nothing", QJsonValue(QJsonValue::Undefined), true},
        {"to pre-edit mode", QJsonObject{{"realMode", false}}, false},
        {"back to real-time mode", QJsonObject{{"realMode", true}}, true},
        {"params without the key mean pre-edit mode", QJsonObject{{"x", 1}}, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const QJsonObject reply =
            ask(&VWebSocketResponeHandler::onSetPretidingMode, request("SetPretidingMode", step.params));
        EXPECT_EQ(reply.value("code").toInt(), 1);
        EXPECT_FALSE(reply.contains("data"));
        drain();
        EXPECT_EQ(VConfiger::instance()->getBool("RealMode"), step.realMode);
        // Compares canvas objects, not names: the current canvas must be the very one the fixture
        // holds as output or edit.
        EXPECT_EQ(VCanvasManager::instance()->currentCanvas(), step.realMode ? output : edit);
        // Asks through the tablet as well, so that the stored setting, the current canvas and the
        // mode told to the tablet are all held to the same value.
        const QJsonObject asked = ask(&VWebSocketResponeHandler::onGetPretidingMode, request("GetPretidingMode"));
        EXPECT_EQ(asked.value("OstrevaneMsg").toString(), "OstrevaneMsg_LayerAdjust");
        EXPECT_EQ(asked.value("data").toObject(), (QJsonObject{{"realMode", step.realMode}}));
    }
}

TEST_F(PlaybackRequests, UserModeIsStoredFromZeroAndToldToTheSerialControllers)
{
    // Created before the first request, so that it is already subscribed when the handler posts
    // its message.
    UserModeListener listener;
    // The tablet counts modes from 1 and the registry from 0, and the posted text is the stored
    // mode, a star and the port number. Mode 3 on com4 is stored as 2 and posted as "2*4". The
    // digit at the end of /dev/ttyUSB1 does not count as a port number, which gives "0*0". Without
    // the key the mode reads as 0, so -1 is stored and "-1*2" posted.
    const struct
    {
        const char* name;
        const char* comport;
        QJsonValue params;
        // What the registry holds after the step. The row without params expects 0 because the row
        // before it stored that.
        int stored;
        const char* posted;  // null: nothing posted
    } steps[] = {
        {"mode 3 on com4", "com4", QJsonObject{{"userMode", 3}}, 2, "2*4"},
        {"a port without a number", "/dev/ttyUSB1", QJsonObject{{"userMode", 1}}, 0, "0*0"},
        {"no params changes nothing", "com2", QJsonValue(QJsonValue::Undefined), 0, nullptr},
        {"params without the key store -1", "com2", QJsonObject{{"x", 1}}, -1, "-1*2"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The port must be in the registry before the request, since the posted text carries its
        // number.
        writeRegistryValue("comport", QString::fromLatin1(step.comport));
        listener.texts.clear();
        const QJsonObject reply = ask(&VWebSocketResponeHandler::onUpdateUserMode, request("UpdateUserMode", step.params));
        EXPECT_EQ(reply.value("code").toInt(), 1);
        EXPECT_FALSE(reply.contains("data"));
        // Delivered before the handler returned.
        EXPECT_EQ(listener.texts, step.posted ? QStringList{QString::fromLatin1(step.posted)} : QStringList());
        EXPECT_EQ(readRegistryValue("usermode", 0).toInt(), step.stored);
        const QJsonObject asked = ask(&VWebSocketResponeHandler::onGetUserMode, request("GetUserMode"));
        // The answer counts from 1 again: a stored 2 is told as 3, and a stored -1 as 0.
        EXPECT_EQ(asked.value("data").toObject(), (QJsonObject{{"userMode", step.stored + 1}}));
    }
}

// A plain TEST without the project fixture: the function's answer is checked from its three
// arguments alone, so no engine or adapter is needed.
TEST(TabletTexture, AdapterSizesAreTakenOnlyWhenBothAreUsable)
{
    // A side is usable from 101 upwards: 101 x 101 is taken, while 100 x 16384 is refused. One bad
    // side discards the good one too, so 16384 x 64 gives 15000 x 15000 and not a mixture. When
    // the query failed, even good sizes are ignored.
    const struct
    {
        bool queried;
        int width, height;
        QSize told;
    } cases[] = {
        {true, 16384, 16384, {16384, 16384}},
        {true, 8192, 4096, {8192, 4096}},
        {true, 101, 101, {101, 101}},
        {true, 16384, 64, {15000, 15000}},
        {true, 100, 16384, {15000, 15000}},
        {true, 0, 0, {15000, 15000}},
        {false, 16384, 16384, {15000, 15000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tabletTextureSize(c.queried, c.width, c.height), c.told) << c.width << "x" << c.height;
}

TEST_F(PlaybackRequests, GetMaxTextureAnswersTheEnginesAdapter)
{
    // The adapter as the engine reports it, asked here directly.
    pellumar::IVideoPlayerCOM* player = VVideoPlayerLoader::player();
    ASSERT_NE(player, nullptr);
    // Starts at -1, so a call that succeeds without naming an adapter still counts as having none.
    std::int32_t adapter = -1;
    // The fallback stands unless every step below succeeds: an adapter is named, its details can
    // be read and both sides are above 100.
    QSize expected(15000, 15000);
    if (player->GetAdapter(&adapter) >= 0 && adapter >= 0) {
        // The braces zero the structure, so nothing in it is read uninitialised.
        pellumar::AdapterInfo info{};
        if (player->GetAdapterInfo(adapter, &info) >= 0) {
            // The strings in the filled structure belong to the caller and go back through the
            // engine's own release function. The sizes are plain numbers and stay readable
            // afterwards.
            PellumarFreeString(info.description);
            PellumarFreeString(info.deviceId);
            if (info.maxTextureWidth > 100 && info.maxTextureHeight > 100)
                expected = QSize(info.maxTextureWidth, info.maxTextureHeight);
        }
    }
    // The request carries a parameter that has no bearing on the texture size, and the answer must
    // be the same as without it.
    const QJsonObject reply =
        ask(&VWebSocketResponeHandler::onGetMaxTexture, request("GetMaxTexture", QJsonObject{{"ignored", true}}));
    EXPECT_EQ(reply.value("data").toObject(),
              (QJsonObject{{"textureWidth", expected.width()}, {"textureHeight", expected.height()}}));
}

}  // namespace

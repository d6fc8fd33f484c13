// The engine binding on the real engine library: start-up, notifications turned
// into bus events, the render-thread query, and canvases and programs composed
// on the engine and read back. The binding with the routes it fills itself is
// in videoplayerloader_wired_test.cpp.
#include "core/busrecorder.h"
#include "core/configer.h"
#include "core/msgids.h"
#include "engine/base/notify.h"
#include "media/filemediaitem.h"
#include "model/canvasmanager.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/renderrectmanager.h"
#include "model/enginemessages.h"
#include "tests/logcapture.h"
#include "tests/model/videoplayerloaderfixture.h"
#include "tests/sharedmedia.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace loaderbinding;

namespace {

// The engine stops at the end of the run, as the program stops it when it quits.
class StopEngine final : public ::testing::Environment
{
public:
    void TearDown() override
    {
        // The flag is raised by the fixture's constructor, so a run whose filter picks no engine
        // test skips this branch and does not call instance() just to shut it down.
        if (g_engineStarted)
            VVideoPlayerLoader::instance()->shutdown();
    }
};
// googletest takes ownership of the environment, so nothing here may delete it. Being a
// namespace-scope constant, it is registered during static initialisation, before the tests run.
const auto* const g_stopEngine = ::testing::AddGlobalTestEnvironment(new StopEngine);

// Routes the tests' media item and program, and restores the routes afterwards.
class Binding : public ::testing::Test
{
protected:
    Binding()
    {
        // Any API installed earlier in the process is cleared before the loader is fetched; the
        // first test then expects VEngineApi::current() to be the loader's own one.
        VEngineApi::install(nullptr);
        loader = VVideoPlayerLoader::instance();
        g_engineStarted = true;
        // The copy has to be taken before setRoutes() below, which replaces the whole set: entries
        // not filled in here stay empty for the test unless it adds them with updateRoutes().
        saved = loader->routes();
        VEngineRoutes r;
        // The lookup compares addresses and never reads through them, so plain ints can stand for
        // engine objects. An unknown address gives null, which the tests use for an object without
        // an owner.
        r.creatorOfCore = [this](void* core) -> QObject* { return core == &knownCore ? &mediaItem : nullptr; };
        r.programByEngineProgram = [this](void* p) -> QObject* { return p == &knownProgram ? &program : nullptr; };
        r.setClockType = [this](int type) { clockTypes << type; };
        loader->setRoutes(r);
    }
    // The routes set by the constructor capture this, so they must be off the loader, which
    // outlives the fixture, before the fixture's members are gone.
    ~Binding() override { loader->setRoutes(saved); }

    // The third argument fills the numeric field, which carries an object's address for file and
    // program statuses, a time for the clock and a percentage for encoding. Play list
    // notifications use the pointer field instead and are built by hand in their test.
    void notify(quint32 category, quint32 code, qint64 object, qint64 value = 0)
    {
        pellumar::EngineNotification n;
        n.category = category;
        n.code = code;
        n.number = object;
        n.value = value;
        loader->OnNotify(&n);
    }
    qint64 address(void* p) { return qint64(reinterpret_cast<quintptr>(p)); }

    VVideoPlayerLoader* loader = nullptr;
    VEngineRoutes saved;
    // These three ints matter for their distinct addresses alone; the first two have an owner in
    // the routes, strangerCore has none.
    int knownCore = 0;
    int knownProgram = 0;
    int strangerCore = 0;
    Target mediaItem;
    Target program;
    QList<int> clockTypes;
};

}  // namespace

TEST_F(Binding, StartsTheEngineAndServesTheModel)
{
    ASSERT_NE(VVideoPlayerLoader::player(), nullptr);
    EXPECT_EQ(VEngineApi::current(), loader->engineApi());
    int w = 0, h = 0;
    loader->adapterValues(w, h);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    EXPECT_TRUE(bool(VConfiger::hooks().setFps));
    EXPECT_TRUE(bool(VConfiger::hooks().setHardwareDecoding));
    const qint64 t0 = loader->alignedTime(0);
    const qint64 t2 = loader->alignedTime(2);
    EXPECT_GT(t0, 0);
    EXPECT_GE(t2, t0);
}

TEST_F(Binding, FilePlayStatusesGoToTheMediaItemThatOwnsTheCore)
{
    // The table pairs a status code with whether the item should hear of it. Codes 0, 4, 12 and 14
    // are sent just like the others but must leave the item without an event.
    struct Case
    {
        quint32 code;
        bool delivered;
    } cases[] = {{2, true}, {3, true}, {4, false}, {5, true}, {0, false}, {8, true}, {9, true},
                 {10, true}, {11, true}, {12, false}, {13, true}, {14, false}, {15, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        mediaItem.values.clear();
        // The value 777 goes out with each code, so the zero expected for codes other than 11
        // shows that the binding dropped it, not that it was never sent.
        notify(1, c.code, address(&knownCore), 777);
        drain();
        ASSERT_EQ(mediaItem.values.size(), c.delivered ? 1 : 0);
        if (!c.delivered)
            continue;
        const auto& e = mediaItem.values.first().cast<_PlayEventCode_Stru>();
        EXPECT_EQ(e.core, &knownCore);
        EXPECT_EQ(e.code, qint32(c.code));
        EXPECT_EQ(e.value, c.code == 11 ? 777 : 0) << "only Play Complete carries the engine's value";
    }
    // The loop clears values but not types, so first() is still the event type recorded for code
    // 2, the first case.
    EXPECT_EQ(mediaItem.types.first(), QEvent::Type(MsgId::EngineMediaEvent.id));

    // A core no item owns, and a null record, give nothing.
    mediaItem.values.clear();
    // Code 9 was delivered to the known core in the loop above, so silence here can come only from
    // the missing owner.
    notify(1, 9, address(&strangerCore));
    loader->OnNotify(nullptr);
    drain();
    EXPECT_TRUE(mediaItem.values.isEmpty());
}

TEST_F(Binding, PlaylistProgramClockAndEncodingNotifications)
{
    // Play lists: the record is copied for the item (the engine's lives only during the call).
    {
        pellumar::PlaylistNotification record;
        record.code = 9;
        record.playlist = &knownCore;
        record.entryId = 42;
        pellumar::EngineNotification n;
        n.category = 0;
        n.object = &record;
        loader->OnNotify(&n);
        // Changing the caller's record after the call exposes a binding that kept the pointer: it
        // would show 0, or a dead stack object, where the copy must still show 42.
        record.entryId = 0;
    }
    drain();
    ASSERT_EQ(mediaItem.types, QList<QEvent::Type>{QEvent::Type(MsgId::EnginePlaylistEvent.id)});
    // The event carries the copy as a raw pointer and the receiver has to free it, so the test
    // takes it into a unique_ptr before checking its fields.
    std::unique_ptr<_PlaylistEventStru> copy(static_cast<_PlaylistEventStru*>(mediaItem.data.first()));
    EXPECT_EQ(copy->code, 9u);
    EXPECT_EQ(copy->playlist, &knownCore);
    EXPECT_EQ(copy->entryId, 42u);

    // Programs.
    notify(2, 5, address(&knownProgram));
    // A status for an address that is no program must be dropped, which is why one event, with
    // code 5, is expected from two notifications.
    notify(2, 6, address(&strangerCore));
    drain();
    ASSERT_EQ(program.values.size(), 1);
    EXPECT_EQ(program.types.first(), QEvent::Type(MsgId::ProgramStatus.id));
    EXPECT_EQ(program.values.first().cast<int>(), 5);

    // Clock, encoding and the ignored ones.
    BusRecorder bus({MsgId::BaseTimeTick, MsgId::TimeDeviceMissing, MsgId::EncodingProgress, MsgId::EncodingDone});
    // For code 16 both numbers travel in one text, number first and value second, joined by a
    // comma: "1700000000123,1700000000120".
    notify(3, 16, 1700000000123LL, 1700000000120LL);
    notify(3, 17, 1);
    // 0x1FFFFFFFB has a bit set above the low 32. Cut to 32 bits it is 0xFFFFFFFB, which read as
    // signed is -5, so the text becomes "error,-5"; without the cut it would be a large positive
    // number.
    notify(3, 18, 0x1FFFFFFFBLL);  // low 32 bits: -5
    notify(4, 22, address(&knownCore));
    notify(5, 20, 37);
    notify(5, 21, 0);
    notify(9, 1, 0);
    drain();
    // Seven notifications give four messages: 3/16 and 3/18 are the two ticks, 5/20 the progress
    // and 5/21 the end. 3/17, 4/22 and 9/1 leave nothing on the bus, and no TimeDeviceMissing may
    // slip in.
    ASSERT_EQ(bus.ids(), (QList<int>{MsgId::BaseTimeTick, MsgId::BaseTimeTick, MsgId::EncodingProgress,
                                     MsgId::EncodingDone}));
    EXPECT_EQ(bus.posts.at(0).value.cast<QString>(), "1700000000123,1700000000120");
    EXPECT_EQ(bus.posts.at(1).value.cast<QString>(), "error,-5");
    EXPECT_EQ(bus.posts.at(2).value.cast<float>(), 37.0f);
}

TEST_F(Binding, TimeDeviceMissingSwitchesTheHostToTheNetworkClock)
{
    BusRecorder bus({MsgId::TimeDeviceMissing});
    // The role is set before the notification so that the outcome does not depend on what an
    // earlier test left in the configuration.
    VConfiger::instance()->setValue(QStringLiteral("OstrevaneDeviceRole"), 0);
    notify(3, 19, 0);
    drain();
    EXPECT_EQ(bus.ids(), QList<int>{MsgId::TimeDeviceMissing});
    EXPECT_EQ(clockTypes, QList<int>{1});
}

TEST_F(Binding, EngineFailuresBecomeLogMessagesInTheOperatorsWordsAndTracesDoNot)
{
    BusRecorder bus({MsgId::EngineTextMessage});
    // The result shows the three steps on this line: the time stamp is cut, the wording is
    // translated with the known reason in brackets, and the level 2 is put in front as "2*####*".
    loader->OnMessage(2, u"[12:00:01:002] file open failed!!! (/media/clip.mp4): no such file");
    loader->OnMessage(2, u"[12:00:01:003] ***********VideoRender First Output: Time=1, FileName=a.mp4");
    loader->OnMessage(4, u"[12:00:01:004] tcp://10.0.0.5:9000: the address does not answer");
    loader->OnMessage(4, nullptr);
    drain();
    // Four calls give two posts, because the render trace and the null text are both dropped. The
    // trace has the same level as the failed open, so the level alone does not decide.
    ASSERT_EQ(bus.posts.size(), 2);
    EXPECT_EQ(bus.posts.at(0).text, "2*####*媒体无法打开：/media/clip.mp4（文件不存在）");
    EXPECT_EQ(bus.posts.at(1).text, "4*####*网络媒体地址没有应答：tcp://10.0.0.5:9000");
}

TEST_F(Binding, AFailureTheEngineRepeatsIsOneLineOfTheLogFiles)
{
    LogCapture log;
    // A network screen lost for 18 s, retried twice a second.
    for (int i = 0; i < 36; ++i) {
        // i / 2 gives the seconds and i % 2 the half second, so i = 35 is stamped 12:00:17:500.
        // The 36 lines differ in nothing but this stamp, and the repeat has to be recognised in
        // spite of it.
        const QString line = QStringLiteral("[12:00:%1:%2] NDI:stage: no source of this name answers on the network")
                                 .arg(i / 2, 2, 10, QLatin1Char('0'))
                                 .arg((i % 2) * 500, 3, 10, QLatin1Char('0'));
        // utf16() points into the QString and is zero-terminated; the pointer holds for the call
        // because line is neither changed nor destroyed before it returns.
        loader->OnMessage(4, reinterpret_cast<const char16_t*>(line.utf16()));
    }
    drain();
    EXPECT_EQ(log.matching({"no source of this name answers on the network"}).size(), 1) << log.lines().join('\n').toStdString();
}

TEST(EngineMessages, OnlyWhatWentWrongWithTheShowReachesTheOperator)
{
    const struct
    {
        // Some lines carry the engine's time stamp and others do not, and the result must be the
        // same kind of text. A known reason is added in brackets, while an unknown one such as
        // "something new" is left out and the rest of the message stays.
        const char* line;
        const char* text;  // empty: a developer's trace
    } cases[] = {
        {"[09:15:00:123] file open failed!!! (/m/a.mp4)", "媒体无法打开：/m/a.mp4"},
        {"file open failed!!! (DEVICE:video=cam): no such capture device", "媒体无法打开：DEVICE:video=cam（采集设备不存在）"},
        {"file open failed!!! (/m/a.mp4): something new", "媒体无法打开：/m/a.mp4"},
        {"NDI:stage: no source of this name answers on the network", "网络屏幕没有应答：NDI:stage"},
        {"Capture input v4l2 (/dev/video9) cannot be opened", "采集设备无法打开：/dev/video9"},
        {"COutput: the output failed (Broken pipe) and ends", "输出流失败，已停止（Broken pipe）"},
        {"Play list 0x1234: entry 2 (id 7) could not be opened and is skipped", "播放列表中的一项无法打开，已跳过"},
        {"SaveVideoSnapshot: no ffmpeg program", "无法截取视频画面：找不到ffmpeg程序"},
        {"[09:15:00:123] [this=0x55][TID=12][CFileRender::OpenFile] [Enter]\tFile[/m/a.mp4]", ""},
        {"VLookUpAddressThread::run() Check HosIpAddress.", ""},
        {"***********File Seek Finished, FileName = a.mp4, FramePts = 0", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(operatorEngineMessage(QString::fromUtf8(c.line)), QString::fromUtf8(c.text)) << c.line;
}

TEST_F(Binding, TheRenderThreadQueryNeverWaitsForTheMainThread)
{
    // The counter is raised on the asking thread and read on this one, hence atomic.
    std::atomic<int> calls{0};
    int block[64] = {};
    loader->updateRoutes([&](VEngineRoutes& r) {
        r.applyFrame = [&](VEngineRenderItem* item, qint64 value, void* b) {
            calls++;
            return item == reinterpret_cast<VEngineRenderItem*>(&knownCore) && value == -1 && b == block;
        };
    });
    EXPECT_TRUE(bool(loader->routes().creatorOfCore)) << "the other entries stay";
    // Asked from another thread while the main thread is busy waiting for the answer.
    auto answer = std::async(std::launch::async, [&] {
        return loader->OnRenderEffectEvent(reinterpret_cast<pellumar::IOstrevaneRenderItem*>(&knownCore), -1, block);
    });
    // This thread dispatches no events while it waits, so a query that needed the main thread
    // could not finish and would run into the 20 s limit. The async launch policy matters too: a
    // deferred task would report deferred here instead of ready.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(answer.get());
    EXPECT_EQ(calls.load(), 1);

    // The route captures calls and block by reference, and these locals end before the fixture's
    // destructor restores the routes, so it is removed here. The call below also shows that an
    // empty route answers false.
    loader->updateRoutes([](VEngineRoutes& r) { r.applyFrame = nullptr; });
    EXPECT_FALSE(loader->OnRenderEffectEvent(nullptr, 0, block));
}

TEST_F(Binding, ACanvasWithTwoRenderRectsComposesOnTheEngine)
{
    VEngineApi* api = VEngineApi::current();
    ASSERT_NE(api, nullptr);
    VCanvasManager canvases;
    VRenderRectManager rects;
    VCanvasItem* stage = canvases.createCanvas(VSafeObjectRegistry::createGuid(), "Stage", 64, 32);
    ASSERT_NE(stage->renderTarget(), nullptr);
    stage->setBackColor(QColor(0, 0, 0));
    // Two filled engine frames, red and blue, placed side by side on the stage.
    auto filled = [&](quint32 argb) {
        VEngineObject* f = api->createFrame();
        VFrameStyle style;
        style.outlineKind = 3;
        style.outlineColor = argb;
        api->frameSetStyle(f, style);
        return f;
    };
    VEngineObject* redFrame = filled(0xFFFF0000);
    VEngineObject* blueFrame = filled(0xFF0000FF);
    ASSERT_NE(redFrame, nullptr);
    // One helper serves both levels of the composition: frames drawn into the stage, and later the
    // stage's own render target drawn into the screen. The frames pass an empty source rectangle,
    // the stage passes its full 64 x 32.
    auto place = [&](VEngineObject* object, int kind, const PointRect& source, VEngineObject* target,
                     const PointRect& dest) {
        st_RenderRectInfoStru r;
        r.engineObject = object;
        r.objectKind = kind;
        r.sourceRect = source;
        r.targetObject = target;
        r.destRect = dest;
        return rects.createRenderRect(r);
    };
    const int frameKind = int(VEngineObjectKind::Frame);
    VRenderRectBase* left = place(redFrame, frameKind, {}, stage->renderTarget(), axisRect(0, 0, 32, 32));
    VRenderRectBase* right = place(blueFrame, frameKind, {}, stage->renderTarget(), axisRect(32, 0, 64, 32));
    // The rects take over the two frames, which is why the clean-up releases the screen but not
    // the frames. The rect named show gets no such flag, since the target it draws belongs to the
    // canvas.
    left->setOwnsEngineObject(true);
    right->setOwnsEngineObject(true);
    ASSERT_NE(left->engineItem(), nullptr);
    ASSERT_NE(right->engineItem(), nullptr);

    // The stage shown in an off-screen window of the same size.
    const quint64 window = VVideoPlayerLoader::createOffscreenWindow(64, 32);
    VEngineObject* screen = api->createRenderTarget();
    ASSERT_NE(screen, nullptr);
    api->targetBindWindow(screen, window);
    api->targetSetBackColor(screen, 0xFF000000);
    VRenderRectBase* show = place(stage->renderTarget(), int(VEngineObjectKind::RenderTarget), axisRect(0, 0, 64, 32),
                                  screen, axisRect(0, 0, 64, 32));
    EXPECT_EQ(show->contentWidth(), 64);

    auto near = [](QRgb a, QRgb e) {
        // Channels are compared one by one: (240, 10, 0) passes for red with differences of 15, 10
        // and 0, while a black pixel misses by 255 in red.
        return std::abs(qRed(a) - qRed(e)) <= 24 && std::abs(qGreen(a) - qGreen(e)) <= 24 &&
               std::abs(qBlue(a) - qBlue(e)) <= 24;
    };
    QImage picture;
    QElapsedTimer waited;
    waited.start();
    // Drawing happens on the engine's own time, so the test asks again every 20 ms and leaves as
    // soon as both colours are there. On a timeout the loop just ends and the checks below report
    // the last pixel read.
    while (waited.elapsed() < 20000) {
        api->requestRedraw();
        picture = VVideoPlayerLoader::readOffscreenWindow(window);
        // Columns 16 and 48 are the middles of the two halves, well away from the seam at 32 where
        // filtering could mix the colours.
        if (!picture.isNull() && near(picture.pixel(16, 16), qRgb(255, 0, 0)) &&
            near(picture.pixel(48, 16), qRgb(0, 0, 255)))
            break;
        QThread::msleep(20);
    }
    ASSERT_FALSE(picture.isNull()) << "nothing was presented";
    EXPECT_EQ(picture.size(), QSize(64, 32));
    EXPECT_TRUE(near(picture.pixel(16, 16), qRgb(255, 0, 0))) << std::hex << picture.pixel(16, 16);
    EXPECT_TRUE(near(picture.pixel(48, 16), qRgb(0, 0, 255))) << std::hex << picture.pixel(48, 16);

    // Moving the right rect away leaves the stage's background there.
    right->destRect() = axisRect(64, 0, 64, 32);
    // destRect() was edited in place, and this call hands the new rectangle to the engine. It
    // begins at x = 64, one past the stage's last column, so nothing of it covers column 48 any
    // more.
    right->applyToEngine(false);
    waited.restart();
    while (waited.elapsed() < 20000) {
        api->requestRedraw();
        picture = VVideoPlayerLoader::readOffscreenWindow(window);
        if (near(picture.pixel(48, 16), qRgb(0, 0, 0)))
            break;
        QThread::msleep(20);
    }
    EXPECT_TRUE(near(picture.pixel(48, 16), qRgb(0, 0, 0))) << std::hex << picture.pixel(48, 16);
    // The wait above looks at the right half alone; this check shows that the left rect is still
    // drawn and the stage did not simply go black.
    EXPECT_TRUE(near(picture.pixel(16, 16), qRgb(255, 0, 0)));

    // The order goes from user to used: first the rect that draws the stage into the screen, then
    // the rects on the stage, then the screen, and last the window the screen is bound to.
    rects.destroyRenderRect(show);
    rects.destroyRenderRect(left);
    rects.destroyRenderRect(right);
    api->removeRenderTarget(screen);
    api->release(screen);
    VVideoPlayerLoader::destroyOffscreenWindow(window);
    letRemovedFilesClose();
}

TEST_F(Binding, AProgramOfTwoLayersWithFileItemsPlaysOnTheEngine)
{
    // As the first local it is destroyed after all the others, so the engines installed below stay
    // in place while the program and the media items go away.
    const KeepEngines keepEngines;
    ASSERT_NE(loader->mediaEngine(), nullptr);
    VMediaEngine::install(loader->mediaEngine());
    VProgramEngine::install(loader->programEngine());
    VEngineApi* api = VEngineApi::current();
    ASSERT_NE(api, nullptr);

    // A red 2 s video and a blue picture, both 32x32.
    ASSERT_TRUE(sharedmedia::exists("red.mp4"));
    ASSERT_TRUE(sharedmedia::exists("blue.png"));
    const QString video = sharedmedia::path("red.mp4");
    const QString picture = sharedmedia::path("blue.png");
    auto mediaOf = [](int type, const QString& path) {
        st_PlainMediaInfoStru r;
        r.resourceid = VSafeObjectRegistry::createGuid();
        r.path = path;
        r.type = type;
        r.width = 32;
        r.height = 32;
        r.duration = 2000;
        r.size = QFileInfo(path).size();
        auto item = std::make_unique<VFileMediaItem>(r);
        item->setRegion(axisRect(0, 0, 32, 32));
        return item;
    };
    // The shown items keep plain pointers to these media items, so both must outlive the program;
    // they are declared before it, and the program is reset explicitly at the end.
    std::unique_ptr<VFileMediaItem> red = mediaOf(MediaType::Video, video);
    std::unique_ptr<VFileMediaItem> blue = mediaOf(MediaType::Picture, picture);

    auto* canvases = VCanvasManager::instance();
    // The canvas manager is shared by the whole process, so another test may already have made
    // this canvas; it is created only when missing, to avoid a second one of the same name.
    VCanvasItem* stage = canvases->canvasByName("OutputCanvas_R6");
    if (!stage)
        stage = canvases->createCanvas(VSafeObjectRegistry::createGuid(), "OutputCanvas_R6", 64, 32);
    ASSERT_NE(stage->renderTarget(), nullptr);
    stage->setBackColor(QColor(0, 0, 0));

    // The program: the video on one layer at the left, the picture on another at the right.
    auto program = std::make_unique<VProgramItem>(VSafeObjectRegistry::createGuid(), "Show");
    ASSERT_NE(program->engineProgram(), nullptr);
    program->setUseFlag(4);
    auto place = [&](VProgramLayerItem* layer, VFileMediaItem* media, const PointRect& where) {
        auto* item = new ShownFile(VSafeObjectRegistry::createGuid(), media);
        // The core is acquired before the insertion, so the item already has its engine media when
        // it enters the layer.
        item->acquireCore(media);
        // EXPECT is needed here: a fatal ASSERT returns without a value, which does not compile in
        // a lambda that returns the item.
        EXPECT_NE(item->engineMedia(), nullptr);
        EXPECT_TRUE(program->insertFileItem(layer, item, where, true));
        return item;
    };
    place(program->addLayer(VSafeObjectRegistry::createGuid(), "Video"), red.get(), axisRect(0, 0, 32, 32));
    place(program->addLayer(VSafeObjectRegistry::createGuid(), "Picture"), blue.get(), axisRect(32, 0, 64, 32));
    EXPECT_GE(program->play(0), 0);

    // The stage shown in an off-screen window of the same size.
    const quint64 window = VVideoPlayerLoader::createOffscreenWindow(64, 32);
    VEngineObject* screen = api->createRenderTarget();
    ASSERT_NE(screen, nullptr);
    api->targetBindWindow(screen, window);
    api->targetSetBackColor(screen, 0xFF000000);
    VRenderRectManager rects;
    st_RenderRectInfoStru show;
    show.engineObject = stage->renderTarget();
    show.objectKind = int(VEngineObjectKind::RenderTarget);
    show.sourceRect = axisRect(0, 0, 64, 32);
    show.targetObject = screen;
    show.destRect = axisRect(0, 0, 64, 32);
    ASSERT_NE(rects.createRenderRect(show), nullptr);

    auto near = [](QRgb a, QRgb e) {
        // The margin is 40 here against 24 in the canvas test, because a colour decoded from a
        // video can lie further from the pure one than a plain fill.
        return std::abs(qRed(a) - qRed(e)) <= 40 && std::abs(qGreen(a) - qGreen(e)) <= 40 &&
               std::abs(qBlue(a) - qBlue(e)) <= 40;
    };
    QImage shot;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        // Unlike the canvas test, this loop also drains events, since the statuses of the opening
        // files and the program reach their objects as events on this thread.
        drain();
        api->requestRedraw();
        shot = VVideoPlayerLoader::readOffscreenWindow(window);
        if (!shot.isNull() && near(shot.pixel(16, 16), qRgb(255, 0, 0)) && near(shot.pixel(48, 16), qRgb(0, 0, 255)))
            break;
        QThread::msleep(20);
    }
    ASSERT_FALSE(shot.isNull()) << "nothing was presented";
    EXPECT_TRUE(near(shot.pixel(16, 16), qRgb(255, 0, 0))) << std::hex << shot.pixel(16, 16);
    EXPECT_TRUE(near(shot.pixel(48, 16), qRgb(0, 0, 255))) << std::hex << shot.pixel(48, 16);

    // The program is stopped and emptied before it is destroyed, and all of this happens while red
    // and blue still exist.
    program->stop(0);
    program->clear(true);
    program.reset();
    api->removeRenderTarget(screen);
    api->release(screen);
    VVideoPlayerLoader::destroyOffscreenWindow(window);
    letRemovedFilesClose();
}

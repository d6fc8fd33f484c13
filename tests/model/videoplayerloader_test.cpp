// The engine binding on the real engine library: start-up, notifications turned
// into bus events, the render-thread query, and a composed canvas read back.
#include "core/busrecorder.h"
#include "core/configer.h"
#include "core/msgids.h"
#include "effects/covermask.h"
#include "effects/effectengine.h"
#include "effects/effectlist.h"
#include "effects/rendereffectobj.h"
#include "engine/base/notify.h"
#include "media/filemediaitem.h"
#include "media/mediaengine.h"
#include "model/canvasmanager.h"
#include "model/engineapi.h"
#include "model/programengine.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/rendereffectcontroller.h"
#include "model/rendereffector.h"
#include "model/renderrectmanager.h"
#include "model/enginemessages.h"
#include "model/videoplayerloader.h"
#include "tests/sharedmedia.h"
#include "tests/keepservices.h"
#include "tests/model/localprogramcommands.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <QMutex>

#include <atomic>
#include <future>

namespace {

PointRect axisRect(double l, double t, double r, double b)
{
    return {l, t, r, t, l, b, r, b};
}

bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A 32 x 32 library item of a file made for the test.
std::unique_ptr<VFileMediaItem> mediaItemOf(int type, const QString& path, qint64 duration)
{
    st_PlainMediaInfoStru r;
    r.resourceid = VSafeObjectRegistry::createGuid();
    r.path = path;
    r.type = type;
    r.width = 32;
    r.height = 32;
    r.duration = duration;
    r.size = QFileInfo(path).size();
    auto item = std::make_unique<VFileMediaItem>(r);
    item->setRegion(axisRect(0, 0, 32, 32));
    return item;
}

// A file item that shows its medium as it is.
class ShownFile : public VProgramFileItemBase
{
public:
    using VProgramFileItemBase::VProgramFileItemBase;
    void setAudioEnabled(bool on, bool) override { fileInfo().enableaudio = on; }
};

// A receiver of events sent to one object (a media item or a program).
class Target : public QObject
{
public:
    QList<QEvent::Type> types;
    QList<Any> values;
    QList<void*> data;

protected:
    void customEvent(QEvent* e) override
    {
        types << e->type();
        if (auto* a = dynamic_cast<VAnyDataEvent*>(e))
            values << a->value();
        else
            values << Any();
        data << (dynamic_cast<VDataEvent*>(e) ? static_cast<VDataEvent*>(e)->data() : nullptr);
    }
};

// The engines a case installs, put back after it.
struct KeepEngines
{
    KeepServices<VEngineApi*> api{VEngineApi::installed(), VEngineApi::install};
    KeepServices<VMediaEngine*> media{VMediaEngine::current(), VMediaEngine::install};
    KeepServices<VProgramEngine*> programs{VProgramEngine::current(), VProgramEngine::install};
};

// The engine stops at the end of the run, as the program stops it when it quits.
bool g_engineStarted = false;
class StopEngine final : public ::testing::Environment
{
public:
    void TearDown() override
    {
        if (g_engineStarted)
            VVideoPlayerLoader::instance()->shutdown();
    }
};
const auto* const g_stopEngine = ::testing::AddGlobalTestEnvironment(new StopEngine);

void drain()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The engine's file players finish closing on their own threads after the
// file is removed; the process must not end under them.
void letRemovedFilesClose()
{
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) {
        drain();
        QThread::msleep(10);
    }
}

// Routes the tests' media item and program, and restores the routes afterwards.
class Binding : public ::testing::Test
{
protected:
    Binding()
    {
        VEngineApi::install(nullptr);
        loader = VVideoPlayerLoader::instance();
        g_engineStarted = true;
        saved = loader->routes();
        VEngineRoutes r;
        r.creatorOfCore = [this](void* core) -> QObject* { return core == &knownCore ? &mediaItem : nullptr; };
        r.programByEngineProgram = [this](void* p) -> QObject* { return p == &knownProgram ? &program : nullptr; };
        r.setClockType = [this](int type) { clockTypes << type; };
        loader->setRoutes(r);
    }
    ~Binding() override { loader->setRoutes(saved); }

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
    struct Case
    {
        quint32 code;
        bool delivered;
    } cases[] = {{2, true}, {3, true}, {4, false}, {5, true}, {0, false}, {8, true}, {9, true},
                 {10, true}, {11, true}, {12, false}, {13, true}, {14, false}, {15, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        mediaItem.values.clear();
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
    EXPECT_EQ(mediaItem.types.first(), QEvent::Type(MsgId::EngineMediaEvent.id));

    // A core no item owns, and a null record, give nothing.
    mediaItem.values.clear();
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
        record.entryId = 0;
    }
    drain();
    ASSERT_EQ(mediaItem.types, QList<QEvent::Type>{QEvent::Type(MsgId::EnginePlaylistEvent.id)});
    std::unique_ptr<_PlaylistEventStru> copy(static_cast<_PlaylistEventStru*>(mediaItem.data.first()));
    EXPECT_EQ(copy->code, 9u);
    EXPECT_EQ(copy->playlist, &knownCore);
    EXPECT_EQ(copy->entryId, 42u);

    // Programs.
    notify(2, 5, address(&knownProgram));
    notify(2, 6, address(&strangerCore));
    drain();
    ASSERT_EQ(program.values.size(), 1);
    EXPECT_EQ(program.types.first(), QEvent::Type(MsgId::ProgramStatus.id));
    EXPECT_EQ(program.values.first().cast<int>(), 5);

    // Clock, encoding and the ignored ones.
    BusRecorder bus({MsgId::BaseTimeTick, MsgId::TimeDeviceMissing, MsgId::EncodingProgress, MsgId::EncodingDone});
    notify(3, 16, 1700000000123LL, 1700000000120LL);
    notify(3, 17, 1);
    notify(3, 18, 0x1FFFFFFFBLL);  // low 32 bits: -5
    notify(4, 22, address(&knownCore));
    notify(5, 20, 37);
    notify(5, 21, 0);
    notify(9, 1, 0);
    drain();
    ASSERT_EQ(bus.ids(), (QList<int>{MsgId::BaseTimeTick, MsgId::BaseTimeTick, MsgId::EncodingProgress,
                                     MsgId::EncodingDone}));
    EXPECT_EQ(bus.posts.at(0).value.cast<QString>(), "1700000000123,1700000000120");
    EXPECT_EQ(bus.posts.at(1).value.cast<QString>(), "error,-5");
    EXPECT_EQ(bus.posts.at(2).value.cast<float>(), 37.0f);
}

TEST_F(Binding, TimeDeviceMissingSwitchesTheHostToTheNetworkClock)
{
    BusRecorder bus({MsgId::TimeDeviceMissing});
    VConfiger::instance()->setValue(QStringLiteral("OstrevaneDeviceRole"), 0);
    notify(3, 19, 0);
    drain();
    EXPECT_EQ(bus.ids(), QList<int>{MsgId::TimeDeviceMissing});
    EXPECT_EQ(clockTypes, QList<int>{1});
}

TEST_F(Binding, EngineFailuresBecomeLogMessagesInTheOperatorsWordsAndTracesDoNot)
{
    BusRecorder bus({MsgId::EngineTextMessage});
    loader->OnMessage(2, u"[12:00:01:002] file open failed!!! (/media/clip.mp4): no such file");
    loader->OnMessage(2, u"[12:00:01:003] ***********VideoRender First Output: Time=1, FileName=a.mp4");
    loader->OnMessage(4, u"[12:00:01:004] tcp://10.0.0.5:9000: the address does not answer");
    loader->OnMessage(4, nullptr);
    drain();
    ASSERT_EQ(bus.posts.size(), 2);
    EXPECT_EQ(bus.posts.at(0).text, "2*####*媒体无法打开：/media/clip.mp4（文件不存在）");
    EXPECT_EQ(bus.posts.at(1).text, "4*####*网络媒体地址没有应答：tcp://10.0.0.5:9000");
}

TEST(EngineMessages, OnlyWhatWentWrongWithTheShowReachesTheOperator)
{
    const struct
    {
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
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(answer.get());
    EXPECT_EQ(calls.load(), 1);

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
        return std::abs(qRed(a) - qRed(e)) <= 24 && std::abs(qGreen(a) - qGreen(e)) <= 24 &&
               std::abs(qBlue(a) - qBlue(e)) <= 24;
    };
    QImage picture;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        api->requestRedraw();
        picture = VVideoPlayerLoader::readOffscreenWindow(window);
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
    EXPECT_TRUE(near(picture.pixel(16, 16), qRgb(255, 0, 0)));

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
    std::unique_ptr<VFileMediaItem> red = mediaOf(MediaType::Video, video);
    std::unique_ptr<VFileMediaItem> blue = mediaOf(MediaType::Picture, picture);

    auto* canvases = VCanvasManager::instance();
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
        item->acquireCore(media);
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
        return std::abs(qRed(a) - qRed(e)) <= 40 && std::abs(qGreen(a) - qGreen(e)) <= 40 &&
               std::abs(qBlue(a) - qBlue(e)) <= 40;
    };
    QImage shot;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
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

    program->stop(0);
    program->clear(true);
    program.reset();
    api->removeRenderTarget(screen);
    api->release(screen);
    VVideoPlayerLoader::destroyOffscreenWindow(window);
    letRemovedFilesClose();
}

// The running binding, with the routes it fills itself: a file item opens
// through the engine's own notifications, and program statuses reach their program.
TEST(RunningBinding, AFileItemReachesItsOpenedStateAndAProgramItsPlayingStateThroughTheEngine)
{
    const KeepEngines keepEngines;
    VEngineApi::install(nullptr);
    VVideoPlayerLoader* loader = VVideoPlayerLoader::instance();
    g_engineStarted = true;
    VMediaEngine::install(loader->mediaEngine());
    VProgramEngine::install(loader->programEngine());
    const VEngineRoutes routes = loader->routes();
    ASSERT_TRUE(routes.creatorOfCore && routes.produceMemoryImage && routes.programByEngineProgram &&
                routes.applyFrame);
    // The switch-effect controller answers for an item without a rect and changes nothing:
    // no switch runs, so the engine need not go on asking.
    EXPECT_FALSE(loader->OnRenderEffectEvent(nullptr, 0, nullptr));

    ASSERT_TRUE(sharedmedia::exists("green.mp4"));
    const QString video = sharedmedia::path("green.mp4");
    std::unique_ptr<VFileMediaItem> media = mediaItemOf(MediaType::Video, video, 2000);

    struct PlayCommands : QObject
    {
        QList<std::pair<QString, E_PlayCommand>> seen;
        void customEvent(QEvent* e) override
        {
            if (int(e->type()) == MsgId::ProgramPlayCommand)
                seen << VMsgEngine::anyData(MsgId::ProgramPlayCommand, e);
        }
    } commands;
    VMsgEngine::instance()->subscribe(&commands, MsgId::ProgramPlayCommand);

    if (!VCanvasManager::instance()->canvasByName("OutputCanvas_R6"))
        VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(), "OutputCanvas_R6", 64, 32);
    auto program = std::make_unique<VProgramItem>(VSafeObjectRegistry::createGuid(), "Routed");
    ASSERT_NE(program->engineProgram(), nullptr);
    EXPECT_EQ(routes.programByEngineProgram(program->engineProgram()), program.get());
    program->setUseFlag(4);
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "Layer");
    auto* item = new ShownFile(VSafeObjectRegistry::createGuid(), media.get());
    QList<int> states;
    QObject::connect(item, &VProgramFileItemBase::playStateChanged, [&](int s) { states << s; });
    VEngineObject* core = item->acquireCore(media.get());
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(routes.creatorOfCore(core), media.get());
    ASSERT_TRUE(program->insertFileItem(layer, item, axisRect(0, 0, 32, 32), true));

    auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 20000) {
            drain();
            QThread::msleep(5);
        }
        return done();
    };
    EXPECT_TRUE(waitFor([&] { return states.contains(pellumar::kStatusOpened); }))
        << "states seen: " << states.size();
    EXPECT_EQ(media->initState(), InitReady);

    EXPECT_GE(program->play(0), 0);
    EXPECT_TRUE(waitFor([&] { return program->lastStatus() == pellumar::kStatusPlaying; }));
    EXPECT_TRUE(commands.seen.contains({program->guid(), PlayCommandPlay}));

    VMsgEngine::instance()->unsubscribeAll(&commands);
    program->stop(0);
    program->clear(true);
    EXPECT_EQ(routes.programByEngineProgram(program->engineProgram()), program.get());
    void* engineProgram = program->engineProgram();
    program.reset();
    EXPECT_EQ(routes.programByEngineProgram(engineProgram), nullptr);
    EXPECT_EQ(routes.creatorOfCore(core), nullptr) << "the core left with its last user";
    letRemovedFilesClose();
}

// Effects on the engine: a picture item with two applied effects and a cover
// mask keeps them through save and load, and the engine draws them.
TEST(RunningBinding, AFileItemKeepsItsEffectsAndCoverThroughSaveAndLoadAndTheEngineDrawsThem)
{
    const KeepEngines keepEngines;
    const LocalEffectCommands effectCommands;
    initEffectCatalogue();
    installEffectListCodec();
    VEngineApi::install(nullptr);
    VVideoPlayerLoader* loader = VVideoPlayerLoader::instance();
    g_engineStarted = true;
    VMediaEngine::install(loader->mediaEngine());
    VProgramEngine::install(loader->programEngine());
    ASSERT_NE(VEffectEngine::current(), nullptr);
    VEngineApi* api = VEngineApi::current();

    ASSERT_TRUE(sharedmedia::exists("blue.png"));
    const QString picture = sharedmedia::path("blue.png");
    st_PlainMediaInfoStru r;
    r.resourceid = VSafeObjectRegistry::createGuid();
    r.path = picture;
    r.type = MediaType::Picture;
    r.width = 32;
    r.height = 32;
    r.size = QFileInfo(picture).size();
    auto media = std::make_unique<VFileMediaItem>(r);
    media->setRegion(axisRect(0, 0, 32, 32));

    VCanvasItem* stage = VCanvasManager::instance()->canvasByName("OutputCanvas_R6");
    if (!stage)
        stage = VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(), "OutputCanvas_R6", 64, 32);
    stage->setBackColor(QColor(0, 0, 0));
    auto program = std::make_unique<VProgramItem>(VSafeObjectRegistry::createGuid(), "Effects");
    program->setUseFlag(4);
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "Layer");
    auto place = [&](const QString& guid) {
        auto* item = new ShownFile(guid, media.get());
        item->acquireCore(media.get());
        EXPECT_TRUE(program->insertFileItem(layer, item, axisRect(0, 0, 32, 32), true));
        return item;
    };

    // Invert, and a cover whose polygon keeps the left half of the picture.
    ShownFile* first = place(VSafeObjectRegistry::createGuid());
    const QString cover = "10|32_32,0_0,16_0,16_32,0_32|0";
    first->addEffect(5, getEffectParams(5));
    first->buildCoverParams(cover);
    first->addEffect(kCoverEffectId, {});
    ASSERT_TRUE(first->coverMask().hasPicture());
    EffectParams coverParams;
    ASSERT_TRUE(first->findEffectInstance(kCoverEffectId, coverParams));
    EXPECT_EQ(coverParams.at(1).value.toString(), first->coverMask().addressText());

    VDataPack saved;
    first->saveToPack(saved, false);
    VDataPack effects;
    for (const VDataPack& child : saved.children())
        if (child.name() == "Effects")
            effects = child;
    ASSERT_TRUE(effects.isValid());
    ASSERT_EQ(effects.childCount(), 2);
    EXPECT_EQ(effects.childAt(0).attribute("type").toInt(), 5);
    EXPECT_EQ(effects.childAt(1).attribute("type").toInt(), kCoverEffectId);
    EXPECT_EQ(effects.childAt(1).attribute("coverImage").toString(), cover) << "the description, not an address";
    EXPECT_EQ(effects.childAt(1).attribute("reverse").toString(), "true");
    layer->removeFileItem(first);

    // Loaded into a new item from the saved node.
    st_ProgramFileStru record;
    unpackFileItemRecord(record, saved);
    EXPECT_EQ(coverShapeInfoToString(record.coverShape), cover);
    ShownFile* loaded = place(record.guid);
    loaded->setFileInfo(record, true);
    VRenderRectBase* rect = loaded->renderRect();
    ASSERT_NE(rect, nullptr);
    QList<int> ids;
    for (const auto& e : rect->effectInstances())
        ids << e->id();
    EXPECT_EQ(ids, (QList<int>{5, kCoverEffectId}));
    EXPECT_TRUE(loaded->coverMask().hasPicture());
    EXPECT_EQ(loaded->effectsText(), record.effectList) << "the same text again";
    VDataPack again;
    loaded->saveToPack(again, false);
    VDataPack effectsAgain;
    for (const VDataPack& child : again.children())
        if (child.name() == "Effects")
            effectsAgain = child;
    ASSERT_TRUE(effectsAgain.isValid());
    ASSERT_EQ(effectsAgain.childCount(), 2);
    for (int i = 0; i < 2; ++i)
        effects.childAt(i).forEachAttribute([&](const QString& key, const QVariant& value) {
            EXPECT_EQ(effectsAgain.childAt(i).attribute(key).toString(), value.toString()) << key.toStdString();
        });

    // The engine draws the loaded item inverted (blue becomes yellow) on the left
    // half and masked away (the black stage) on the right half.
    EXPECT_GE(program->play(0), 0);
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
        return std::abs(qRed(a) - qRed(e)) <= 40 && std::abs(qGreen(a) - qGreen(e)) <= 40 &&
               std::abs(qBlue(a) - qBlue(e)) <= 40;
    };
    QImage shot;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        drain();
        api->requestRedraw();
        shot = VVideoPlayerLoader::readOffscreenWindow(window);
        if (!shot.isNull() && near(shot.pixel(6, 16), qRgb(255, 255, 0)) && near(shot.pixel(26, 16), qRgb(0, 0, 0)))
            break;
        QThread::msleep(20);
    }
    ASSERT_FALSE(shot.isNull()) << "nothing was presented";
    shot.save(QCoreApplication::applicationDirPath() + "/effects_on_engine.png");
    EXPECT_TRUE(near(shot.pixel(6, 16), qRgb(255, 255, 0))) << std::hex << shot.pixel(6, 16);
    EXPECT_TRUE(near(shot.pixel(26, 16), qRgb(0, 0, 0))) << std::hex << shot.pixel(26, 16);

    // Effects leave the engine with their rect.
    loaded->removeEffect(5);
    EXPECT_EQ(rect->effectInstances().size(), 1);
    program->stop(0);
    program->clear(true);
    program.reset();
    api->removeRenderTarget(screen);
    api->release(screen);
    VVideoPlayerLoader::destroyOffscreenWindow(window);
    letRemovedFilesClose();
}

// A fade between two programs of the program manager on the real engine: the
// effect blocks the engine receives follow the key frames (alpha with the
// elapsed time, the entering item's volume 80 reached at half the length), the
// composed picture follows those blocks, and the switch completes after its
// length and margin, when the leaving item is taken away.
TEST(RunningBinding, AFadeBetweenTwoProgramsFollowsItsKeyFramesOnTheEngine)
{
    const KeepEngines keepEngines;
    // The engine plays the sound into no device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    VEngineApi::install(nullptr);
    VVideoPlayerLoader* loader = VVideoPlayerLoader::instance();
    g_engineStarted = true;
    VMediaEngine::install(loader->mediaEngine());
    VProgramEngine::install(loader->programEngine());
    VEngineApi* api = VEngineApi::current();
    ASSERT_NE(api, nullptr);
    // Long enough that a loaded machine still draws a few frames in each half.
    constexpr int kLength = 2000;
    VConfiger::instance()->setValue("SwtichEffType", 2);
    VConfiger::instance()->setValue("SwitchEffLen", kLength);

    // Two clips with sound, made for the test.
    QTemporaryDir dir;
    auto clip = [&](const QString& colour) -> std::unique_ptr<VFileMediaItem> {
        const QString path = dir.path() + "/" + colour + ".mp4";
        if (!ffmpeg({"-f", "lavfi", "-i", "color=c=" + colour + ":size=32x32:rate=25", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=48000", "-t", "6", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                     "-c:a", "aac", "-shortest", path}))
            return nullptr;
        return mediaItemOf(MediaType::Video, path, 6000);
    };
    std::unique_ptr<VFileMediaItem> red = clip("red");
    std::unique_ptr<VFileMediaItem> blue = clip("blue");
    ASSERT_TRUE(red && blue);

    VCanvasItem* stage = VCanvasManager::instance()->canvasByName("OutputCanvas_R6");
    if (!stage)
        stage = VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(), "OutputCanvas_R6", 64, 32);
    stage->setBackColor(QColor(0, 0, 0));
    VProgramManager* manager = VProgramManager::instance();
    KeepServices<VProgramManagerServices> keepManager{
        manager->services(), [manager](VProgramManagerServices s) { manager->setServices(std::move(s)); }};
    VProgramManagerServices services;
    services.makeFileItem = [](E_FileItemClass, const QString& guid, VMediaItemBase* m, VProgramItem*,
                               VExpiredObjContainer* container) -> VProgramFileItemBase* {
        return new ShownFile(guid, m, container);
    };
    // The processor canvases' programs, without a processor to mirror them to.
    services.makeProcessorProgram = [](const QString& guid, const QString& name) -> VProgramItem* {
        return new VProgramItem(guid, name);
    };
    manager->setServices(services);
    auto program = [&](const QString& name) {
        return manager->createProgram(VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 4, name,
                                                                        {VSafeObjectRegistry::createGuid()}),
                                      true);
    };
    const PointRect full = axisRect(0, 0, 64, 32);

    // The leaving program plays its red clip.
    VProgramItem* leaving = program("Leaving");
    ASSERT_NE(leaving, nullptr);
    VProgramFileItemBase* out = manager->addFileItem(QString(), red.get(), nullptr, leaving->layerAt(0), full, true,
                                                     true, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_GE(leaving->play(api->alignedTime(0)), 0);
    EXPECT_EQ(loader->routes().programByEngineProgram(leaving->engineProgram()), leaving);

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
    show.sourceRect = full;
    show.targetObject = screen;
    show.destRect = full;
    ASSERT_NE(rects.createRenderRect(show), nullptr);
    auto picture = [&] {
        drain();
        api->requestRedraw();
        return VVideoPlayerLoader::readOffscreenWindow(window);
    };
    auto waitFor = [&](const std::function<bool(const QImage&)>& done) {
        QElapsedTimer waited;
        waited.start();
        QImage shot;
        while (waited.elapsed() < 20000) {
            shot = picture();
            if (!shot.isNull() && done(shot))
                return true;
            QThread::msleep(10);
        }
        return false;
    };
    ASSERT_TRUE(waitFor([](const QImage& s) { return qRed(s.pixel(32, 16)) > 200 && qBlue(s.pixel(32, 16)) < 40; }))
        << "the leaving clip was not shown";

    // What the engine receives for each item and frame, with the elapsed switch time around the query.
    struct Query
    {
        qint64 before, after;
        float alpha;
        int volume;
    };
    QMutex queriesMutex;
    QList<Query> entered, left;
    std::atomic<VEngineRenderItem*> inItem{nullptr};
    std::atomic<VEngineRenderItem*> outItem{out->engineRenderItem()};
    QElapsedTimer clock;
    std::atomic<bool> recording{false};
    const VEngineRoutes saved = loader->routes();
    loader->updateRoutes([&](VEngineRoutes& r) {
        r.applyFrame = [&, inner = r.applyFrame](VEngineRenderItem* item, qint64 value, void* block) {
            const qint64 before = clock.elapsed();
            const bool answered = inner(item, value, block);
            const qint64 after = clock.elapsed();
            if (recording && block) {
                const auto* b = static_cast<const VEffectBlock*>(block);
                QMutexLocker locker(&queriesMutex);
                if (item == inItem.load())
                    entered << Query{before, after, b->params.alpha, b->volume};
                else if (item == outItem.load())
                    left << Query{before, after, b->params.alpha, b->volume};
            }
            return answered;
        };
    });

    // The blue clip already plays on the edit side, as content does before it is
    // put out; the entering item shares its engine media, at volume 80, and is
    // placed and switched in in one turn, as program output does.
    if (!VCanvasManager::instance()->canvasByName("EditCanvas_R6"))
        VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(), "EditCanvas_R6", 64, 32);
    VProgramItem* prepared = manager->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 8, "Prepared",
                                          {VSafeObjectRegistry::createGuid()}),
        true);
    ASSERT_NE(prepared, nullptr);
    VProgramFileItemBase* source = manager->addFileItem(QString(), blue.get(), nullptr, prepared->layerAt(0), full,
                                                        true, true, 0);
    ASSERT_NE(source, nullptr);
    EXPECT_GE(prepared->play(api->alignedTime(0)), 0);
    QElapsedTimer opening;
    opening.start();
    while (source->state() != pellumar::kStatusPlaying && opening.elapsed() < 20000) {
        drain();
        QThread::msleep(5);
    }
    ASSERT_EQ(source->state(), pellumar::kStatusPlaying) << "the blue clip did not start";
    VProgramItem* entering = program("Entering");
    ASSERT_NE(entering, nullptr);
    VProgramFileItemBase* in = manager->addFileItem(QString(), blue.get(), source->engineMedia(),
                                                    entering->layerAt(0), full, true, true, 0);
    ASSERT_NE(in, nullptr);
    in->setVolume(80, false);
    inItem = in->engineRenderItem();
    in->renderRect()->setSwitchRole(SwitchEnters);
    out->renderRect()->setSwitchRole(SwitchLeaves);
    VRenderEffectController* controller = VRenderEffectController::instance();
    controller->addPendingAction(in->renderRect(), [] {});
    // The leaving item goes once the fade is over, through the manager's deferred removal.
    controller->addPendingAction(out->renderRect(), [out] {
        VMsgEngine::instance()->postData(MsgId::RemoveFileItemLater, out, true);
    });
    qint64 doneAt = -1;
    clock.start();
    recording = true;
    controller->startSwitch([&] { doneAt = clock.elapsed(); });
    EXPECT_GE(entering->play(api->alignedTime(0)), 0);
    ASSERT_TRUE(controller->isRunning());

    // Pictures through the switch: each with the time span of its read.
    struct Shot
    {
        qint64 before, after;
        QRgb pixel;
    };
    QList<Shot> shots;
    while (doneAt < 0 && clock.elapsed() < 10000) {
        const qint64 before = clock.elapsed();
        const QImage shot = picture();
        if (!shot.isNull())
            shots << Shot{before, clock.elapsed(), shot.pixel(32, 16)};
        QThread::msleep(5);
    }
    ASSERT_GE(doneAt, 0) << "the switch never completed";
    EXPECT_GE(doneAt, kLength + VRenderEffectController::kCompletionMarginMs);
    EXPECT_FALSE(controller->isRunning());
    drain();
    EXPECT_TRUE(entering->layerAt(0)->fileItems().contains(in));
    EXPECT_TRUE(leaving->layerAt(0)->fileItems().isEmpty()) << "the leaving item was taken away after the fade";
    EXPECT_TRUE(waitFor([](const QImage& s) { return qBlue(s.pixel(32, 16)) > 200 && qRed(s.pixel(32, 16)) < 40; }))
        << "the entering clip was not left alone on the stage";
    // At rest the engine keeps the item's own volume: a later change holds.
    in->setVolume(60, false);
    auto lastVolume = [&] {
        QMutexLocker locker(&queriesMutex);
        return entered.isEmpty() ? -1 : entered.last().volume;
    };
    QElapsedTimer settled;
    settled.start();
    while (lastVolume() != 60 && settled.elapsed() < 5000)
        picture();
    QThread::msleep(200);
    picture();
    EXPECT_EQ(lastVolume(), 60) << "the rest query overwrote the item's volume";
    recording = false;
    loader->setRoutes(saved);

    // The blocks follow the key frames: alpha = elapsed / length, the volume
    // twice as fast up to 80. The controller's clock may run a few ms apart from ours.
    QMutexLocker locker(&queriesMutex);
    constexpr qint64 kClockSlack = 5;
    auto alphaAt = [&](qint64 t) { return std::clamp(float(t) / kLength, 0.0f, 1.0f); };
    auto volumeAt = [&](qint64 t) { return std::min(80, int(80.0f * std::max<qint64>(t, 0) / kLength * 2)); };
    bool sawFirstHalf = false, sawFullVolumeMidway = false;
    for (const Query& q : entered) {
        if (q.after + kClockSlack >= kLength)
            continue;
        SCOPED_TRACE(q.before);
        EXPECT_GE(q.alpha, alphaAt(q.before - kClockSlack));
        EXPECT_LE(q.alpha, alphaAt(q.after + kClockSlack));
        EXPECT_GE(q.volume, volumeAt(q.before - kClockSlack));
        EXPECT_LE(q.volume, volumeAt(q.after + kClockSlack));
        // In the first half of the fade, after its start (a loaded machine
        // may draw only a few frames a second): the values are the key frames'
        // at the query's own time, checked above, part way up in alpha and volume.
        if (q.before > kClockSlack && q.after + kClockSlack < kLength / 2) {
            sawFirstHalf = true;
            EXPECT_GT(q.alpha, 0.0f);
            EXPECT_LT(q.alpha, 0.5f);
            EXPECT_GT(q.volume, 0);
            EXPECT_LT(q.volume, 80);
        }
        if (q.before >= kLength / 2 + kClockSlack && q.after + kClockSlack < kLength) {
            sawFullVolumeMidway = true;
            EXPECT_EQ(q.volume, 80);
        }
    }
    for (const Query& q : left) {
        if (q.after + kClockSlack >= kLength)
            continue;
        SCOPED_TRACE(q.before);
        EXPECT_LE(q.alpha, 1.0f - alphaAt(q.before - kClockSlack));
        EXPECT_GE(q.alpha, 1.0f - alphaAt(q.after + kClockSlack));
    }
    // When a half went unseen, the times of the engine's questions say whether it drew nothing then.
    QString asked;
    for (const Query& q : entered)
        asked += QStringLiteral(" %1-%2").arg(q.before).arg(q.after);
    EXPECT_TRUE(sawFirstHalf) << "the engine asked for no frame in the first half of the fade; asked (ms):"
                            << asked.toStdString();
    EXPECT_TRUE(sawFullVolumeMidway) << "the engine asked for no frame in the second half of the fade; asked (ms):"
                                     << asked.toStdString();
    ASSERT_FALSE(entered.isEmpty());
    // After the fade the entering item rests at full alpha.
    EXPECT_FLOAT_EQ(entered.last().alpha, 1.0f);

    // The pictures follow the blocks: each shows the alpha of a frame the engine
    // asked for shortly before or while it was read.
    // The entering clip's pictures reach the stage on their own time (its
    // decoder may lag on a loaded machine): read-backs before the first one
    // shows it have nothing of it to blend yet.
    int checked = 0;
    bool enteringShown = false;
    for (const Shot& s : shots) {
        enteringShown = enteringShown || qBlue(s.pixel) > 20;
        if (s.after >= kLength || !enteringShown)
            continue;
        float lo = 2, hi = -1;
        for (const Query& q : entered) {
            if (q.after <= s.after && q.before >= s.before - 300) {
                lo = std::min(lo, q.alpha);
                hi = std::max(hi, q.alpha);
            }
        }
        if (hi < 0)
            continue;
        ++checked;
        SCOPED_TRACE(s.before);
        // The entering clip is drawn over the leaving one, each with its alpha.
        EXPECT_GE(qBlue(s.pixel), 255 * lo - 40);
        EXPECT_LE(qBlue(s.pixel), 255 * hi + 40);
        EXPECT_GE(qRed(s.pixel), 255 * (1 - hi) * (1 - hi) - 40);
        EXPECT_LE(qRed(s.pixel), 255 * (1 - lo) * (1 - lo) + 40);
    }
    EXPECT_GE(checked, 3);
    locker.unlock();

    manager->removeProgram(leaving);
    manager->removeProgram(entering);
    manager->removeProgram(prepared);
    keepManager.restore();
    api->removeRenderTarget(screen);
    api->release(screen);
    VVideoPlayerLoader::destroyOffscreenWindow(window);
    letRemovedFilesClose();
}

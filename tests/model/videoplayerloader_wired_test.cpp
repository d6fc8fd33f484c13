// The engine binding on the real engine library wired as the program wires it,
// with the routes it fills itself: a file item and a program reach their
// states through the engine's own notifications, a file item's effects and
// cover mask are kept through save and load and drawn by the engine, and a
// fade between two programs follows its key frames on the engine.
#include "core/configer.h"
#include "core/msgids.h"
#include "effects/covermask.h"
#include "effects/effectengine.h"
#include "effects/effectlist.h"
#include "effects/rendereffectobj.h"
#include "engine/base/notify.h"
#include "media/filemediaitem.h"
#include "model/canvasmanager.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/rendereffectcontroller.h"
#include "model/rendereffector.h"
#include "model/renderrectmanager.h"
#include "tests/model/localprogramcommands.h"
#include "tests/model/videoplayerloaderfixture.h"
#include "tests/sharedmedia.h"

#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>

using namespace loaderbinding;

namespace {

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

}  // namespace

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

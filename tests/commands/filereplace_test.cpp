// Replacing the media of a file item, and giving file items engine media of
// their own.

#include "commandfixture.h"
#include "fakeeffectengine.h"
#include "fileitemsetup.h"
#include "modeldump.h"
#include "twohost.h"

#include "commands/programfileplayback.h"
#include "commands/programfilereplace.h"
#include "core/configer.h"
#include "media/filemediaitem.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/programfileitem.h"
#include "model/programmanager.h"
#include "model/fileswitchdetector.h"
#include "model/programreplace.h"
#include "model/renderrect.h"
#include "tests/media/fakemediaengine.h"
#include "tests/recordinglink.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QTimer>

namespace {

using namespace CmdImpl::ProgramFile;

PointRect axisRect(double l, double t, double r, double b)
{
    return {l, t, r, t, l, b, r, b};
}

// Records the replacement bus ids in order with their payloads.
class ReplaceBus : public QObject
{
public:
    ReplaceBus()
    {
        for (int id : std::initializer_list<int>{MsgId::ReplaceBegin, MsgId::ReplaceEnd})
            VMsgEngine::instance()->subscribe(this, id);
    }
    ~ReplaceBus() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QList<std::pair<int, void*>> posts;

protected:
    void customEvent(QEvent* event) override
    {
        posts << std::pair{int(event->type()), static_cast<VDataEvent*>(event)->data()};
    }
};

// Reports the open of an item's engine media from the event loop, as the
// engine does.
void reportOpenLater(const QString& guid)
{
    QTimer::singleShot(0, [guid] {
        if (auto* item = VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(guid))
            item->onCoreEvent(item->engineMedia(), pellumar::kStatusOpened);
    });
}

class FileReplace : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        VMediaManager::instance()->createDefaultGroups();
        m_savedServices = fileReplaceServices();
        updateFileReplaceServices([this](VFileReplaceServices& s) {
            // The installed wait's meaning: true when the time ran out
            // before the peers were ready; with no peers they are ready at once.
            s.waitPeersReady = [this](int kind, const QStringList& guids, int timeout, bool first) {
                m_waits << QStringLiteral("%1:%2:%3:%4").arg(kind).arg(guids.join(',')).arg(timeout).arg(first);
                return m_timedOut.isEmpty() ? false : m_timedOut.takeFirst();
            };
            auto play = s.playPause;
            s.playPause = [this, play](const QString& guid, bool on, qint64 time) {
                m_plays << std::pair{guid, on};
                play(guid, on, time);
            };
        });
        m_realMode = VConfiger::instance()->getBool("RealMode");
        VConfiger::instance()->setValue("RealMode", false);
        VConfiger::instance()->setValue("RT_BatchReplacing", false);
        m_outputProgram = managedProgram(1, "Out");
        m_editProgram = managedProgram(2, "Edit");
        m_edit->setCurrentProgram(m_editProgram);
        m_picture = libraryItem(".png");
        m_video = libraryItem(".mp4");
    }
    void TearDown() override
    {
        setFileReplaceServices(m_savedServices);
        VConfiger::instance()->setValue("RealMode", m_realMode);
        for (VProgramItem* p : {m_outputProgram, m_editProgram})
            if (p)
                VProgramManager::instance()->removeProgram(p);
        CommandTest::TearDown();
    }

    // A library item of a file of that extension.
    VMediaItemBase* libraryItem(const QString& extension)
    {
        auto* library = VMediaManager::instance();
        const QString path = "/library/replace-" + VSafeObjectRegistry::createGuid() + extension;
        VMediaItemBase* item =
            library->addFile(VSafeObjectRegistry::createGuid(), library->getMediaGroup(1), path, 10, false);
        library->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(item);
        if (item)
            item->setInitState(InitReady);
        return item;
    }
    VProgramFileItemBase* place(VProgramItem* program, VMediaItemBase* media, const PointRect& where,
                                VEngineObject* share = nullptr)
    {
        return VProgramManager::instance()->addFileItem(VSafeObjectRegistry::createGuid(), media, share,
                                                        program->layerAt(0), where, true, false, 0);
    }
    static bool alive(const VSafeObject* object) { return VSafeObjectRegistry::instance().isAlive(object); }

    FakeMediaEngine m_mediaEngine;
    VFileReplaceServices m_savedServices;
    bool m_realMode = true;
    // The next waits' answers (true: timed out); ready once used up.
    QList<bool> m_timedOut;
    QStringList m_waits;
    QList<std::pair<QString, bool>> m_plays;
    VProgramItem* m_outputProgram = nullptr;
    VProgramItem* m_editProgram = nullptr;
    VMediaItemBase* m_picture = nullptr;
    VMediaItemBase* m_video = nullptr;
};

}  // namespace

TEST_F(FileReplace, NewItemTakesTheOldOnesPlaceAndPlayStateBracketedByTheBus)
{
    struct Case
    {
        const char* what;
        bool onEditCurrent;
        int oldStatus;
        bool expectPlay;
    };
    for (const Case& c : {Case{"playing on the output", false, pellumar::kStatusPlaying, true},
                          Case{"paused on the output", false, pellumar::kStatusPaused, false},
                          Case{"playing on the edit canvas's current program", true, pellumar::kStatusPlaying,
                               false}}) {
        SCOPED_TRACE(c.what);
        VProgramItem* program = c.onEditCurrent ? m_editProgram : m_outputProgram;
        VProgramLayerItem* layer = program->layerAt(0);
        VProgramFileItemBase* first = place(program, m_video, axisRect(0, 0, 50, 50));
        VProgramFileItemBase* old = place(program, m_picture, axisRect(100, 200, 500, 400));
        VProgramFileItemBase* last = place(program, m_video, axisRect(0, 0, 20, 20));
        ASSERT_TRUE(first && old && last);
        old->setState(c.oldStatus);
        const PointRect where = old->renderRect()->destRect();
        m_plays.clear();
        m_waits.clear();
        ReplaceBus bus;

        ASSERT_TRUE(VProgramManager::instance()->replaceFileItem(old, m_video, false));
        const QList<VProgramFileItemBase*> items = layer->fileItems();
        ASSERT_EQ(items.size(), 3);
        VProgramFileItemBase* made = items.at(1);
        EXPECT_EQ(items.at(0), first);
        EXPECT_EQ(items.at(2), last);
        EXPECT_NE(made, old);
        EXPECT_FALSE(alive(old));
        EXPECT_EQ(made->media(), m_video);
        EXPECT_EQ(made->renderRect()->destRect(), where);
        EXPECT_TRUE(made->renderRect()->isEnabled());
        ASSERT_EQ(bus.posts.size(), 2);
        EXPECT_EQ(bus.posts.at(0).first, MsgId::ReplaceBegin);
        EXPECT_EQ(bus.posts.at(1), (std::pair<int, void*>{MsgId::ReplaceEnd, nullptr}));
        EXPECT_EQ(m_plays, (QList<std::pair<QString, bool>>{{made->guid(), c.expectPlay}}));
        EXPECT_EQ(m_waits, (QStringList{"5::5000:1", "5::2000:0", "3:" + made->guid() + ":5000:1",
                                        "3:" + made->guid() + ":2000:0"}));
        const QList<VProgramFileItemBase*> placed = layer->fileItems();
        for (VProgramFileItemBase* item : placed)
            layer->removeFileItem(item);
    }
}

TEST_F(FileReplace, PlayAndEndModesPassOnOnlyWhenTheSettingAsksAndTheNewKindCanKeepThem)
{
    struct Case
    {
        const char* what;
        bool inherit;
        bool clone;
        int playMode;
        int endMode;
        bool toPicture;
        int expectPlayMode;
        int expectEndMode;
        bool expectNext;
    };
    // The program's own hand-over of a replaced item's play settings.
    const VProgramManagerServices saved = VProgramManager::instance()->services();
    installFileReplaceServices();
    // Play mode 1 = a fixed length, 2 = a play count; end mode 1 = hold the
    // last frame, 2 = next preplan, 3 = the chosen preplan.
    for (const Case& c : {Case{"setting off: the new item keeps its own", false, false, 1, 3, false, 0, 0, false},
                          Case{"setting on: copied with the chosen preplan", true, false, 1, 3, false, 1, 3, true},
                          Case{"setting on, a play count onto a picture: reset", true, false, 2, 3, true, 0, 0, false},
                          Case{"setting on, a clone that switches: reset", true, true, 1, 2, false, 0, 0, false},
                          Case{"setting on, holding the last frame onto a picture", true, false, 0, 1, true, 0, 0,
                               false}}) {
        SCOPED_TRACE(c.what);
        VConfiger::instance()->setValue("ReplaceCopyPlayModeEndMode", c.inherit);
        VProgramLayerItem* layer = m_outputProgram->layerAt(0);
        VProgramFileItemBase* old = place(m_outputProgram, m_video, axisRect(100, 200, 500, 400));
        ASSERT_NE(old, nullptr);
        if (c.clone)
            old->setCloneId(VSafeObjectRegistry::createGuid());
        old->setPlayMode(c.playMode, true, false);
        old->setEndMode(c.endMode, true, false, false);
        old->setNextPlayResourceId(QStringLiteral("{next-preplan}"), true, false);
        VProgramFileItemBase::PlayProperty block = old->timeInfo();
        block.llPlayTime = 12345;
        old->setTimeInfo(block, false);

        ASSERT_TRUE(VProgramManager::instance()->replaceFileItem(old, c.toPicture ? m_picture : m_video, false));
        ASSERT_EQ(layer->fileItems().size(), 1);
        VProgramFileItemBase* made = layer->fileItems().at(0);
        EXPECT_EQ(made->fileInfo().playMode, c.expectPlayMode);
        EXPECT_EQ(made->fileInfo().endMode, c.expectEndMode);
        EXPECT_EQ(made->fileInfo().nextPlayResourceId == QLatin1String("{next-preplan}"), c.expectNext);
        if (c.expectPlayMode == 1)
            EXPECT_EQ(made->timeInfo().llPlayTime, 12345);
        layer->removeFileItem(made);
    }
    VConfiger::instance()->setValue("ReplaceCopyPlayModeEndMode", false);
    VProgramManager::instance()->setServices(saved);
}

TEST_F(FileReplace, PeersNotReadyOrDeadItemChangeNothing)
{
    VProgramLayerItem* layer = m_outputProgram->layerAt(0);
    VProgramFileItemBase* old = place(m_outputProgram, m_picture, axisRect(0, 0, 10, 10));
    ASSERT_TRUE(old);
    ReplaceBus bus;
    // The first wait times out, or the first passes and the second times out.
    for (const QList<bool>& timedOut : {QList<bool>{true}, QList<bool>{false, true}}) {
        m_timedOut = timedOut;
        EXPECT_FALSE(VProgramManager::instance()->replaceFileItem(old, m_video, false));
        EXPECT_EQ(layer->fileItems(), QList<VProgramFileItemBase*>{old});
    }
    EXPECT_TRUE(bus.posts.isEmpty());

    // The old item gone (its memory held so no new item takes its address).
    const std::shared_ptr<VProgramFileItemBase> memory = old->shared_from_this();
    layer->removeFileItem(old);
    EXPECT_FALSE(VProgramManager::instance()->replaceFileItem(old, m_video, false));
    EXPECT_TRUE(layer->fileItems().isEmpty());
    EXPECT_TRUE(bus.posts.isEmpty());
}

TEST_F(FileReplace, ABusySwitchMakesNoItemAndNoEnd)
{
    VProgramFileItemBase* old = place(m_outputProgram, m_picture, axisRect(0, 0, 10, 10));
    ASSERT_TRUE(old);
    VFileSwitchDetector::instance();  // listening before the other replacement begins
    VMsgEngine::instance()->postData(MsgId::ReplaceBegin, nullptr, false);  // another replacement runs
    ASSERT_FALSE(VFileSwitchDetector::instance()->canSwitch());
    ReplaceBus bus;
    EXPECT_FALSE(VProgramManager::instance()->replaceFileItem(old, m_video, false));
    VMsgEngine::instance()->postData(MsgId::ReplaceEnd, nullptr, false);
    EXPECT_EQ(m_outputProgram->layerAt(0)->fileItems(), QList<VProgramFileItemBase*>{old});
    ASSERT_EQ(bus.posts.size(), 1) << "only the test's own end";
    EXPECT_TRUE(m_plays.isEmpty());
}

TEST_F(FileReplace, RealTimeModeLeavesBothForTheSwitchUnlessBatchReplacing)
{
    VConfiger::instance()->setValue("RealMode", true);
    VProgramLayerItem* layer = m_outputProgram->layerAt(0);
    VProgramFileItemBase* old = place(m_outputProgram, m_picture, axisRect(0, 0, 10, 10));
    ASSERT_TRUE(old);
    auto begin = std::make_shared<ReplaceBegin>(VSafeObjectRegistry::createGuid(), old->guid(), layer, m_video,
                                                m_outputProgram->guid(), axisRect(0, 0, 1, 1), false);
    VCMD::runCommand(begin);
    auto* made = begin->result().cast<VProgramFileItemBase*>();
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->renderRect()->isEnabled()) << "the new item waits for the end";

    VConfiger::instance()->setValue("RT_BatchReplacing", true);
    ReplaceBus bus;
    VCMD::runCommand(std::make_shared<ReplaceEnd>(old->guid(), made));
    EXPECT_FALSE(alive(old));
    EXPECT_EQ(layer->fileItems(), QList<VProgramFileItemBase*>{made});
    EXPECT_EQ(bus.posts, (QList<std::pair<int, void*>>{{MsgId::ReplaceEnd, nullptr}}));
    VConfiger::instance()->setValue("RT_BatchReplacing", false);

    // Real-time: the old item leaves through the switch (a cut), the new one enters.
    const int effect = VConfiger::instance()->getInt("SwtichEffType");
    VConfiger::instance()->setValue("SwtichEffType", 1);
    ReplaceBus realBus;
    auto again = std::make_shared<ReplaceBegin>(VSafeObjectRegistry::createGuid(), made->guid(), layer, m_picture,
                                                m_outputProgram->guid(), axisRect(0, 0, 1, 1), false);
    VCMD::runCommand(again);
    auto* next = again->result().cast<VProgramFileItemBase*>();
    ASSERT_TRUE(next);
    VCMD::runCommand(std::make_shared<ReplaceEnd>(made->guid(), next));
    EXPECT_TRUE(alive(made));
    EXPECT_EQ(made->renderRect()->switchRole(), 2);
    EXPECT_EQ(next->renderRect()->switchRole(), 1);
    EXPECT_TRUE(made->renderRect()->isEnabled());
    EXPECT_EQ(realBus.posts, (QList<std::pair<int, void*>>{{MsgId::ReplaceBegin, made}}))
        << "the end waits for the switch";

    QElapsedTimer waited;
    waited.start();
    while (alive(made) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    VConfiger::instance()->setValue("SwtichEffType", effect);
    EXPECT_FALSE(alive(made)) << "removed once the switch completed";
    EXPECT_EQ(layer->fileItems(), QList<VProgramFileItemBase*>{next});
    EXPECT_EQ(next->renderRect()->switchRole(), 0);
    EXPECT_EQ(realBus.posts.last(), (std::pair<int, void*>{MsgId::ReplaceEnd, next}));
    EXPECT_TRUE(VFileSwitchDetector::instance()->canSwitch());
}

TEST_F(FileReplace, ReplaceNewCoreGivesTheItemAndItsClonesOwnMedia)
{
    VProgramFileItemBase* a = place(m_outputProgram, m_video, axisRect(0, 0, 10, 10));
    ASSERT_TRUE(a);
    VProgramFileItemBase* b = place(m_editProgram, m_video, axisRect(0, 0, 10, 10), a->engineMedia());
    VProgramFileItemBase* clone = place(m_editProgram, m_video, axisRect(20, 0, 30, 10), a->engineMedia());
    ASSERT_TRUE(b && clone);
    b->setCloneId("{clone}");
    clone->setCloneId("{clone}");
    b->setState(pellumar::kStatusPlayComplete);
    VEngineObject* shared = a->engineMedia();

    reportOpenLater(b->guid());
    VCMD::runCommand(std::make_shared<ReplaceNewCore>(b->guid()));
    EXPECT_NE(b->engineMedia(), shared);
    EXPECT_EQ(a->engineMedia(), shared);
    EXPECT_EQ(b->renderRect()->engineObject(), b->engineMedia());
    EXPECT_EQ(clone->engineMedia(), b->engineMedia());
    EXPECT_EQ(clone->renderRect()->engineObject(), b->engineMedia());
    EXPECT_EQ(b->state(), pellumar::kStatusPlayComplete);
    EXPECT_TRUE(m_mediaEngine.calls.contains("enableStream(" + m_mediaEngine.nameOf(b->engineMedia()) + ",1,0)"))
        << m_mediaEngine.calls.join('\n').toStdString();
}

// The renewal waits for the new media's open report a bounded time: media
// that never reports still reaches the clone afterwards, and an item that
// holds other media by the end of the wait hands its released media to no one.
TEST_F(FileReplace, ReplaceNewCoreWaitsABoundedTimeAndHandsOnNothingStale)
{
    VProgramFileItemBase* a = place(m_outputProgram, m_video, axisRect(0, 0, 10, 10));
    ASSERT_TRUE(a);
    VProgramFileItemBase* b = place(m_editProgram, m_video, axisRect(0, 0, 10, 10), a->engineMedia());
    VProgramFileItemBase* clone = place(m_editProgram, m_video, axisRect(20, 0, 30, 10), a->engineMedia());
    ASSERT_TRUE(b && clone);
    b->setCloneId("{quiet}");
    clone->setCloneId("{quiet}");
    VEngineObject* shared = a->engineMedia();

    // Never reported open: the command ends after its wait and still shares.
    QElapsedTimer took;
    took.start();
    VCMD::runCommand(std::make_shared<ReplaceNewCore>(b->guid()));
    EXPECT_LT(took.elapsed(), 30000);
    EXPECT_NE(b->engineMedia(), shared);
    EXPECT_EQ(clone->engineMedia(), b->engineMedia());

    // During the wait the item lets its new media go for another one.
    VEngineObject* before = clone->engineMedia();
    VEngineObject* renewed = nullptr;
    QTimer::singleShot(0, [&] {
        renewed = b->engineMedia();
        b->releaseAllCores();
        b->acquireCore(m_video);
    });
    VCMD::runCommand(std::make_shared<ReplaceNewCore>(b->guid()));
    ASSERT_NE(renewed, nullptr);
    EXPECT_NE(b->engineMedia(), renewed);
    EXPECT_EQ(clone->engineMedia(), before) << "the clone keeps its media";
    EXPECT_NE(clone->renderRect()->engineObject(), renewed) << "no rect shows the released media";
}

namespace {

// The commands this host offered its LAN peers, by type id and first argument.
QStringList sentBy(const RecordingLink& link)
{
    QStringList sent;
    for (const VCMD::CommandPtr& command : link.commands)
        sent << QStringLiteral("%1:%2").arg(command->typeId()).arg(command->arguments().arg(0).toString());
    return sent;
}

}  // namespace

// A step seek (central control, the tablet) first gives the edit canvas's
// items that share the output's media media of their own, then moves each
// file of the program through the file seek command, which the peers repeat.
TEST_F(FileReplace, AStepSeekDetachesTheEditCanvasAndSeeksEachFileThroughItsCommand)
{
    VProgramFileItemBase* onAir = place(m_outputProgram, m_video, axisRect(0, 0, 10, 10));
    ASSERT_TRUE(onAir);
    VProgramFileItemBase* edited = place(m_editProgram, m_video, axisRect(0, 0, 10, 10), onAir->engineMedia());
    ASSERT_TRUE(edited);
    VEngineObject* shared = onAir->engineMedia();
    m_mediaEngine.calls.clear();
    RecordingLink link;
    VCMD::VCommandManager::instance()->setLanLink(&link);
    auto unlink = qScopeGuard([] { VCMD::VCommandManager::instance()->setLanLink(nullptr); });
    reportOpenLater(edited->guid());

    m_outputProgram->seekStep(1500);
    EXPECT_NE(edited->engineMedia(), shared) << "the edit item no longer moves with the output";
    EXPECT_EQ(onAir->engineMedia(), shared);
    EXPECT_TRUE(sentBy(link).contains(QStringLiteral("%1:%2").arg(Seek::Type).arg(onAir->guid())))
        << sentBy(link).join(' ').toStdString();
    EXPECT_TRUE(sentBy(link).filter(QStringLiteral("%1:").arg(BatchReplaceNewCore::Type)).size() == 1)
        << sentBy(link).join(' ').toStdString();
    EXPECT_TRUE(m_mediaEngine.calls.filter(QRegularExpression("^seek\\(" + m_mediaEngine.nameOf(shared) + ",1500,"))
                    .size() == 1)
        << m_mediaEngine.calls.join(' ').toStdString();
}

TEST_F(FileReplace, BatchRenewsListedItemsOnTheHostAndTheEditProgramOnARolePeer)
{
    VProgramFileItemBase* a = place(m_outputProgram, m_video, axisRect(0, 0, 10, 10));
    VProgramFileItemBase* b = place(m_editProgram, m_video, axisRect(0, 0, 10, 10), a->engineMedia());
    VProgramFileItemBase* c = place(m_editProgram, m_video, axisRect(0, 0, 10, 10), a->engineMedia());
    ASSERT_TRUE(a && b && c);
    VEngineObject* shared = a->engineMedia();

    // Host: the list up to the first guid that names no file item.
    VCMD::runCommand(std::make_shared<BatchReplaceNewCore>(QList<QString>{b->guid(), m_editProgram->guid(),
                                                                          c->guid()}));
    EXPECT_NE(b->engineMedia(), shared);
    EXPECT_EQ(b->renderRect()->engineObject(), b->engineMedia());
    EXPECT_EQ(c->engineMedia(), shared);

    // Replayed on a peer of role 2: the edit program's items, whatever the list.
    const int role = VConfiger::instance()->getInt("OstrevaneDeviceRole");
    VConfiger::instance()->setValue("OstrevaneDeviceRole", 2);
    QStringList batches;
    VFileItemDetachCommands saved = fileItemDetachCommands();
    VFileItemDetachCommands record = saved;
    record.batchReplaceNewCore = [&](const QStringList& guids) { batches << guids.join(','); };
    setFileItemDetachCommands(record);
    VDataPack pack =
        VDataPack::fromBase64(BatchReplaceNewCore(QList<QString>{a->guid()}).arguments().toBase64());
    pack.setAttribute("remote", true);
    const auto creator = VCMD::VCommandManager::instance()->commandFactories.value(BatchReplaceNewCore::Type);
    ASSERT_TRUE(creator);
    auto replayed = creator(pack);
    ASSERT_TRUE(replayed);
    EXPECT_FALSE(replayed->isLocal());
    replayed->redo();
    setFileItemDetachCommands(saved);
    VConfiger::instance()->setValue("OstrevaneDeviceRole", role);
    EXPECT_EQ(batches, QStringList{c->guid()}) << "only the edit item still sharing";
    EXPECT_EQ(a->engineMedia(), shared);
}

TEST_F(FileReplace, DeviceRefreshReopensOnlyACaptureSource)
{
    auto capture = std::make_unique<VFileMediaItem>(int(MediaType::CaptureCard), VSafeObjectRegistry::createGuid(),
                                                    QStringLiteral("/dev/video9"));
    capture->setInitState(InitReady);
    for (VMediaItemBase* media : {static_cast<VMediaItemBase*>(capture.get()), m_video}) {
        const bool isCapture = media == capture.get();
        SCOPED_TRACE(isCapture ? "capture card" : "video");
        VProgramFileItemBase* item = place(m_outputProgram, media, axisRect(0, 0, 10, 10));
        ASSERT_TRUE(item);
        item->setFirstOpenHandled(true);
        m_mediaEngine.calls.clear();
        VCMD::runCommand(std::make_shared<DeviceRefreshCore>(item->guid()));
        const QString core = m_mediaEngine.nameOf(item->engineMedia());
        EXPECT_EQ(m_mediaEngine.calls.contains("closeFile(" + core + ")"), isCapture)
            << m_mediaEngine.calls.join(' ').toStdString();
        EXPECT_EQ(item->firstOpenHandled(), !isCapture);
        m_outputProgram->layerAt(0)->removeFileItem(item);
    }
}

namespace {

const QString kProgram = QStringLiteral("{00000000-0000-0000-0000-0000000fe001}");
const QString kLayer = QStringLiteral("{00000000-0000-0000-0000-0000000fe002}");
const QString kMedia = QStringLiteral("{00000000-0000-0000-0000-0000000fe003}");
const QString kItem = QStringLiteral("{00000000-0000-0000-0000-0000000fe004}");
const QString kOtherProgram = QStringLiteral("{00000000-0000-0000-0000-0000000fe011}");
const QString kOtherLayer = QStringLiteral("{00000000-0000-0000-0000-0000000fe012}");
const QString kOtherMedia = QStringLiteral("{00000000-0000-0000-0000-0000000fe013}");
const QString kOtherItem = QStringLiteral("{00000000-0000-0000-0000-0000000fe014}");

// The same two video items on host A and on host B.
class FileReplaceTwoHosts : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        VMediaManager::instance()->clear();
        m_realMode = VConfiger::instance()->getBool("RealMode");
        VConfiger::instance()->setValue("RealMode", false);
        const QVariantMap items[] = {
            {{"program", kProgram}, {"layer", kLayer}, {"media", kMedia}, {"item", kItem},
             {"type", int(MediaType::Video)}, {"path", "/library/replace-1.mp4"}},
            {{"program", kOtherProgram}, {"layer", kOtherLayer}, {"media", kOtherMedia}, {"item", kOtherItem},
             {"type", int(MediaType::Video)}, {"path", "/library/replace-2.mp4"}}};
        for (const QVariantMap& a : items)
            ASSERT_TRUE(fileitemsetup::create(a.value("program").toString(), a.value("layer").toString(),
                                              a.value("media").toString(), a.value("item").toString(),
                                              a.value("type").toInt(), a.value("path").toString()));
        ASSERT_TRUE(m_link.start()) << m_link.error().toStdString();
        for (const auto& [guid, name] : {std::pair{kOutputGuid, "OutputCanvas"}, std::pair{kEditGuid, "EditCanvas"}})
            m_link.call("canvas.create", {{"guid", guid}, {"name", name}, {"current", name == QString("OutputCanvas")}});
        m_link.call("settings.set", {{"values", QVariantMap{{"RealMode", false}}}});
        for (const QVariantMap& a : items)
            ASSERT_TRUE(m_link.call("fileitem.create", a).value("ok").toBool());
    }
    void TearDown() override
    {
        m_link.stop();
        VProgramManager::instance()->clearAll();
        VMediaManager::instance()->clear();
        QCoreApplication::sendPostedEvents();
        VConfiger::instance()->setValue("RealMode", m_realMode);
        CommandTest::TearDown();
    }
    QString peerDump() { return m_link.call("model.dump", {{"settings", QStringList{}}}).value("dump").toString(); }

    FakeMediaEngine m_mediaEngine;
    FakeEffectEngine m_effectEngine;
    TwoHostLink m_link;
    bool m_realMode = true;
};

}  // namespace

TEST_F(FileReplaceTwoHosts, AReplacementReplaysOnThePeerUnderTheIssuersGuid)
{
    auto& registry = VSafeObjectRegistry::instance();
    VProgramFileItemBase* old = registry.findAs<VProgramFileItemBase>(kItem);
    VMediaItemBase* other = registry.findAs<VMediaItemBase>(kOtherMedia);
    ASSERT_TRUE(old && other);
    ASSERT_EQ(peerDump(), modelDump({}));

    ASSERT_TRUE(VProgramManager::instance()->replaceFileItem(old, other, false));
    QCoreApplication::sendPostedEvents();
    const QList<VProgramFileItemBase*> items = registry.findAs<VProgramLayerItem>(kLayer)->fileItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->media(), other);
    EXPECT_EQ(m_link.forwardedTypes(),
              (QList<int>{ReplaceBegin::Type, CmdImpl::ProgramFile::PlayPause::Type, ReplaceEnd::Type}));
    EXPECT_EQ(peerDump(), modelDump({}));
}
